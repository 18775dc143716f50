// How a program of ours ends once everything of its own is gone.
#pragma once

namespace briefwart::app {

// Ends the process with the exit code. Before the audio output was opened this is std::exit. After, the
// standard streams are flushed and the exit handlers are skipped: among them Qt Multimedia's teardown
// disconnects from the sound server while its own event thread may still be handling an event of the
// server (the output device changing state as a sound ends, or as another program starts one), and that
// aborts the process now and then.
[[noreturn]] void endProcess(int code);

} // namespace briefwart::app

// The desktop's audio output through Qt Multimedia, built as a module of its own (lib/ in the program
// folder) and opened at the first sound: Qt Multimedia, the sound server's client and its codecs are then
// loaded only by a process that plays.
#pragma once

#include "check/MpegDecoder.h"

#include <memory>

namespace briefwart::ui {

// Plays one sound at a time on the thread that made it, which needs an event loop and must not stall.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    // Replaces whatever plays with the sound; false when no output device can play it.
    virtual bool start(std::unique_ptr<check::PcmSource> sound) = 0;
    virtual void stop() noexcept = 0;
};

// The module's one entry point: a new sink, owned by the caller.
inline constexpr const char* AudioSinkEntry = "briefwart_make_audio_sink";
using MakeAudioSink = AudioSink* (*)();

} // namespace briefwart::ui

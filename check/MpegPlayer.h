// MP3 player: decoder library opened at run time, PCM to the default audio output.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

class QThread;

namespace briefwart::check {

// A failure of the sound player; what() is the player message.
class PlayerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Decoded sound as it is read, a little at a time: interleaved signed 16-bit samples.
class PcmSource
{
public:
    virtual ~PcmSource() = default;
    virtual long rate() const = 0;
    virtual int channels() const = 0;
    // Up to maxSamples samples, in whole frames, into out; 0 once the sound has ended (or when maxSamples
    // holds less than one frame).
    virtual std::size_t read(std::int16_t* out, std::size_t maxSamples) = 0;
};

// Opens the sound that an output is to play; raises a PlayerError when it cannot.
using SoundOpener = std::function<std::unique_ptr<PcmSource>()>;

// Where decoded sound goes. start() opens the sound with the opener, replaces whatever plays with it and
// returns once playback has begun; a failure of either raises a PlayerError. The output reads the
// sound as it plays it.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    virtual void start(SoundOpener open) = 0;
    virtual void stop() noexcept = 0;
};

using SoundOutputFactory = std::function<std::unique_ptr<SoundOutput>()>;

// Runs another output on a thread of its own with its own event loop: that output is made, opens and
// decodes its sounds, plays and is destroyed there, so playback goes on whatever the calling thread
// does. start() waits for "started or failed" at most startLimit; an output that takes longer, or is
// still busy with the last start, fails with "Output device failure".
class OutputThread final : public SoundOutput
{
public:
    static constexpr std::chrono::milliseconds DefaultStartLimit{3000};
    // How long the destructor waits for the thread to end.
    static constexpr std::chrono::milliseconds EndLimit{2000};

    explicit OutputThread(SoundOutputFactory makeOutput,
                          std::chrono::milliseconds startLimit = DefaultStartLimit);
    ~OutputThread() override;
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    void start(SoundOpener open) override;
    void stop() noexcept override;

private:
    class Worker;

    std::chrono::milliseconds m_startLimit;
    std::unique_ptr<QThread> m_thread;
    // Lives on m_thread and is deleted there when the thread ends.
    Worker* m_worker;
    // The outcome of the latest start: empty once playback has begun, else the player message.
    std::future<std::string> m_started;
};

// The default audio output of the desktop, through Qt Multimedia, on a thread of its own.
std::unique_ptr<SoundOutput> makeDefaultSoundOutput();

// True once this process has asked Qt Multimedia for the desktop's audio output.
bool audioOutputOpened() noexcept;

// Ends the process with the exit code, for a program's main() once everything of its own is gone.
// Before the audio output was opened this is std::exit. After, the standard streams are flushed and the
// exit handlers are skipped: among them Qt Multimedia's teardown disconnects from the sound server while
// its own event thread may still be handling an event of the server (the output device changing state as
// a sound ends, or as another program starts one), and that aborts the process now and then.
[[noreturn]] void endProcess(int code);

class MpegLibrary;

class MpegPlayer
{
public:
    // The shared object of the decoder library, looked up in the program folder first, then by the
    // system's library search.
    static constexpr const char* LibraryName = "libmpg123.so.0";

    // The output is made by makeOutput at the first sound that can play, not before.
    explicit MpegPlayer(SoundOutputFactory makeOutput = makeDefaultSoundOutput);
    ~MpegPlayer();
    MpegPlayer(const MpegPlayer&) = delete;
    MpegPlayer& operator=(const MpegPlayer&) = delete;

    // Library file to load instead of the usual lookup; empty for the usual lookup.
    std::string PathToDLL;

    // Loads the decoder library and binds its entry points. Raises "Can't load MPEG library" when the
    // file cannot be loaded, "MPEG library not loaded" when an entry point is missing, the message of
    // the library's error code when its initialisation fails. After a failure the player stays unloaded.
    void init();
    bool loaded() const noexcept { return m_library != nullptr; }

    // Opens a file for decoding and decodes its first samples. Raises "MPEG library not loaded" or
    // "Input stream error". The source keeps the library it decodes with.
    std::unique_ptr<PcmSource> open(const std::string& path) const;

    // Stops what plays, then plays the file from its beginning; returns once playback has started. The
    // file is opened and decoded by the output, on its thread.
    void play(const std::string& path);
    void stop() noexcept;

    // True once the first sound that could play has made the output.
    bool outputCreated() const noexcept { return m_output != nullptr; }

    // The file of the latest play() call, also when it failed.
    const std::string& StreamName() const noexcept { return m_streamName; }

private:
    // Shared with the sounds that decode through it, which may outlive a failed init().
    std::shared_ptr<const MpegLibrary> m_library;
    SoundOutputFactory m_makeOutput;
    std::unique_ptr<SoundOutput> m_output;
    std::string m_streamName;
};

// The player message for a decoder error code: 0 "MPEG library not loaded", 1 "Internal decoder error",
// 2 "Incorrect mode", 3 "Input stream error", 4 "Input stream is non-seekable", 5 "Output device failure".
std::string playerMessage(int code);

} // namespace briefwart::check

// MP3 player: decoder library opened at run time, PCM to the default audio output.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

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

// Where decoded sound goes. start() replaces whatever plays and returns once playback has begun; the
// output reads the sound as it plays it.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    virtual void start(std::unique_ptr<PcmSource> sound) = 0;
    virtual void stop() noexcept = 0;
};

// The default audio output of the desktop, through Qt Multimedia.
std::unique_ptr<SoundOutput> makeDefaultSoundOutput();

class MpegLibrary;

class MpegPlayer
{
public:
    // The shared object of the decoder library, looked up in the program folder first, then by the
    // system's library search.
    static constexpr const char* LibraryName = "libmpg123.so.0";

    explicit MpegPlayer(std::unique_ptr<SoundOutput> output = makeDefaultSoundOutput());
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
    // "Input stream error". The player's library must outlive the source.
    std::unique_ptr<PcmSource> open(const std::string& path) const;

    // Stops what plays, then plays the file from its beginning; returns once playback has started.
    void play(const std::string& path);
    void stop() noexcept;

    // The file of the latest play() call, also when it failed.
    const std::string& StreamName() const noexcept { return m_streamName; }

private:
    std::unique_ptr<MpegLibrary> m_library;
    // The sound that plays reads through the library: the output goes first.
    std::unique_ptr<SoundOutput> m_output;
    std::string m_streamName;
};

// The player message for a decoder error code: 0 "MPEG library not loaded", 1 "Internal decoder error",
// 2 "Incorrect mode", 3 "Input stream error", 4 "Input stream is non-seekable", 5 "Output device failure".
std::string playerMessage(int code);

} // namespace briefwart::check

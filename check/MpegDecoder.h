// MP3 decoding through the decoder library, which is opened at run time: no window, no audio output.
#pragma once

#include <cstddef>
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

// The decoder's error codes, as the player messages number them.
enum PlayerCode {
    NotLoaded = 0,
    InternalError = 1,
    IncorrectMode = 2,
    InputStreamError = 3,
    NonSeekable = 4,
    OutputFailure = 5,
};

// The player message for a decoder error code: 0 "MPEG library not loaded", 1 "Internal decoder error",
// 2 "Incorrect mode", 3 "Input stream error", 4 "Input stream is non-seekable", 5 "Output device failure".
std::string playerMessage(int code);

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

class MpegLibrary;

// The decoder library with its entry points bound. Copies share the library, and every sound opened
// through it keeps it loaded while it decodes.
class MpegDecoder
{
public:
    // The file of the decoder library (libmpg123.so.0, on Windows libmpg123-0.dll), looked up in the
    // program folder first, then by the system's library search.
    static const char* const LibraryName;

    // Not loaded: open() fails with "MPEG library not loaded".
    MpegDecoder() = default;

    // Loads the library (pathToDll, or the usual lookup when it is empty) and binds its entry points.
    // Raises "Can't load MPEG library" when the file cannot be loaded, "MPEG library not loaded" when an
    // entry point is missing, the message of the library's error code when its initialisation fails.
    static MpegDecoder load(const std::string& pathToDll);

    bool loaded() const noexcept { return m_library != nullptr; }

    // Opens a file for decoding and decodes its first samples. Raises "MPEG library not loaded" or
    // "Input stream error".
    std::unique_ptr<PcmSource> open(const std::string& path) const;

private:
    std::shared_ptr<const MpegLibrary> m_library;
};

} // namespace briefwart::check

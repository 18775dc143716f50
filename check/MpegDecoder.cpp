#include "check/MpegDecoder.h"

#include "config/ConfigPlace.h"
#include "platform/LibraryNames.h"
#include "platform/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mpg123.h>
#include <utility>
#include <vector>

namespace briefwart::check {

const char* const MpegDecoder::LibraryName = platform::kDecoderLibraryName;

namespace {

platform::SharedLibrary openLibrary(const std::string& pathToDll)
{
    if (!pathToDll.empty())
        return platform::SharedLibrary(pathToDll);
    const std::string own = config::appDir() + MpegDecoder::LibraryName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(own, ec)) {
        platform::SharedLibrary library(own);
        if (library.isOpen())
            return library;
    }
    return platform::SharedLibrary(MpegDecoder::LibraryName);
}

} // namespace

// The decoder library with its entry points bound by name.
class MpegLibrary
{
public:
    decltype(&::mpg123_init) init = nullptr;
    decltype(&::mpg123_new) newHandle = nullptr;
    decltype(&::mpg123_delete) deleteHandle = nullptr;
    decltype(&::mpg123_param) param = nullptr;
    decltype(&::mpg123_open) open = nullptr;
    decltype(&::mpg123_close) close = nullptr;
    decltype(&::mpg123_getformat) getformat = nullptr;
    decltype(&::mpg123_format_none) formatNone = nullptr;
    decltype(&::mpg123_format) format = nullptr;
    decltype(&::mpg123_read) read = nullptr;

    explicit MpegLibrary(platform::SharedLibrary handle)
        : m_handle(std::move(handle))
    {
    }

    // False when any entry point is missing.
    bool bind()
    {
        return bindOne(init, "mpg123_init") && bindOne(newHandle, "mpg123_new") &&
               bindOne(deleteHandle, "mpg123_delete") && bindOne(param, "mpg123_param") &&
               bindOne(open, "mpg123_open") && bindOne(close, "mpg123_close") &&
               bindOne(getformat, "mpg123_getformat") && bindOne(formatNone, "mpg123_format_none") &&
               bindOne(format, "mpg123_format") && bindOne(read, "mpg123_read");
    }

private:
    template <typename F> bool bindOne(F& fn, const char* name) { return m_handle.bind(fn, name); }

    platform::SharedLibrary m_handle;
};

namespace {

// Owns one decoder handle of the library; closes its file and deletes it.
class DecoderHandle
{
public:
    DecoderHandle(const MpegLibrary& library, mpg123_handle* handle) noexcept
        : m_library(&library)
        , m_handle(handle)
    {
    }
    ~DecoderHandle() { reset(); }
    DecoderHandle(const DecoderHandle&) = delete;
    DecoderHandle& operator=(const DecoderHandle&) = delete;
    DecoderHandle(DecoderHandle&& other) noexcept
        : m_library(other.m_library)
        , m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    DecoderHandle& operator=(DecoderHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_library = other.m_library;
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

    mpg123_handle* get() const noexcept { return m_handle; }

private:
    void reset() noexcept
    {
        if (m_handle != nullptr) {
            m_library->close(m_handle);
            m_library->deleteHandle(m_handle);
            m_handle = nullptr;
        }
    }

    const MpegLibrary* m_library;
    mpg123_handle* m_handle;
};

// A file being decoded: samples come from the decoder as they are asked for, after those that
// prefetch() decoded ahead.
class MpegSource final : public PcmSource
{
public:
    MpegSource(std::shared_ptr<const MpegLibrary> library, DecoderHandle decoder, long sampleRate,
               int channelCount)
        : m_library(std::move(library))
        , m_decoder(std::move(decoder))
        , m_rate(sampleRate)
        , m_channels(channelCount)
    {
    }

    long rate() const override { return m_rate; }
    int channels() const override { return m_channels; }

    // Decodes the first frames of the sound ahead of the reads; false when the file yields none.
    bool prefetch(std::size_t frames)
    {
        m_first.resize(frames * static_cast<std::size_t>(m_channels));
        m_first.resize(decode(m_first.data(), m_first.size()));
        m_next = 0;
        return !m_first.empty();
    }

    std::size_t read(std::int16_t* out, std::size_t maxSamples) override
    {
        maxSamples -= maxSamples % static_cast<std::size_t>(m_channels);
        if (maxSamples == 0)
            return 0;
        if (m_next == m_first.size())
            return decode(out, maxSamples);
        const std::size_t count = std::min(maxSamples, m_first.size() - m_next);
        std::copy_n(m_first.begin() + static_cast<std::ptrdiff_t>(m_next), count, out);
        m_next += count;
        return count;
    }

private:
    // Decodes up to maxSamples samples, a positive number of whole frames, into out.
    std::size_t decode(std::int16_t* out, std::size_t maxSamples)
    {
        // A read may yield nothing while the decoder settles its format; a decoder that keeps yielding
        // nothing has nothing more to give.
        for (int attempt = 0; attempt < 16 && !m_finished; ++attempt) {
            std::size_t done = 0;
            const int rc = m_library->read(m_decoder.get(), out, maxSamples * sizeof(std::int16_t), &done);
            // The end of the file, or damage the decoder cannot get past, ends the sound.
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                m_finished = true;
            if (done > 0)
                return done / sizeof(std::int16_t);
        }
        m_finished = true;
        return 0;
    }

    // The decoder is closed through the library: the library goes last.
    std::shared_ptr<const MpegLibrary> m_library;
    DecoderHandle m_decoder;
    long m_rate;
    int m_channels;
    bool m_finished = false;
    // The samples prefetch() decoded, and how many of them have been read.
    std::vector<std::int16_t> m_first;
    std::size_t m_next = 0;
};

// Opens a file for decoding through the library and decodes its first samples.
std::unique_ptr<PcmSource> openSound(const std::shared_ptr<const MpegLibrary>& library,
                                     const std::string& path)
{
    if (!library)
        throw PlayerError(playerMessage(NotLoaded));
    const MpegLibrary& lib = *library;

    int error = MPG123_OK;
    DecoderHandle decoder(lib, lib.newHandle(nullptr, &error));
    if (decoder.get() == nullptr)
        throw PlayerError(playerMessage(InternalError));
    // Without this the library prints its complaints about a broken file on stderr.
    lib.param(decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);

    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || lib.open(decoder.get(), path.c_str()) != MPG123_OK)
        throw PlayerError(playerMessage(InputStreamError));

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (lib.getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
        throw PlayerError(playerMessage(InputStreamError));
    // Fix the output format to 16-bit samples at the stream's own rate, so that it cannot change
    // midway through the file.
    lib.formatNone(decoder.get());
    if (lib.format(decoder.get(), rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        throw PlayerError(playerMessage(InternalError));

    auto source = std::make_unique<MpegSource>(library, std::move(decoder), rate, channels);
    // A file that yields no sound at all fails here, not silently once it plays.
    if (!source->prefetch(4096))
        throw PlayerError(playerMessage(InputStreamError));
    return source;
}

} // namespace

std::string playerMessage(int code)
{
    static const std::array<const char*, 6> messages = {
        "MPEG library not loaded", "Internal decoder error",       "Incorrect mode",
        "Input stream error",      "Input stream is non-seekable", "Output device failure",
    };
    if (code < 0 || code >= static_cast<int>(messages.size()))
        return messages[InternalError];
    return messages[static_cast<std::size_t>(code)];
}

MpegDecoder MpegDecoder::load(const std::string& pathToDll)
{
    platform::SharedLibrary handle = openLibrary(pathToDll);
    if (!handle.isOpen())
        throw PlayerError("Can't load MPEG library");
    auto library = std::make_unique<MpegLibrary>(std::move(handle));
    if (!library->bind())
        throw PlayerError(playerMessage(NotLoaded));
    if (library->init() != MPG123_OK)
        throw PlayerError(playerMessage(InternalError));
    MpegDecoder decoder;
    decoder.m_library = std::move(library);
    return decoder;
}

std::unique_ptr<PcmSource> MpegDecoder::open(const std::string& path) const
{
    return openSound(m_library, path);
}

} // namespace briefwart::check

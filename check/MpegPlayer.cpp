#include "check/MpegPlayer.h"

#include "platform/AppDir.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <array>
#include <dlfcn.h>
#include <filesystem>
#include <mpg123.h>
#include <utility>

namespace briefwart::check {

namespace {

enum Code {
    NotLoaded = 0,
    InternalError = 1,
    IncorrectMode = 2,
    InputStreamError = 3,
    NonSeekable = 4,
    OutputFailure = 5,
};

// Owns one dlopen handle.
class DlHandle
{
public:
    explicit DlHandle(void* handle) noexcept
        : m_handle(handle)
    {
    }
    ~DlHandle()
    {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }
    DlHandle(const DlHandle&) = delete;
    DlHandle& operator=(const DlHandle&) = delete;
    DlHandle(DlHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    DlHandle& operator=(DlHandle&& other) noexcept
    {
        if (this != &other) {
            if (m_handle != nullptr)
                ::dlclose(m_handle);
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

    void* get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    void* m_handle;
};

DlHandle openLibrary(const std::string& pathToDll)
{
    // RTLD_LOCAL keeps the decoder's symbols out of the global namespace: only dlsym reaches them.
    constexpr int flags = RTLD_NOW | RTLD_LOCAL;
    if (!pathToDll.empty())
        return DlHandle(::dlopen(pathToDll.c_str(), flags));
    const std::string own = platform::appDir() + MpegPlayer::LibraryName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(own, ec)) {
        DlHandle handle(::dlopen(own.c_str(), flags));
        if (handle)
            return handle;
    }
    return DlHandle(::dlopen(MpegPlayer::LibraryName, flags));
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

    explicit MpegLibrary(DlHandle handle)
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
    template <typename F> bool bindOne(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(::dlsym(m_handle.get(), name));
        return fn != nullptr;
    }

    DlHandle m_handle;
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

class AudioSinkOutput final : public SoundOutput
{
public:
    ~AudioSinkOutput() override { stop(); }

    void start(const Pcm& pcm) override
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            throw PlayerError(playerMessage(OutputFailure));
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(pcm.rate));
        format.setChannelCount(pcm.channels);
        format.setSampleFormat(QAudioFormat::Int16);

        m_data = QByteArray(reinterpret_cast<const char*>(pcm.samples.data()),
                            static_cast<qsizetype>(pcm.samples.size() * sizeof(std::int16_t)));
        m_buffer = std::make_unique<QBuffer>(&m_data);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        // The sink pulls from the buffer on its own until the buffer ends. It is never stopped at
        // idle: it reports idle while the last ~150 ms still sit in the server's queue.
        m_sink->start(m_buffer.get());
        if (m_sink->error() == QAudio::OpenError || m_sink->state() == QAudio::StoppedState) {
            stop();
            throw PlayerError(playerMessage(OutputFailure));
        }
    }

    void stop() noexcept override
    {
        if (m_sink) {
            m_sink->stop();
            m_sink.reset();
        }
        m_buffer.reset();
        m_data.clear();
    }

private:
    QByteArray m_data;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

std::unique_ptr<SoundOutput> makeDefaultSoundOutput() { return std::make_unique<AudioSinkOutput>(); }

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

MpegPlayer::MpegPlayer(std::unique_ptr<SoundOutput> output)
    : m_output(std::move(output))
{
}

MpegPlayer::~MpegPlayer() { stop(); }

void MpegPlayer::init()
{
    stop();
    m_library.reset();
    DlHandle handle = openLibrary(PathToDLL);
    if (!handle)
        throw PlayerError("Can't load MPEG library");
    auto library = std::make_unique<MpegLibrary>(std::move(handle));
    if (!library->bind())
        throw PlayerError(playerMessage(NotLoaded));
    if (library->init() != MPG123_OK)
        throw PlayerError(playerMessage(InternalError));
    m_library = std::move(library);
}

Pcm MpegPlayer::decode(const std::string& path) const
{
    if (!m_library)
        throw PlayerError(playerMessage(NotLoaded));
    const MpegLibrary& lib = *m_library;

    int error = MPG123_OK;
    DecoderHandle decoder(lib, lib.newHandle(nullptr, &error));
    if (decoder.get() == nullptr)
        throw PlayerError(playerMessage(InternalError));
    // Without this the library prints its complaints about a broken file on stderr.
    lib.param(decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);

    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || lib.open(decoder.get(), path.c_str()) != MPG123_OK)
        throw PlayerError(playerMessage(InputStreamError));

    Pcm pcm;
    int encoding = 0;
    if (lib.getformat(decoder.get(), &pcm.rate, &pcm.channels, &encoding) != MPG123_OK)
        throw PlayerError(playerMessage(InputStreamError));
    // Fix the output format to 16-bit samples at the stream's own rate, so that it cannot change
    // midway through the file.
    lib.formatNone(decoder.get());
    if (lib.format(decoder.get(), pcm.rate, pcm.channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        throw PlayerError(playerMessage(InternalError));

    std::array<std::int16_t, 8192> chunk{};
    for (;;) {
        std::size_t done = 0;
        const int rc = lib.read(decoder.get(), chunk.data(), chunk.size() * sizeof(std::int16_t), &done);
        pcm.samples.insert(pcm.samples.end(), chunk.begin(),
                           chunk.begin() + static_cast<std::ptrdiff_t>(done / sizeof(std::int16_t)));
        if (rc == MPG123_DONE)
            break;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
            throw PlayerError(playerMessage(InputStreamError));
    }
    if (pcm.frames() == 0)
        throw PlayerError(playerMessage(InputStreamError));
    return pcm;
}

void MpegPlayer::play(const std::string& path)
{
    m_streamName = path;
    stop();
    const Pcm pcm = decode(path);
    m_output->start(pcm);
}

void MpegPlayer::stop() noexcept
{
    if (m_output)
        m_output->stop();
}

} // namespace briefwart::check

#include "check/MpegPlayer.h"

#include "platform/AppDir.h"
#include "platform/SharedLibrary.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mpg123.h>
#include <utility>
#include <vector>

namespace briefwart::check {

namespace {

// Set before the first question to Qt Multimedia's audio devices, which starts its connection to the
// sound server.
std::atomic<bool> outputOpened{false};

enum Code {
    NotLoaded = 0,
    InternalError = 1,
    IncorrectMode = 2,
    InputStreamError = 3,
    NonSeekable = 4,
    OutputFailure = 5,
};

platform::SharedLibrary openLibrary(const std::string& pathToDll)
{
    if (!pathToDll.empty())
        return platform::SharedLibrary(pathToDll);
    const std::string own = platform::appDir() + MpegPlayer::LibraryName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(own, ec)) {
        platform::SharedLibrary library(own);
        if (library.isOpen())
            return library;
    }
    return platform::SharedLibrary(MpegPlayer::LibraryName);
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

// The sound as the byte stream that the audio sink pulls, decoded as it is pulled.
class SourceDevice final : public QIODevice
{
public:
    explicit SourceDevice(std::unique_ptr<PcmSource> source)
        : m_source(std::move(source))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_finished; }
    qint64 bytesAvailable() const override
    {
        return m_finished ? 0 : static_cast<qint64>(m_chunk.size() * sizeof(std::int16_t));
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_finished)
            return 0;
        const std::size_t frameBytes = static_cast<std::size_t>(m_source->channels()) * sizeof(std::int16_t);
        std::size_t wanted =
            std::min(static_cast<std::size_t>(maxSize), m_chunk.size() * sizeof(std::int16_t));
        // Room for less than one frame is no reason to end the sound: the source would yield nothing.
        wanted -= wanted % frameBytes;
        if (wanted == 0)
            return 0;
        // The sink's buffer need not be aligned for 16-bit samples: decode into our own first.
        const std::size_t got = m_source->read(m_chunk.data(), wanted / sizeof(std::int16_t));
        if (got == 0)
            m_finished = true;
        std::memcpy(data, m_chunk.data(), got * sizeof(std::int16_t));
        return static_cast<qint64>(got * sizeof(std::int16_t));
    }

    qint64 writeData(const char*, qint64) override { return -1; }

public:
    // Ends the sound for any reader and lets the decoder go.
    void retire() noexcept
    {
        m_finished = true;
        m_source.reset();
    }

private:
    std::unique_ptr<PcmSource> m_source;
    std::array<std::int16_t, 16384> m_chunk{};
    bool m_finished = false;
};

// Plays through a Qt audio sink, which pulls the sound from the thread that started it: that thread
// needs an event loop and must not stall.
class SinkOutput final : public SoundOutput
{
public:
    ~SinkOutput() override { stop(); }

    void start(SoundOpener open) override
    {
        stop();
        std::unique_ptr<PcmSource> sound = open();
        outputOpened.store(true);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            throw PlayerError(playerMessage(OutputFailure));
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(sound->rate()));
        format.setChannelCount(sound->channels());
        format.setSampleFormat(QAudioFormat::Int16);

        m_device = std::make_unique<SourceDevice>(std::move(sound));
        m_sink = std::make_unique<QAudioSink>(device, format);
        // The sink pulls from the device on its own until the sound ends. It is never stopped at idle:
        // it reports idle while the last ~150 ms still sit in the server's queue.
        m_sink->start(m_device.get());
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
        // Under load the audio backend was seen to pull once more from the device of a sink that had just
        // gone (a crash under the address sanitizer). The device therefore stays, ended and without its
        // decoder, until the next stop, and a late pull reads the end of the sound.
        if (m_device)
            m_device->retire();
        m_retired = std::move(m_device);
    }

private:
    std::unique_ptr<SourceDevice> m_retired;
    std::unique_ptr<SourceDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

// Owns the output on the output thread; every call reaches it there as a queued job.
class OutputThread::Worker final : public QObject
{
public:
    explicit Worker(SoundOutputFactory makeOutput)
        : m_makeOutput(std::move(makeOutput))
    {
    }

    // Empty once playback has begun, else the player message: a failure goes back to the waiting
    // thread as a value, never as an exception across the thread boundary.
    std::string start(const SoundOpener& open) noexcept
    {
        try {
            if (!m_output)
                m_output = m_makeOutput();
            m_output->start(open);
            return {};
        } catch (const PlayerError& e) {
            return e.what();
        } catch (const std::exception&) {
            return playerMessage(InternalError);
        }
    }

    void stop() noexcept
    {
        if (m_output)
            m_output->stop();
    }

private:
    SoundOutputFactory m_makeOutput;
    std::unique_ptr<SoundOutput> m_output;
};

OutputThread::OutputThread(SoundOutputFactory makeOutput, std::chrono::milliseconds startLimit)
    : m_startLimit(startLimit)
    , m_thread(std::make_unique<QThread>())
    , m_worker(new Worker(std::move(makeOutput)))
{
    m_thread->setObjectName(QStringLiteral("sound output"));
    m_worker->moveToThread(m_thread.get());
    // The output goes on the thread it played on, as the thread ends.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

OutputThread::~OutputThread()
{
    m_thread->quit();
    if (!m_thread->wait(QDeadlineTimer(EndLimit.count()))) {
        // The output hangs in a call that does not return. Destroying a running thread would abort the
        // program, so the thread is left to end with the process.
        static_cast<void>(m_thread.release());
    }
}

void OutputThread::start(SoundOpener open)
{
    // An earlier start that overran its limit still holds the thread.
    if (m_started.valid() && m_started.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        throw PlayerError(playerMessage(OutputFailure));
    auto outcome = std::make_shared<std::promise<std::string>>();
    m_started = outcome->get_future();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, open = std::move(open), outcome] { outcome->set_value(worker->start(open)); },
        Qt::QueuedConnection);
    if (m_started.wait_for(m_startLimit) != std::future_status::ready) {
        // The stop is queued behind the start: a sound that begins late is stopped at once.
        stop();
        throw PlayerError(playerMessage(OutputFailure));
    }
    const std::string message = m_started.get();
    if (!message.empty())
        throw PlayerError(message);
}

void OutputThread::stop() noexcept
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->stop(); }, Qt::QueuedConnection);
}

std::unique_ptr<SoundOutput> makeDefaultSoundOutput()
{
    return std::make_unique<OutputThread>([] { return std::make_unique<SinkOutput>(); });
}

bool audioOutputOpened() noexcept { return outputOpened.load(); }

void endProcess(int code)
{
    if (!audioOutputOpened())
        std::exit(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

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

MpegPlayer::MpegPlayer(SoundOutputFactory makeOutput)
    : m_makeOutput(std::move(makeOutput))
{
}

MpegPlayer::~MpegPlayer() = default;

void MpegPlayer::init()
{
    stop();
    m_library.reset();
    platform::SharedLibrary handle = openLibrary(PathToDLL);
    if (!handle.isOpen())
        throw PlayerError("Can't load MPEG library");
    auto library = std::make_unique<MpegLibrary>(std::move(handle));
    if (!library->bind())
        throw PlayerError(playerMessage(NotLoaded));
    if (library->init() != MPG123_OK)
        throw PlayerError(playerMessage(InternalError));
    m_library = std::move(library);
}

std::unique_ptr<PcmSource> MpegPlayer::open(const std::string& path) const
{
    return openSound(m_library, path);
}

void MpegPlayer::play(const std::string& path)
{
    m_streamName = path;
    stop();
    // A player that cannot decode makes no output.
    if (!m_library)
        throw PlayerError(playerMessage(NotLoaded));
    if (!m_output)
        m_output = m_makeOutput();
    // The output opens the file on its own thread; the path and the library go there as copies.
    m_output->start([library = m_library, path] { return openSound(library, path); });
}

void MpegPlayer::stop() noexcept
{
    if (m_output)
        m_output->stop();
}

} // namespace briefwart::check

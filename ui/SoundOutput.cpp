#include "ui/SoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

namespace briefwart::ui {

namespace {

// Set before the first question to Qt Multimedia's audio devices, which starts its connection to the
// sound server.
std::atomic<bool> outputOpened{false};

// The sound as the byte stream that the audio sink pulls, decoded as it is pulled.
class SourceDevice final : public QIODevice
{
public:
    explicit SourceDevice(std::unique_ptr<check::PcmSource> source)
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
    std::unique_ptr<check::PcmSource> m_source;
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
        std::unique_ptr<check::PcmSource> sound = open();
        outputOpened.store(true);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            throw check::PlayerError(check::playerMessage(check::OutputFailure));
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
            throw check::PlayerError(check::playerMessage(check::OutputFailure));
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
        } catch (const check::PlayerError& e) {
            return e.what();
        } catch (const std::exception&) {
            return check::playerMessage(check::InternalError);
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
        throw check::PlayerError(check::playerMessage(check::OutputFailure));
    auto outcome = std::make_shared<std::promise<std::string>>();
    m_started = outcome->get_future();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, open = std::move(open), outcome] { outcome->set_value(worker->start(open)); },
        Qt::QueuedConnection);
    if (m_started.wait_for(m_startLimit) != std::future_status::ready) {
        // The stop is queued behind the start: a sound that begins late is stopped at once.
        stop();
        throw check::PlayerError(check::playerMessage(check::OutputFailure));
    }
    const std::string message = m_started.get();
    if (!message.empty())
        throw check::PlayerError(message);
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

} // namespace briefwart::ui

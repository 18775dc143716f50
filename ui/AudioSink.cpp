#include "ui/AudioSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace briefwart::ui {

namespace {

// The sound as the byte stream that the audio sink pulls, decoded as it is pulled. The sink pulls on the
// output thread, but the sound server's thread asks atEnd() as well (when the server runs short of
// data), and the backend was seen to pull once more from a sink that had just gone: the end flag is
// atomic, and the decoder is read only under the lock that retire() takes before it lets the decoder go,
// so a late pull, on whichever thread, reads the end of the sound and never a freed decoder.
class SourceDevice final : public QIODevice
{
public:
    explicit SourceDevice(std::unique_ptr<check::PcmSource> source)
        : m_source(std::move(source))
        , m_frameBytes(static_cast<std::size_t>(m_source->channels()) * sizeof(std::int16_t))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_finished.load(); }
    qint64 bytesAvailable() const override
    {
        return m_finished.load() ? 0 : static_cast<qint64>(kChunkSamples * sizeof(std::int16_t));
    }

    // Ends the sound for any reader and lets the decoder go, once no read uses it any more.
    void retire() noexcept
    {
        std::unique_ptr<check::PcmSource> source;
        {
            const std::lock_guard lock(m_mutex);
            m_finished.store(true);
            source = std::move(m_source);
        }
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_finished.load() || !m_source)
            return 0;
        std::size_t wanted =
            std::min(static_cast<std::size_t>(maxSize), m_chunk.size() * sizeof(std::int16_t));
        // Room for less than one frame is no reason to end the sound: the source would yield nothing.
        wanted -= wanted % m_frameBytes;
        if (wanted == 0)
            return 0;
        // The sink's buffer need not be aligned for 16-bit samples: decode into our own first.
        const std::size_t got = m_source->read(m_chunk.data(), wanted / sizeof(std::int16_t));
        if (got == 0)
            m_finished.store(true);
        std::memcpy(data, m_chunk.data(), got * sizeof(std::int16_t));
        return static_cast<qint64>(got * sizeof(std::int16_t));
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr std::size_t kChunkSamples = 16384;

    std::mutex m_mutex;
    // Both guarded by m_mutex.
    std::unique_ptr<check::PcmSource> m_source;
    std::array<std::int16_t, kChunkSamples> m_chunk{};
    const std::size_t m_frameBytes;
    std::atomic<bool> m_finished{false};
};

// Plays through a Qt audio sink, which pulls the sound from the thread that started it.
class QtAudioSink final : public AudioSink
{
public:
    ~QtAudioSink() override { stop(); }

    bool start(std::unique_ptr<check::PcmSource> sound) override
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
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
            return false;
        }
        return true;
    }

    void stop() noexcept override
    {
        if (m_sink) {
            m_sink->stop();
            m_sink.reset();
        }
        // Under load the audio backend was seen to pull once more from the device of a sink that had just
        // gone (a crash under the address sanitizer). The device therefore stays, ended and without its
        // decoder, until the next stop, and a late pull reads the end of the sound (see SourceDevice).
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

} // namespace briefwart::ui

extern "C" __attribute__((visibility("default"))) briefwart::ui::AudioSink* briefwart_make_audio_sink()
{
    return new briefwart::ui::QtAudioSink;
}

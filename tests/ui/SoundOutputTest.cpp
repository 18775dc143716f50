// The output thread: sounds are opened, decoded and played on a thread of their own, so they go on while
// the caller's thread is busy; a new sound replaces the old one from its own beginning; failures come
// back to the caller; a start that hangs is cut off.
#include "DecodedSound.h"
#include "PlayerErrorOf.h"
#include "TestMain.h"
#include "ui/MpegPlayer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using briefwart::check::PcmSource;
using briefwart::check::PlayerError;
using briefwart::ui::MpegPlayer;
using briefwart::ui::OutputThread;
using briefwart::ui::SoundOpener;
using briefwart::ui::SoundOutput;
using namespace std::chrono_literals;

namespace {

const std::string tone = std::string(BRIEFWART_TEST_DATA_DIR) + "/tone-1s-440hz.mp3";
const std::string listSound = std::string(BRIEFWART_SOUNDS_DIR) + "/4.mp3";

// What the paced outputs of one test did, shared between the output thread and the test.
struct PacedLog
{
    mutable std::mutex mutex;
    // The samples read of each sound started, in start order.
    std::vector<std::vector<std::int16_t>> sounds;
    // "start", "stop" and "end" (a sound read to its end), in order.
    std::vector<std::string> events;
    QThread* openedOn = nullptr;
    QThread* madeOn = nullptr;
    QThread* destroyedOn = nullptr;
    int made = 0;
    int destroyed = 0;
    // When set, start() opens the sound and then fails with this player message.
    std::string failWith;
    // When set, start() throws an exception that is no PlayerError.
    bool throwOther = false;
    // How long start() takes before it opens the sound.
    std::chrono::milliseconds startDelay{0};
    // How long stop() processes the thread's events in the middle of its teardown, as Qt Multimedia does
    // while it destroys an audio sink, once the test has acknowledged that the stop is under way.
    std::chrono::milliseconds eventsWhileStopping{0};
    // Set while stop() processes those events; acknowledged by the test, so that a test thread that is
    // slow to look cannot miss the stop.
    bool stopping = false;
    bool stopSeen = false;

    bool isStopping() const
    {
        const std::lock_guard lock(mutex);
        return stopping;
    }
    void acknowledgeStop()
    {
        const std::lock_guard lock(mutex);
        stopSeen = true;
    }
    bool stopAcknowledged() const
    {
        const std::lock_guard lock(mutex);
        return stopSeen;
    }

    std::size_t samples(std::size_t sound) const
    {
        const std::lock_guard lock(mutex);
        return sound < sounds.size() ? sounds[sound].size() : 0;
    }
    std::vector<std::string> eventList() const
    {
        const std::lock_guard lock(mutex);
        return events;
    }
};

// Plays nothing, but reads the sound at the pace it would be heard, by a timer of the thread it runs
// on, as an audio device pulls it.
class PacedOutput final : public SoundOutput
{
public:
    explicit PacedOutput(PacedLog& log)
        : m_log(log)
    {
        const std::lock_guard lock(m_log.mutex);
        ++m_log.made;
        m_log.madeOn = QThread::currentThread();
    }

    ~PacedOutput() override
    {
        const std::lock_guard lock(m_log.mutex);
        ++m_log.destroyed;
        m_log.destroyedOn = QThread::currentThread();
    }

    void start(SoundOpener open) override
    {
        stop();
        std::this_thread::sleep_for(m_log.startDelay);
        std::unique_ptr<PcmSource> sound = open();
        {
            const std::lock_guard lock(m_log.mutex);
            m_log.openedOn = QThread::currentThread();
            if (m_log.throwOther)
                throw std::runtime_error("not a player error");
            if (!m_log.failWith.empty())
                throw PlayerError(m_log.failWith);
            m_log.events.emplace_back("start");
            m_index = m_log.sounds.size();
            m_log.sounds.emplace_back();
        }
        m_sound = std::move(sound);
        m_read = 0;
        m_clock.start();
        m_timer = std::make_unique<QTimer>();
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { tick(); });
        m_timer->start(10);
    }

    void stop() noexcept override
    {
        if (!m_sound)
            return;
        m_timer.reset();
        if (m_log.eventsWhileStopping > 0ms) {
            setStopping(true);
            QElapsedTimer waited;
            waited.start();
            while (!m_log.stopAcknowledged() && waited.elapsed() < 10000)
                processEventsFor(10ms);
            processEventsFor(m_log.eventsWhileStopping);
            setStopping(false);
        }
        m_sound.reset();
        const std::lock_guard lock(m_log.mutex);
        m_log.events.emplace_back("stop");
    }

private:
    static void processEventsFor(std::chrono::milliseconds time)
    {
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void setStopping(bool stopping)
    {
        const std::lock_guard lock(m_log.mutex);
        m_log.stopping = stopping;
    }

    void tick()
    {
        if (!m_sound)
            return;
        const auto channels = static_cast<std::size_t>(m_sound->channels());
        const auto due = static_cast<std::size_t>(m_clock.elapsed() * m_sound->rate() / 1000);
        std::vector<std::int16_t> chunk((due > m_read ? due - m_read : 0) * channels);
        const std::size_t count = chunk.empty() ? 1 : m_sound->read(chunk.data(), chunk.size());
        const std::lock_guard lock(m_log.mutex);
        if (count == 0) {
            m_timer.release()->deleteLater();
            m_sound.reset();
            m_log.events.emplace_back("end");
            return;
        }
        if (chunk.empty())
            return;
        m_read += count / channels;
        auto& samples = m_log.sounds[m_index];
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
    }

    PacedLog& m_log;
    std::unique_ptr<PcmSource> m_sound;
    std::unique_ptr<QTimer> m_timer;
    QElapsedTimer m_clock;
    std::size_t m_read = 0;
    std::size_t m_index = 0;
};

// A player whose output is a paced output on an output thread.
std::unique_ptr<MpegPlayer> pacedPlayer(PacedLog& log, std::chrono::milliseconds startLimit = 3000ms)
{
    auto player = std::make_unique<MpegPlayer>([&log, startLimit] {
        return std::make_unique<OutputThread>([&log] { return std::make_unique<PacedOutput>(log); },
                                              startLimit);
    });
    player->init();
    return player;
}

} // namespace

class SoundOutputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playsOnWhileTheCallingThreadIsBusy()
    {
        PacedLog log;
        auto player = pacedPlayer(log);
        player->play(tone);
        // The sound was opened and is played on the output's own thread.
        QVERIFY(log.openedOn != nullptr);
        QVERIFY(log.openedOn != QThread::currentThread());
        QCOMPARE(log.madeOn, log.openedOn);
        const std::size_t before = log.samples(0);
        // No event of this thread is processed meanwhile.
        std::this_thread::sleep_for(600ms);
        const std::size_t during = log.samples(0) - before;
        // At least a tenth of a second of sound went on while this thread slept.
        QVERIFY2(during >= 4410, QByteArray::number(qulonglong(during)));
        QTRY_COMPARE_WITH_TIMEOUT(log.eventList().back(), std::string("end"), 5000);
        QVERIFY(log.sounds[0] == decode(*player, tone).samples);
    }

    void aSecondSoundRestartsFromTheBeginningOfTheNewFile()
    {
        PacedLog log;
        auto player = pacedPlayer(log);
        player->play(tone);
        QTRY_VERIFY(log.samples(0) >= 4410);
        player->play(listSound);
        QCOMPARE(player->StreamName(), listSound);
        QTRY_COMPARE_WITH_TIMEOUT(log.eventList().back(), std::string("end"), 5000);

        // The first sound stopped part of the way through; the second was read whole from its start.
        const std::vector<std::int16_t> first = decode(*player, tone).samples;
        QVERIFY(log.sounds[0].size() < first.size());
        QVERIFY(std::equal(log.sounds[0].begin(), log.sounds[0].end(), first.begin()));
        QVERIFY(log.sounds[1] == decode(*player, listSound).samples);
        QCOMPARE(log.eventList(), (std::vector<std::string>{"start", "stop", "start", "end"}));
        QCOMPARE(log.made, 1);
    }

    // The next sound is started while the stop before it still processes events: the start runs after
    // that stop, and its sound is not torn down by the rest of it.
    void aStartPostedDuringAStopThatProcessesEventsPlaysWhole()
    {
        PacedLog log;
        log.eventsWhileStopping = 300ms;
        auto player = pacedPlayer(log);
        player->play(tone);
        QTRY_VERIFY(log.samples(0) >= 4410);
        player->stop();
        QTRY_VERIFY(log.isStopping());
        log.acknowledgeStop();
        player->play(listSound);
        QTRY_COMPARE_WITH_TIMEOUT(log.eventList().back(), std::string("end"), 5000);
        QCOMPARE(log.eventList(), (std::vector<std::string>{"start", "stop", "start", "end"}));
        QVERIFY(log.sounds[1] == decode(*player, listSound).samples);
    }

    void failuresReachTheCaller_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("failWith");
        QTest::addColumn<bool>("throwOther");
        QTest::addColumn<QString>("message");
        QTest::newRow("file cannot be opened") << "missing.mp3"
                                               << "" << false << "Input stream error";
        QTest::newRow("output fails") << "tone"
                                      << "Output device failure" << false << "Output device failure";
        QTest::newRow("other error") << "tone"
                                     << "" << true << "Internal decoder error";
    }

    void failuresReachTheCaller()
    {
        QFETCH(QString, file);
        QFETCH(QString, failWith);
        QFETCH(bool, throwOther);
        QFETCH(QString, message);
        PacedLog log;
        log.failWith = failWith.toStdString();
        log.throwOther = throwOther;
        auto player = pacedPlayer(log);
        const std::string path =
            file == "tone" ? tone : std::string(BRIEFWART_TEST_DATA_DIR) + "/" + file.toStdString();
        QCOMPARE(errorOf([&] { player->play(path); }), message);
        QCOMPARE(player->StreamName(), path);
        // The output thread lives on: a sound that can play plays.
        log.failWith.clear();
        log.throwOther = false;
        player->play(tone);
        QCOMPARE(log.eventList().front(), std::string("start"));
    }

    void aStartThatOverrunsItsLimitFails()
    {
        PacedLog log;
        log.startDelay = 400ms;
        auto player = pacedPlayer(log, 50ms);
        QCOMPARE(errorOf([&] { player->play(tone); }), QStringLiteral("Output device failure"));
        // While the late start still holds the thread, the next call fails at once.
        QCOMPARE(errorOf([&] { player->play(tone); }), QStringLiteral("Output device failure"));
        // The sound that began late was stopped by the stop queued behind it.
        QTRY_COMPARE(log.eventList(), (std::vector<std::string>{"start", "stop"}));
        log.startDelay = 0ms;
        QCOMPARE(errorOf([&] { player->play(tone); }), QString());
    }

    void endsWhileASoundPlaysAndDropsTheOutputOnItsThread()
    {
        PacedLog log;
        auto player = pacedPlayer(log);
        player->play(listSound);
        QTRY_VERIFY(log.samples(0) > 0);
        QThread* outputThread = log.openedOn;
        player.reset();
        QCOMPARE(log.destroyed, 1);
        QCOMPARE(log.destroyedOn, outputThread);
        QVERIFY(log.eventList().back() != "end");
    }
};

BRIEFWART_TEST_MAIN(SoundOutputTest)
#include "SoundOutputTest.moc"

// The sound player: the decoder library opened at run time, real decoding, its failure messages.
#include "ui/MpegPlayer.h"

#include "DecodedSound.h"
#include "PlayerErrorOf.h"
#include "RecordingOutput.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "config/ConfigPlace.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

using briefwart::check::PlayerError;
using briefwart::ui::MpegPlayer;

namespace {

const std::string dataDir = BRIEFWART_TEST_DATA_DIR;
const std::string soundsDir = BRIEFWART_SOUNDS_DIR;
const std::string tone = dataDir + "/tone-1s-440hz.mp3";

int peak(const Pcm& pcm)
{
    int loudest = 0;
    for (const auto sample : pcm.samples)
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    return loudest;
}

QString joined(const std::vector<std::string>& calls)
{
    QStringList parts;
    for (const auto& call : calls)
        parts << QString::fromStdString(call);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class MpegPlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The program folder holds no decoder library of its own: the system's copy is found.
        briefwart::config::setAppDirForTesting(m_folder.dir());
    }

    void cleanupTestCase() { briefwart::config::setAppDirForTesting({}); }

    void decodesAToneToItsDuration()
    {
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.init();
        QVERIFY(player.loaded());
        const Pcm pcm = decode(player, tone);
        QCOMPARE(pcm.rate, 44100L);
        QCOMPARE(pcm.channels, 1);
        // The encoder's gapless information trims its padding: one second, give or take a frame.
        QVERIFY2(std::abs(pcm.seconds() - 1.0) < 0.03, QByteArray::number(pcm.seconds()));
        // A sine at -6 dBFS peaks near half of full scale.
        QVERIFY2(peak(pcm) > 12000 && peak(pcm) < 20000, QByteArray::number(peak(pcm)));
    }

    // The output pulls the sound a little at a time, in whole frames, as it plays it.
    void readsWholeFramesAPieceAtATime_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("channels");
        QTest::newRow("mono") << "tone-1s-440hz.mp3" << 1;
        QTest::newRow("stereo") << "tone-stereo-0.3s.mp3" << 2;
    }

    void readsWholeFramesAPieceAtATime()
    {
        QFETCH(QString, file);
        QFETCH(int, channels);
        const std::string path = dataDir + "/" + file.toStdString();
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.init();
        const Pcm whole = decode(player, path);
        QCOMPARE(whole.channels, channels);

        const auto source = player.open(path);
        QCOMPARE(source->rate(), whole.rate);
        QCOMPARE(source->channels(), channels);
        const auto frame = static_cast<std::size_t>(channels);
        std::array<std::int16_t, 1001> chunk{};
        // Less than one frame asked gives nothing and does not end the sound.
        QCOMPARE(source->read(chunk.data(), frame - 1), std::size_t{0});
        std::vector<std::int16_t> pieces;
        const std::array<std::size_t, 3> asks = {3, 1001, 577};
        for (std::size_t i = 0;; ++i) {
            const std::size_t ask = asks[i % asks.size()];
            const std::size_t count = source->read(chunk.data(), ask);
            QVERIFY(count <= ask);
            QCOMPARE(count % frame, std::size_t{0});
            if (count == 0)
                break;
            pieces.insert(pieces.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
        }
        QVERIFY(pieces == whole.samples);
        QCOMPARE(source->read(chunk.data(), chunk.size()), std::size_t{0});
    }

    void decodesEveryListSound_data()
    {
        QTest::addColumn<QString>("name");
        for (int n = 0; n <= 5; ++n)
            QTest::newRow(qPrintable(QString::number(n))) << QString::number(n);
    }

    void decodesEveryListSound()
    {
        QFETCH(QString, name);
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.init();
        const Pcm pcm = decode(player, soundsDir + "/" + name.toStdString() + ".mp3");
        QVERIFY2(pcm.seconds() > 0.5 && pcm.seconds() < 6.0, QByteArray::number(pcm.seconds()));
        QVERIFY(peak(pcm) > 3000);
    }

    void initFailures_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing/libmpg123.so.0"
                                      << "Can't load MPEG library";
        QTest::newRow("not a shared object") << "text.so"
                                             << "Can't load MPEG library";
        QTest::newRow("no entry points") << BRIEFWART_NO_DECODER_LIB << "MPEG library not loaded";
    }

    void initFailures()
    {
        QFETCH(QString, library);
        QFETCH(QString, message);
        m_folder.writeFile("text.so", "no object code here\n");
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.PathToDLL =
            library.startsWith('/') ? library.toStdString() : m_folder.dir() + library.toStdString();
        QCOMPARE(errorOf([&] { player.init(); }), message);
        QVERIFY(!player.loaded());
        // Nothing loads the library later: every sound fails from now on.
        QCOMPARE(errorOf([&] { player.play(tone); }), QStringLiteral("MPEG library not loaded"));
        QCOMPARE(log.starts, 0);
    }

    void failedInitDropsAnEarlierLibrary()
    {
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.init();
        player.PathToDLL = BRIEFWART_NO_DECODER_LIB;
        QCOMPARE(errorOf([&] { player.init(); }), QStringLiteral("MPEG library not loaded"));
        QVERIFY(!player.loaded());
    }

    void prefersTheCopyInTheProgramFolder()
    {
        // A library in the program folder wins over the system's search, even an unusable one.
        TempProgramFolder folder;
        std::filesystem::copy_file(BRIEFWART_NO_DECODER_LIB,
                                   folder.dir() + briefwart::check::MpegDecoder::LibraryName);
        briefwart::config::setAppDirForTesting(folder.dir());
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        const QString message = errorOf([&] { player.init(); });
        briefwart::config::setAppDirForTesting(m_folder.dir());
        QCOMPARE(message, QStringLiteral("MPEG library not loaded"));
    }

    void neverLoadedPlayerRaises()
    {
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        QCOMPARE(errorOf([&] { player.play(tone); }), QStringLiteral("MPEG library not loaded"));
        QCOMPARE(player.StreamName(), tone);
    }

    void unplayableFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "missing.mp3";
        QTest::newRow("folder") << "folder.mp3";
        QTest::newRow("empty") << "empty.mp3";
        QTest::newRow("text") << "text.mp3";
    }

    void unplayableFiles()
    {
        QFETCH(QString, file);
        m_folder.writeFile("empty.mp3", "");
        m_folder.writeFile("text.mp3", "Dies ist kein Klang, nur eine Zeile Text.\n");
        std::filesystem::create_directories(m_folder.dir() + "folder.mp3");
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.init();
        const std::string path = m_folder.dir() + file.toStdString();
        QCOMPARE(errorOf([&] { player.play(path); }), QStringLiteral("Input stream error"));
        QCOMPARE(player.StreamName(), path);
        QCOMPARE(log.starts, 0);
    }

    void aNewSoundStopsTheOneThatPlays()
    {
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.init();
        const std::string second = soundsDir + "/4.mp3";
        const auto secondFrames = decode(player, second).frames();
        const auto firstFrames = decode(player, tone).frames();
        player.play(tone);
        player.play(second);
        // The first sound made the output, so nothing played before it and nothing was stopped.
        QCOMPARE(joined(log.calls), QString::fromStdString("start " + std::to_string(firstFrames) +
                                                           ", stop, start " + std::to_string(secondFrames)));
        QCOMPARE(log.made, 1);
        QCOMPARE(player.StreamName(), second);
    }

    void aFailingCallStillStopsTheSoundThatPlays()
    {
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        player.init();
        player.play(tone);
        QCOMPARE(errorOf([&] { player.play(m_folder.dir() + "missing.mp3"); }),
                 QStringLiteral("Input stream error"));
        QCOMPARE(log.calls.back(), std::string("stop"));
        QCOMPARE(log.starts, 1);
    }

    void noSoundServerIsAnOutputFailure()
    {
        // Qt's audio reaches the desktop only through a sound server; point the client at a socket
        // that does not exist, so the default output is missing as on a machine without one.
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + m_folder.dir() + "no-server"));
        MpegPlayer player;
        player.init();
        QVERIFY(!player.outputCreated());
        const QString message = errorOf([&] { player.play(tone); });
        const bool made = player.outputCreated();
        if (server.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
        QCOMPARE(message, QStringLiteral("Output device failure"));
        QVERIFY(made);
    }

    // The output is made by the first sound that gets as far as the output, and only once.
    void theOutputIsMadeAtTheFirstSoundThatCanPlay()
    {
        OutputLog log;
        MpegPlayer player(recordingTo(log));
        QCOMPARE(errorOf([&] { player.play(tone); }), QStringLiteral("MPEG library not loaded"));
        player.init();
        player.stop();
        QVERIFY(!player.outputCreated());
        QCOMPARE(log.made, 0);
        // The output opens the file, so a file that cannot be opened makes it too.
        QCOMPARE(errorOf([&] { player.play(m_folder.dir() + "missing.mp3"); }),
                 QStringLiteral("Input stream error"));
        QVERIFY(player.outputCreated());
        player.play(tone);
        player.play(tone);
        QCOMPARE(log.made, 1);
        QCOMPARE(log.starts, 2);
    }

private:
    TempProgramFolder m_folder;
};

BRIEFWART_TEST_MAIN(MpegPlayerTest)
#include "MpegPlayerTest.moc"

// The MP3 decoder on its own: the library opened at run time, whole sounds decoded, no window.
#include "check/MpegDecoder.h"

#include "DecodedSound.h"
#include "TempProgramFolder.h"
#include "config/ConfigPlace.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using briefwart::check::MpegDecoder;
using briefwart::check::PlayerError;

namespace {

const std::string soundsDir = BRIEFWART_SOUNDS_DIR;

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t bigEndian(const std::vector<unsigned char>& b, std::size_t at)
{
    return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) |
           (std::uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

struct EncoderInfo
{
    long rate;
    int channels;
    // Frames of the sound the encoder wrote, without its delay at the start and padding at the end.
    std::size_t frames;
};

// Reads what the encoder recorded in the first frame of the file (the "Info"/"Xing" tag with its
// encoder extension): the stream's rate and channels, its frame count and the samples it added.
std::optional<EncoderInfo> encoderInfo(const std::vector<unsigned char>& file)
{
    std::size_t at = 0;
    if (file.size() > 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3')
        at = 10 +
             ((file[6] & 0x7Fu) << 21 | (file[7] & 0x7Fu) << 14 | (file[8] & 0x7Fu) << 7 | (file[9] & 0x7Fu));
    if (at + 4 > file.size() || file[at] != 0xFF || (file[at + 1] & 0xE0) != 0xE0)
        return std::nullopt;
    const unsigned version = (file[at + 1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const unsigned rateIndex = (file[at + 2] >> 2) & 3;
    const bool mono = ((file[at + 3] >> 6) & 3) == 3;
    static const long rates[3] = {44100, 48000, 32000};
    if (rateIndex == 3 || version == 1)
        return std::nullopt;
    const long rate = rates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    const std::size_t samplesPerFrame = version == 3 ? 1152 : 576;
    const std::size_t sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t tag = at + 4 + sideInfo;
    const std::string name(file.begin() + static_cast<std::ptrdiff_t>(tag),
                           file.begin() + static_cast<std::ptrdiff_t>(tag + 4));
    if (name != "Info" && name != "Xing")
        return std::nullopt;
    const std::uint32_t flags = bigEndian(file, tag + 4);
    if ((flags & 1) == 0)
        return std::nullopt;
    const std::uint32_t frames = bigEndian(file, tag + 8);
    std::size_t extension =
        tag + 12 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    // The extension: 9 bytes of encoder name, then revision, low-pass, replay gain (8), flags, bitrate,
    // and 12 bits each of the delay and the padding.
    const std::size_t gap = extension + 21;
    const std::size_t delay = (std::size_t{file.at(gap)} << 4) | (file.at(gap + 1) >> 4);
    const std::size_t padding = (std::size_t{file.at(gap + 1)} & 0x0F) << 8 | file.at(gap + 2);
    return EncoderInfo{rate, mono ? 1 : 2, frames * samplesPerFrame - delay - padding};
}

class Decoder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program folder holds no decoder library of its own: the system's copy is found.
        briefwart::config::setAppDirForTesting(m_folder.dir());
    }
    void TearDown() override { briefwart::config::setAppDirForTesting({}); }

    TempProgramFolder m_folder;
};

class ListSound : public Decoder, public ::testing::WithParamInterface<int>
{
};

} // namespace

TEST_P(ListSound, DecodesToTheLengthAndRateTheEncoderRecorded)
{
    const std::string path = soundsDir + "/" + std::to_string(GetParam()) + ".mp3";
    const auto info = encoderInfo(readFile(path));
    ASSERT_TRUE(info.has_value()) << path << " has no encoder tag";

    const Pcm pcm = decode(MpegDecoder::load(""), path);
    EXPECT_EQ(pcm.rate, info->rate);
    EXPECT_EQ(pcm.channels, info->channels);
    EXPECT_EQ(pcm.frames(), info->frames);
    // Speech of a second or more, not silence.
    EXPECT_GT(pcm.seconds(), 0.8);
}

// Named after the file: Sound0 is 0.mp3.
INSTANTIATE_TEST_SUITE_P(Sounds, ListSound, ::testing::Values(0, 4),
                         [](const auto& tc) { return "Sound" + std::to_string(tc.param); });

TEST_F(Decoder, NotLoadedOpensNothing)
{
    try {
        static_cast<void>(MpegDecoder().open(soundsDir + "/4.mp3"));
        FAIL() << "no error";
    } catch (const PlayerError& e) {
        EXPECT_STREQ(e.what(), "MPEG library not loaded");
    }
}

TEST_F(Decoder, AFileThatIsNoSoundIsAnInputStreamError)
{
    const std::string notASound = m_folder.dir() + "text.mp3";
    std::ofstream(notASound) << "no sound here\n";
    const MpegDecoder decoder = MpegDecoder::load("");
    for (const std::string& path : {notASound, m_folder.dir() + "missing.mp3", m_folder.dir()}) {
        try {
            static_cast<void>(decoder.open(path));
            ADD_FAILURE() << path << " opened";
        } catch (const PlayerError& e) {
            EXPECT_STREQ(e.what(), "Input stream error") << path;
        }
    }
}

TEST_F(Decoder, AMissingLibraryCannotBeLoaded)
{
    try {
        static_cast<void>(MpegDecoder::load(m_folder.dir() + "libmissing.so.0"));
        FAIL() << "no error";
    } catch (const PlayerError& e) {
        EXPECT_STREQ(e.what(), "Can't load MPEG library");
    }
}

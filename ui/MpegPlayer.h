// The window's MP3 player: the decoder library opened at run time, PCM to an output.
#pragma once

#include "check/MpegDecoder.h"
#include "ui/SoundOutput.h"

#include <memory>
#include <string>

namespace briefwart::ui {

class MpegPlayer
{
public:
    // The output is made by makeOutput at the first sound that can play, not before.
    explicit MpegPlayer(SoundOutputFactory makeOutput = makeDefaultSoundOutput);
    ~MpegPlayer();
    MpegPlayer(const MpegPlayer&) = delete;
    MpegPlayer& operator=(const MpegPlayer&) = delete;

    // Library file to load instead of the usual lookup; empty for the usual lookup.
    std::string PathToDLL;

    // Loads the decoder library and binds its entry points (see check::MpegDecoder::load). After a failure
    // the player stays unloaded.
    void init();
    bool loaded() const noexcept { return m_decoder.loaded(); }

    // Opens a file for decoding and decodes its first samples. Raises "MPEG library not loaded" or
    // "Input stream error". The source keeps the library it decodes with.
    std::unique_ptr<check::PcmSource> open(const std::string& path) const { return m_decoder.open(path); }

    // Stops what plays, then plays the file from its beginning; returns once playback has started. The
    // file is opened and decoded by the output, on its thread.
    void play(const std::string& path);
    void stop() noexcept;

    // True once the first sound that could play has made the output.
    bool outputCreated() const noexcept { return m_output != nullptr; }

    // The file of the latest play() call, also when it failed.
    const std::string& StreamName() const noexcept { return m_streamName; }

private:
    check::MpegDecoder m_decoder;
    SoundOutputFactory m_makeOutput;
    std::unique_ptr<SoundOutput> m_output;
    std::string m_streamName;
};

} // namespace briefwart::ui

// A sound output that plays nothing and records what it was asked to do.
#pragma once

#include "DecodedSound.h"
#include "ui/MpegPlayer.h"

#include <memory>
#include <string>
#include <vector>

struct OutputLog
{
    // "start <frames>" or "stop", in call order.
    std::vector<std::string> calls;
    int starts = 0;
    // How many outputs recordingTo() made.
    int made = 0;
    // When set, start() fails with this player message.
    std::string failWith;
};

class RecordingOutput final : public briefwart::ui::SoundOutput
{
public:
    explicit RecordingOutput(OutputLog& log)
        : m_log(log)
    {
    }

    // Opens and reads the whole sound on the calling thread, as a real output does while it plays.
    void start(briefwart::ui::SoundOpener open) override
    {
        const auto sound = open();
        if (!m_log.failWith.empty())
            throw briefwart::check::PlayerError(m_log.failWith);
        ++m_log.starts;
        const std::size_t samples = readAll<1000>(*sound).size();
        m_log.calls.push_back("start " +
                              std::to_string(samples / static_cast<std::size_t>(sound->channels())));
    }

    void stop() noexcept override { m_log.calls.emplace_back("stop"); }

private:
    OutputLog& m_log;
};

// A factory for a player whose outputs record into log.
inline briefwart::ui::SoundOutputFactory recordingTo(OutputLog& log)
{
    return [&log] {
        ++log.made;
        return std::make_unique<RecordingOutput>(log);
    };
}

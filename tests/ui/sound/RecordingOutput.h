// A sound output that plays nothing and records what it was asked to do.
#pragma once

#include "check/MpegPlayer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OutputLog
{
    // "start <frames>" or "stop", in call order.
    std::vector<std::string> calls;
    int starts = 0;
    // When set, start() fails with this player message.
    std::string failWith;
};

class RecordingOutput final : public briefwart::check::SoundOutput
{
public:
    explicit RecordingOutput(OutputLog& log)
        : m_log(log)
    {
    }

    // Reads the whole sound, as a real output does while it plays.
    void start(std::unique_ptr<briefwart::check::PcmSource> sound) override
    {
        if (!m_log.failWith.empty())
            throw briefwart::check::PlayerError(m_log.failWith);
        ++m_log.starts;
        std::array<std::int16_t, 1000> chunk{};
        std::size_t samples = 0;
        while (const std::size_t count = sound->read(chunk.data(), chunk.size()))
            samples += count;
        m_log.calls.push_back("start " +
                              std::to_string(samples / static_cast<std::size_t>(sound->channels())));
    }

    void stop() noexcept override { m_log.calls.emplace_back("stop"); }

private:
    OutputLog& m_log;
};

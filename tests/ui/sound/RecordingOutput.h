// A sound output that plays nothing and records what it was asked to do.
#pragma once

#include "check/MpegPlayer.h"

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

    void start(const briefwart::check::Pcm& pcm) override
    {
        if (!m_log.failWith.empty())
            throw briefwart::check::PlayerError(m_log.failWith);
        ++m_log.starts;
        m_log.calls.push_back("start " + std::to_string(pcm.frames()));
    }

    void stop() noexcept override { m_log.calls.emplace_back("stop"); }

private:
    OutputLog& m_log;
};

// Where decoded sound is played: the desktop's audio output through Qt Multimedia, on a thread of its own.
#pragma once

#include "check/MpegDecoder.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

class QThread;

namespace briefwart::ui {

// Opens the sound that an output is to play; raises a check::PlayerError when it cannot.
using SoundOpener = std::function<std::unique_ptr<check::PcmSource>()>;

// Where decoded sound goes. start() opens the sound with the opener, replaces whatever plays with it and
// returns once playback has begun; a failure of either raises a check::PlayerError. The output reads the
// sound as it plays it.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    virtual void start(SoundOpener open) = 0;
    virtual void stop() noexcept = 0;
};

using SoundOutputFactory = std::function<std::unique_ptr<SoundOutput>()>;

// Runs another output on a thread of its own with its own event loop: that output is made, opens and
// decodes its sounds, plays and is destroyed there, so playback goes on whatever the calling thread
// does. start() waits for "started or failed" at most startLimit; an output that takes longer, or is
// still busy with the last start, fails with "Output device failure".
class OutputThread final : public SoundOutput
{
public:
    static constexpr std::chrono::milliseconds DefaultStartLimit{3000};
    // How long the destructor waits for the thread to end.
    static constexpr std::chrono::milliseconds EndLimit{2000};

    explicit OutputThread(SoundOutputFactory makeOutput,
                          std::chrono::milliseconds startLimit = DefaultStartLimit);
    ~OutputThread() override;
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    void start(SoundOpener open) override;
    void stop() noexcept override;

private:
    class OutputOwner;

    std::chrono::milliseconds m_startLimit;
    std::unique_ptr<QThread> m_thread;
    // Lives on m_thread and is deleted there when the thread ends.
    OutputOwner* m_owner;
    // The outcome of the latest start: empty once playback has begun, else the player message.
    std::future<std::string> m_started;
    // Ready once the owner, and with it the output, is gone.
    std::future<void> m_ownerGone;
};

// The default audio output of the desktop, through the audio module (ui/AudioSink.h), on a thread of its own.
std::unique_ptr<SoundOutput> makeDefaultSoundOutput();

// True once this process has begun to open the desktop's audio output (the audio module, Qt Multimedia).
bool audioOutputOpened() noexcept;

} // namespace briefwart::ui

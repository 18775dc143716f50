#include "ui/MpegPlayer.h"

#include <utility>

namespace briefwart::ui {

MpegPlayer::MpegPlayer(SoundOutputFactory makeOutput)
    : m_makeOutput(std::move(makeOutput))
{
}

MpegPlayer::~MpegPlayer() = default;

void MpegPlayer::init()
{
    stop();
    m_decoder = check::MpegDecoder();
    m_decoder = check::MpegDecoder::load(PathToDLL);
}

void MpegPlayer::play(const std::string& path)
{
    m_streamName = path;
    stop();
    // A player that cannot decode makes no output.
    if (!m_decoder.loaded())
        throw check::PlayerError(check::playerMessage(check::NotLoaded));
    if (!m_output)
        m_output = m_makeOutput();
    // The output opens the file on its own thread; the path and the decoder go there as copies.
    m_output->start([decoder = m_decoder, path] { return decoder.open(path); });
}

void MpegPlayer::stop() noexcept
{
    if (m_output)
        m_output->stop();
}

} // namespace briefwart::ui

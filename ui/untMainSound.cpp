/*
 * Passes sound set-up and file playback straight to MPEGPlayer, keeping no state.
 */
#include "app/untMain.h"
#include "check/MpegPlayer.h"

namespace briefwart {

void TBriefwart::InitSoundPlayer() { MPEGPlayer->init(); }

void TBriefwart::PlaySoundFile(const std::string& path) { MPEGPlayer->play(path); }

} // namespace briefwart

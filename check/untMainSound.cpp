/*
 * Empty bodies for the sound methods: no player is set up, nothing plays.
 */
#include "app/untMain.h"

namespace briefwart {

void TBriefwart::InitSoundPlayer() {}
void TBriefwart::PlaySoundFile(const std::string&) {}

} // namespace briefwart

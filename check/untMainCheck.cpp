/*
 * Empty bodies for the timer and status reply handlers: calls change nothing.
 */
#include "app/untMain.h"

namespace briefwart {

void TBriefwart::tmrCheckTimer() {}
void TBriefwart::ProcessStatusReply(const std::string&, const std::string&) {}

} // namespace briefwart

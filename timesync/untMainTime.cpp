/*
 * Defines a TBriefwart handler with an empty body, so calling it changes nothing.
 */
#include "app/untMain.h"

namespace briefwart {

void TBriefwart::tmrSyncTimeTimer() {}

} // namespace briefwart

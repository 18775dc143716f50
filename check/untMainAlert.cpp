/*
 * An empty body for RunAlert: a call returns at once and leaves the store unread.
 */
#include "app/untMain.h"

namespace briefwart {

void TBriefwart::RunAlert(const config::IniStore&) {}

} // namespace briefwart

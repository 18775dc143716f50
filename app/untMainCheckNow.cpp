#include "app/untMain.h"
#include "check/HttpClient.h"

namespace briefwart {

// A connection kept from before a sleep or a network change is most likely dead: the round starts on a
// fresh one.
void TBriefwart::CheckNow()
{
    IdHTTP->disconnect();
    tmrCheckTimer();
}

} // namespace briefwart

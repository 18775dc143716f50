/*
 * Counts the leading non-empty arguments, then matches that count together with the first keyword;
 * anything else starts normally.
 */
#include "app/RunMode.h"

namespace briefwart::app {

StartRequest decideRunMode(const std::vector<std::string>& args)
{
    std::size_t count = 0;
    while (count < args.size() && !args[count].empty())
        ++count;
    if (count == 2 && args[0] == "addaccount")
        return {RunMode::Enrolment, args[1]};
    if (count == 1 && args[0] == "/tray")
        return {RunMode::Tray, {}};
    // An "addaccount" followed by an empty payload also lands here, since count is then 1.
    return {};
}

} // namespace briefwart::app

// The choice between the enrolment dialog and the notifier, made once from the command line.
#pragma once

#include <string>
#include <vector>

namespace briefwart::app {

enum class RunMode {
    Normal,
    Tray,
    Enrolment,
};

struct StartRequest
{
    RunMode mode = RunMode::Normal;
    std::string payload; // the enrolment payload, in enrolment mode
};

// args are the arguments after the program path, as the process received them. They count up to,
// not including, the first empty one; both keywords match the whole argument, case-sensitively.
StartRequest decideRunMode(const std::vector<std::string>& args);

} // namespace briefwart::app

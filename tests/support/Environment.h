// Variables of the test process's environment, which the code under test and its libraries read.
#pragma once

#include <string>

void setEnvironment(const std::string& name, const std::string& value);
// The variable that names the user's configuration folder, where the password key lives: it points at
// dir from now on.
void setUserConfigHome(const std::string& dir);

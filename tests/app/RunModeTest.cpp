#include "app/RunMode.h"

#include <gtest/gtest.h>

using briefwart::app::decideRunMode;
using briefwart::app::RunMode;

struct RunModeCase
{
    const char* name;
    // Starts with the first real argument, without the program name: {"/tray"} alone already means
    // Tray.
    std::vector<std::string> args;
    RunMode mode;
    std::string payload;
};

class RunModeRule : public ::testing::TestWithParam<RunModeCase>
{
};

TEST_P(RunModeRule, DecidesFromTheArguments)
{
    const auto start = decideRunMode(GetParam().args);
    EXPECT_EQ(start.mode, GetParam().mode);
    // Compared in the fallback rows too: a payload split in two must come back empty, not as its
    // first half "dQlw".
    EXPECT_EQ(start.payload, GetParam().payload);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RunModeRule,
    ::testing::Values(RunModeCase{"NoArguments", {}, RunMode::Normal, ""},
                      RunModeCase{"Enrolment", {"addaccount", "dQlwCWE="}, RunMode::Enrolment, "dQlwCWE="},
                      // a payload broken at a blank gives three arguments: normal start
                      RunModeCase{
                          "PayloadBrokenAtABlank", {"addaccount", "dQlw", "CWE="}, RunMode::Normal, ""},
                      // an empty argument ends the count, so this is one argument
                      RunModeCase{"EmptyPayload", {"addaccount", ""}, RunMode::Normal, ""},
                      RunModeCase{"EmptyPayloadBeforeAnother", {"addaccount", "", "x"}, RunMode::Normal, ""},
                      RunModeCase{"CommandInCapitals", {"AddAccount", "dQlwCWE="}, RunMode::Normal, ""},
                      RunModeCase{"CommandWithoutPayload", {"addaccount"}, RunMode::Normal, ""},
                      RunModeCase{"Tray", {"/tray"}, RunMode::Tray, ""},
                      RunModeCase{"TrayThenEmpty", {"/tray", ""}, RunMode::Tray, ""},
                      RunModeCase{"TrayInCapitals", {"/TRAY"}, RunMode::Normal, ""},
                      RunModeCase{"TrayWithADash", {"-tray"}, RunMode::Normal, ""},
                      RunModeCase{"TrayWithAnotherArgument", {"/tray", "x"}, RunMode::Normal, ""},
                      RunModeCase{"EmptyBeforeTray", {"", "/tray"}, RunMode::Normal, ""}),
    [](const auto& tc) { return std::string(tc.param.name); });

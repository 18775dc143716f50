/*
 * Checks decideRunMode against a table of command lines, comparing both the mode and the payload
 * it returns. Each row runs as its own test. Enrolment and Tray need the exact word, in the exact
 * case, with the exact number of arguments; the other rows fall back to a normal start.
 */
#include "app/RunMode.h"

#include <gtest/gtest.h>

using briefwart::app::decideRunMode;
using briefwart::app::RunMode;

struct RunModeCase
{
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

INSTANTIATE_TEST_SUITE_P(CommandLine, RunModeRule,
                         ::testing::Values(RunModeCase{{}, RunMode::Normal, ""},
                                           RunModeCase{
                                               {"addaccount", "dQlwCWE="}, RunMode::Enrolment, "dQlwCWE="},
                                           // a payload broken at a blank gives three arguments: normal start
                                           RunModeCase{{"addaccount", "dQlw", "CWE="}, RunMode::Normal, ""},
                                           // an empty argument ends the count, so this is one argument
                                           RunModeCase{{"addaccount", ""}, RunMode::Normal, ""},
                                           RunModeCase{{"addaccount", "", "x"}, RunMode::Normal, ""},
                                           RunModeCase{{"AddAccount", "dQlwCWE="}, RunMode::Normal, ""},
                                           RunModeCase{{"addaccount"}, RunMode::Normal, ""},
                                           RunModeCase{{"/tray"}, RunMode::Tray, ""},
                                           RunModeCase{{"/tray", ""}, RunMode::Tray, ""},
                                           RunModeCase{{"/TRAY"}, RunMode::Normal, ""},
                                           RunModeCase{{"-tray"}, RunMode::Normal, ""},
                                           RunModeCase{{"/tray", "x"}, RunMode::Normal, ""},
                                           RunModeCase{{"", "/tray"}, RunMode::Normal, ""}));

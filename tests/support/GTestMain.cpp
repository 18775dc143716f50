// The main() of the GoogleTest programs, in place of GoogleTest's own: the program's test session
// (TestSession.h) is made before any test runs and removed after the last.
#include "TestSession.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const TestSession session;
    if (!session.ready())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

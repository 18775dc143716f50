// The main() of a Qt Test program, in place of QTEST_MAIN: the program's test session (TestSession.h) is
// made before anything else runs and removed after the test object and the application object are gone.
#pragma once

#include "TestSession.h"

#include <QTest>

// As Qt Test's own main, after the session: the application object of the program's Qt modules (as
// QTEST_MAIN chooses it) or the one given, then the test object.
#define BRIEFWART_TEST_MAIN_IN(TestObject, display, ...)                                                     \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        const TestSession session(display);                                                                  \
        if (!session.ready())                                                                                \
            return 1;                                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        __VA_ARGS__                                                                                          \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

// The tests of windows: offscreen, with no display and a session bus where nothing listens.
#define BRIEFWART_TEST_MAIN(TestObject)                                                                      \
    BRIEFWART_TEST_MAIN_IN(TestObject, TestSession::Display::Offscreen, QTEST_MAIN_SETUP())

// Tests without a window, as QTEST_GUILESS_MAIN: a QCoreApplication.
#define BRIEFWART_TEST_GUILESS_MAIN(TestObject)                                                              \
    BRIEFWART_TEST_MAIN_IN(TestObject, TestSession::Display::Offscreen, QTEST_QAPP_SETUP(QCoreApplication))

// A program that a script runs on a display it started (a headless compositor) with a session bus of its
// own: it keeps them, and gets the temporary home.
#define BRIEFWART_TEST_MAIN_ON_GIVEN_DISPLAY(TestObject)                                                     \
    BRIEFWART_TEST_MAIN_IN(TestObject, TestSession::Display::GivenByCaller, QTEST_MAIN_SETUP())

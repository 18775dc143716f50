#include "TestSession.h"

#include "Environment.h"

TestSession::TestSession(Display display)
    : m_ready(true)
{
    // wine hands no QT_ variable to a Windows process, so ctest chooses the platform by the program's
    // arguments as well; set here, it also holds for a program started by hand.
    if (display == Display::Offscreen)
        setEnvironment("QT_QPA_PLATFORM", "offscreen");
}

TestSession::~TestSession() = default;

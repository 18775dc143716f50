#include "TestSession.h"

#include <filesystem>
#include <system_error>

// The folder the session was made in goes with everything in it; each system's part makes it.
TestSession::~TestSession()
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

// A listening socket that never accepts, with its queue filled: the system drops further connection
// attempts, so a connect to it waits until the client gives up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FullListener
{
public:
    // Listens on the address (127.0.0.1 unless told) at the port (0: one of the system's choice).
    explicit FullListener(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::uint16_t port = 0;

private:
    int m_fd = -1;
    std::vector<int> m_fillers;
};

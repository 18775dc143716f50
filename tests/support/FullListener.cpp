#include "FullListener.h"

#include "TestSocket.h"

FullListener::FullListener(const std::string& address, std::uint16_t wantedPort)
    : m_fd(testnet::listenOn(address, wantedPort, 0, port))
{
    // A backlog of 0 still queues a connection or two; these take the places.
    for (int i = 0; i < 4; ++i)
        m_fillers.push_back(testnet::connectTo(address, port, true));
}

FullListener::~FullListener()
{
    for (int c : m_fillers)
        testnet::close(c);
    testnet::close(m_fd);
}

// Looks at this process's own side of a loopback connection from outside the code that holds it: how a
// test knows that bytes a server sent unasked have reached the client before its next request.
#pragma once

#include <cstdint>

// Waits until bytes wait unread on one of this process's TCP connections to 127.0.0.1 at the port (the
// server's, or the proxy's when the client goes through one). False when none has any after timeoutMs.
bool waitForUnreadBytes(std::uint16_t peerPort, int timeoutMs);

// One look: whether bytes wait unread on such a connection now. Each system has its own way to find the
// process's sockets.
bool unreadOnAConnectionTo(std::uint16_t peerPort);

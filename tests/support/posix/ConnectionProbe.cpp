/*
 * Walks this process's own descriptors for IPv4 connections to a loopback port and asks the kernel
 * whether received bytes still wait on one.
 */
#include "ConnectionProbe.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>

bool unreadOnAConnectionTo(std::uint16_t peerPort)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // getpeername fails for plain files, pipes and listening sockets, so those descriptors
        // drop out here.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != peerPort ||
            ntohl(peer.sin_addr.s_addr) != INADDR_LOOPBACK)
            continue;
        int waiting = 0;
        // FIONREAD only counts the waiting bytes; they stay readable.
        if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
            return true;
    }
    return false;
}

/*
 * Handles one client at a time on its own thread, so a second one waits in the backlog until the
 * first tunnel ends. A request is read to its empty line and recorded, then gets the refusal, a
 * 502 for a target that cannot be reached, or a 200 followed by relaying. The recorded requests
 * are shared with callers under the mutex. The destructor wakes the waits, then joins.
 */
#include "LoopbackConnectProxy.h"

#include <stdexcept>

LoopbackConnectProxy::LoopbackConnectProxy(std::string refusal)
    : m_refusal(std::move(refusal))
{
    m_thread = std::thread([this] { run(); });
}

LoopbackConnectProxy::~LoopbackConnectProxy()
{
    m_listener.wake();
    m_thread.join();
}

std::vector<std::string> LoopbackConnectProxy::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackConnectProxy::run()
{
    for (;;) {
        const int client = m_listener.accept();
        if (client < 0)
            return;
        serve(client);
        testnet::close(client);
    }
}

int LoopbackConnectProxy::connectTarget(const std::string& request)
{
    // "CONNECT host:port HTTP/1.1": only loopback targets, whatever their name.
    const auto space = request.find(' ');
    // For "CONNECT localhost:8443 HTTP/1.1" the blanks are at 7 and 22, so the authority is the 14
    // characters from 8 and the port follows its colon at 9. Without a first blank, space + 1
    // wraps to 0 and this search fails too, which gives -1.
    const auto end = request.find(' ', space + 1);
    if (request.compare(0, 8, "CONNECT ") != 0 || end == std::string::npos)
        return -1;
    const std::string authority = request.substr(space + 1, end - space - 1);
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    if (colon == std::string::npos || (host != "localhost" && host != "127.0.0.1"))
        return -1;
    return testnet::connectLoopback(static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1))));
}

void LoopbackConnectProxy::serve(int client)
{
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!m_listener.waitFor(client, testnet::kReadable))
            return;
        char buf[4096];
        const long n = testnet::receive(client, buf, sizeof buf);
        if (n <= 0)
            return;
        request.append(buf, static_cast<std::size_t>(n));
    }
    {
        // Held for the recording alone, so that requests() does not block while a tunnel is open.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request.substr(0, request.find("\r\n\r\n") + 4));
    }
    if (!m_refusal.empty()) {
        testnet::send(client, m_refusal);
        return;
    }
    const int target = connectTarget(request);
    if (target < 0) {
        const std::string bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        testnet::send(client, bad);
        return;
    }
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    testnet::send(client, established);
    // Relays until either side closes.
    for (;;) {
        testnet::Watch watches[3] = {{client, testnet::kReadable},
                                     {target, testnet::kReadable},
                                     {m_listener.wakeFd(), testnet::kReadable}};
        if (testnet::wait(watches, 3, -1) < 0)
            continue;
        if (watches[2].found != 0)
            break;
        // When both sides are ready the client goes first; the target's bytes stay in its socket
        // and show up in the next wait.
        const int from = watches[0].found != 0 ? client : target;
        const int to = from == client ? target : client;
        char buf[16384];
        const long n = testnet::receive(from, buf, sizeof buf);
        if (n <= 0 || testnet::send(to, buf, static_cast<std::size_t>(n)) != n)
            break;
    }
    testnet::close(target);
}

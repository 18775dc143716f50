#include "timesync/TimeClient.h"

#include "config/NameLookupLimits.h"
#include "platform/Socket.h"
#include "timesync/TimeConversion.h"

#include <chrono>

namespace briefwart::timesync {

TimeClient::TimeClient()
    : m_setClock(platform::systemClockSetter())
{
}

std::optional<TimeAnswer> TimeClient::exchange() const
{
    // The bounds read this deadline at every wait: it covers the look-up and the connection, and is
    // lifted for the reading, where each wait has its own time-out and four bytes end the exchange.
    platform::Deadline deadline = platform::Deadline::in(std::chrono::milliseconds(m_setupDeadlineMs));
    const platform::WaitBounds bounds{&deadline, &m_abort};
    const auto addresses = platform::resolve(m_host, m_lookup, bounds, config::kNameLookupLimits);
    // A port the system cannot connect to is refused before the socket is made, as the system refuses
    // port 0, rather than cut down to 16 bits and sent to some other service.
    if (m_port < 1 || m_port > 65535)
        throw platform::SocketError(10049);

    platform::TcpSocket socket =
        platform::connectToAny(addresses, static_cast<std::uint16_t>(m_port), m_connectTimeoutMs, bounds);
    deadline = platform::Deadline::never();
    const std::uint32_t connectedAt = platform::millisecondCounter();

    // The server speaks first and only once: four bytes, most significant first. Each wait for more
    // data gets the whole time-out; anything after the fourth byte is not read.
    unsigned char bytes[4];
    std::size_t have = 0;
    while (have < sizeof bytes) {
        const long got =
            socket.receive(reinterpret_cast<char*>(bytes) + have, sizeof bytes - have, m_timeoutMs);
        if (got < 0)
            throw TimeError("Read Timeout");
        if (got == 0) {
            if (have == 0)
                throw TimeError("Connection Closed Gracefully.");
            return std::nullopt;
        }
        have += static_cast<std::size_t>(got);
    }

    TimeAnswer answer;
    answer.count = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                   std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
    // The counter may wrap between the two readings; the unsigned difference is still right.
    answer.halfRoundTripMs = (platform::millisecondCounter() - connectedAt) / 2u;
    return answer;
}

void TimeClient::syncTime() const
{
    const std::optional<TimeAnswer> answer = exchange();
    if (!answer || answer->count == 0)
        return;
    const std::optional<platform::LocalTime> local =
        timeToSet(answer->count, answer->halfRoundTripMs, platform::utcOffsetNow());
    if (local && m_setClock)
        m_setClock(*local);
}

} // namespace briefwart::timesync

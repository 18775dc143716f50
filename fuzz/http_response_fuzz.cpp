// Feeds arbitrary bytes to the HTTP response reader in pieces, and header values to the cookie jar. With the
// top bit of the first byte set, a proxy's answer to CONNECT (status and headers only) comes first, as
// before a tunnel; answers over TLS reach the same reader through the same ByteSource interface.
#include "check/CookieJar.h"
#include "check/HttpResponse.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Hands out the input in pieces whose sizes come from the first byte; a zero-sized piece is a time-out.
class FuzzSource : public briefwart::check::ByteSource
{
public:
    FuzzSource(const std::uint8_t* data, std::size_t size, std::size_t piece)
        : m_data(data)
        , m_size(size)
        , m_piece(piece)
    {
    }
    long read(char* buffer, std::size_t size, int) override
    {
        if (m_pos == m_size)
            return 0;
        if (m_piece == 0 && (m_pos % 7) == 3) {
            ++m_pos;
            return -1;
        }
        const std::size_t n = std::min({size, m_size - m_pos, m_piece == 0 ? std::size_t(64) : m_piece});
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return static_cast<long>(n);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_piece;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool tunnel = (data[0] & 0x80) != 0;
    FuzzSource source(data + 1, size - 1, (data[0] & 0x7F) % 17);
    briefwart::check::ResponseLimits limits;
    // Small limits reach the size checks with small inputs.
    limits.maxLineLength = 256;
    limits.maxHeaderLines = 16;
    limits.maxHeaderBytes = 1024;
    limits.maxInterimAnswers = 3;
    limits.maxBodySize = 4096;
    briefwart::check::ResponseReader reader(source, limits);
    briefwart::check::CookieJar jar;
    const auto channel = tunnel ? briefwart::check::CookieJar::Channel::Encrypted
                                : briefwart::check::CookieJar::Channel::Plain;
    try {
        if (tunnel) {
            const auto answer = reader.readHead();
            if (answer.status < 200 || answer.status > 299 || reader.hasUnreadBytes())
                return 0;
        }
        for (int i = 0; i < 8; ++i) {
            const auto response = reader.read();
            for (const auto& value : response.values("Set-Cookie"))
                jar.receive(value, "host.example", "/a/b", false, channel);
            for (const auto& value : response.values("Set-Cookie2"))
                jar.receive(value, "host.example", "/a/b", true, channel);
            (void)jar.headerFor("x.host.example", "/a/b/c", channel);
            // The client drops a connection with bytes after an answer; here they are read on as the next
            // answer, so that every answer in the input is exercised.
            if (!response.reusable && !reader.hasUnreadBytes())
                break;
        }
    } catch (const briefwart::check::HttpError&) {
    }
    return 0;
}

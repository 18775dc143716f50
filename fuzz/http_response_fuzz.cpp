// Feeds arbitrary bytes to the HTTP response reader in pieces, and header values to the cookie jar.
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
    FuzzSource source(data + 1, size - 1, data[0] % 17);
    briefwart::check::ResponseLimits limits;
    // Small limits reach the size checks with small inputs.
    limits.maxLineLength = 256;
    limits.maxHeaderLines = 16;
    limits.maxHeaderBytes = 1024;
    limits.maxInterimAnswers = 3;
    limits.maxBodySize = 4096;
    briefwart::check::ResponseReader reader(source, limits);
    briefwart::check::CookieJar jar;
    try {
        for (int i = 0; i < 8; ++i) {
            const auto response = reader.read();
            for (const auto& value : response.values("Set-Cookie"))
                jar.receive(value, "host.example", "/a/b");
            for (const auto& value : response.values("Set-Cookie2"))
                jar.receive(value, "host.example", "/a/b", true);
            (void)jar.headerFor("x.host.example", "/a/b/c");
            if (!response.reusable)
                break;
        }
    } catch (const briefwart::check::HttpError&) {
    }
    return 0;
}

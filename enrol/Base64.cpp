/*
 * Turns Base64 text into bytes through a 256-entry table built at compile time, gathering six bits
 * per character and emitting a byte whenever eight are there.
 */
#include "enrol/Base64.h"

#include <array>
#include <cstdint>

namespace briefwart::enrol {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeValues()
{
    std::array<std::int8_t, 256> values{};
    // Zero cannot mark a foreign byte, since it is the value of 'A'.
    values.fill(-1);
    for (std::size_t v = 0; v < kAlphabet.size(); ++v)
        values[static_cast<unsigned char>(kAlphabet[v])] = static_cast<std::int8_t>(v);
    return values;
}

constexpr std::array<std::int8_t, 256> kValues = makeValues();

} // namespace

std::string DecodeBase64(std::string_view text)
{
    std::string result;
    result.reserve(text.size() / 4 * 3 + 2);
    // The accumulator never holds more than 13 bits: at most 7 left over plus 6 new ones.
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        // Without the cast, a byte above 0x7F would index below the table where char is signed.
        const int v = kValues[static_cast<unsigned char>(c)];
        if (v < 0)
            break;
        acc = acc * 64 + static_cast<std::uint32_t>(v);
        bits += 6;
        // For "TWE=", T (19) and W (22) make 1238 in 12 bits: 1238 >> 4 gives 'M' and leaves 6; E
        // (4) makes 388 in 10 bits: 388 >> 2 gives 'a'.
        if (bits >= 8) {
            bits -= 8;
            result.push_back(static_cast<char>((acc >> bits) & 0xFF));
            acc &= (1u << bits) - 1;
        }
    }
    return result;
}

} // namespace briefwart::enrol

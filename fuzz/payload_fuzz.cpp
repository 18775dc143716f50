// Feeds arbitrary bytes to the payload decoder and the splitter, and checks what holds for any input.
#include "enrol/Base64.h"
#include "enrol/SplitFns.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool inAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The tokens carry every character but the delimiters, in order; only the last one can be empty.
void checkSplit(std::string_view text, char delimiter)
{
    std::vector<std::string> tokens;
    briefwart::enrol::SplitString(text, delimiter, tokens);
    std::string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        require(tokens[i].find(delimiter) == std::string::npos);
        require(!tokens[i].empty() || i + 1 == tokens.size());
        joined += tokens[i];
    }
    std::string expected;
    for (const char c : text)
        if (c != delimiter)
            expected.push_back(c);
    require(joined == expected);
    require(text.empty() == tokens.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = briefwart::enrol::DecodeBase64(input);
    std::size_t used = 0;
    while (used < input.size() && inAlphabet(input[used]))
        ++used;
    require(decoded.size() == used * 6 / 8);

    checkSplit(decoded, '\t');
    checkSplit(input, '\t');
    if (!input.empty())
        checkSplit(input.substr(1), input[0]);
    return 0;
}

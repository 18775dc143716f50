// Splitting a text at one delimiter character into tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace briefwart::enrol {

// The next token of s from position pos (0-based) on; pos >= s.size() means the text is used up.
// Delimiters before the token are skipped; pos ends one past the delimiter that ended the token, or past
// the end. When only delimiters remain, token is empty and pos stands at the end.
void FetchToken(std::string_view s, char delimiter, std::size_t& pos, std::string& token);

// Appends the tokens of s to list, in order. Leading delimiters and runs of delimiters act as one; a single
// trailing delimiter adds nothing, two or more add one empty token; the empty text adds no token.
void SplitString(std::string_view s, char delimiter, std::vector<std::string>& list);

} // namespace briefwart::enrol

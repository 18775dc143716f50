// The public suffixes: domains under which anyone may register a name of their own ("com", "co.uk",
// "github.io"). A cookie for such a domain would go to every site below it, so the cookie jar refuses one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace briefwart::check {

class PublicSuffixList
{
public:
    // Where Debian's package publicsuffix keeps the list; nowhere on Windows.
    static constexpr const char* SystemListPath = "/usr/share/publicsuffix/public_suffix_list.dat";
    // A list file larger than this is not read (the list is about 240 KB).
    static constexpr std::size_t MaxListBytes = 4 * 1024 * 1024;

    // The rules of a list in the format of the public suffix list: one rule a line ("co.uk", "*.ck",
    // "!www.ck"), "//" comments and blank lines skipped, anything after a rule's first blank ignored.
    static PublicSuffixList fromText(std::string_view text);
    // The list in the file; nothing when it cannot be read, is larger than maxBytes or holds no rule.
    static std::optional<PublicSuffixList> fromFile(const std::string& path,
                                                    std::size_t maxBytes = MaxListBytes);
    // The list compiled into the program: the top-level domains through the default rule and the
    // common second-level registries, for a system without the list file (Windows).
    static const PublicSuffixList& builtIn();
    // The system's list, read once per process at the first call with the size bound above; the built-in
    // list where the file is missing, unreadable, larger than the bound or holds no rule.
    static const PublicSuffixList& system();

    // True when the domain (lower case, no leading or trailing dot) is a public suffix. Every single
    // label is one, as the list's default rule "*" says.
    bool isPublicSuffix(std::string_view domain) const;
    // The public suffix of the domain and one label more: the part of a name that one owner controls.
    // The domain itself when it is a public suffix.
    std::string registrableDomain(std::string_view domain) const;

    std::size_t ruleCount() const noexcept
    {
        return m_rules.size() + m_wildcards.size() + m_exceptions.size();
    }

private:
    // A rule as the list writes it; nothing for an empty text or a comment.
    void addRule(std::string_view text);
    // The number of labels at the right of the domain that form its public suffix.
    std::size_t suffixLabels(std::string_view domain) const;

    std::unordered_set<std::string> m_rules;      // "co.uk"
    std::unordered_set<std::string> m_wildcards;  // "ck" for "*.ck"
    std::unordered_set<std::string> m_exceptions; // "www.ck" for "!www.ck"
};

} // namespace briefwart::check

#include "config/IniStore.h"

#include "config/AsciiText.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

// File layout, as this store reads and writes it:
// - A line ends at "\r\n", at a "\n" and at a "\r" of its own, wherever they stand and however they mix,
//   as the system's own INI reader has it: a file saved with "\r" line ends reads as lines. A file the
//   store creates uses "\r\n", the line ending of the INI files this format comes from, so the file can be
//   carried between installations; lines the store adds to an existing file take the line ending of its
//   first line, so a file of one kind of line end keeps it, and a file of mixed ones gets that of its first
//   line for every new line. Lines the store does not change keep their bytes and their own line ending,
//   and a changed line keeps its line ending, so writing one key never alters another key's value.
// - A UTF-8 byte order mark at the start is skipped when reading and kept when writing.
// - "[name]" opens a section; blanks around the name are ignored. Lines before the first section, lines
//   starting with ";" and lines without "=" belong to no key and are kept as they are.
// - "key=value": blanks (space, tab) around the key and around the value are ignored, and one pair of
//   matching quotes ("..." or '...') around the value is removed. A value that would lose something by
//   this (leading or trailing blanks, or quotes at both ends) is written inside double quotes, so every
//   value reads back as written.
// - A value holds one line: written text is cut at its first line break.
// - Names are compared without regard to ASCII case; the first matching section and, within it, the first
//   matching key count.

namespace briefwart::config {

namespace {

constexpr std::size_t kMaxValueBytes = 2047;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Skips a byte order mark at the start; true when there was one.
bool skipBom(std::string_view& bytes)
{
    if (bytes.substr(0, kBom.size()) != kBom)
        return false;
    bytes.remove_prefix(kBom.size());
    return true;
}

// The lookup key of a key in a section. A line break cannot stand in a name, so it separates the two
// without ambiguity.
std::string lookupKey(std::string_view section, std::string_view key)
{
    return lowerAscii(section) + '\n' + lowerAscii(key);
}

bool isQuote(char c) { return c == '"' || c == '\''; }

std::string_view unquote(std::string_view value)
{
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string encodeValue(std::string_view value)
{
    const auto lineBreak = value.find_first_of("\r\n");
    if (lineBreak != std::string_view::npos)
        value = value.substr(0, lineBreak);
    const bool needsQuotes =
        !value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                           (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()));
    if (needsQuotes)
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

enum class LineKind { Other, Section, Key };

struct Line
{
    std::string_view text;   // without its line ending
    std::string_view ending; // "\r\n", "\n", "\r", or empty for a last line without one
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, blanks removed
    std::string_view value; // key lines: the value as read back
};

Line classify(std::string_view text)
{
    Line line;
    line.text = text;
    const std::string_view body = trimBlanks(text);
    if (body.empty() || body.front() == ';')
        return line;
    if (body.front() == '[') {
        const auto close = body.find(']');
        line.kind = LineKind::Section;
        line.name =
            trimBlanks(body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return line;
    }
    const auto eq = body.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.kind = LineKind::Key;
    line.name = trimBlanks(body.substr(0, eq));
    line.value = unquote(trimBlanks(body.substr(eq + 1)));
    return line;
}

// Takes the next line off the front of `rest`, classified, with its own line ending; std::nullopt at the end.
std::optional<Line> takeLine(std::string_view& rest)
{
    if (rest.empty())
        return std::nullopt;
    const auto end = rest.find_first_of("\r\n");
    const std::string_view text = rest.substr(0, end);
    // The endings are literals: a document keeps them beyond the bytes it was read from.
    std::string_view ending;
    if (end != std::string_view::npos)
        ending = rest[end] == '\n' ? "\n" : rest.substr(end + 1, 1) == "\n" ? "\r\n" : "\r";
    rest.remove_prefix(text.size() + ending.size());
    Line line = classify(text);
    line.ending = ending;
    return line;
}

} // namespace

// One line of a document being edited, with what it holds. An empty ending stands for the file's line
// ending: lines the store adds, and a last line that had none, get it when the document is written.
struct IniLine
{
    explicit IniLine(std::string lineText, std::string_view lineEnding = {})
        : text(std::move(lineText))
        , ending(lineEnding)
    {
        const Line line = classify(text);
        kind = line.kind;
        name = line.name;
        value = line.value;
    }

    std::string text;        // without its line ending
    std::string_view ending; // "\r\n", "\n", "\r", or empty
    LineKind kind = LineKind::Other;
    std::string name;
    std::string value;
};

// The file's lines in memory, changed key by key and written back as a whole. Writing a key and then
// another gives the same bytes as writing each to the file in turn.
struct IniDocument
{
    explicit IniDocument(std::string_view contents)
        : original(contents)
    {
        bom = skipBom(contents);
        while (const std::optional<Line> line = takeLine(contents))
            lines.emplace_back(std::string(line->text), line->ending);
    }

    // Index of the first header of the section, or lines.size().
    std::size_t findSection(std::string_view section) const
    {
        const auto it = index().sections.find(lowerAscii(section));
        return it == index().sections.end() ? lines.size() : it->second;
    }

    // One past the last line of the section whose header is at index header.
    std::size_t sectionEnd(std::size_t header) const
    {
        std::size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != LineKind::Section)
            ++i;
        return i;
    }

    // Where a new key of the section whose header is at index header goes: after the section's last
    // non-empty line, before the blank lines that part sections.
    std::size_t newKeyPlace(std::size_t header) const
    {
        std::size_t at = sectionEnd(header);
        while (at > header + 1 && trimBlanks(lines[at - 1].text).empty())
            --at;
        return at;
    }

    // Index of the first line of the key in the first section of its name, or lines.size().
    std::size_t findKey(std::string_view section, std::string_view key) const
    {
        const auto it = index().keys.find(lookupKey(section, key));
        return it == index().keys.end() ? lines.size() : it->second;
    }

    // Where each section and key stands: built on the first lookup after lines were added or removed, so an
    // operation that reads and rewrites every record looks each key up in constant time.
    struct LineIndex
    {
        std::unordered_map<std::string, std::size_t> sections; // first header of each name
        std::unordered_map<std::string, std::size_t> keys;     // first key of a name in that section
    };

    const LineIndex& index() const
    {
        if (lineIndex)
            return *lineIndex;
        lineIndex.emplace();
        std::string section;
        bool firstOfName = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == LineKind::Section) {
                section = lowerAscii(lines[i].name);
                firstOfName = lineIndex->sections.try_emplace(section, i).second;
            } else if (firstOfName && lines[i].kind == LineKind::Key) {
                lineIndex->keys.try_emplace(section + '\n' + lowerAscii(lines[i].name), i);
            }
        }
        return *lineIndex;
    }

    std::optional<std::string> find(std::string_view section, std::string_view key) const
    {
        const std::size_t at = findKey(section, key);
        if (at == lines.size())
            return std::nullopt;
        return lines[at].value.substr(0, kMaxValueBytes);
    }

    void set(std::string_view section, std::string_view key, std::string_view value)
    {
        changed = true;
        std::string newLine = std::string(key) + "=" + encodeValue(value);
        const std::size_t at = findKey(section, key);
        if (at != lines.size()) {
            // Same name but for case: the index stays as it is.
            lines[at] = IniLine(std::move(newLine), lines[at].ending);
            return;
        }
        const std::size_t header = findSection(section);
        if (header == lines.size()) {
            if (!lines.empty() && !trimBlanks(lines.back().text).empty())
                lines.emplace_back(std::string());
            lines.emplace_back("[" + std::string(section) + "]");
            lines.emplace_back(std::move(newLine));
            lineIndex.reset();
            return;
        }
        lines.emplace(lines.begin() + static_cast<std::ptrdiff_t>(newKeyPlace(header)), std::move(newLine));
        lineIndex.reset();
    }

    // Writes the keys in turn, with the bytes that one set after another gives, in one pass: every key that
    // is new goes where the first of them would go, in the order given, so an operation that rewrites every
    // record adds its missing keys without looking for the section's end once for each.
    void setMany(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values)
    {
        std::vector<IniLine> added;
        std::unordered_map<std::string, std::size_t> addedAt; // name in lower case -> place in added
        for (const auto& [key, value] : values) {
            changed = true;
            std::string newLine = key + "=" + encodeValue(value);
            const std::size_t at = findKey(section, key);
            if (at != lines.size()) {
                lines[at] = IniLine(std::move(newLine), lines[at].ending);
                continue;
            }
            const auto [it, fresh] = addedAt.try_emplace(lowerAscii(key), added.size());
            if (fresh)
                added.emplace_back(std::move(newLine));
            else
                added[it->second] = IniLine(std::move(newLine));
        }
        if (added.empty())
            return;
        const std::size_t header = findSection(section);
        std::size_t insertAt = lines.size();
        if (header == lines.size()) {
            if (!lines.empty() && !trimBlanks(lines.back().text).empty())
                lines.emplace_back(std::string());
            lines.emplace_back("[" + std::string(section) + "]");
            insertAt = lines.size();
        } else {
            insertAt = newKeyPlace(header);
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                     std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        lineIndex.reset();
    }

    // Removes every copy of the key in the first section of its name, so that a duplicate further down
    // cannot take its place. False when there was none.
    bool remove(std::string_view section, std::string_view key)
    {
        const std::size_t header = findSection(section);
        if (header == lines.size() || findKey(section, key) == lines.size())
            return false;
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(header + 1);
        const auto last = lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header));
        const auto kept = std::remove_if(first, last, [&](const IniLine& line) {
            return line.kind == LineKind::Key && equalsNoCase(line.name, key);
        });
        lines.erase(kept, last);
        lineIndex.reset();
        changed = true;
        return true;
    }

    // The file's line ending: that of its first line, "\r\n" for a file of one unfinished line or none.
    std::string_view eol() const
    {
        return lines.empty() || lines.front().ending.empty() ? "\r\n" : lines.front().ending;
    }

    std::string bytes() const
    {
        if (!changed)
            return original;
        const std::string_view fileEol = eol();
        std::string result;
        if (bom)
            result += kBom;
        for (const auto& line : lines) {
            result += line.text;
            result += line.ending.empty() ? fileEol : line.ending;
        }
        return result;
    }

    std::string original;
    std::vector<IniLine> lines;
    bool bom = false;
    bool changed = false;
    mutable std::optional<LineIndex> lineIndex;
};

std::string iniWithValue(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view value)
{
    IniDocument document(bytes);
    document.set(section, key, value);
    return document.bytes();
}

std::optional<std::string> iniWithoutKey(std::string_view bytes, std::string_view section,
                                         std::string_view key)
{
    IniDocument document(bytes);
    if (!document.remove(section, key))
        return std::nullopt;
    return document.bytes();
}

std::string unreadableText(const std::string& path, std::string_view reason)
{
    return path + " kann nicht gelesen werden: " + std::string(reason);
}

std::string unwritableText(const std::string& path)
{
    return "In " + path + " kann nicht geschrieben werden";
}

std::string unwritableUnreadableText(const std::string& path, std::string_view reason)
{
    return unwritableText(path) + ", weil die Datei nicht gelesen werden kann: " + std::string(reason);
}

std::string unwritableChangingText(const std::string& path)
{
    return unwritableText(path) + ", weil ein anderes Programm die Datei ständig ändert";
}

namespace {

std::string_view reasonText(platform::ReadFailure failure)
{
    switch (failure) {
    case platform::ReadFailure::NotRegular:
        return "keine gewöhnliche Datei";
    case platform::ReadFailure::TooLarge:
        return "größer als 16 MB";
    case platform::ReadFailure::LinkLoop:
        return "zu viele symbolische Verknüpfungen";
    case platform::ReadFailure::NoAccess:
        return "keine Berechtigung";
    case platform::ReadFailure::None:
    case platform::ReadFailure::ReadError:
        break;
    }
    return "Lesefehler";
}

std::string readErrorText(const std::string& path, platform::ReadFailure failure)
{
    return unreadableText(path, reasonText(failure));
}

std::optional<std::uint32_t> parseDigits(std::string_view digits, int base)
{
    if (digits.empty())
        return std::nullopt;
    if (base == 16) {
        // Up to eight significant digits: leading zeros do not count.
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix(1);
        if (digits.size() > 8)
            return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::int32_t> parseInteger(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // from_chars takes no sign of its own here: a second sign after the first is not a number.
    if (text.front() == '+' || text.front() == '-')
        return std::nullopt;

    int base = 10;
    if (text.front() == '$' || text.front() == 'x' || text.front() == 'X') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        return std::nullopt;
    const std::optional<std::uint32_t> magnitude = parseDigits(text, base);
    if (!magnitude)
        return std::nullopt;

    if (base == 16) {
        // A hexadecimal number is a 32-bit pattern; its sign negates the pattern with wrap-around.
        const std::uint32_t pattern = negative ? 0u - *magnitude : *magnitude;
        return static_cast<std::int32_t>(pattern);
    }
    if (negative) {
        if (*magnitude > 2147483648u)
            return std::nullopt;
        return static_cast<std::int32_t>(0u - *magnitude);
    }
    if (*magnitude > 2147483647u)
        return std::nullopt;
    return static_cast<std::int32_t>(*magnitude);
}

std::int32_t toIntegerStrict(std::string_view text)
{
    if (const auto value = parseInteger(text))
        return *value;
    throw ConversionError("'" + std::string(text) + "' ist kein gültiger Integerwert");
}

std::optional<std::string> iniValue(std::string_view contents, std::string_view section, std::string_view key)
{
    // One pass that stops at the key, with the lines split as Document splits them: a check round reads
    // hundreds of keys, and a parsed copy of the whole file for each of them costs more than the network.
    skipBom(contents);
    bool inSection = false;
    while (const std::optional<Line> line = takeLine(contents)) {
        if (line->kind == LineKind::Section) {
            // Only the first section of the name counts: its end is the end of the search.
            if (inSection)
                return std::nullopt;
            inSection = equalsNoCase(line->name, section);
        } else if (inSection && line->kind == LineKind::Key && equalsNoCase(line->name, key)) {
            return std::string(line->value.substr(0, kMaxValueBytes));
        }
    }
    return std::nullopt;
}

namespace {

// The values of one section by name, in one block of memory: open addressing with linear probing. A file of
// many accounts has hundreds of thousands of keys in one section; a table of separately allocated entries
// spends most of its time making and freeing them. Names and values are views that the owner keeps alive.
class FlatSection
{
public:
    // Adds the name with its value unless the name is there already: the first key of a name counts.
    void tryEmplace(std::string_view name, std::string_view value)
    {
        if (name.data() == nullptr)
            name = std::string_view("", 0);
        if ((m_used + 1) * 4 > m_slots.size() * 3)
            grow();
        const std::size_t hash = hashOf(name);
        Slot& slot = m_slots[slotOf(name, hash)];
        if (slot.name.data() != nullptr)
            return;
        slot = {name, value, hash};
        ++m_used;
    }

    // The value of the name; nullptr when the section has no key of that name.
    const std::string_view* find(std::string_view name) const
    {
        if (m_slots.empty())
            return nullptr;
        const Slot& slot = m_slots[slotOf(name, hashOf(name))];
        return slot.name.data() != nullptr ? &slot.value : nullptr;
    }

private:
    // A free slot has a name without data; an empty name is stored as a view of a literal.
    struct Slot
    {
        std::string_view name;
        std::string_view value;
        std::size_t hash = 0; // of the name: most probes end at a different hash without comparing names
    };

    static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

    // The slot that holds the name, or the free one where it would go. The table is never full.
    std::size_t slotOf(std::string_view name, std::size_t hash) const
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = hash & mask;
        while (m_slots[at].name.data() != nullptr && (m_slots[at].hash != hash || m_slots[at].name != name))
            at = (at + 1) & mask;
        return at;
    }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(16, m_slots.size() * 2));
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        // The names in the table differ from each other: each goes to the first free slot from its hash.
        for (const Slot& slot : old) {
            if (slot.name.data() == nullptr)
                continue;
            std::size_t at = slot.hash & mask;
            while (m_slots[at].name.data() != nullptr)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots; // a power of two long, at most three quarters used
    std::size_t m_used = 0;
};

} // namespace

// Every value of the file by section and key, the names folded to lower case; only the first section of
// a name and, within it, the first key of a name count, as for iniValue. Names and values are views into the
// file's bytes, which the index keeps: a file of many accounts is read into it without a copy of each line.
struct IniStore::Index
{
    explicit Index(platform::FileContents file)
        : bytes(std::move(file.bytes))
        , failure(file.failure)
    {
        std::string_view rest = file.status == platform::ReadStatus::Ok ? bytes : std::string_view();
        skipBom(rest);
        Section* section = nullptr;
        while (const std::optional<Line> line = takeLine(rest)) {
            if (line->kind == LineKind::Section) {
                const auto [it, first] = sections.try_emplace(lowerAscii(line->name));
                section = first ? &it->second : nullptr;
            } else if (section != nullptr && line->kind == LineKind::Key) {
                section->tryEmplace(name(line->name), line->value.substr(0, kMaxValueBytes));
            }
        }
    }

    std::optional<std::string> find(std::string_view section, std::string_view key) const
    {
        const auto it = sections.find(lowerAscii(section));
        if (it == sections.end())
            return std::nullopt;
        const std::string_view* value = it->second.find(lowerAscii(key));
        if (value == nullptr)
            return std::nullopt;
        return std::string(*value);
    }

    // The name as a view of the file when it is in lower case already, as the program writes every name.
    std::string_view name(std::string_view text)
    {
        if (std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            return text;
        return foldedNames.emplace_back(lowerAscii(text));
    }

    using Section = FlatSection;

    std::string bytes;
    std::deque<std::string> foldedNames;
    std::unordered_map<std::string, Section> sections;
    platform::ReadFailure failure;
};

IniStore::Snapshot::Snapshot(const IniStore& store)
    : m_store(store)
    , m_outermost(!store.m_snapshot)
{
    if (m_outermost)
        m_store.m_snapshot = std::make_unique<Index>(platform::readWholeFile(m_store.m_path));
}

IniStore::Snapshot::~Snapshot()
{
    if (m_outermost)
        m_store.m_snapshot.reset();
}

IniStore::IniStore(std::string path)
    : m_path(std::move(path))
{
}

// Every write has reached the disk before it returned (the file is flushed and renamed under the lock),
// so releasing the store has nothing left to flush.
IniStore::~IniStore() = default;

std::optional<std::string> IniStore::value(std::string_view section, std::string_view key) const
{
    if (m_snapshot)
        return m_snapshot->find(section, key);
    const platform::FileContents file = platform::readWholeFile(m_path);
    if (file.status != platform::ReadStatus::Ok)
        return std::nullopt;
    return iniValue(file.bytes, section, key);
}

void IniStore::refreshSnapshot()
{
    if (m_snapshot)
        m_snapshot = std::make_unique<Index>(platform::readWholeFile(m_path));
}

std::string IniReader::readString(std::string_view section, std::string_view key,
                                  std::string_view fallback) const
{
    return value(section, key).value_or(std::string(fallback));
}

std::int32_t IniReader::readInteger(std::string_view section, std::string_view key,
                                    std::int32_t fallback) const
{
    const std::optional<std::string> text = value(section, key);
    if (!text)
        return fallback;
    return parseInteger(*text).value_or(fallback);
}

bool IniReader::readBool(std::string_view section, std::string_view key, bool fallback) const
{
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

IniStore::Edit::Edit(std::string_view contents)
    : m_document(std::make_unique<IniDocument>(contents))
{
}

IniStore::Edit::~Edit() = default;

std::optional<std::string> IniStore::Edit::value(std::string_view section, std::string_view key) const
{
    return m_document->find(section, key);
}

void IniStore::Edit::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    m_document->set(section, key, value);
}

void IniStore::Edit::writeStrings(std::string_view section,
                                  const std::vector<std::pair<std::string, std::string>>& values)
{
    m_document->setMany(section, values);
}

void IniStore::Edit::writeInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniStore::Edit::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniStore::Edit::deleteKey(std::string_view section, std::string_view key)
{
    m_document->remove(section, key);
}

void IniStore::update(const std::function<void(Edit&)>& change)
{
    const platform::UpdateResult result =
        platform::updateFileAtomically(m_path, [&](const platform::FileContents& current) {
            Edit edit(current.bytes);
            change(edit);
            if (!edit.m_document->changed)
                return std::optional<std::string>();
            return std::optional<std::string>(edit.m_document->bytes());
        });
    if (result.readFailure != platform::ReadFailure::None)
        throw WriteError(unwritableUnreadableText(m_path, reasonText(result.readFailure)));
    if (result.keptChanging)
        throw WriteError(unwritableChangingText(m_path));
    if (!result.ok)
        throw WriteError(unwritableText(m_path));
    refreshSnapshot();
}

std::string IniStore::readProblem() const
{
    if (m_snapshot) {
        if (m_snapshot->failure == platform::ReadFailure::None)
            return {};
        return readErrorText(m_path, m_snapshot->failure);
    }
    const platform::FileContents file = platform::readWholeFile(m_path);
    if (file.status != platform::ReadStatus::Failed)
        return {};
    return readErrorText(m_path, file.failure);
}

void IniStore::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    update([&](Edit& edit) { edit.writeString(section, key, value); });
}

void IniStore::writeInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniStore::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniStore::deleteKey(std::string_view section, std::string_view key) noexcept
{
    try {
        update([&](Edit& edit) { edit.deleteKey(section, key); });
    } catch (...) {
        // A failing removal is ignored, like an absent key.
    }
}

} // namespace briefwart::config

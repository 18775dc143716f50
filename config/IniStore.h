// The settings file: INI sections and keys read and written one operation at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace briefwart::config {

// A write that did not reach the file: "In <path> kann nicht geschrieben werden".
class WriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Text that is not a whole number for the strict conversion: "'<text>' ist kein gültiger Integerwert".
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The integer notation of the file: optional leading blanks, optional sign, decimal digits within the
// signed 32-bit range, or up to eight hexadecimal digits after "$", "x", "X", "0x" or "0X" taken as a
// 32-bit pattern. Nothing may follow. std::nullopt for any other text.
std::optional<std::int32_t> parseInteger(std::string_view text);

// parseInteger, raising ConversionError for text that does not fit.
std::int32_t toIntegerStrict(std::string_view text);

// The messages about a settings file that cannot be read, made here once for every reader and writer.
// "<path> kann nicht gelesen werden: <reason>"
std::string unreadableText(const std::string& path, std::string_view reason);
// "In <path> kann nicht geschrieben werden"
std::string unwritableText(const std::string& path);
// "In <path> kann nicht geschrieben werden, weil die Datei nicht gelesen werden kann: <reason>"
std::string unwritableUnreadableText(const std::string& path, std::string_view reason);
// "In <path> kann nicht geschrieben werden, weil ein anderes Programm die Datei ständig ändert": another
// program changed the file between every read and replace of one operation.
std::string unwritableChangingText(const std::string& path);

// The INI rules on file contents in memory, as the store applies them to the file.
// The value of the key as a read gives it (at most 2047 bytes); std::nullopt when absent.
std::optional<std::string> iniValue(std::string_view contents, std::string_view section,
                                    std::string_view key);
// The contents after writing the key.
std::string iniWithValue(std::string_view contents, std::string_view section, std::string_view key,
                         std::string_view value);
// The contents after removing the key; std::nullopt when there is no such key.
std::optional<std::string> iniWithoutKey(std::string_view contents, std::string_view section,
                                         std::string_view key);

// Reading keys by the rules of the file: at most 2047 bytes of a value are read, an absent key gives the
// default, an empty value gives "". The store reads the file; an edit reads its pending contents.
class IniReader
{
public:
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
    std::int32_t readInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    IniReader() = default;
    virtual ~IniReader() = default;
    IniReader(const IniReader&) = delete;
    IniReader& operator=(const IniReader&) = delete;

protected:
    // The value as a read gives it; std::nullopt when absent.
    virtual std::optional<std::string> value(std::string_view section, std::string_view key) const = 0;
};

struct IniDocument;

// One open settings file. Section and key names are matched without regard to case and written in the
// letters given. Every read looks at the file as it is now, unless a Snapshot of the store lives. Writes
// go through update: one operation reads the file, changes it in memory and replaces it once, atomically,
// holding the writers' lock from the read to the replace, so operations of other processes and threads
// never interleave with it. The single writes are operations of one key each.
class IniStore : public IniReader
{
public:
    // While a snapshot lives, reads through the store answer from one reading of the file, taken when the
    // snapshot began or at the last write through the store, instead of reading and searching the file
    // for every key. For code that reads many keys at once: the check round reads three per account.
    class Snapshot
    {
    public:
        explicit Snapshot(const IniStore& store);
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        const IniStore& m_store;
        bool m_outermost;
    };

    // The file's contents during one update: reads see the writes made so far.
    class Edit final : public IniReader
    {
    public:
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;

        void writeString(std::string_view section, std::string_view key, std::string_view value);
        // The keys with their values written in turn, as writeString one after another would, in time that
        // grows with the file and not with the file for each key.
        void writeStrings(std::string_view section,
                          const std::vector<std::pair<std::string, std::string>>& values);
        void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
        void writeBool(std::string_view section, std::string_view key, bool value);
        // Removes the key; an absent key is no error.
        void deleteKey(std::string_view section, std::string_view key);

    private:
        friend class IniStore;
        explicit Edit(std::string_view contents);
        ~Edit();
        std::optional<std::string> value(std::string_view section, std::string_view key) const override;

        std::unique_ptr<IniDocument> m_document;
    };

    explicit IniStore(std::string path);
    ~IniStore();
    IniStore(const IniStore&) = delete;
    IniStore& operator=(const IniStore&) = delete;

    const std::string& path() const noexcept { return m_path; }

    // Empty when the file can be read or does not exist; otherwise why a file that exists cannot be read,
    // as the message "<path> kann nicht gelesen werden: <reason>". Reads then give their defaults, and
    // every write raises WriteError naming the same reason, so nothing replaces the file.
    std::string readProblem() const;

    // One operation: runs change on the file's current contents under the writers' lock and replaces the
    // file once with the result, or leaves it untouched when change writes nothing new. When another program
    // that takes no lock (an editor) changes the file before the replace, change runs again on a fresh Edit
    // of what the file holds then, so change must work from the Edit alone; after platform::kUpdateAttempts
    // runs the operation raises WriteError with unwritableChangingText. An exception from change leaves the
    // file untouched and goes on to the caller; a replace that fails raises WriteError, and so does a file
    // that exists but cannot be read: "In <path> kann nicht geschrieben werden, weil die Datei nicht gelesen
    // werden kann: <reason>".
    void update(const std::function<void(Edit&)>& change);

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    // Removes the key; an absent key or a failing write is ignored.
    void deleteKey(std::string_view section, std::string_view key) noexcept;

private:
    struct Index;

    // The value as a read gives it, from the snapshot while there is one; std::nullopt when absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const override;
    void refreshSnapshot();

    std::string m_path;
    mutable std::unique_ptr<Index> m_snapshot;
};

} // namespace briefwart::config

// Reading the count out of a status reply.
#include "check/StatusReply.h"

#include "config/IniStore.h"

#include <gtest/gtest.h>

using briefwart::check::readStatusReply;

namespace {

// The tests compare these messages byte for byte, umlauts included, so a changed wording or source
// encoding in the reader shows up as a failure here.
constexpr const char* kNotWellFormed = "Die Antwort ist kein wohlgeformtes XML-Dokument";
constexpr const char* kNoStatus = "Die Antwort enthält kein Element \"status\"";
constexpr const char* kEntities = "Die Antwort deklariert Entities";

// One row of the table. Whether error is null decides which half of the test runs; the half that
// expects a refusal never looks at text and value.
struct ReplyCase
{
    const char* name;
    std::string reply;
    // On success: the text and the value; otherwise the exact message.
    std::string text;
    int value = 0;
    // Null means the reply must be read. It stays a bare pointer, as name does, so both must point
    // to strings that outlive the test, such as literals and the constants above.
    const char* error = nullptr;
};

class Reply : public ::testing::TestWithParam<ReplyCase>
{
};

// Fills the row by position, so the order of the members in ReplyCase must match the order here
// and in bad().
ReplyCase ok(const char* name, std::string reply, std::string text, int value)
{
    return {name, std::move(reply), std::move(text), value, nullptr};
}

ReplyCase bad(const char* name, std::string reply, const char* error)
{
    return {name, std::move(reply), {}, 0, error};
}

} // namespace

// The reader has to throw something derived from std::runtime_error to be compared here. Any other
// exception passes the handler by and fails the test through the framework.
TEST_P(Reply, IsReadOrRefused)
{
    const auto& c = GetParam();
    if (c.error == nullptr) {
        const auto count = readStatusReply(c.reply);
        EXPECT_EQ(count.text, c.text);
        EXPECT_EQ(count.value, c.value);
    } else {
        try {
            readStatusReply(c.reply);
            // FAIL() records the failure and returns from the test. It throws nothing here that
            // the handler below could take for a refusal.
            FAIL() << "read without error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// The count comes from the first direct child of the root named exactly "status", with all text
// below it joined: in JoinedPieces the 1, the 2 inside <b>, the CDATA 3 and the references &#52;
// and &#x35; (the digits 4 and 5) give 12345. The conversion accepts a leading blank, a plus sign
// and $ for hexadecimal, so $A is 10, but refuses trailing blanks and anything above 2147483647. A
// plain DOCTYPE passes, while a declared entity or an external subset is refused even if the XML
// is otherwise well formed. The last argument turns name into the test's name, so names must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Replies, Reply,
    ::testing::Values(
        ok("Minimal", "<response><status>3</status></response>", "3", 3),
        ok("Negative", "<r><status>-1</status></r>", "-1", -1),
        ok("Zero", "<r><status>0</status></r>", "0", 0),
        ok("LeadingBlank", "<r><status> 7</status></r>", " 7", 7),
        bad("TrailingLineBreak", "<r>\n  <status>7\n  </status>\n</r>",
            "'7\n  ' ist kein gültiger Integerwert"),
        bad("TrailingBlank", "<r><status>7 </status></r>", "'7 ' ist kein gültiger Integerwert"),
        ok("Hex", "<r><status>$A</status></r>", "$A", 10), ok("Plus", "<r><status>+2</status></r>", "+2", 2),
        bad("Grandchild", "<r><x><status>3</status></x></r>", kNoStatus),
        bad("RootNamedStatus", "<status>3</status>", kNoStatus),
        bad("CapitalS", "<r><Status>3</Status></r>", kNoStatus),
        bad("Prefixed", "<r><x:status>3</x:status></r>", kNoStatus),
        ok("TwoStatusChildren", "<r><status>1</status><status>5</status></r>", "1", 1),
        ok("Cdata", "<r><status><![CDATA[1]]></status></r>", "1", 1),
        ok("JoinedPieces", "<r><status>1<b>2</b><![CDATA[3]]>&#52;&#x35;</status></r>", "12345", 12345),
        bad("HtmlErrorPage",
            "<!DOCTYPE html>\n<html><head><title>Fehler</title></head><body><p>Interner "
            "Fehler<br></p></body></html>",
            kNotWellFormed),
        bad("HtmlWellFormed", "<html><body><h1>500</h1></body></html>", kNoStatus),
        ok("TextBeforeMarkup", "junk 1 2 3\r\n<r><status>4</status></r>", "4", 4),
        ok("BlankBeforeDeclaration", "\n <?xml version=\"1.0\" encoding=\"UTF-8\"?><r><status>4</status></r>",
           "4", 4),
        ok("UnknownEncodingNamed",
           "<?xml version=\"1.0\" encoding=\"x-unknown\"?><r>\xE4<status>2</status></r>", "2", 2),
        ok("ElementsAfterTheRootIgnored", "<r><status>2</status></r><other/>", "2", 2),
        ok("DoctypeWithoutEntities", "<!DOCTYPE r><r><status>6</status></r>", "6", 6),
        ok("PredefinedEntities", "<r><status>&#32;&#x31;</status><x a=\"&lt;&amp;\"/></r>", " 1", 1),
        ok("MaxInt", "<r><status>2147483647</status></r>", "2147483647", 2147483647),
        bad("OutOfRange", "<r><status>2147483648</status></r>", "'2147483648' ist kein gültiger Integerwert"),
        bad("Empty", "", kNotWellFormed),
        bad("EmptyCount", "<r><status/></r>", "'' ist kein gültiger Integerwert"),
        bad("NoElement", "just text", kNotWellFormed),
        bad("Unclosed", "<r><status>3</status>", kNotWellFormed),
        bad("Mismatched", "<r><status>3</r></status>", kNotWellFormed),
        bad("UnknownEntity", "<r><status>&nbsp;3</status></r>", kNotWellFormed),
        bad("NameStartsWithDigit", "<r><1status>3</1status></r>", kNotWellFormed),
        bad("DeclaredEntity", "<!DOCTYPE r [<!ENTITY n \"3\">]><r><status>&n;</status></r>", kEntities),
        bad("ExternalEntity",
            "<!DOCTYPE r [<!ENTITY n SYSTEM \"file:///etc/passwd\">]><r><status>&n;</status></r>", kEntities),
        bad("EntityExpansion",
            "<!DOCTYPE r [<!ENTITY a \"1\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r><status>&b;</status></r>",
            kEntities),
        bad("ExternalSubsetReference", "<!DOCTYPE r SYSTEM \"r.dtd\"><r><status>&n;</status></r>",
            kEntities)),
    [](const auto& tc) { return std::string(tc.param.name); });

// Reading the text and converting it are separate steps: readStatusText succeeds on content that
// readStatusReply goes on to refuse.
TEST(StatusReplyText, KeepsTheBytesAsReceived)
{
    // A byte that is no digit comes back unchanged in the text, and the conversion refuses it.
    EXPECT_EQ(briefwart::check::readStatusText("<r><status>\xB2</status></r>"), "\xB2");
    // A character reference does get decoded, and comes out as UTF-8: U+263A becomes the three
    // bytes E2 98 BA. Only bytes that stand directly in the reply keep their value.
    EXPECT_EQ(briefwart::check::readStatusText("<r><status>&#x263A;</status></r>"), "\xE2\x98\xBA");
    // The exact type is checked here, whereas the table above settles for std::runtime_error and
    // the message.
    EXPECT_THROW(readStatusReply("<r><status>\xB2</status></r>"), briefwart::config::ConversionError);
}

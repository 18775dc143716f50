// Answers as the client reads them: framing, interim and refused statuses, limits.
#include "check/HttpResponse.h"

#include "LoopbackHttpServer.h"
#include "check/HttpClient.h"

#include <gtest/gtest.h>

using briefwart::check::HttpClient;
using briefwart::check::HttpError;
using Reply = LoopbackHttpServer::Reply;

namespace {

// One raw answer and what must come of it. raw goes out byte for byte, so a case can break the
// framing rules on purpose; name becomes the last part of the test's name and must be unique
// within the suite.
struct AnswerCase
{
    const char* name;
    std::string raw;
    // Part of the case, not just clean-up: ReadToClose gives no length, so only Close ends its
    // body, while ShortBody needs Close to break off after 3 of 10 bytes.
    Reply::After after;
    // Expected body, or the exact error message when error is set.
    std::string expected;
    bool error = false;
};

class Answer : public ::testing::TestWithParam<AnswerCase>
{
};

// The callers count the fixed part of the line themselves: "X-Big: " is 7 characters, so
// longLine(16378) makes 16385, one over the limit, and longLine(16377) makes exactly 16384.
std::string longLine(std::size_t n) { return std::string(n, 'a'); }

} // namespace

TEST_P(Answer, IsReadAsExpected)
{
    const auto& c = GetParam();
    LoopbackHttpServer server([&c](const std::string&) { return Reply{c.raw, c.after}; });
    HttpClient client;
    // Two separate waits. The long one bounds a case whose answer never becomes complete; the
    // short one applies once the status is already refused, so that the 98 bytes missing from
    // ServerErrorWithHangingBody do not cost the full 2000.
    client.setReadTimeout(2000);
    client.setRefusedBodyTimeout(200);
    if (c.error) {
        try {
            client.get(server.base() + "/n");
            FAIL() << "no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
        // Holds even where the refused answer was complete and the server kept its side open, as
        // in Redirect: an error costs the connection, and the next request has to open a new one.
        EXPECT_FALSE(client.connected());
    } else {
        EXPECT_EQ(client.get(server.base() + "/n"), c.expected);
    }
}

// Chunk sizes are hexadecimal and count only the data: 4 covers "<r><", E is 14 for
// "status>3</stat", and 7 covers "us></r>", while the extension and the trailer stay out of the
// body. BinaryBody passes its length to std::string because the leading zero byte would otherwise
// end the text. BodyOverTheCap announces 1048577 bytes and sends none, so the size must be refused
// from the header; StreamOverTheCap gives no length, so there the bytes received have to be
// counted.
INSTANTIATE_TEST_SUITE_P(
    Framing, Answer,
    ::testing::Values(
        AnswerCase{"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
                   Reply::After::KeepOpen, "hello"},
        AnswerCase{"BareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", Reply::After::KeepOpen, "hi"},
        AnswerCase{"Chunked",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\n<r><\r\n"
                   "E\r\nstatus>3</stat\r\n7\r\nus></r>\r\n0\r\nX-Trailer: 1\r\n\r\n",
                   Reply::After::KeepOpen, "<r><status>3</status></r>"},
        AnswerCase{
            "ChunkedWinsOverLength",
            "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
            Reply::After::KeepOpen, "ok"},
        AnswerCase{"ReadToClose", "HTTP/1.1 200 OK\r\n\r\nuntil the end", Reply::After::Close,
                   "until the end"},
        AnswerCase{"Http10", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", Reply::After::KeepOpen, "ok"},
        AnswerCase{"ContinueIsSkipped",
                   "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                   Reply::After::KeepOpen, "ok"},
        AnswerCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", Reply::After::KeepOpen, ""},
        AnswerCase{"BinaryBody",
                   "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n" + std::string("\0\xE4\xFF", 3),
                   Reply::After::KeepOpen, std::string("\0\xE4\xFF", 3)},
        AnswerCase{
            "Redirect",
            "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/elsewhere\r\nContent-Length: 5\r\n\r\nmoved",
            Reply::After::KeepOpen, "HTTP/1.1 302 Found", true},
        AnswerCase{"LocationOn200", "HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok",
                   Reply::After::KeepOpen, "HTTP/1.1 200 OK", true},
        AnswerCase{"NotModified", "HTTP/1.1 304 Not Modified\r\n\r\n", Reply::After::KeepOpen,
                   "HTTP/1.1 304 Not Modified", true},
        AnswerCase{"Unauthorized", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\nnope",
                   Reply::After::KeepOpen, "HTTP/1.1 401 Unauthorized", true},
        AnswerCase{"ProxyAuth", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", Reply::After::Close,
                   "HTTP/1.1 407 Proxy Authentication Required", true},
        // The refused body never ends: it is drained with the short wait, then the status is reported.
        AnswerCase{"ServerErrorWithHangingBody",
                   "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\nab",
                   Reply::After::Silent, "HTTP/1.1 500 Internal Server Error", true},
        AnswerCase{"StatusLineTooLong", "HTTP/1.1 200 " + longLine(16384) + "\r\n\r\n",
                   Reply::After::KeepOpen, "Zeile der Antwort zu lang", true},
        AnswerCase{"HeaderLineTooLong", "HTTP/1.1 200 OK\r\nX-Big: " + longLine(16378) + "\r\n\r\n",
                   Reply::After::KeepOpen, "Zeile der Antwort zu lang", true},
        AnswerCase{"NotHttp", "<html>hello</html>\r\n", Reply::After::Close,
                   "Ungültige Statuszeile in der Antwort", true},
        AnswerCase{"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                   Reply::After::Close, "Ungültige Blockgröße in der Antwort", true},
        AnswerCase{"BadLength", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", Reply::After::Close,
                   "Ungültige Längenangabe in der Antwort", true},
        AnswerCase{"ConflictingLengths",
                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
                   Reply::After::Close, "Ungültige Längenangabe in der Antwort", true},
        AnswerCase{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", Reply::After::Close,
                   "Verbindung vom Server geschlossen", true},
        AnswerCase{"BodyOverTheCap", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n",
                   Reply::After::Close, "Die Antwort ist zu groß", true},
        AnswerCase{"StreamOverTheCap", "HTTP/1.1 200 OK\r\n\r\n" + std::string(1048577, 'x'),
                   Reply::After::Close, "Die Antwort ist zu groß", true}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(HttpResponseLimits, HeaderLineAtTheLimitIsRead)
{
    // "X-Big: " is 7 characters: the line is exactly 16384 long.
    const std::string raw =
        "HTTP/1.1 200 OK\r\nX-Big: " + longLine(16377) + "\r\nContent-Length: 2\r\n\r\nok";
    // The handler refers to raw instead of copying it, so raw must be declared before the server
    // and outlive it.
    LoopbackHttpServer server([&raw](const std::string&) { return Reply{raw}; });
    HttpClient client;
    EXPECT_EQ(client.get(server.base() + "/n"), "ok");
}

TEST(HttpResponseLimits, BodyAtTheCapIsRead)
{
    // 1048576 is the largest body accepted; together with the two cases of 1048577 above it pins
    // the cap from both sides.
    const std::string body(1048576, 'x');
    LoopbackHttpServer server([&body](const std::string&) { return Reply{LoopbackHttpServer::ok(body)}; });
    HttpClient client;
    EXPECT_EQ(client.get(server.base() + "/n").size(), body.size());
}

TEST(HttpResponseKeepAlive, Http10ClosesUnlessKeptAlive)
{
    // Both answers carry a length, so neither needs a close to mark the end of its body. What
    // differs is the header: the first HTTP/1.0 answer asks for Keep-Alive and the connection
    // stays, the second says nothing and the version's default closes it.
    int n = 0;
    LoopbackHttpServer server([&n](const std::string&) {
        ++n;
        return Reply{n == 1 ? "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\na"
                            : "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nb"};
    });
    HttpClient client;
    client.get(server.base() + "/n");
    EXPECT_TRUE(client.connected());
    client.get(server.base() + "/n");
    EXPECT_FALSE(client.connected());
}

// The reader on its own, fed piece by piece from memory as the fuzz target feeds it.
namespace {

class Pieces : public briefwart::check::ByteSource
{
public:
    explicit Pieces(std::vector<std::string> pieces)
        : m_pieces(std::move(pieces))
    {
    }
    // Hands out one piece per call, so the reader sees exactly the boundaries the test chose. A
    // call uses up its piece, which therefore must not be longer than size. An empty piece would
    // return 0 and look like the end of the stream. The last argument is ignored, as memory never
    // makes the reader wait.
    long read(char* buffer, std::size_t size, int) override
    {
        if (m_next == m_pieces.size())
            return 0;
        const std::string& p = m_pieces[m_next++];
        const std::size_t n = std::min(size, p.size());
        std::copy_n(p.data(), n, buffer);
        return static_cast<long>(n);
    }

private:
    std::vector<std::string> m_pieces;
    std::size_t m_next = 0;
};

} // namespace

TEST(HttpResponseReader, ReadsTwoAnswersSplitAtAnyByte)
{
    const std::string two = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"
                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\ndef\r\n0\r\n\r\n";
    // Starting at 1 and stopping before size() keeps both pieces non-empty. The first answer is 41
    // bytes long: a cut at 41 falls between the two answers, a smaller one splits the first, a
    // larger one brings the start of the second along with the first.
    for (std::size_t cut = 1; cut < two.size(); ++cut) {
        Pieces source({two.substr(0, cut), two.substr(cut)});
        briefwart::check::ResponseReader reader(source, {});
        // One reader serves both answers because it may already hold bytes of the second. Whether
        // the first is reusable is not checked here: it depends on the cut, since bytes behind an
        // answer rule that out.
        EXPECT_EQ(reader.read().body, "abc") << cut;
        const auto second = reader.read();
        EXPECT_EQ(second.body, "def") << cut;
        EXPECT_TRUE(second.reusable);
    }
}

TEST(HttpResponseReader, BytesAfterAnAnswerEndItsConnection)
{
    // Whatever follows an answer, even a whole answer of its own, was asked for by no request: the
    // connection cannot carry the next one.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    for (const std::string& extra : {std::string("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n7"),
                                     std::string("\r\n"), std::string("x")}) {
        // The extra bytes share a piece with the answer, so they have arrived by the time its
        // third body byte is read. The length keeps them out of the body.
        Pieces source({answer + extra});
        briefwart::check::ResponseReader reader(source, {});
        const auto response = reader.read();
        EXPECT_EQ(response.body, "abc");
        EXPECT_FALSE(response.reusable) << extra;
    }
    // The counter-check: the same answer with nothing behind it stays reusable, so the extra bytes
    // alone made the difference above.
    Pieces alone({answer});
    briefwart::check::ResponseReader reader(alone, {});
    EXPECT_TRUE(reader.read().reusable);
}

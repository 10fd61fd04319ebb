/*
 * Drives HttpClient::perform against an in-process FakeHttpServer and checks both sides of each
 * exchange: what the server received (method, path, encoded query, headers, body) and what the
 * response reports (status, reason phrase, body, content type, transport outcome). Every failure,
 * from a refused connection to an oversized or truncated reply, is expected back in the response
 * with transportOk false and statusCode 0, not as an exception. Size bounds, streaming into a
 * caller's QIODevice sink and the refusal to follow redirects are tested with replies that are
 * delayed, cut short, chunked or redirecting. The last test calls composeUrl directly, without a
 * server.
 */
#include "platform/net/http_client.h"
#include "tests/net/fake_http_server.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace vorn::net {
namespace {

using nettest::FakeHttpServer;
using nettest::Reply;

// Each test gets a fresh fixture; server is declared before client, so it is built first and
// destroyed last.
class HttpClient_ : public ::testing::Test {
protected:
    FakeHttpServer server;
    HttpClient client;

    // Only method and URL are set and everything else keeps its default, so each case adds just
    // what it tests.
    HttpRequest request(const QByteArray& method, const QString& path) {
        HttpRequest r;
        r.method = method;
        r.url = server.baseUrl() + path;
        return r;
    }
};

TEST_F(HttpClient_, GetSendsEncodedQueryAndBearerAndReturnsTheReply) {
    server.setHandler([](const auto&) { return Reply::json("{\"a\":1}"); });
    HttpRequest r = request("GET", QStringLiteral("/zqx/v1/Users/User"));
    // The value holds the characters that mean something in a query, plus a space and a non-ASCII
    // letter; the expected query shows each one percent-encoded: + as %2B, / as %2F, = as %3D, &
    // as %26, the space as %20 rather than +, and é as its two UTF-8 bytes %C3%A9.
    r.addQuery(QStringLiteral("accessToken"), QStringLiteral("a+b/c=d&e f\u00e9"));
    r.addQuery(QStringLiteral("id"), QStringLiteral("42"));
    // The same kind of characters in the bearer token must reach the Authorization header
    // unencoded.
    r.setBearerToken(QStringLiteral("tok+en/="));
    const HttpResponse response = client.perform(r);
    ASSERT_TRUE(response.transportOk) << response.errorText.toStdString();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.statusText, QStringLiteral("OK"));
    EXPECT_EQ(response.body, QByteArray("{\"a\":1}"));
    EXPECT_EQ(response.contentType, QByteArray("application/json"));
    const auto received = server.lastRequest();
    EXPECT_EQ(received.method, QByteArray("GET"));
    EXPECT_EQ(received.path(), QByteArray("/zqx/v1/Users/User"));
    EXPECT_EQ(received.query(), QByteArray("accessToken=a%2Bb%2Fc%3Dd%26e%20f%C3%A9&id=42"));
    EXPECT_EQ(received.header("Authorization"), QByteArray("Bearer tok+en/="));
    EXPECT_FALSE(received.hasHeader("Expect"));
}

TEST_F(HttpClient_, BodiesTravelWithTheirMethodAndContentType) {
    // The cases cover a JSON body for POST and PUT, a DELETE with no body set at all, and a POST
    // whose JSON body is empty but still travels with its Content-Type.
    struct Case {
        QByteArray method;
        QByteArray body;
    } cases[] = {{"POST", "{\"userName\":\"u\"}"}, {"PUT", "[1,2]"}, {"DELETE", ""}, {"POST", ""}};
    for (const Case& c : cases) {
        HttpRequest r = request(c.method, QStringLiteral("/x"));
        // DELETE never gets setJsonBody, so its expected body is the empty one from the case table
        // and its Content-Type goes unchecked.
        if (c.method != "DELETE") r.setJsonBody(c.body);
        const HttpResponse response = client.perform(r);
        ASSERT_TRUE(response.transportOk) << c.method.constData();
        const auto received = server.lastRequest();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.body, c.body) << c.method.constData();
        if (c.method != "DELETE") {
            EXPECT_EQ(received.header("Content-Type"), QByteArray("application/json"))
                << c.method.constData();
        }
        // Nothing of an earlier request carries over.
        EXPECT_FALSE(received.hasHeader("Authorization"));
    }
}

TEST_F(HttpClient_, MultipartUploadCarriesFieldsAndFiles) {
    HttpRequest r = request("POST", QStringLiteral("/upload"));
    // The explicit length keeps the leading NUL bytes, which a plain char* constructor would stop
    // at; the 0xff byte checks that the file part goes out as raw bytes.
    const QByteArray binary("\x00\x01\xff zip", 7);
    // Parts are given as name, file name, content type and data; the note has neither file name
    // nor type, so the expected body has its value directly after the name line and a blank line,
    // ended by CRLF.
    r.parts.push_back({"note", {}, {}, "hello"});
    r.parts.push_back({"file", "photos.zip", "application/zip", binary});
    ASSERT_TRUE(client.perform(r).transportOk);
    const auto received = server.lastRequest();
    // The boundary is generated, so only the prefix of the header is fixed.
    EXPECT_TRUE(received.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(received.body.contains("name=\"note\"\r\n\r\nhello\r\n"));
    EXPECT_TRUE(
        received.body.contains("name=\"file\"; filename=\"photos.zip\"\r\nContent-Type: application/zip"));
    EXPECT_TRUE(received.body.contains(binary));
}

TEST_F(HttpClient_, ErrorStatusesComeBackWithTheirReasonPhrase) {
    // A reason phrase the server sends is kept even when it is not the usual one, an empty phrase
    // is replaced by the usual one for its status, and 599, which has no usual phrase, leaves
    // statusText empty.
    const struct {
        Reply reply;
        const char* statusText;
    } cases[] = {{{500, "Internal Server Error", "text/plain", "boom", 0}, "Internal Server Error"},
                 {{401, "Unauthorized", "", "", 0}, "Unauthorized"},
                 {{404, "Not Found", "application/json", "{}", 0}, "Not Found"},
                 {{500, "Server Exploded", "text/plain", "", 0}, "Server Exploded"},
                 // A status line without a phrase (as HTTP/2 always has) gets the usual one.
                 {{500, "", "text/plain", "", 0}, "Internal Server Error"},
                 {{400, "", "text/plain", "", 0}, "Bad Request"},
                 {{599, "", "text/plain", "", 0}, ""}};
    for (const auto& [reply, statusText] : cases) {
        // The lambda captures reply by value, so the handler keeps its own copy for the request
        // that follows.
        server.setHandler([reply](const auto&) { return reply; });
        const HttpResponse response = client.perform(request("GET", QStringLiteral("/")));
        ASSERT_TRUE(response.transportOk);
        EXPECT_EQ(response.statusCode, reply.status);
        EXPECT_EQ(response.statusText, QString::fromLatin1(statusText));
        EXPECT_EQ(response.body, reply.body);
    }
}

TEST_F(HttpClient_, TransportFailuresAreReturnedNotThrown) {
    int closedPort = 0;
    {
        // A server built and destroyed inside this block leaves a port with nothing listening on
        // it, so connecting there is expected to be refused.
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    // Every reply from the shared server is held back for 1000 ms, five times the 200 ms timeout
    // of timedOut.
    server.setHandler([](const auto&) {
        Reply slow = Reply::json("{}");
        slow.delayMs = 1000;
        return slow;
    });
    HttpRequest refused;
    refused.url = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort);
    HttpRequest timedOut = request("GET", QStringLiteral("/slow"));
    timedOut.timeoutMs = 200;
    // A plain HTTP server does not speak TLS; verification is never skipped.
    HttpRequest tls = request("GET", QStringLiteral("/"));
    tls.url.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    // The long timeout makes this request fail on the TLS handshake with a plain HTTP server
    // rather than on time.
    tls.timeoutMs = 20000;
    HttpRequest otherScheme;
    // A file: URL must come back as a failure, not as the file's contents.
    otherScheme.url = QStringLiteral("file:///etc/hostname");
    HttpRequest injected = request("GET", QStringLiteral("/"));
    // A header value carrying CRLF would add a header line of its own; the request must fail, and
    // the check after the loop shows that no request reaching the server carried X-Evil.
    injected.addHeader("X-Name", "a\r\nX-Evil: 1");

    // Pointers in an initializer list let the loop walk the five requests without copying them.
    for (const HttpRequest* r : {&refused, &timedOut, &tls, &otherScheme, &injected}) {
        const HttpResponse response = client.perform(*r);
        EXPECT_FALSE(response.transportOk) << r->url.toStdString();
        EXPECT_EQ(response.statusCode, 0);
        EXPECT_FALSE(response.errorText.isEmpty()) << r->url.toStdString();
    }
    for (const auto& received : server.requests())
        EXPECT_FALSE(received.hasHeader("X-Evil"));
}

// A reply cut off before the length it announced is no reply: a caller must
// not take half a catalog archive or photo for the whole.
TEST_F(HttpClient_, AReplyShorterThanItsAnnouncedLengthIsATransportFailure) {
    // The reply announces 1000 bytes but sends only this short body.
    Reply cut = Reply::json("{\"data\":\"abc");
    cut.declaredLength = 1000;
    server.setHandler([cut](const auto&) { return cut; });
    const HttpResponse response = client.perform(request("GET", QStringLiteral("/zqx/v1/Photos/Photo")));
    // Even with a status line received, a short body makes the whole exchange a failure: status 0
    // and no partial body.
    EXPECT_FALSE(response.transportOk);
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_FALSE(response.errorText.isEmpty());
}

// A reply is refused as soon as the bytes received pass the bound, also when
// it announces no length: the client must not read a reply of any size first.
TEST_F(HttpClient_, AReplyIsRefusedAsSoonAsItPassesTheBound) {
    // endless sends its 64 KiB body 16384 times without announcing a length; announced sends 2 MiB
    // in one piece. Both pass the 1 MiB bound set below.
    Reply endless = Reply::json(QByteArray(64 * 1024, ' '));
    endless.chunks = 1 << 14; // 1 GiB in all
    Reply announced = Reply::json(QByteArray(2 * 1024 * 1024, ' '));
    for (const Reply& reply : {endless, announced}) {
        server.setHandler([reply](const auto&) { return reply; });
        // sentBytes counts everything the server has written, so the difference measures this
        // reply alone.
        const qint64 sentBefore = server.sentBytes();
        HttpRequest r = request("GET", QStringLiteral("/zqx/v1/Files/File"));
        r.maxBodyBytes = 1024 * 1024;
        const HttpResponse response = client.perform(r);
        EXPECT_FALSE(response.transportOk);
        // The bound appears in the message in bytes: 1024 * 1024 is 1048576.
        EXPECT_EQ(response.errorText, QStringLiteral("The reply is larger than 1048576 bytes"));
        EXPECT_TRUE(response.body.isEmpty());
        // What the socket buffers took beyond the bound, never the whole reply.
        EXPECT_LT(server.sentBytes() - sentBefore, qint64(64) << 20) << reply.chunks;
    }
}

// A reply for a sink goes there as it arrives, whole and in order, and never
// into the response; a sink that cannot take it ends the transfer with its reason.
TEST_F(HttpClient_, AReplyForASinkIsWrittenThereAsItArrives) {
    // 100000 bytes of z with a letter every 997 bytes, for example a at position 0 and j at 997
    // (997 % 26 is 9), so a lost or doubled byte range shifts the letters and the sink no longer
    // matches piece.repeated(30), 3,000,000 bytes in all.
    QByteArray piece(100 * 1000, 'z');
    for (int i = 0; i < piece.size(); i += 997)
        piece[i] = static_cast<char>('a' + i % 26);
    Reply chunked{200, "OK", "application/zip", piece, 0, false};
    chunked.chunks = 30;
    server.setHandler([chunked](const auto&) { return chunked; });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    HttpRequest r = request("GET", QStringLiteral("/zqx/v1/AreaItems/AreaItemsForUserAsZIP"));
    r.bodySink = &sink;
    // The bound equals the reply's 3,000,000 bytes exactly, so a reply of the bound's own size
    // must pass.
    r.maxBodyBytes = 30 * piece.size();
    const HttpResponse response = client.perform(r);
    ASSERT_TRUE(response.transportOk) << response.errorText.toStdString();
    EXPECT_EQ(response.statusCode, 200);
    // What goes to the sink is not also kept in the response body.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(sink.data(), piece.repeated(30));

    // A QBuffer opened read-only fails every write, which must end the transfer with the sink's
    // reason in errorText; the request is reused with only the sink changed.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    r.bodySink = &readOnly;
    const HttpResponse refused = client.perform(r);
    EXPECT_FALSE(refused.transportOk);
    EXPECT_TRUE(refused.errorText.startsWith(QStringLiteral("Cannot store the reply: ")))
        << refused.errorText.toStdString();
}

// The token travels in the query and the header: a redirect, to this host or
// another, must not carry it anywhere the caller did not address.
TEST_F(HttpClient_, RedirectsAreReturnedNotFollowed) {
    // A second server stands for another host; its handler should never run.
    FakeHttpServer elsewhere([](const auto&) { return Reply::json("{\"stolen\":true}"); });
    for (const int status : {301, 302, 303, 307, 308}) {
        Reply moved{status, "", "text/plain", "moved", 0, false};
        // Each redirect status in turn points its Location at the second server, same path.
        moved.headers = "Location: " + elsewhere.baseUrl().toLatin1() + "/zqx/v1/Users/User\r\n";
        server.setHandler([moved](const auto&) { return moved; });
        HttpRequest r = request("GET", QStringLiteral("/zqx/v1/Users/User"));
        r.addQuery(QStringLiteral("accessToken"), QStringLiteral("tok"));
        r.setBearerToken(QStringLiteral("tok"));
        // The response is the 3xx reply itself, body included, for the caller to read.
        const HttpResponse response = client.perform(r);
        ASSERT_TRUE(response.transportOk) << status;
        EXPECT_EQ(response.statusCode, status);
        EXPECT_EQ(response.body, QByteArray("moved")) << status;
    }
    // Zero requests after all five statuses shows that none of them was followed.
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// composeUrl keeps the query already in the URL as written, raw + included, and appends the new
// pair after &, encoding its space as %20.
TEST(HttpClientUrl, QueryIsAppendedToAnAddressThatAlreadyHasOne) {
    HttpRequest r;
    r.url = QStringLiteral("http://127.0.0.1/zqx/v1/Users/User?accessToken=raw+token");
    r.addQuery(QStringLiteral("id"), QStringLiteral("a b"));
    EXPECT_EQ(HttpClient::composeUrl(r),
              QStringLiteral("http://127.0.0.1/zqx/v1/Users/User?accessToken=raw+token&id=a%20b"));
}

} // namespace
} // namespace vorn::net

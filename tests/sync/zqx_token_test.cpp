/*
 * Tests TZQXToken's login, logout and user calls against an in-process ServiceFake that answers
 * each request from a table keyed by "METHOD path". Each test checks the exact target, body, query
 * and headers that a call sends. In ZQXToken_, login() installs a token reply and logs in, and it
 * must run before any call that needs a token. ZQXUpdateUser also starts an application whose
 * settings supply the user data that UpdateUser posts. After each test it clears the global
 * application pointer and the class mappings.
 */
#include "domain/store/application.h"
#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"
#include "platform/json/json_reader.h"
#include "sync/zqx_token.h"
#include "tests/domain/temp_home.h"
#include "tests/net/fake_http_server.h"

#include <QMap>
#include <memory>

namespace vorn::sync {
namespace {

using nettest::FakeHttpServer;
using nettest::ReceivedRequest;
using nettest::Reply;

// User record served for Users/User. It carries 18 members, including unknownMember, so GetUser
// must accept a member it does not know. UpdateUser's post carries 17, one fewer.
const QByteArray kUserJson =
    "{\"userName\":\"ann\",\"fullName\":\"Ann Smith\",\"address\":\"1 Main St\",\"zip\":\"98101\","
    "\"email\":\"ann@example.com\",\"phone1\":\"1\",\"phone2\":\"2\",\"fax\":\"3\",\"organization\":\"Org\","
    "\"city\":\"Seattle\",\"state\":\"WA\",\"organizationID\":\"org-1\",\"role\":\"Auditor\","
    "\"appContainer\":\"c\",\"ExternalSystemUserID\":\"old\",\"ExternalSystemUserPWD\":\"pw\",\"id\":\"u-1\","
    "\"unknownMember\":[1]}";

// A fake service answering "METHOD path" from a table; anything else is 404.
class ServiceFake {
    std::mutex mutex; // before the server: its thread reads the routes
    // Keyed by the method, a space, then the request path, the same way the handler builds its
    // lookup key. route() replaces any earlier reply under the same key, which the failure loops
    // rely on to swap replies between calls.
    QMap<QByteArray, Reply> routes;

public:
    ServiceFake() {
        // Runs on the server's thread for every request. A key with no route gets an empty-bodied
        // 404 reply.
        server.setHandler([this](const ReceivedRequest& r) {
            std::lock_guard lock(mutex);
            return routes.value(r.method + ' ' + r.path(), Reply::json("", 404, "Not Found"));
        });
    }
    void route(const QByteArray& key, const Reply& reply) {
        std::lock_guard lock(mutex);
        routes[key] = reply;
    }
    FakeHttpServer server;
};

class ZQXToken_ : public ::testing::Test {
protected:
    ServiceFake fake;
    // Members are built in declaration order, so fake already exists when the connection takes the
    // server's base address.
    TZQXToken connection{fake.server.baseUrl()};
    // The status starts at -1 and the error at a non-empty text, so a test can see that GetToken
    // overwrote both. A good login must leave status 200 and an empty error.
    int status = -1;
    QString error = QStringLiteral("stale");

    // The token holds '+', '/' and '=' so that later tests can see it percent-encoded in queries
    // as t0k%2B%2F%3D. ASSERT_TRUE in this void helper returns only from login, not from the
    // calling test.
    void login() {
        fake.route("POST /zqx/v1/Tokens/Token",
                   Reply::json("{\"token\":\"t0k+/=\",\"userID\":\"u-1\",\"fullName\":\"Ann Smith\"}"));
        ASSERT_TRUE(connection.GetToken(QStringLiteral("ann"), QStringLiteral("s3cret"), status, error));
    }
};

TEST_F(ZQXToken_, LoginPostsTheCredentialsAndKeepsTheToken) {
    // The service URL is the base address with /zqx/v1/ appended unchanged.
    EXPECT_EQ(connection.serviceURL(), fake.server.baseUrl() + QStringLiteral("/zqx/v1/"));
    login();
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(connection.Token(), QStringLiteral("t0k+/="));
    EXPECT_EQ(connection.UserOID(), QStringLiteral("u-1"));
    EXPECT_EQ(connection.FullName(), QStringLiteral("Ann Smith"));
    const ReceivedRequest r = fake.server.lastRequest();
    EXPECT_EQ(r.target, QByteArray("/zqx/v1/Tokens/Token"));
    // The credentials go as a JSON body with userName before passWord. Login sends no
    // Authorization header.
    EXPECT_EQ(r.body, QByteArray("{\"userName\":\"ann\",\"passWord\":\"s3cret\"}"));
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    EXPECT_FALSE(r.hasHeader("Authorization"));
}

// No slash is trimmed. A base address ending in '/' yields '//zqx/v1/' in both serviceURL and the
// request target.
TEST_F(ZQXToken_, AnAddressEndingInASlashGetsTwoSlashes) {
    TZQXToken slashed(fake.server.baseUrl() + u'/');
    EXPECT_EQ(slashed.serviceURL(), fake.server.baseUrl() + QStringLiteral("//zqx/v1/"));
    slashed.GetToken(QStringLiteral("a"), QStringLiteral("b"), status, error);
    EXPECT_EQ(fake.server.lastRequest().target, QByteArray("//zqx/v1/Tokens/Token"));
}

// The stall timeout is either off (0) or no shorter than the 300000 ms request timeout. A reply
// whose first byte comes late, but within the request time, is therefore not cut off by the stall
// limit.
TEST(ConnectionSettings, AServiceMayTakeTheWholeRequestTimeBeforeItsFirstByte) {
    const TZQXConnectionSettings defaults;
    EXPECT_EQ(defaults.requestTimeoutMs, 300000);
    EXPECT_TRUE(defaults.stallTimeoutMs == 0 || defaults.stallTimeoutMs >= defaults.requestTimeoutMs);
}

TEST(ServiceAddress, PlainHttpIsSecureOnlyForALoopbackHost) {
    const struct {
        const char* address;
        bool secure;
    } cases[] = {
        {"https://portal.example.org", true},
        {"http://portal.example.org", false},
        {"http://127.0.0.1:8080", true},
        {"http://127.4.5.6/", true},
        {"http://localhost:81", true},
        {"http://[::1]:81", true},
        // Names that only begin like a loopback host resolve anywhere.
        {"http://127.0.0.1.example.org", false},
        {"http://127.example.org:80", false},
        {"http://localhost.example.org", false},
        {"ftp://127.0.0.1", false},
    };
    // Only https, or http to a literal loopback host (127.x addresses, localhost, [::1]), counts
    // as secure. A DNS name that merely starts like one does not count, and neither does the ftp
    // address.
    for (const auto& c : cases)
        EXPECT_EQ(IsSecureServiceAddress(QString::fromLatin1(c.address)), c.secure) << c.address;
}

// Each case first logs in so a token is held, then swaps the token route to a failing reply. Each
// failure must clear the held token, report the reply's own HTTP status and give the exact text.
TEST_F(ZQXToken_, FailedLoginsLeaveNoTokenAndTheirErrorText) {
    struct Case {
        Reply reply;
        const char* error;
    } cases[] = {
        {Reply::json("{}", 401, "Unauthorized"), "Username or Password is invalid!"},
        {Reply::json("{}", 500, "Internal Server Error"), "Connection Failed: Internal Server Error"},
        {Reply::json("{}", 403, "Forbidden"), "Tokens/Token: refused (HTTP 403 Forbidden)"},
        {Reply::json("[{\"token\":\"x\"}]"), "Tokens/Token: the reply is not a JSON object (HTTP 200 OK)"},
        {Reply::json("token=x"), "Tokens/Token: the reply is not JSON (HTTP 200 OK)"},
        {Reply::json(""), "Tokens/Token: the reply is empty (HTTP 200 OK)"},
    };
    // 401 and 500 get fixed texts. A 403, and 200 replies that are empty, not JSON or not an
    // object, get "Tokens/Token: " plus a reason and the status line.
    for (const Case& c : cases) {
        login();
        fake.route("POST /zqx/v1/Tokens/Token", c.reply);
        EXPECT_FALSE(connection.GetToken(QStringLiteral("ann"), QStringLiteral("bad"), status, error));
        EXPECT_EQ(status, c.reply.status);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_TRUE(connection.Token().isEmpty());
    }
}

// Binding a server and destroying it at once leaves a port that refuses connections. A client-side
// failure leaves status untouched, so 1234 stays.
TEST_F(ZQXToken_, ClientFailuresBecomeExceptionTextsAndKeepTheStatus) {
    int closedPort = 0;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    TZQXToken unreachable(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    status = 1234;
    EXPECT_FALSE(unreachable.GetToken(QStringLiteral("ann"), QStringLiteral("s3cret"), status, error));
    EXPECT_EQ(status, 1234);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Exception: Tokens/Token: "))) << error.toStdString();
    // More than 25 characters means text follows the 25-character prefix, 11 for "Exception: "
    // plus 14 for "Tokens/Token: ". The reason must also not echo the password.
    EXPECT_GT(error.size(), 25);
    EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
    // GetUser fails the same way without a login, naming Users/User instead.
    EXPECT_FALSE(unreachable.GetUser(status, error));
    EXPECT_EQ(status, 1234);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Exception: Users/User: "))) << error.toStdString();
}

TEST_F(ZQXToken_, LogoutSendsTheTokenAsQueryAndNeedsOne) {
    // With no token, DeleteToken returns false and sends nothing, so the request count stays 0.
    EXPECT_FALSE(connection.DeleteToken());
    EXPECT_EQ(fake.server.requestCount(), 0u);
    login();
    fake.route("DELETE /zqx/v1/Tokens/Token", Reply::json(""));
    EXPECT_TRUE(connection.DeleteToken());
    const ReceivedRequest r = fake.server.lastRequest();
    EXPECT_EQ(r.method, QByteArray("DELETE"));
    // The token goes in the accessToken query parameter, with '+', '/' and '=' encoded as %2B, %2F
    // and %3D.
    EXPECT_EQ(r.query(), QByteArray("accessToken=t0k%2B%2F%3D"));
    EXPECT_FALSE(r.hasHeader("Authorization"));
    // A 401 on logout makes DeleteToken return false. Unlike a failed login, it does not clear the
    // token.
    fake.route("DELETE /zqx/v1/Tokens/Token", Reply::json("", 401, "Unauthorized"));
    EXPECT_FALSE(connection.DeleteToken());
    EXPECT_EQ(connection.Token(), QStringLiteral("t0k+/=")); // logging out keeps it
}

// GetUser sends the token, then the user id taken from the login reply, as query parameters in
// that order. It fills User() from the reply's members.
TEST_F(ZQXToken_, GetUserReadsTheRecordWithTokenAndIdInOrder) {
    login();
    fake.route("GET /zqx/v1/Users/User", Reply::json(kUserJson));
    ASSERT_TRUE(connection.GetUser(status, error));
    ASSERT_NE(connection.User(), nullptr);
    EXPECT_EQ(connection.User()->fullName, QStringLiteral("Ann Smith"));
    EXPECT_EQ(connection.User()->organizationID, QStringLiteral("org-1"));
    EXPECT_EQ(connection.User()->ExternalSystemUserID, QStringLiteral("old"));
    EXPECT_EQ(connection.User()->id, QStringLiteral("u-1"));
    const ReceivedRequest r = fake.server.lastRequest();
    EXPECT_EQ(r.query(), QByteArray("accessToken=t0k%2B%2F%3D&id=u-1"));
    EXPECT_FALSE(r.hasHeader("Authorization"));

    // 404 and 401 get fixed texts, and a non-object body gets the generic one. None of these
    // resets the record read earlier.
    const std::pair<Reply, const char*> failures[] = {
        {Reply::json("", 404, "Not Found"), "Username data not found!"},
        {Reply::json("", 401, "Unauthorized"), "Username or Password is invalid!"},
        {Reply::json("[]"), "Users/User: the reply is not a JSON object (HTTP 200 OK)"},
    };
    for (const auto& [reply, text] : failures) {
        fake.route("GET /zqx/v1/Users/User", reply);
        EXPECT_FALSE(connection.GetUser(status, error));
        EXPECT_EQ(status, reply.status);
        EXPECT_EQ(error, QString::fromLatin1(text));
        EXPECT_NE(connection.User(), nullptr); // the last record read stays
    }
}

// UpdateUser reads and writes the shared settings record's user data.
class ZQXUpdateUser : public testing::TempHome {
protected:
    // The application is created and published through GApplication before its startup object
    // starts working and yields the settings' user data. The pending flag is set so tests can see
    // UpdateUser clear or keep it. The GET route supplies the service record whose fullName ends
    // up in the post.
    void SetUp() override {
        TempHome::SetUp();
        m_app = std::make_unique<TQOApplication>();
        GApplication = m_app.get();
        m_app->StartupObject()->StartWorkingAction();
        userData = m_app->StartupObject()->Settings()->GetUserData();
        ASSERT_NE(userData, nullptr);
        userData->SetisExternalSystemUserIDUpdated(true);
        fake.route("POST /zqx/v1/Tokens/Token", Reply::json("{\"token\":\"tok\",\"userID\":\"u-1\"}"));
        fake.route("GET /zqx/v1/Users/User", Reply::json(kUserJson));
        ASSERT_TRUE(connection.GetToken(QStringLiteral("ann"), QStringLiteral("pw"), status, error));
    }
    // Undoes SetUp in reverse, so the global never points at a destroyed application. The class
    // mapping globals are emptied so the next test starts without them.
    void TearDown() override {
        GApplication = nullptr;
        m_app.reset();
        areaItemClassMappings.Clear();
        valueListClassMappings.Clear();
        TempHome::TearDown();
    }
    // Parses the body of the first POST to Users/User among all recorded requests. It returns a
    // default-constructed value when none was sent.
    json::Value postedUser() {
        for (const ReceivedRequest& r : fake.server.requests())
            if (r.method == "POST" && r.path() == "/zqx/v1/Users/User") return json::parse(r.body);
        return {};
    }

    ServiceFake fake;
    TZQXToken connection{fake.server.baseUrl()};
    TQOUserData* userData = nullptr;
    int status = -1;
    QString error;

private:
    std::unique_ptr<TQOApplication> m_app;
};

// The local id "EXT-7" replaces the service's "old" value in the posted record. The token travels
// only in the query. The record has 17 members and starts with userName.
TEST_F(ZQXUpdateUser, PostsTheLocalExternalIdAndClearsThePendingFlag) {
    userData->SetexternalSystemUserID(QStringLiteral("EXT-7"));
    fake.route("POST /zqx/v1/Users/User", Reply::json("{}"));
    ASSERT_TRUE(connection.UpdateUser(status, error)) << error.toStdString();
    EXPECT_EQ(status, 200);
    const ReceivedRequest post = fake.server.lastRequest();
    EXPECT_EQ(post.target, QByteArray("/zqx/v1/Users/User?accessToken=tok"));
    EXPECT_FALSE(post.hasHeader("Authorization"));
    const json::Value user = postedUser();
    ASSERT_TRUE(user.isObject());
    EXPECT_EQ(user.memberCount(), 17);
    EXPECT_EQ(user.member(0).name, QStringLiteral("userName"));
    EXPECT_EQ(user.find(u"ExternalSystemUserID")->stringValue(), QStringLiteral("EXT-7"));
    EXPECT_EQ(user.find(u"fullName")->stringValue(), QStringLiteral("Ann Smith"));
    // Success stores false rather than leaving the flag null.
    EXPECT_EQ(userData->isExternalSystemUserIDUpdated(), Nullable<bool>(false));
}

// A 401 on the post returns its status and fixed text and leaves the pending flag true.
TEST_F(ZQXUpdateUser, ARefusedPostKeepsThePendingFlag) {
    fake.route("POST /zqx/v1/Users/User", Reply::json("", 401, "Unauthorized"));
    EXPECT_FALSE(connection.UpdateUser(status, error));
    EXPECT_EQ(status, 401);
    EXPECT_EQ(error, QStringLiteral("Username or Password is invalid!"));
    EXPECT_EQ(userData->isExternalSystemUserIDUpdated(), Nullable<bool>(true));
    // No local id: the record goes out with an empty one.
    EXPECT_EQ(postedUser().find(u"ExternalSystemUserID")->stringValue(), QString());
}

} // namespace
} // namespace vorn::sync

/*
 * Tests the ZQX definition and catalog requests against a local fake HTTP server that gives one
 * canned reply, which the fixture swaps between calls. Each test first logs in so the connection
 * holds the token "tok". It then checks the request target, the query order and the bearer header.
 * It also checks how JSON replies fill the result lists, and how wrong shapes and HTTP statuses
 * turn into fixed error texts with the data cleared. The catalog tests check that the ZIP reaches
 * disk and replaces the CSV folder, while a refused, oversized or bad archive leaves the earlier
 * folder and archive as they were.
 */
#include "sync/zqx_definitions.h"
#include "tests/domain/temp_home.h"
#include "tests/net/fake_http_server.h"
#include "tests/net/zip_test_support.h"

#include <QDir>
#include <QFile>

namespace vorn::sync {
namespace {

using nettest::FakeHttpServer;
using nettest::ReceivedRequest;
using nettest::Reply;

// Gives an empty array when the file cannot be opened, so a missing file never equals a non-empty
// expected content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every request the server gets is answered with whatever reply answer() last stored.
class ZQXDefinitions : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // The reply is copied under the lock, so an answer() on the test thread cannot change it
        // while the server thread sends it.
        server.setHandler([this](const ReceivedRequest&) {
            std::lock_guard lock(mutex);
            return reply;
        });
        // A held token, as after a login.
        Reply login = Reply::json("{\"token\":\"tok\",\"userID\":\"u\"}");
        answer(login);
        int status = 0;
        QString error;
        // A failed login ends the test here, because every later request expects the token from
        // this reply in its query and header.
        ASSERT_TRUE(connection.GetToken(QStringLiteral("a"), QStringLiteral("b"), status, error));
    }
    // The new reply holds for every later request until answer() is called again.
    void answer(const Reply& next) {
        std::lock_guard lock(mutex);
        reply = next;
    }
    QString csv() const { return dataFolder() + QStringLiteral("/CSV"); }

    std::mutex mutex; // before the server: its thread reads the reply
    Reply reply;
    FakeHttpServer server;
    // Members are built in declaration order, so the server exists before the connection asks it
    // for its base URL.
    TZQXToken connection{server.baseUrl()};
    // The -1 and "stale" start values show that each call overwrites status and error.
    int status = -1;
    QString error = QStringLiteral("stale");
};

TEST_F(ZQXDefinitions, ListsAreReadWithTokenHeaderAndParametersInOrder) {
    // The unknown key "x" is ignored, and the second element, which has only ClassIdentifier,
    // still parses with its other fields left at their defaults.
    answer(Reply::json(
        "[{\"ClassIdentifier\":\"Lamp\",\"ColumnName\":\"S100_1\",\"DataType\":\"String\",\"x\":1},"
        "{\"ClassIdentifier\":\"Fan\"}]"));
    TZQXValueListTypes types(connection);
    ASSERT_TRUE(types.GetValueListTypes(status, error));
    EXPECT_EQ(status, 200);
    ASSERT_EQ(types.data.size(), 2u);
    EXPECT_EQ(types.data[0].ColumnName, QStringLiteral("S100_1"));
    EXPECT_EQ(types.data[1].ClassIdentifier, QStringLiteral("Fan"));
    ReceivedRequest r = server.lastRequest();
    // The token travels twice: as the first query parameter and as a bearer Authorization header.
    EXPECT_EQ(r.target, QByteArray("/zqx/v1/ValueListTypes?accessToken=tok"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok"));

    answer(Reply::json("[{\"MappingModule\":\"Lighting\",\"ClassMappings\":[{\"TargetType\":\"AreaItem\","
                       "\"ClassIdentifier\":\"Lamp\","
                       "\"DisplayGroups\":\"G\",\"IsControl\":true,\"Properties\":[{\"Name\":\"Watts\","
                       "\"ColumnName\":\"F1\","
                       "\"DataType\":\"Double\",\"DisplayGroup\":\"G\",\"ValueListClassType\":\"\","
                       "\"AllowManualVLEntries\":true,"
                       "\"IsReadOnly\":false}]}]}]"));
    TZQXAreaItemTypes modules(connection);
    ASSERT_TRUE(modules.GetAreaItemTypes(status, error));
    // path() leaves out the query, so only the resource path is compared here.
    EXPECT_EQ(server.lastRequest().path(), QByteArray("/zqx/v1/AreaItemTypes/MappingGroups"));
    ASSERT_EQ(modules.data.size(), 1u);
    ASSERT_EQ(modules.data[0].ClassMappings.size(), 1u);
    const auto& mapping = modules.data[0].ClassMappings[0];
    EXPECT_TRUE(mapping.IsControl);
    ASSERT_EQ(mapping.Properties.size(), 1u);
    EXPECT_EQ(mapping.Properties[0].ColumnName, QStringLiteral("F1"));
    EXPECT_TRUE(mapping.Properties[0].AllowManualVLEntries);

    answer(Reply::json("[{\"id\":\"1\",\"StringValue\":\"Red\",\"FloatValue\":1.5,\"IntegerValue\":7},"
                       "{\"id\":\"2\",\"FloatValue\":null}]"));
    TZQXValueListItems items(connection);
    // The identifier holds a space and an ampersand, so the request must percent-encode them.
    ASSERT_TRUE(items.GetAllValueListItems(QStringLiteral("Colour & Shade"), status, error));
    // The space becomes %20 and the & becomes %26, so the identifier cannot split into a second
    // query parameter.
    EXPECT_EQ(server.lastRequest().target,
              QByteArray("/zqx/v1/ValueListItems?accessToken=tok&classIdentifier=Colour%20%26%20Shade"));
    ASSERT_EQ(items.data.size(), 2u);
    EXPECT_EQ(items.data[0].FloatValue, 1.5);
    EXPECT_EQ(items.data[0].IntegerValue, 7);
    // A null FloatValue and a missing IntegerValue both read as empty optionals, not as zero.
    EXPECT_FALSE(items.data[1].FloatValue.has_value());
    EXPECT_FALSE(items.data[1].IntegerValue.has_value());

    // An empty array counts as success with empty data, not as an error.
    answer(Reply::json("[]"));
    EXPECT_TRUE(items.GetAllValueListItems(QStringLiteral("Empty"), status, error));
    EXPECT_TRUE(items.data.empty());
}

// Each case first loads "Old" data successfully, so the final check proves that a failed call
// clears earlier results. Element numbers in messages count from 1. 401 and 500 give fixed texts
// without the resource name. A 403 with an empty reason phrase is shown as "Forbidden".
TEST_F(ZQXDefinitions, WrongRepliesFailWithTheStatusRules) {
    struct Case {
        Reply reply;
        const char* error;
    } cases[] = {
        {Reply::json("{\"ClassIdentifier\":\"Lamp\"}"),
         "ValueListTypes: the reply is not a JSON array (HTTP 200 OK)"},
        {Reply::json("[{},1]"), "ValueListTypes: element 2 of the reply is not a JSON object (HTTP 200 OK)"},
        {Reply::json("not json"), "ValueListTypes: the reply is not JSON (HTTP 200 OK)"},
        {Reply::json(" \r\n"), "ValueListTypes: the reply is empty (HTTP 200 OK)"},
        {Reply::json("[]", 401, "Unauthorized"), "Username or Password is invalid!"},
        {Reply::json("[]", 500, "Internal Server Error"), "Connection Failed: Internal Server Error"},
        {Reply::json("[]", 404, "Not Found"), "ValueListTypes: not found (HTTP 404 Not Found)"},
        {Reply::json("[]", 409, "Conflict"), "ValueListTypes: conflict (HTTP 409 Conflict)"},
        {Reply::json("[]", 403, ""), "ValueListTypes: refused (HTTP 403 Forbidden)"},
        {Reply::json("[]", 503, "Busy"), "ValueListTypes: the service failed (HTTP 503 Busy)"},
        {Reply::json("[]", 204, "No Content"), "ValueListTypes: unexpected status (HTTP 204 No Content)"},
    };
    TZQXValueListTypes types(connection);
    for (const Case& c : cases) {
        answer(Reply::json("[{\"ClassIdentifier\":\"Old\"}]"));
        ASSERT_TRUE(types.GetValueListTypes(status, error));
        answer(c.reply);
        EXPECT_FALSE(types.GetValueListTypes(status, error)) << c.reply.body.constData();
        // The HTTP status is reported even when the call fails.
        EXPECT_EQ(status, c.reply.status);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_TRUE(types.data.empty());
    }
}

TEST_F(ZQXDefinitions, CatalogArchiveReplacesTheCsvFolder) {
    // A stale file is placed in the folder beforehand, and it must be gone after the unpack, which
    // shows that the folder is replaced rather than merged.
    QDir().mkpath(csv());
    QFile stale(csv() + QStringLiteral("/Removed.csv"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    // The archive holds two files and a directory entry.
    const QByteArray zip = nettest::makeStoredZip({{"Lighting.csv", "{A},\"x\"\r\n"},
                                                   {"searchIndex.csv", "lamp,Lighting,{A},,Lamp\r\n"},
                                                   {"sub/", {}}});
    answer(Reply{200, "OK", "application/zip", zip, 0});
    TZQXAreaItems catalog(connection);
    ASSERT_TRUE(catalog.AreaItemsForUserAsZIP(error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(server.lastRequest().header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(readFile(dataFolder() + QStringLiteral("/csv.zip")), zip);
    // The archive went to disk as it arrived, not into the reply held in memory.
    EXPECT_TRUE(connection.Response().body.isEmpty());
    // The temporary download file is gone once the archive is in place.
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/csv.zip.download")));
    EXPECT_EQ(readFile(csv() + QStringLiteral("/Lighting.csv")), QByteArray("{A},\"x\"\r\n"));
    EXPECT_TRUE(QFile::exists(csv() + QStringLiteral("/searchIndex.csv")));
    // The file that was not in the new archive has been removed.
    EXPECT_FALSE(QFile::exists(csv() + QStringLiteral("/Removed.csv")));

    // Refused: folder and archive stay as they are.
    answer(Reply::json("", 401, "Unauthorized"));
    EXPECT_FALSE(catalog.AreaItemsForUserAsZIP(error));
    EXPECT_EQ(error, QStringLiteral("Username or Password is invalid!"));
    EXPECT_EQ(readFile(dataFolder() + QStringLiteral("/csv.zip")), zip);
    EXPECT_TRUE(QFile::exists(csv() + QStringLiteral("/Lighting.csv")));

    // A bad archive raises and keeps the working catalog and its archive:
    // one that would write outside the folder, a damaged one, one with an
    // entry beyond the size limit, one whose entries are larger in all than
    // the total limit.
    QByteArray damaged = nettest::makeStoredZip({{"New.csv", "0123456789"}});
    // One payload byte changes after the entry was stored, so the content no longer matches the
    // checksum recorded in the archive.
    damaged[damaged.indexOf("0123")] = 'X';
    // With these limits, a 65-byte entry breaks the per-entry limit of 64. Two 60-byte entries
    // each pass that limit, but together their 120 bytes break the total of 100.
    TZQXConnectionSettings limits;
    limits.maxUnpackedBytes = 64;
    limits.maxUnpackedTotalBytes = 100;
    connection.SetSettings(limits);
    for (const QByteArray& bad :
         {nettest::makeStoredZip({{"../escape.csv", "x"}}), damaged,
          nettest::makeStoredZip({{"New.csv", "x"}, {"Big.csv", QByteArray(65, 'x')}}),
          nettest::makeStoredZip({{"New.csv", QByteArray(60, 'x')}, {"Other.csv", QByteArray(60, 'x')}})}) {
        answer(Reply{200, "OK", "application/zip", bad, 0});
        // A bad archive throws, unlike a bad status, which returns false.
        EXPECT_ANY_THROW(catalog.AreaItemsForUserAsZIP(error));
        EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/escape.csv")));
        EXPECT_FALSE(QFile::exists(csv() + QStringLiteral("/New.csv")));
        EXPECT_EQ(readFile(csv() + QStringLiteral("/Lighting.csv")), QByteArray("{A},\"x\"\r\n"));
        EXPECT_EQ(readFile(dataFolder() + QStringLiteral("/csv.zip")), zip);
        EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/csv.zip.download")));
        // No working folder is left next to CSV after a failed unpack.
        EXPECT_EQ(QDir(dataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("CSV")});
    }
}

TEST_F(ZQXDefinitions, ReplyBeyondTheSizeLimitIsAnError) {
    TZQXConnectionSettings limits;
    // A 16-byte limit is smaller than the JSON reply below, so reading the reply fails.
    limits.maxReplyBytes = 16;
    connection.SetSettings(limits);
    answer(Reply::json("[{\"ClassIdentifier\":\"A long enough value\"}]"));
    TZQXValueListTypes types(connection);
    EXPECT_FALSE(types.GetValueListTypes(status, error));
    // The "Exception: " prefix shows that the limit is raised as an exception and then caught into
    // the error text.
    EXPECT_EQ(error, QStringLiteral("Exception: ValueListTypes: The reply is larger than 16 bytes"));
    EXPECT_TRUE(types.data.empty());

    // The catalog archive, which goes to disk, has a bound of its own.
    const QByteArray zip = nettest::makeStoredZip({{"Lighting.csv", "{A},\"x\"\r\n"}});
    Reply archive{200, "OK", "application/zip", zip, 0};
    archive.chunks = 1;
    answer(archive);
    TZQXAreaItems catalog(connection);
    // This succeeds even though maxReplyBytes is still 16 and the ZIP is larger than that, which
    // shows the archive is bounded only by maxArchiveBytes.
    ASSERT_TRUE(catalog.AreaItemsForUserAsZIP(error)) << error.toStdString();
    // One byte below the archive size is just enough to exceed the limit.
    limits.maxArchiveBytes = zip.size() - 1;
    connection.SetSettings(limits);
    EXPECT_FALSE(catalog.AreaItemsForUserAsZIP(error));
    EXPECT_EQ(error,
              QStringLiteral("Exception: AreaItems/AreaItemsForUserAsZIP: The reply is larger than %1 bytes")
                  .arg(zip.size() - 1));
    // The archive from the earlier success stays on disk, and no partial download is left behind.
    EXPECT_EQ(readFile(dataFolder() + QStringLiteral("/csv.zip")), zip);
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/csv.zip.download")));
}

TEST_F(ZQXDefinitions, HashCountsAndSearchAndPage) {
    TZQXAreaItems catalog(connection);
    QString hash = QStringLiteral("old");
    answer(Reply::json("{\"hash\":\"abc\"}"));
    ASSERT_TRUE(catalog.GetAreaItemListHash(QStringLiteral("Lamp"), error, hash));
    EXPECT_EQ(hash, QStringLiteral("abc"));
    EXPECT_EQ(server.lastRequest().query(), QByteArray("accessToken=tok&classIdentifier=Lamp"));
    answer(Reply::json("[]"));
    // A reply of the wrong shape returns false and clears the hash instead of keeping "abc".
    EXPECT_FALSE(catalog.GetAreaItemListHash(QStringLiteral("Lamp"), error, hash));
    EXPECT_TRUE(hash.isEmpty());

    answer(Reply::json(
        "[{\"typeName\":\"T\",\"name\":\"Lamp\",\"tag\":\"t\",\"navigationItem\":\"n\",\"count\":3}]"));
    ASSERT_TRUE(catalog.GetAreaItemsCounts(error));
    ASSERT_EQ(catalog.areaItemsAndCounts.size(), 1u);
    EXPECT_EQ(catalog.areaItemsAndCounts[0].count, 3);

    int count = -1;
    answer(Reply::json("{\"items\":[{\"a\":1},{\"b\":2}],\"total\":9}"));
    ASSERT_TRUE(catalog.GetAreaItemsSearchAndPage(QStringLiteral("Lamp"), 10, 20, count, error));
    // startIndex and itemCount follow the class identifier, in that order.
    EXPECT_EQ(server.lastRequest().query(),
              QByteArray("accessToken=tok&classIdentifier=Lamp&startIndex=10&itemCount=20"));
    // count is the number of items in the page (2), not the reported total (9).
    EXPECT_EQ(count, 2);
    ASSERT_NE(catalog.data(), nullptr);
    EXPECT_EQ(catalog.data()->size(), 2);

    // Null items count as success with a count of 0 and no data pointer.
    answer(Reply::json("{\"items\":null}"));
    ASSERT_TRUE(catalog.GetAreaItemsSearchAndPage(QStringLiteral("Lamp"), 0, 20, count, error));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(catalog.data(), nullptr);

    answer(Reply::json("{\"items\":[1]}"));
    ASSERT_TRUE(catalog.GetAreaItemsSearchAndPage(QStringLiteral("Lamp"), 0, 20, count, error));
    answer(Reply::json("[]"));
    // The failed call leaves count at 1, the value from the previous page.
    EXPECT_FALSE(catalog.GetAreaItemsSearchAndPage(QStringLiteral("Lamp"), 0, 20, count, error));
    EXPECT_EQ(count, 1); // unchanged
    // The borrowed items went with the connection's next request.
    EXPECT_EQ(catalog.data(), nullptr);
}

} // namespace
} // namespace vorn::sync

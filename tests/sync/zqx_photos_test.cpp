/*
 * Tests the photo, photo-ZIP, file-activity and email requests against a scripted fake service.
 * The service logs in with its fixed user, keeps a journal of requests and can fail a chosen
 * resource with a chosen fault for a set number of requests. The tests check how photo URIs are
 * encoded and how Base64 photo data is broken into lines on upload and strictly decoded on
 * download. They also check the multipart form of the ZIP upload, the UTC moment sent with an
 * activity, and the status rules of each resource, including a request that times out.
 */
#include "platform/json/json_reader.h"
#include "sync/zqx_photos.h"
#include "tests/domain/temp_home.h"
#include "tests/sync/fake_service.h"

#include <QFile>

namespace vorn::sync {
namespace {

using synctest::FakeService;
using synctest::Fault;

class PhotoActivityEmailResources : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        int status = 0;
        ASSERT_TRUE(connection.GetToken(QString::fromLatin1(FakeService::kUser),
                                        QString::fromLatin1(FakeService::kPassword), status, error));
        // The journal is cleared after login, so lastRequest() only ever returns a request made by
        // the test.
        service.clearJournal();
    }
    // Parses the JSON body of the request the service received last.
    json::Value lastBody() const { return json::parse(service.lastRequest().body); }

    FakeService service;
    TZQXToken connection{service.url()};
    QString error = QStringLiteral("stale");
};

TEST_F(PhotoActivityEmailResources, PhotosTravelAsBase64WithLineBreaks) {
    TZQXPhotos photos(connection);
    QByteArray bytes = "old";
    ASSERT_TRUE(photos.GetPhoto(QStringLiteral("portal://a b.jpg"), error, bytes));
    EXPECT_EQ(bytes, QByteArray(FakeService::kPhotoBytes));
    // In the photo URI, ':' becomes %3A, '/' becomes %2F and the space becomes %20.
    EXPECT_EQ(service.lastRequest().target,
              QByteArray("/zqx/v1/Photos/Photo?accessToken=tok&photoURI=portal%3A%2F%2Fa%20b.jpg"));
    EXPECT_EQ(service.lastRequest().header("Authorization"), QByteArray("Bearer tok"));

    const QByteArray large(100, 'x');
    ASSERT_TRUE(photos.PutPhoto(QStringLiteral("portal://a.jpg"), error, large));
    EXPECT_EQ(service.lastRequest().target, QByteArray("/zqx/v1/Photos/Photo?accessToken=tok"));
    // An upload carries the token only in the query and sends no Authorization header, unlike a
    // download.
    EXPECT_FALSE(service.lastRequest().hasHeader("Authorization"));
    const QString data = lastBody().find(u"data")->stringValue();
    // The Base64 text is broken into lines of 76 characters with CRLF. The 100 bytes encode to 136
    // characters, so the only break comes at index 76.
    EXPECT_EQ(data.indexOf(QStringLiteral("\r\n")), 76);
    EXPECT_EQ(QByteArray::fromBase64(data.toLatin1()), large);
    EXPECT_EQ(lastBody().find(u"name")->stringValue(), QStringLiteral("portal://a.jpg"));

    // Empty photo bytes are sent as an empty data string.
    ASSERT_TRUE(photos.PutPhoto(QStringLiteral("portal://e.jpg"), error, QByteArray()));
    EXPECT_EQ(lastBody().find(u"data")->stringValue(), QString());

    // A JSON array is no photo.
    service.setReply("GET", "Photos/Photo", nettest::Reply::json("[]"));
    EXPECT_FALSE(photos.GetPhoto(QStringLiteral("portal://a.jpg"), error, bytes));
    // A failed download clears the bytes instead of leaving "old" in place.
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(error, QStringLiteral("Photos/Photo: the reply is not a JSON object (HTTP 200 OK)"));
}

// A stored photo counts as present and is never fetched again: data that is
// no Base64 text must not be turned into a file of damaged bytes.
TEST_F(PhotoActivityEmailResources, PhotoDataThatIsNoBase64FailsWithoutBytes) {
    // CR and LF are skipped wherever they appear, missing padding is accepted, and both null and
    // an empty string give empty bytes with success. Characters outside the Base64 alphabet,
    // non-ASCII text and padding in the middle all fail.
    const struct {
        const char* data; // the JSON text of the reply's "data"
        bool ok;
        QByteArray bytes;
    } cases[] = {
        {R"("aGVsbG8gd29ybGQ=")", true, "hello world"},
        {R"("aGVsbG8g\r\nd29ybGQ=")", true, "hello world"},
        {R"("aGVsbG8g\nd29y\r\nbGQ=\r\n")", true, "hello world"},
        {R"("aGVsbG8gd29ybGQ")", true, "hello world"}, // padding left out
        {R"("")", true, ""},
        {"null", true, ""},
        {R"("<html>Service unavailable</html>")", false, ""},
        {R"("aGVsbG8*d29ybGQ=")", false, ""},
        {R"("aGVsbG8gd29ybGQ=\u00e9")", false, ""},
        {R"("aGVs=bG8gd29ybGQ=")", false, ""},
    };
    TZQXPhotos photos(connection);
    for (const auto& c : cases) {
        service.setReply(
            "GET", "Photos/Photo",
            nettest::Reply::json(QByteArray(R"({"name":"portal://a.jpg","data":)") + c.data + "}"));
        // The bytes are reset to "old" for each case, so an expected empty result proves they were
        // cleared.
        QByteArray bytes = "old";
        EXPECT_EQ(photos.GetPhoto(QStringLiteral("portal://a.jpg"), error, bytes), c.ok) << c.data;
        EXPECT_EQ(bytes, c.bytes) << c.data;
        EXPECT_EQ(error, c.ok ? QString()
                              : QStringLiteral("Photos/Photo: the photo data is not Base64 (HTTP 200 OK)"))
            << c.data;
    }
}

TEST_F(PhotoActivityEmailResources, SlowAnswerEndsAtTheRequestTimeOut) {
    TZQXConnectionSettings settings;
    settings.requestTimeoutMs = 100;
    connection.SetSettings(settings);
    // Slows down only the next request to the photo resource.
    service.fail("Photos/Photo", Fault::Slow, 1);
    QByteArray bytes;
    EXPECT_FALSE(TZQXPhotos(connection).GetPhoto(QStringLiteral("portal://a.jpg"), error, bytes));
    // A timeout ends up as a caught exception, not as an HTTP error text.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Exception: "))) << error.toStdString();
    // The connection still works for the next request, given the usual time
    // to answer (a short limit could expire on a loaded machine).
    connection.SetSettings(TZQXConnectionSettings());
    EXPECT_TRUE(TZQXPhotos(connection).GetPhoto(QStringLiteral("portal://a.jpg"), error, bytes));
}

TEST_F(PhotoActivityEmailResources, PhotoZipIsOneFilePart) {
    // The file holds plain bytes, not a real archive; they are sent as they are.
    const QString zip = home() + QStringLiteral("/photos.zip");
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK-zip-bytes");
    file.close();
    TZQXPhotos photos(connection);
    ASSERT_TRUE(photos.PutPhotoZip(zip, error));
    const nettest::ReceivedRequest r = service.lastRequest();
    EXPECT_EQ(r.target, QByteArray("/zqx/v1/Photos/PhotoZip?accessToken=tok"));
    EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data"));
    // The upload is a single form part named "file" with a ZIP content type.
    EXPECT_TRUE(r.body.contains("name=\"file\""));
    EXPECT_TRUE(r.body.contains("Content-Type: application/zip"));
    EXPECT_TRUE(r.body.contains("PK-zip-bytes"));
}

TEST_F(PhotoActivityEmailResources, ActivityCarriesUserFileAndTheUtcMoment) {
    TZQXFileActivities activities(connection);
    // The window is widened by a millisecond on each side, and again at the check below, so
    // rounding the moment to milliseconds cannot push it outside.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    ASSERT_TRUE(activities.PutActivity(QStringLiteral("f1"), QStringLiteral("SiteAssessmentData"),
                                       TZQXFileActivity::Uploaded, error));
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    EXPECT_EQ(service.lastRequest().target, QByteArray("/zqx/v1/FileActivities/Activity?accessToken=tok"));
    const json::Value body = lastBody();
    // A new activity is sent with an empty ID.
    EXPECT_EQ(body.find(u"ID")->stringValue(), QString());
    // The user ID comes from the fake service's login reply, not from the test.
    EXPECT_EQ(body.find(u"userID")->stringValue(), QStringLiteral("u1"));
    EXPECT_EQ(body.find(u"fileID")->stringValue(), QStringLiteral("f1"));
    // Uploaded is sent as the number 1.
    EXPECT_EQ(body.find(u"activity")->toInt64(), 1);
    EXPECT_EQ(body.find(u"fileType")->stringValue(), QStringLiteral("SiteAssessmentData"));
    const QString moment = body.find(u"ActivityDateTime")->stringValue();
    // The trailing 'Z' shows that the moment is sent in UTC.
    EXPECT_TRUE(moment.endsWith(u'Z')) << moment.toStdString();
    const QDateTime sent = QDateTime::fromString(moment, Qt::ISODateWithMs);
    EXPECT_TRUE(sent >= before.addMSecs(-1) && sent <= after) << moment.toStdString();
}

TEST_F(PhotoActivityEmailResources, FailuresOfTheSmallResources) {
    TZQXPhotos photos(connection);
    TZQXFileActivities activities(connection);
    TZQXEmails emails(connection);
    auto activity = [&] {
        return activities.PutActivity(QStringLiteral("f1"), QStringLiteral("t"), TZQXFileActivity::Downloaded,
                                      error);
    };
    auto photo = [&] { return photos.PutPhoto(QStringLiteral("portal://a.jpg"), error, "x"); };
    TZQXModel_Email mail;
    mail.sendTo = QStringLiteral("ann@example.org");
    mail.AddAttachment(QStringLiteral("text/plain"), QStringLiteral("a.txt"), QStringLiteral("aGk="));
    auto email = [&] { return emails.PutEmail(mail, error); };

    // Each fault hits one request only. A 409 counts as success for a photo upload but is an error
    // for an email, and a 404 on an activity gives its own text. A cut connection is checked by
    // prefix only, because the rest of the text varies.
    struct Case {
        const char* resource;
        Fault fault;
        std::function<bool()> call;
        bool ok;
        const char* error;
        bool prefixOnly;
    } cases[] = {
        {"Photos/Photo", Fault::Status409, photo, true, "", false},
        {"Photos/Photo", Fault::Status500, photo, false, "Connection Failed: Internal Server Error", false},
        {"FileActivities/Activity", Fault::Status404, activity, false, "File not on core!", false},
        {"FileActivities/Activity", Fault::Status401, activity, false, "Username or Password is invalid!",
         false},
        // An activity that did not reach the service was not recorded.
        {"FileActivities/Activity", Fault::Cut, activity, false, "Exception: ", true},
        {"Email", Fault::Status409, email, false, "Email: conflict (HTTP 409 Conflict)", false},
    };
    for (const Case& c : cases) {
        // The fault is armed for exactly one request, so it is used up by the single call that
        // follows.
        service.fail(c.resource, c.fault, 1);
        EXPECT_EQ(c.call(), c.ok) << c.resource;
        if (c.prefixOnly)
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
        else
            EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.resource;
    }
    // With every fault used up, the email goes through, and its body is checked field by field,
    // including the attachment added above.
    ASSERT_TRUE(email());
    const json::Value body = lastBody();
    EXPECT_EQ(body.find(u"sendTo")->stringValue(), QStringLiteral("ann@example.org"));
    const json::Value& attachment = body.find(u"attachments")->at(0);
    EXPECT_EQ(attachment.find(u"attachmentType")->stringValue(), QStringLiteral("text/plain"));
    EXPECT_EQ(attachment.find(u"attachmentFilename")->stringValue(), QStringLiteral("a.txt"));
    EXPECT_EQ(attachment.find(u"attachment")->stringValue(), QStringLiteral("aGk="));
}

} // namespace
} // namespace vorn::sync

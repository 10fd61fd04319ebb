/*
 * Tests the program, file and catalog clients against a local fake service, checking parsed
 * results, the exact requests sent and the error text of failed replies. The ServiceResources
 * fixture logs in before each test and then clears the service journal, so every expected journal
 * starts with the test's own first request. Faults are armed per resource through service.fail or
 * a replaced reply through service.setReply, and the next call shows how the client reacts. One
 * table test checks the rule that turns a file type and two flags into the multi-installer-mode
 * text, without any service.
 */
#include "platform/json/json_reader.h"
#include "sync/zqx_definitions.h"
#include "sync/zqx_programs_files.h"
#include "tests/domain/temp_home.h"
#include "tests/sync/fake_service.h"
#include "tests/sync/graph_test_support.h"

#include <QFile>

namespace vorn::sync {
namespace {

using synctest::FakeService;
using synctest::Fault;

// A connection logged in to the fake service.
class ServiceResources : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // ASSERT_TRUE stops the test here if the fake service rejects its own user and password,
        // so no later expectation runs against a connection without a token.
        ASSERT_TRUE(connection.GetToken(QString::fromLatin1(FakeService::kUser),
                                        QString::fromLatin1(FakeService::kPassword), status, error));
        // The token request is dropped from the journal, which is why no expected journal below
        // begins with POST Tokens/Token.
        service.clearJournal();
    }

    FakeService service;
    // Members are initialised in declaration order, so service already exists and service.url() is
    // valid when the token is built from it.
    TZQXToken connection{service.url()};
    int status = -1;
    // The error text starts non-empty, so an expectation of empty text shows that a call cleared
    // it rather than left it alone.
    QString error = QStringLiteral("stale");
};

using ProgramAndFileResources = ServiceResources;

// Descriptors come from the assigned listing, while GetProgram and GetProgramCompressed each add
// one program; the id "p 2" is sent percent-encoded as p%202, and every request carries the token
// both as the accessToken query and as a bearer header.
TEST_F(ProgramAndFileResources, ProgramsAreListedThenFetchedAndAppended) {
    TZQXPrograms programs(connection);
    ASSERT_TRUE(programs.GetAssignedPrograms(status, error));
    EXPECT_EQ(status, 200);
    ASSERT_EQ(programs.programDescriptors.size(), 2u);
    EXPECT_EQ(programs.programDescriptors[0].title, QStringLiteral("Lighting 2026"));
    ASSERT_TRUE(programs.GetProgram(QStringLiteral("p1"), status, error));
    ASSERT_TRUE(programs.GetProgramCompressed(QStringLiteral("p 2"), status, error));
    ASSERT_EQ(programs.programs.size(), 2u);
    // Index 0 is the program fetched by id p1, because the two fetches above add their programs in
    // call order.
    EXPECT_TRUE(programs.programs[0]->isMultiFamily);
    ASSERT_TRUE(programs.GetAllPrograms(status, error));
    // After GetAllPrograms the list of fetched programs is empty, although two had been added
    // above.
    EXPECT_TRUE(programs.programs.empty());

    EXPECT_EQ(service.journal(),
              (QStringList{QStringLiteral("GET Programs/AssignedPrograms?accessToken=tok"),
                           QStringLiteral("GET Programs/Program?accessToken=tok&id=p1"),
                           QStringLiteral("GET Programs/ProgramCompressed?accessToken=tok&id=p%202"),
                           QStringLiteral("GET Programs?accessToken=tok")}));
    // The header check covers every recorded request, not only the first.
    for (const auto& request : service.requests())
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
}

// The listing fills nested members, including lists of values and of strings, while GetFile keeps
// each reply as raw text.
TEST_F(ProgramAndFileResources, AssignedFilesAreReadMemberByMemberAndFilesKeptAsText) {
    TZQXFiles files(connection);
    ASSERT_TRUE(files.GetAssignedFiles(true, status, error));
    ASSERT_EQ(files.fileDescriptors.size(), 1u);
    const TZQXModel_FileDescriptor& file = files.fileDescriptors[0];
    EXPECT_EQ(file.id, QStringLiteral("f1"));
    EXPECT_EQ(file.fileInfo.fileType, QStringLiteral("SiteAssessmentData"));
    EXPECT_EQ(file.fileInfo.SiteAssessmentDate,
              QStringLiteral("2026-12-01T09:00:00.000Z")); // any letter case
    EXPECT_EQ(file.fileInfo.owner.userID, QStringLiteral("u1"));
    EXPECT_EQ(file.clientInfo.company, QStringLiteral("Acme"));
    EXPECT_EQ(file.fileStatistics.areaCount, 2);
    EXPECT_EQ(file.buildingInfo.RealPowerDensities.at(0).Value, 0.9);
    EXPECT_EQ(file.documents.at(0).pages, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Written back under the name with a lower-case first letter.
    EXPECT_TRUE(shapes::toJsonValue(file.fileInfo).find(u"siteAssessmentDate"));

    // The file type picks the enableMultiInstallerMode query value: "Install" sends true and
    // "Audit" sends false, as the journal below shows.
    ASSERT_TRUE(files.GetFile(QStringLiteral("f1"), QStringLiteral("Install"), status, error));
    ASSERT_TRUE(files.GetFile(QStringLiteral("f2"), QStringLiteral("Audit"), status, error));
    ASSERT_EQ(files.files.size(), 2);
    // The stored text is compared by its opening characters, since files holds the reply unparsed.
    EXPECT_TRUE(files.files[0].startsWith(QStringLiteral("{\"$typename\":\"IBF_File\"")));
    EXPECT_EQ(
        service.journal(),
        (QStringList{QStringLiteral("GET Files/AssignedFiles?accessToken=tok&onlyOpenFiles=true"),
                     QStringLiteral("GET Files/File?accessToken=tok&id=f1&enableMultiInstallerMode=true"),
                     QStringLiteral("GET Files/File?accessToken=tok&id=f2&enableMultiInstallerMode=false")}));

    // A member of the wrong kind is an error for the caller; a new listing empties both lists.
    service.setReply("GET", "Files/AssignedFiles",
                     nettest::Reply::json("[{\"id\":\"f1\",\"fileStatistics\":[]}]"));
    // The array given for fileStatistics throws instead of making the call return false.
    EXPECT_ANY_THROW(files.GetAssignedFiles(true, status, error));
    // The two texts that GetFile added above are gone even though the listing threw, so the lists
    // are emptied before the reply is read.
    EXPECT_TRUE(files.files.isEmpty());
}

// The first download writes the catalog files; the second, answered with a damaged zip, throws,
// and Lighting.csv still holds what the first download wrote, CRLF line ending included.
TEST_F(ServiceResources, DamagedCatalogDownloadKeepsTheWorkingCatalog) {
    TZQXAreaItems catalog(connection);
    ASSERT_TRUE(catalog.AreaItemsForUserAsZIP(error));
    service.fail("AreaItems/AreaItemsForUserAsZIP", Fault::DamagedZip, 1);
    EXPECT_ANY_THROW(catalog.AreaItemsForUserAsZIP(error));
    QFile lighting(dataFolder() + QStringLiteral("/CSV/Lighting.csv"));
    ASSERT_TRUE(lighting.open(QIODevice::ReadOnly));
    EXPECT_EQ(lighting.readAll(), QByteArray("{A},1,2,3,4,\"{}\"\r\n"));
}

// From the rows: "Audit" gives "false" whatever the flags; "INSTALLATION" with empty flags gives
// "true", so letter case is ignored and an empty flag counts as on; "Install and inspect" follows
// the inspector flag, the word that comes later; "False" keeps the mode on, because only the exact
// text "false" turns it off.
TEST(MultiInstallerMode, LaterWordWinsAndOnlyExactFalseSwitchesOff) {
    struct Case {
        const char* type;
        const char* installer;
        const char* inspector;
        const char* expected;
    } cases[] = {
        {"Audit", "true", "true", "false"},
        {"INSTALLATION", "", "", "true"},
        {"Installation", "false", "true", "false"},
        {"Inspection", "true", "False", "true"},
        {"Inspection", "true", "false", "false"},
        {"Install and inspect", "false", "true", "true"},
        {"Install and inspect", "true", "false", "false"},
    };
    // The three inputs are printed with a failure, so a mismatched row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(TZQXFiles::MultiInstallerModeText(QString::fromLatin1(c.type),
                                                    QString::fromLatin1(c.installer),
                                                    QString::fromLatin1(c.inspector)),
                  QString::fromLatin1(c.expected))
            << c.type << ' ' << c.installer << ' ' << c.inspector;
}

// Each row arms one fault and expects GetAssignedPrograms to return false; 401 and 500 get fixed
// texts, other statuses and a non-JSON body name the resource and the HTTP status, and a cut
// connection only fixes the prefix.
TEST_F(ProgramAndFileResources, ReadsFollowTheStatusRules) {
    struct Case {
        Fault fault;
        const char* error; // a prefix for client failures
        bool prefixOnly;
    } cases[] = {
        {Fault::Status401, "Username or Password is invalid!", false},
        {Fault::Status500, "Connection Failed: Internal Server Error", false},
        {Fault::Status404, "Programs/AssignedPrograms: not found (HTTP 404 Not Found)", false},
        {Fault::Status409, "Programs/AssignedPrograms: conflict (HTTP 409 Conflict)", false},
        {Fault::NotJson, "Programs/AssignedPrograms: the reply is not JSON (HTTP 200 OK)", false},
        {Fault::Cut, "Exception: ", true},
    };
    TZQXPrograms programs(connection);
    for (const Case& c : cases) {
        service.fail("Programs/AssignedPrograms", c.fault, 1);
        EXPECT_FALSE(programs.GetAssignedPrograms(status, error));
        if (c.prefixOnly)
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
        else
            EXPECT_EQ(error, QString::fromLatin1(c.error));
        // A failed listing leaves no descriptors behind, whichever fault caused it.
        EXPECT_TRUE(programs.programDescriptors.empty());
    }
    // A reply of the other JSON kind fails and says so.
    service.setReply("GET", "Programs/Program", nettest::Reply::json("[]"));
    // A JSON array where an object is read gets its own message, with the resource name and the
    // status.
    EXPECT_FALSE(programs.GetProgram(QStringLiteral("p1"), status, error));
    EXPECT_EQ(error, QStringLiteral("Programs/Program: the reply is not a JSON object (HTTP 200 OK)"));
}

TEST_F(ProgramAndFileResources, FileUploadStatuses) {
    RegisterBuildingFoundationEntities();
    synctest::EntityPool pool;
    // The argument 3 becomes the file id 00000000-0000-0000-0000-000000000003 seen below.
    TIBF_File* file = pool.make<TIBF_File>(3);
    TZQXFiles files(connection);
    QString id;

    // Not marked: nothing is sent, and that is no success.
    EXPECT_FALSE(files.PostOrPutFile(file, id, status, error));
    EXPECT_EQ(id, QStringLiteral("00000000-0000-0000-0000-000000000003"));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(service.journal().isEmpty());

    // Every file now counts as changed, so each call below reaches the service.
    files.isFileMarkedAsChanged = [](const TIBF_File*) { return true; };
    struct Case {
        std::optional<Fault> fault;
        bool ok;
        const char* error;
        const char* id;
    } cases[] = {
        {std::nullopt, true, "", "F-REMOTE-1"},
        {Fault::Status409, false, "File is locked", ""},
        {Fault::Status500, false, "Server Error: Internal Server Error", ""},
        // The resource without its query: the token stays out of the text.
        {Fault::Status404, false, "Files/PostOrPutFile: not found (HTTP 404 Not Found)", ""},
        {Fault::NotJson, true, "", "00000000-0000-0000-0000-000000000003"},
    };
    // Success empties error and gives the remote id F-REMOTE-1; 409 and 500 get upload-specific
    // texts and empty the id; a non-JSON reply still counts as success but keeps the local id.
    for (const Case& c : cases) {
        if (c.fault) service.fail("Files/PostOrPutFile", *c.fault, 1);
        EXPECT_EQ(files.PostOrPutFile(file, id, status, error), c.ok);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_EQ(id, QString::fromLatin1(c.id));
    }
    // The last request comes from the NotJson row; its target carries markAsDone=false and
    // isFileChanged=true, and its body is the file as JSON with a $typename member.
    const nettest::ReceivedRequest post = service.lastRequest();
    EXPECT_EQ(post.target,
              QByteArray("/zqx/v1/Files/PostOrPutFile?accessToken=tok&id=00000000-0000-0000-0000-"
                         "000000000003&markAsDone=false&isFileChanged=true"));
    EXPECT_EQ(post.header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(json::parse(post.body).find(u"$typename")->stringValue(), QStringLiteral("IBF_File"));

    // PutFailedFile sends a PUT without the Authorization header that PostOrPutFile sends.
    ASSERT_TRUE(files.PutFailedFile(file, id, status, error));
    EXPECT_EQ(service.lastRequest().method, QByteArray("PUT"));
    EXPECT_FALSE(service.lastRequest().hasHeader("Authorization"));

    service.fail("Files/PostOrPutFile", Fault::Cut, 1);
    EXPECT_FALSE(files.PostOrPutFile(file, id, status, error));
    // A cut upload is reported with the prefix "REST Exception: ", where a cut read above gives
    // "Exception: ".
    EXPECT_TRUE(error.startsWith(QStringLiteral("REST Exception: "))) << error.toStdString();
}

} // namespace
} // namespace vorn::sync

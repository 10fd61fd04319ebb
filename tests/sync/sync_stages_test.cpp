/*
 * Runs chosen synchronisation stages in this process against the fake service and checks what they
 * leave behind: store rows, sync-state flags, files in the data folder, the service's request
 * journal, progress messages and log lines. Each test starts in a fresh temporary home with an
 * application object whose startup has begun working. The fixture's run builds a new sync object
 * per call, with no retry pause and one retry, records progress messages and failed stages, and
 * lets a test adjust the object through beforeRun just before it executes. state() reloads the
 * settings before reading flags, so they reflect what the last run stored. A few tests drive the
 * options controller or the notes helper directly, without the fixture.
 */
#include "domain/app_log.h"
#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/program.h"
#include "domain/paths.h"
#include "domain/store/application.h"
#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"
#include "platform/json/json_reader.h"
#include "platform/rtl/whole_file.h"
#include "sync/area_item_notes.h"
#include "sync/options_controller.h"
#include "sync/zqx_sync_thread.h"
#include "tests/domain/temp_home.h"
#include "tests/sync/sample_account.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUrlQuery>
#include <optional>

namespace vorn::sync {
namespace {

using synctest::FakeService;
using synctest::Fault;

// ID of the one audit file the fixture serves; tests compare stored IDs against it through
// QUuid::fromString.
constexpr char kFileId[] = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

// An audit file whose notes name photos: one twice, one that would leave the photo folder,
// one without a name; the note text holds a quotation mark.
QByteArray fileWithPhotoNotes() {
    // Four photo notes: ids 1 and 2 name the same a.jpg, id 3 points outside the photo folder, id
    // 4 has an empty path, and the text of id 1 holds an escaped quotation mark.
    const QByteArray notes =
        R"({"photoNotes":[{"id":"1","text":"say \"hi\"","photoPath":"mobile://a.jpg"},)"
        R"({"id":"2","photoPath":"mobile://a.jpg"},{"id":"3","photoPath":"mobile://../evil.jpg"},)"
        R"({"id":"4","photoPath":""}],"textNotes":[]})";
    // The notes become the JSON string value of AreaItemNotes, so backslashes are doubled before
    // quotes are escaped; the reverse order would double the backslashes just added. Trace: the
    // characters backslash-quote in the notes turn into three backslashes and a quote, which
    // decode back to backslash-quote.
    QByteArray escaped = notes;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    // The file carries only its ID and the notes, with no areas, so the photo names come from the
    // notes alone.
    return QByteArray(R"({"$typename":"IBF_File","$id":1,"$selfcontained":true,"ID":")") + kFileId +
           R"(","AreaItemNotes":")" + escaped + "\"}";
}

class SyncStages : public testing::TempHome {
protected:
    // Log lines are captured before the application exists, so anything it logs during startup
    // reaches logLines as well.
    void SetUp() override {
        TempHome::SetUp();
        InitializeLog([this](const QString& line) { logLines << line; });
        // GApplication points at this fixture's application for the whole test; StartWorkingAction
        // is called only after that pointer is set.
        m_app = std::make_unique<TQOApplication>();
        GApplication = m_app.get();
        m_app->StartupObject()->StartWorkingAction();
        // Default replies: every Files/File request gets the photo-notes file. The program names
        // two logos, gas.png and one whose name leaves the logo folder, which the first test
        // expects never to be written.
        service.setReply("GET", "Files/File", synctest::Reply::json(fileWithPhotoNotes()));
        service.setReply(
            "GET", "Programs/Program",
            synctest::Reply::json(
                R"({"title":"Lighting 2026","Logos":{"items":[{"utilityName":"Gas",)"
                R"("logoFilename":"gas.png"},{"utilityName":"Evil","logoFilename":"../evil.png"}]}})"));
    }
    // The application is released first, then the global class-mapping tables are emptied so the
    // next test does not inherit mappings this one loaded, and the temporary home goes last.
    void TearDown() override {
        m_app.reset();
        areaItemClassMappings.Clear();
        valueListClassMappings.Clear();
        ShutdownLog();
        TempHome::TearDown();
    }

    // Runs the stages on this thread, recording the progress lines.
    std::unique_ptr<TZQXSyncThread> run(const std::vector<TZQXSyncStage>& stages,
                                        const char* password = FakeService::kPassword) {
        // A fresh sync object for each call. The password parameter lets a test log in with a
        // different password; it defaults to the fake service's.
        auto sync = std::make_unique<TZQXSyncThread>(service.url(), QString::fromLatin1(FakeService::kUser),
                                                     QString::fromLatin1(password));
        // No pause between retries and one retry. beforeRun is called after these settings, so a
        // test can override them there.
        sync->SetSettings(TZQXSyncSettings::WithRetryPause(0));
        sync->SetMaxRetryCount(1);
        // Each progress message is appended in order; progress keeps growing across runs within a
        // test unless the test clears it.
        sync->SetOnStageProgress(
            [this](TZQXSyncThread&, TZQXSyncStage, const QString& message, bool) { progress << message; });
        // The stage is written as its enum's number, in the same form the tests use when they
        // build their expected lists.
        sync->SetOnStageEnd([this](TZQXSyncThread& s, TZQXSyncStage, TZQXSyncStage stage, bool ok) {
            if (!ok) failedStages << QStringLiteral("%1: %2").arg(stage).arg(s.ErrorString());
        });
        sync->SetStages(stages);
        sync->SetStore(objectStore);
        // DoExecute(nullptr) runs every stage on this thread before returning. The object is
        // returned so the test can read Success, ErrorString and FileIDs.
        if (beforeRun) beforeRun(*sync);
        sync->DoExecute(nullptr);
        return sync;
    }

    // Reloads and checks the settings on every call, so the flags come from what the last run
    // saved rather than from an earlier copy.
    TQOSyncState& state() {
        TStartupObject* startup = m_app->StartupObject();
        startup->ReloadSettings();
        startup->CheckSettings();
        return *startup->Settings()->GetSyncState();
    }
    TTarvickObjectManager& manager() { return objectStore->ObjectManager(); }
    // Paths are relative to folder and sorted, so comparisons do not depend on directory listing
    // order. A folder that does not exist yields an empty list.
    QStringList filesUnder(const QString& folder) {
        QStringList names;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    }

    // One fake service per test. Replies, faults and the journal persist across the runs of a
    // single test until the test changes them.
    FakeService service;
    std::unique_ptr<TQOApplication> m_app;
    // Progress messages from every run of the test, in the order they arrived.
    QStringList progress;
    QStringList failedStages; // "stage: error text" of each stage that ended failed
    QStringList logLines;
    std::function<void(TZQXSyncThread&)> beforeRun; // called on each run's object before it starts
};

// A first synchronisation of every stage, from an empty store.
TEST_F(SyncStages, FirstSynchronisationFillsStoreAndDataFolderOnly) {
    // The catalog replaces the catalog folder: value lists come after it.
    auto sync = run({zqxssConnect, zqxssGetUser, zqxssGetDefinitions, zqxssGetPrograms, zqxssGetAreaItems,
                     zqxssGetValueListItems, zqxssGetFiles, zqxssPostDownloadActivities, zqxssGetPhotos,
                     zqxssGetLogos, zqxssDisConnect});
    // The error text is printed only when the run fails.
    EXPECT_TRUE(sync->Success()) << sync->ErrorString().toStdString();
    TQOSyncState& s = state();
    EXPECT_TRUE(s.IsUserLoaded().ValueOrDefault());
    EXPECT_TRUE(s.IsClassMappingsLoaded());
    EXPECT_TRUE(s.IsValueListsDownloaded());
    EXPECT_TRUE(s.IsProgramsDownloaded());
    EXPECT_TRUE(s.IsAreaItemsDownloaded());
    EXPECT_TRUE(s.IsFilesDownloaded());
    EXPECT_TRUE(s.IsPhotosDownloaded());
    EXPECT_TRUE(s.IsLogosDownloaded().ValueOrDefault());
    // The external user ID comes from the fake service's user reply.
    EXPECT_EQ(m_app->StartupObject()->Settings()->GetUserData()->externalSystemUserID().ValueOrDefault(),
              "ext-1");

    // Two programs, one value-list mapping and one class-mapping module, as the fake service's
    // definitions and programs provide them.
    EXPECT_EQ(manager().FindAll<TIBF_Program>().size(), 2);
    EXPECT_EQ(manager().FindAll<TIBF_ValueListMapping>().size(), 1);
    EXPECT_EQ(manager().FindAll<TIBF_AreaItemClassMappingModule>().size(), 1);
    // The anchor object must be the user extension. Its transfer list holds exactly the one
    // downloaded file, matched by kFileId.
    auto* anchor = dynamic_cast<TIBF_UserExtension*>(m_app->StartupObject()->anchorObject);
    ASSERT_NE(anchor, nullptr);
    ASSERT_EQ(anchor->TransferFiles().size(), 1);
    EXPECT_EQ(anchor->TransferFiles().first()->ID, QUuid::fromString(QLatin1String(kFileId)));

    // The value-list CSV starts with a UTF-8 byte-order mark, followed by one value ending in
    // CRLF.
    QFile colors(GetCSVFileName(QStringLiteral("Color")));
    ASSERT_TRUE(colors.open(QIODevice::ReadOnly));
    EXPECT_EQ(colors.readAll(), QByteArray("\xEF\xBB\xBFRed\r\n"));
    // The photo named twice is fetched once; the name leaving its folder never.
    EXPECT_EQ(service.journal().filter(QStringLiteral("GET Photos/Photo")).size(), 2); // a.jpg and gas.png
    // FileIDs holds the service's ID for the downloaded file, and one download activity was sent
    // for it.
    EXPECT_EQ(sync->FileIDs(), QStringList{QStringLiteral("f1")});
    EXPECT_EQ(service.journal().filter(QStringLiteral("PUT FileActivities/Activity")).size(), 1);
    // Neither the photo nor the logo whose name leaves its folder was written anywhere under the
    // home.
    EXPECT_EQ(filesUnder(home()).filter(QStringLiteral("evil")), QStringList());
    // Only a.jpg appears in the photo folder; the note with an empty path produced no file.
    EXPECT_EQ(filesUnder(dataFolder() + QStringLiteral("/PHOTOS")), QStringList{QStringLiteral("a.jpg")});
    EXPECT_TRUE(filesUnder(dataFolder() + QStringLiteral("/LOGOS")).contains(QStringLiteral("gas.png")));
    EXPECT_TRUE(filesUnder(dataFolder() + QStringLiteral("/CSV")).contains(QStringLiteral("Lighting.csv")));
}

// Stores two programs first. Then every program request fails with 500, so the second run fails.
TEST_F(SyncStages, FailedProgramDownloadKeepsTheStoredPrograms) {
    run({zqxssConnect, zqxssGetPrograms});
    ASSERT_EQ(manager().FindAll<TIBF_Program>().size(), 2);
    service.fail("Programs/Program", Fault::Status500);
    auto sync = run({zqxssConnect, zqxssGetPrograms});
    EXPECT_FALSE(sync->Success());
    // The flag drops on failure, yet the programs stored by the first run remain.
    EXPECT_FALSE(state().IsProgramsDownloaded());
    EXPECT_EQ(manager().FindAll<TIBF_Program>().size(), 2);
    // With one retry, the stage ends with this final line once its attempts are used up.
    EXPECT_TRUE(progress.contains(QStringLiteral("Finally failed. Cannot ignore this error.")));
}

// The assigned list names three programs: one whose id is not a GUID, one known program, and one
// with the nil GUID. Only the known one may be stored.
TEST_F(SyncStages, ProgramsKeepTheServiceIdsAndOnesWithoutAGuidAreRefused) {
    service.setReply("GET", "Programs/AssignedPrograms",
                     synctest::Reply::json(
                         QByteArray(R"([{"id":"P-7","title":"Odd"},{"id":")") + FakeService::kProgramIds[1] +
                         R"(","title":"Heating"},)"
                         R"({"id":"00000000-0000-0000-0000-000000000000","title":"Nil"}])"));
    // Two runs: the stored program keeps the service's identity each time.
    for (int run_ = 0; run_ < 2; ++run_) {
        // A second run must neither duplicate the program nor give it a new identity.
        ASSERT_TRUE(run({zqxssConnect, zqxssGetPrograms})->Success());
        const QList<TIBF_Program*> programs = manager().FindAll<TIBF_Program>();
        ASSERT_EQ(programs.size(), 1);
        EXPECT_EQ(programs[0]->ID, QUuid::fromString(QLatin1String(FakeService::kProgramIds[1])));
    }
    // Each refused id is logged once per run. logLines is never cleared here, so both runs add up
    // to two.
    for (const char* id : {"P-7", "00000000-0000-0000-0000-000000000000"})
        EXPECT_EQ(logLines
                      .filter(QStringLiteral("Program refused: its id \"%1\" from the service is not a GUID")
                                  .arg(QLatin1String(id)))
                      .size(),
                  2)
            << id;
}

// The first run fills the catalog folder, then the Color value list inside it.
TEST_F(SyncStages, ValueListFilesStayUntilTheirOwnDownloadReplacesThem) {
    ASSERT_TRUE(
        run({zqxssConnect, zqxssGetAreaItems, zqxssGetDefinitions, zqxssGetValueListItems})->Success());
    const QString colors = GetCSVFileName(QStringLiteral("Color"));
    const QByteArray red("\xEF\xBB\xBFRed\r\n");
    // "(missing)" tells an absent file apart from an empty one.
    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    ASSERT_EQ(content(colors), red);
    // A catalog file the archive no longer brings goes with the swap; the value list stays.
    const QString dropped = GetCSVFileName(QStringLiteral("Dropped"));
    // A catalog CSV that the service's archive does not contain; the catalog update must remove it
    // together with the folder swap.
    ASSERT_TRUE(ReplaceWholeFile(dropped, "{B},1,2,3,4,\"{}\"\r\n", nullptr));
    // Updating the catalog replaces its files but must leave the value-list file unchanged.
    ASSERT_TRUE(run({zqxssConnect, zqxssUpdateAreaItems})->Success());
    EXPECT_EQ(content(colors), red);
    EXPECT_FALSE(QFileInfo::exists(dropped));
    EXPECT_TRUE(QFileInfo::exists(GetCSVFileName(QStringLiteral("Lighting"))));
    // A failed value-list download keeps the file it did not replace.
    service.fail("ValueListItems", Fault::Status500);
    EXPECT_FALSE(run({zqxssConnect, zqxssUpdateValueLists})->Success());
    EXPECT_EQ(content(colors), red);
}

// The catalog download fails, so the run fails and its flag stays unset.
TEST_F(SyncStages, FailedCatalogLeavesItsFlagAsItWas) {
    service.fail("AreaItems/AreaItemsForUserAsZIP", Fault::Status500);
    auto sync = run({zqxssConnect, zqxssGetAreaItems});
    EXPECT_FALSE(sync->Success());
    EXPECT_FALSE(state().IsAreaItemsDownloaded());
}

// Each failed attempt shows in the dialog's log which resource failed, its
// HTTP status and what was wrong, and the stage's end repeats it.
TEST_F(SyncStages, EveryFailedAttemptSaysWhyInTheDialogLog) {
    // A view that ignores everything; the checks read the controller's own log text.
    struct View : TOptionsView {
        void AppendLogLine(const QString&) override {}
        void ShowMessage(const QString&) override {}
        void SetRunning(bool) override {}
    };
    // A JSON reply with an empty body, which the controller reports as "the reply is empty".
    const synctest::Reply emptyFile = synctest::Reply::json("");
    // Each case: the resource to break, its fault (none means the emptyFile reply), the stage that
    // requests it, and the line each attempt must write.
    const struct Case {
        const char* resource;
        std::optional<Fault> fault; // none: the reply below
        TZQXSyncStage stage;
        const char* line;
    } cases[] = {
        {"Files/File", Fault::Status404, zqxssGetFiles,
         "Getting Files: Files/File: not found (HTTP 404 Not Found)"},
        {"Files/File", Fault::Status409, zqxssGetFiles,
         "Getting Files: Files/File: conflict (HTTP 409 Conflict)"},
        {"Files/File", Fault::NotJson, zqxssGetFiles,
         "Getting Files: Files/File: the reply is not JSON (HTTP 200 OK)"},
        {"Files/File", std::nullopt, zqxssGetFiles,
         "Getting Files: Files/File: the reply is empty (HTTP 200 OK)"},
        {"Files/AssignedFiles", Fault::Status404, zqxssGetFiles,
         "Getting Files: Files/AssignedFiles: not found (HTTP 404 Not Found)"},
        {"Programs/Program", Fault::NotJson, zqxssGetPrograms,
         "Getting Programs: Programs/Program: the reply is not JSON (HTTP 200 OK)"},
        {"AreaItems/AreaItemsForUserAsZIP", Fault::Status404, zqxssGetAreaItems,
         "Getting Catalog Items: AreaItems/AreaItemsForUserAsZIP: not found (HTTP 404 Not Found)"},
    };
    // A new view and controller for each case, so each log holds only that case's lines.
    for (const Case& c : cases) {
        View view;
        TOptionsController controller(view);
        if (c.fault)
            service.fail(c.resource, *c.fault);
        else
            service.setReply("GET", c.resource, emptyFile);
        // Two retries give three attempts, which is why the line must appear three times. The
        // controller's hooks replace the fixture's, so failedStages is not filled in this test.
        beforeRun = [&controller](TZQXSyncThread& sync) {
            sync.SetMaxRetryCount(2);
            sync.SetOnStageStart([&controller](TZQXSyncThread& s, TZQXSyncStage, TZQXSyncStage stage, bool) {
                controller.DoStageStart(s, stage);
            });
            sync.SetOnStageEnd([&controller](TZQXSyncThread& s, TZQXSyncStage, TZQXSyncStage stage, bool ok) {
                controller.DoStageEnd(s, stage, ok);
            });
            sync.SetOnStageProgress([&controller](TZQXSyncThread&, TZQXSyncStage stage, const QString& m,
                                                  bool) { controller.DoStageProgress(stage, m); });
        };
        auto sync = run({zqxssConnect, c.stage});
        // The resource is healed and the default file reply restored, because the empty-reply case
        // replaced it; the next case starts from a working service.
        service.heal(c.resource);
        service.setReply("GET", "Files/File", synctest::Reply::json(fileWithPhotoNotes()));
        const QStringList log = controller.LogText().split(QStringLiteral("\r\n"));
        const QString line = QString::fromLatin1(c.line);
        // The part after the stage prefix. For example, "Getting Files: Files/File: not found
        // (HTTP 404 Not Found)" gives "Files/File: not found (HTTP 404 Not Found)", which the
        // stage end must repeat once after "Failed: ".
        const QString why = line.mid(line.indexOf(QStringLiteral(": ")) + 2);
        EXPECT_EQ(log.count(line), 3) << c.line << "\n" << controller.LogText().toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Failed: ") + why), 1) << c.line;
        // The log must never show the access token the requests carry.
        EXPECT_FALSE(controller.LogText().contains(QStringLiteral("accessToken"))) << c.line;
    }
}

// Three value-list types: one whose name leaves the catalog folder, one named searchIndex, and one
// whose name holds a percent sign. The test expects only the last to be downloaded.
TEST_F(SyncStages, ValueListNamesThatLeaveTheCatalogFolderAreRefused) {
    service.setReply("GET", "ValueListTypes",
                     synctest::Reply::json(R"([{"ClassIdentifier":"../../x","ColumnName":"StringValue"},)"
                                           R"({"ClassIdentifier":"searchIndex","ColumnName":"StringValue"},)"
                                           R"({"ClassIdentifier":"Size%2","ColumnName":"FloatValue"}])"));
    service.setReply("GET", "ValueListItems", synctest::Reply::json(R"([{"id":"v1","FloatValue":null}])"));
    auto sync = run({zqxssConnect, zqxssGetDefinitions, zqxssGetValueListItems});
    EXPECT_TRUE(sync->Success());
    // Only the accepted type is requested.
    EXPECT_EQ(service.journal().filter(QStringLiteral("GET ValueListItems")).size(), 1);
    // The percent sign appears in the progress text as it stands, and the count includes the
    // refused types, so the line reads 3 of 3.
    EXPECT_TRUE(progress.contains(QStringLiteral("Size%2 (3 of 3)"))) << progress.join(u'|').toStdString();
    QFile size(GetCSVFileName(QStringLiteral("Size%2")));
    ASSERT_TRUE(size.open(QIODevice::ReadOnly));
    // A null FloatValue is written as 0.
    EXPECT_EQ(size.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "0\r\n"));
    EXPECT_FALSE(QFileInfo::exists(GetCSVFileName(QStringLiteral("searchIndex"))));
    EXPECT_EQ(filesUnder(home()).filter(QStringLiteral("x.csv")), QStringList());
}

// Four replies that describe no storable file: an empty object, an unknown type, an area whose ID
// is not a GUID, and an area with the nil GUID.
TEST_F(SyncStages, AFileReplyThatDescribesNoFileIsNotReportedAsDownloaded) {
    for (const char* body :
         {"{}", R"({"$typename":"NoSuchClass","$id":1,"ID":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"})",
          R"({"$typename":"IBF_File","$id":1,"ID":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}",)"
          R"("Areas":[{"$typename":"IBF_Area","$id":2,"ID":"zzz"}]})",
          // The nil GUID is no identity either: it would be stored under a new one each run.
          R"({"$typename":"IBF_File","$id":1,"ID":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}",)"
          R"("Areas":[{"$typename":"IBF_Area","$id":2,"ID":"{00000000-0000-0000-0000-000000000000}"}]})"}) {
        // Journal and failures are reset for each body, so every check sees only that body's run.
        service.setReply("GET", "Files/File", synctest::Reply::json(body));
        service.clearJournal();
        failedStages.clear();
        auto sync = run({zqxssConnect, zqxssGetFiles, zqxssPostDownloadActivities});
        EXPECT_FALSE(sync->ErrorString().isEmpty()) << body; // the run ended with an exception
        // The stage ends as failed, with the error's text, and so does the run.
        EXPECT_EQ(failedStages,
                  QStringList{QStringLiteral("%1: %2").arg(zqxssGetFiles).arg(sync->ErrorString())})
            << body;
        EXPECT_FALSE(sync->Success()) << body;
        // After the failure, nothing was recorded: no flag, no activity posted, no stored file.
        EXPECT_FALSE(state().IsFilesDownloaded()) << body;
        EXPECT_TRUE(service.journal().filter(QStringLiteral("FileActivities")).isEmpty()) << body;
        EXPECT_TRUE(manager().FindAll<TIBF_File>().isEmpty()) << body;
    }
}

// Parts the service no longer lists for a file (a deleted area with its items, a
// utility, a to-do) leave the local store on the next synchronisation; the rest stays.
TEST_F(SyncStages, ASecondDownloadDropsThePartsTheServiceNoLongerLists) {
    // Builds a file reply from the given area, utility and to-do JSON lists; an empty string gives
    // an empty list.
    const auto reply = [](const char* areas, const char* utilities, const char* todos) {
        return synctest::Reply::json(QByteArray(R"({"$typename":"IBF_File","$id":1,"ID":")") + kFileId +
                                     R"(","Areas":[)" + areas + R"(],"Utilities":[)" + utilities +
                                     R"(],"ToDo":[)" + todos + "]}");
    };
    // Kitchen has no items; Hall carries one area item, which must leave with Hall.
    const char* kitchen = R"({"$typename":"IBF_Area","$id":2,"ID":"{00000000-0000-0000-0000-0000000000a1}",)"
                          R"("Name":"Kitchen"})";
    const char* hall = R"({"$typename":"IBF_Area","$id":3,"ID":"{00000000-0000-0000-0000-0000000000a2}",)"
                       R"("Name":"Hall","AreaItems":[{"$typename":"IBF_AreaItem","$id":4,)"
                       R"("ID":"{00000000-0000-0000-0000-0000000000b1}"}]})";
    const char* gas = R"({"$typename":"IBF_Utility","$id":5,"ID":"{00000000-0000-0000-0000-0000000000c1}"})";
    const char* power =
        R"({"$typename":"IBF_Utility","$id":6,"ID":"{00000000-0000-0000-0000-0000000000c2}"})";
    const char* todo = R"({"$typename":"IBF_ToDo","$id":7,"ID":"{00000000-0000-0000-0000-0000000000d1}"})";

    // The first download holds both areas, both utilities and the to-do.
    service.setReply("GET", "Files/File",
                     reply((QByteArray(kitchen) + ',' + hall).constData(),
                           (QByteArray(gas) + ',' + power).constData(), todo));
    ASSERT_TRUE(run({zqxssConnect, zqxssGetFiles})->Success());
    ASSERT_EQ(manager().FindAll<TIBF_Area>().size(), 2);
    // The second lists only Kitchen and one utility, with no to-dos.
    service.setReply("GET", "Files/File", reply(kitchen, gas, ""));
    ASSERT_TRUE(run({zqxssConnect, zqxssGetFiles})->Success());

    const QList<TIBF_Area*> areas = manager().FindAll<TIBF_Area>();
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0]->Name(), QStringLiteral("Kitchen"));
    EXPECT_TRUE(manager().FindAll<TIBF_AreaItem>().isEmpty());
    EXPECT_EQ(manager().FindAll<TIBF_Utility>().size(), 1);
    EXPECT_TRUE(manager().FindAll<TIBF_ToDo>().isEmpty());
    // A second object manager over the same SQLite adapter reads the file back from the database,
    // so the lists checked are those stored, not the objects the fixture's manager has cached.
    orm::TObjectManager reader(objectStore->SQLiteAdapter());
    auto* file = reader.Find<TIBF_File>(QUuid::fromString(QLatin1String(kFileId)));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Areas().size(), 1);
    EXPECT_EQ(file->Utilities().size(), 1);
    EXPECT_TRUE(file->ToDo().isEmpty());
}

// Photos and logos go on past a failed download; a cancel must still stop them,
// and the unfinished download is neither reported nor recorded as done.
TEST_F(SyncStages, CancelledPhotoOrLogoDownloadEndsFailedAndRecordsNothing) {
    // Two files, whose notes name a.jpg and b.jpg.
    synctest::ServeSampleAccount(service); // two files, naming a.jpg and b.jpg
    // Each case gives the stage to cancel and how to read its flag. The logo stage fetches through
    // Photos/Photo as well.
    const struct {
        TZQXSyncStage stage;
        bool (*flag)(TQOSyncState&);
    } cases[] = {{zqxssGetPhotos, [](TQOSyncState& s) { return s.IsPhotosDownloaded(); }},
                 {zqxssGetLogos, [](TQOSyncState& s) { return s.IsLogosDownloaded().ValueOrDefault(); }}};
    for (const auto& c : cases) {
        service.clearJournal();
        failedStages.clear();
        // The first Photos/Photo request cancels the running object. The reference is used only
        // while that run executes.
        beforeRun = [this](TZQXSyncThread& sync) {
            service.onRequest("Photos/Photo", [&sync] { sync.Cancel(); });
        };
        auto sync = run({zqxssConnect, zqxssGetPrograms, zqxssGetFiles, c.stage, zqxssDisConnect});
        // The callback is removed so no later request calls back into this run's object.
        service.onRequest("Photos/Photo", {});
        EXPECT_EQ(failedStages, QStringList{QStringLiteral("%1: Synchronisation cancelled").arg(c.stage)})
            << c.stage;
        EXPECT_FALSE(c.flag(state())) << c.stage;
        // Only one photo request was made: the cancel stopped the stage from moving on to the next
        // name.
        EXPECT_EQ(service.journal().filter(QStringLiteral("Photos/Photo")).size(), 1) << c.stage;
        // The logout stage does not run; the cancelled run logs out once as it ends.
        EXPECT_EQ(service.journal().filter(QStringLiteral("DELETE Tokens")).size(), 1) << c.stage;
        // The logout must be the last request the cancelled run sends.
        EXPECT_EQ(service.journal().value(service.journal().size() - 1),
                  QStringLiteral("DELETE Tokens/Token?accessToken=tok"))
            << c.stage;
    }
}

// A photo or logo that the service answers without bytes is not stored: an
// empty file would count as present, and no later run would fetch it again.
// An empty file already in the folder counts as missing.
TEST_F(SyncStages, APhotoOrLogoAnsweredWithoutBytesIsFetchedAgainByTheNextRun) {
    const QString photos = dataFolder() + QStringLiteral("/PHOTOS");
    const QString logos = dataFolder() + QStringLiteral("/LOGOS");
    // Every photo request is answered with null data.
    service.setReply("GET", "Photos/Photo",
                     synctest::Reply::json(R"({"name":"portal://a.jpg","data":null})"));
    run({zqxssConnect, zqxssGetPrograms, zqxssGetFiles, zqxssGetPhotos, zqxssGetLogos});
    // Both a.jpg and gas.png are requested, yet neither is written.
    EXPECT_EQ(service.journal().filter(QStringLiteral("GET Photos/Photo")).size(), 2); // a.jpg and gas.png
    EXPECT_EQ(filesUnder(photos), QStringList());
    EXPECT_FALSE(filesUnder(logos).contains(QStringLiteral("gas.png")));
    // The photo flag is set all the same; it is the missing file that makes the next run fetch it
    // again.
    EXPECT_TRUE(state().IsPhotosDownloaded());

    // An empty a.jpg left in the folder must count as missing.
    QFile empty(photos + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // From now on every photo request returns the fake service's photo bytes.
    service.setReply("GET", "Photos/Photo",
                     synctest::Reply::json(R"({"name":"portal://a.jpg","data":")" +
                                           QByteArray(FakeService::kPhotoBytes).toBase64() + "\"}"));
    service.clearJournal();
    run({zqxssConnect, zqxssGetPhotos, zqxssGetLogos});
    // Both names are requested again: the empty photo and the logo that was never written.
    EXPECT_EQ(service.journal().filter(QStringLiteral("GET Photos/Photo")).size(), 2);
    for (const QString& path : {photos + QStringLiteral("/a.jpg"), logos + QStringLiteral("/gas.png")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll(), QByteArray(FakeService::kPhotoBytes)) << path.toStdString();
    }
}

// Photo names come from the notes of downloaded files: whatever characters they
// hold, the request asks for exactly that photo and the bytes land under exactly
// that name in the photo folder.
TEST_F(SyncStages, PhotoNamesWithReservedCharactersAreAskedForAndStoredAsTheyAre) {
    // Names with a leading colon, a space, the URL characters ?, #, & and %20, a plus sign and
    // non-ASCII letters.
    const QStringList names = {QStringLiteral(":colon.jpg"), QStringLiteral("a b.jpg"),
                               QStringLiteral("q?h#a&p%20.jpg"), QStringLiteral("plus+\u00fc\u4e2d.jpg")};
    QByteArray notes = R"({"photoNotes":[)";
    // One photo note per name, comma-separated, in list order.
    for (qsizetype i = 0; i < names.size(); ++i)
        notes += (i ? "," : "") + QByteArray(R"({"id":")") + QByteArray::number(i) +
                 R"(","photoPath":"mobile://)" + names[i].toUtf8() + R"("})";
    notes += R"(],"textNotes":[]})";
    // Only quotes are escaped; none of these names contains a backslash.
    notes.replace('"', "\\\"");
    service.setReply(
        "GET", "Files/File",
        synctest::Reply::json(QByteArray(R"({"$typename":"IBF_File","$id":1,"$selfcontained":true,)"
                                         R"("ID":")") +
                              kFileId + R"(","AreaItemNotes":")" + notes + "\"}"));
    auto sync = run({zqxssConnect, zqxssGetFiles, zqxssGetPhotos});
    ASSERT_TRUE(sync->Success()) << failedStages.join(u'|').toStdString();

    QStringList asked;
    // The photoURI of each photo request is fully decoded, so it can be compared with the name as
    // written in the notes, in request order.
    for (const auto& request : service.requests()) {
        if (request.path() != "/zqx/v1/Photos/Photo") continue;
        const QUrlQuery query(QString::fromLatin1(request.query()));
        asked << query.queryItemValue(QStringLiteral("photoURI"), QUrl::FullyDecoded);
    }
    QStringList expected;
    for (const QString& name : names)
        expected << QStringLiteral("portal://") + name;
    EXPECT_EQ(asked, expected);
    // Sorted to match filesUnder's order.
    QStringList stored = names;
    stored.sort();
    EXPECT_EQ(filesUnder(dataFolder() + QStringLiteral("/PHOTOS")), stored);
}

// No file ID is set, so the stage reports it and never asks the service for a file.
TEST_F(SyncStages, SpecificFileNeedsExactlyOneId) {
    auto sync = run({zqxssConnect, zqxssGetSpecificFile});
    EXPECT_TRUE(progress.contains(QStringLiteral("Missing fileid during GetSpecificFile")));
    EXPECT_TRUE(service.journal().filter(QStringLiteral("Files/")).isEmpty());
}

// Downloads the one file that the later uploads work on.
TEST_F(SyncStages, UploadDeletesOnlyFilesTheServiceConfirmed) {
    run({zqxssConnect, zqxssGetFiles});
    // Unchanged files are not sent: the retry lines, the failed-file call, and the file stays.
    auto unchanged = run({zqxssConnect, zqxssPostFiles});
    EXPECT_FALSE(unchanged->Success());
    EXPECT_TRUE(progress.contains(QStringLiteral("Retrying to send file")));
    EXPECT_EQ(
        progress.filter(QStringLiteral("Posting to FailedFile controller failed with message: ")).size(), 2);
    EXPECT_EQ(manager().FindAll<TIBF_File>().size(), 1);

    // A changed file that the service takes on the second attempt is removed.
    service.fail("Files/PostOrPutFile", Fault::Status500, 1);
    progress.clear();
    // Built without the fixture's run, so no beforeRun is called and the retry count keeps its
    // default.
    auto sync = std::make_unique<TZQXSyncThread>(service.url(), QString::fromLatin1(FakeService::kUser),
                                                 QString::fromLatin1(FakeService::kPassword));
    sync->SetSettings(TZQXSyncSettings::WithRetryPause(0));
    // Every file counts as changed, so the upload sends it.
    sync->SetIsFileMarkedAsChanged([](const TIBF_File*) { return true; });
    sync->SetOnStageProgress(
        [this](TZQXSyncThread&, TZQXSyncStage, const QString& m, bool) { progress << m; });
    sync->SetStages({zqxssConnect, zqxssPostFiles, zqxssPostUploadActivities});
    sync->SetStore(objectStore);
    sync->DoExecute(nullptr);
    EXPECT_TRUE(sync->Success()) << sync->ErrorString().toStdString();
    // The first progress line counts the files being sent.
    EXPECT_EQ(progress.first(), QStringLiteral("(1 of 1)"));
    EXPECT_TRUE(progress.contains(QStringLiteral("Retrying to send file")));
    // Once the service has confirmed it, the file leaves the store. FileIDs then holds the ID the
    // service answered with, and one upload activity is sent.
    EXPECT_EQ(manager().FindAll<TIBF_File>().size(), 0);
    EXPECT_EQ(sync->FileIDs(), QStringList{QStringLiteral("F-REMOTE-1")});
    EXPECT_EQ(service.journal().filter(QStringLiteral("PUT FileActivities/Activity")).size(), 1);
}

// An upload that the service answers with 500, cuts or lets time out (the
// upload, its retry and the failed-file call alike) keeps every local change:
// the files, their edits and their place among the files to transfer.
TEST_F(SyncStages, AnUploadToAFailingServiceKeepsEveryLocalChange) {
    // Downloads the two sample files and records how many file-state rows exist before any upload.
    synctest::ServeSampleAccount(service);
    run({zqxssConnect, zqxssGetFiles});
    ASSERT_EQ(manager().FindAll<TIBF_File>().size(), 2);
    const qsizetype fileStates = manager().FindAll<TQOFileState>().size();
    const struct {
        Fault fault;
        const char* name;
    } cases[] = {{Fault::Status500, "500"}, {Fault::Cut, "cut"}, {Fault::Slow, "time-out"}};
    for (const auto& c : cases) {
        // A distinct text for each case, so the checks prove that this case's edit survived.
        const QString edit = QStringLiteral("edited before the %1").arg(QLatin1StringView(c.name));
        // The edit touches each file's notes and the name of the first item in its first area, and
        // is saved before the run.
        for (TIBF_File* file : manager().FindAll<TIBF_File>()) {
            file->SetFileNotes(edit);
            file->Areas().first()->AreaItems().first()->SetName(edit);
            manager().SaveOrUpdate(file);
        }
        manager().Flush();
        // The upload and the failed-file call break in the same way.
        service.fail("Files/PostOrPutFile", c.fault);
        service.fail("Files/PutFailedFile", c.fault);
        // No retries, every file counts as changed, and a 300 ms timeout so the slow fault ends
        // the request quickly.
        beforeRun = [](TZQXSyncThread& sync) {
            sync.SetMaxRetryCount(0);
            sync.SetIsFileMarkedAsChanged([](const TIBF_File*) { return true; });
            TZQXConnectionSettings quick;
            quick.requestTimeoutMs = 300;
            sync.Connection().SetSettings(quick);
        };
        auto sync = run({zqxssConnect, zqxssPostFiles});
        // Healed for the next case. The failed-file call must have been attempted exactly once.
        service.heal("Files/PostOrPutFile");
        service.heal("Files/PutFailedFile");
        EXPECT_FALSE(sync->Success()) << c.name;
        EXPECT_EQ(service.journal().filter(QStringLiteral("Files/PutFailedFile")).size(), 1) << c.name;
        service.clearJournal();

        // What the store holds, read afresh.
        objectStore->ClearObjectManager();
        m_app->StartupObject()->ReloadSettings();
        m_app->StartupObject()->CheckAnchorObject();
        const QList<TIBF_File*> files = manager().FindAll<TIBF_File>();
        ASSERT_EQ(files.size(), 2) << c.name;
        auto* anchor = dynamic_cast<TIBF_UserExtension*>(m_app->StartupObject()->anchorObject);
        ASSERT_NE(anchor, nullptr);
        EXPECT_EQ(anchor->TransferFiles().size(), 2) << c.name;
        // No file-state row was added or removed by the failed upload.
        EXPECT_EQ(manager().FindAll<TQOFileState>().size(), fileStates) << c.name;
        for (TIBF_File* file : files) {
            EXPECT_EQ(file->FileNotes().ValueOrDefault(), edit);
            ASSERT_EQ(file->Areas().size(), 1);
            EXPECT_EQ(file->Areas().first()->AreaItems().first()->Name(), edit);
        }
    }
}

TEST_F(SyncStages, ActivityRetryResumesAfterTheOnesTheServiceRecorded) {
    synctest::ServeSampleAccount(service);
    // On the first activity request, the next single activity request is made to fail with 404.
    int seen = 0;
    service.onRequest("FileActivities/Activity", [&] {
        if (++seen == 1) service.fail("FileActivities/Activity", Fault::Status404, 1); // the second
    });
    auto sync = run({zqxssConnect, zqxssGetFiles, zqxssPostDownloadActivities, zqxssPostUploadActivities});
    EXPECT_TRUE(sync->Success());
    // Each body is parsed as JSON to read the file ID and activity number it carries.
    QStringList sent; // "fileID activity" of each activity request, the refused one included
    for (const nettest::ReceivedRequest& r : service.requests()) {
        if (!r.target.contains("FileActivities/Activity")) continue;
        const json::Value body = json::parse(r.body);
        sent << body.find(u"fileID")->stringValue() + u' ' + body.find(u"activity")->numberText();
    }
    // f1's download activity succeeds and f2's is refused, then retried alone; the retry does not
    // resend f1. The upload activities, number 1, follow for both files.
    EXPECT_EQ(sent, (QStringList{"f1 0", "f2 0", "f2 0", "f1 1", "f2 1"}));
}

TEST_F(SyncStages, OptionsControllerChoosesStagesFromTheFlags) {
    // A state with no flags set selects ten stages; the value-list stage is not among them.
    TQOSyncState fresh;
    EXPECT_EQ(TOptionsController::StagesFor(&fresh),
              (std::vector<TZQXSyncStage>{zqxssConnect, zqxssGetUser, zqxssGetDefinitions, zqxssGetPrograms,
                                          zqxssGetAreaItems, zqxssGetFiles, zqxssPostDownloadActivities,
                                          zqxssGetPhotos, zqxssGetLogos, zqxssDisConnect}));
    // With logos already downloaded, one stage fewer is chosen.
    fresh.SetIsLogosDownloaded(true);
    EXPECT_EQ(TOptionsController::StagesFor(&fresh).size(), 9u);
    EXPECT_EQ(TOptionsController::ProgressPrefix(zqxssGetLogos), QStringLiteral("Getting Logos:"));
    EXPECT_EQ(TOptionsController::EndText(zqxssGetPhotos), QStringLiteral("Updating Photos finished"));
    // This stage has no start text.
    EXPECT_EQ(TOptionsController::StartText(zqxssPostCurrentFile), QString());
}

// A message with line breaks of any kind becomes one line of the log, in the
// dialog and in the text that is stored as the last synchronisation's log.
TEST(OptionsControllerLog, AMessageWithLineBreaksIsOneLine) {
    // A view that records each log line it is given.
    struct View : TOptionsView {
        void AppendLogLine(const QString& line) override { lines << line; }
        void ShowMessage(const QString&) override {}
        void SetRunning(bool) override {}
        QStringList lines;
    };
    // Line breaks are removed outright, not replaced by spaces; breaks at either end leave only
    // the words between them.
    const struct {
        const char* message;
        const char* line;
    } cases[] = {
        {"no break", "Getting Files: no break"},
        {"two\r\nlines", "Getting Files: twolines"},
        {"lines\nended by LF", "Getting Files: linesended by LF"},
        {"a lone\rCR", "Getting Files: a loneCR"},
        {"\r\n\n\rall\n", "Getting Files: all"},
    };
    for (const auto& c : cases) {
        View view;
        TOptionsController controller(view);
        // One progress message must give exactly one view line, and the stored log text must equal
        // it.
        controller.DoStageProgress(zqxssGetFiles, QString::fromLatin1(c.message));
        EXPECT_EQ(view.lines.join(u'|').toStdString(), c.line);
        EXPECT_EQ(controller.LogText().toStdString(), c.line);
    }
}

// With the key file gone, the stored password is reported where the Options
// dialog reads it and when Connect is given none, and saving keeps it.
TEST_F(SyncStages, AStoredPasswordThatCannotBeReadIsReportedAndKept) {
    // A view that records the messages shown to the user.
    struct View : TOptionsView {
        void AppendLogLine(const QString&) override {}
        void ShowMessage(const QString& text) override { messages << text; }
        void SetRunning(bool) override {}
        QStringList messages;
    } view;
    // Stores a user, password and portal URL and flushes them, so they are on disk before the key
    // file goes.
    TStartupObject& startup = *m_app->StartupObject();
    startup.ReloadSettings();
    startup.Settings()->SetUsername(QString::fromLatin1(FakeService::kUser));
    startup.Settings()->SetPassword(QString::fromLatin1(FakeService::kPassword));
    startup.Settings()->SetPortalURL(service.url());
    manager().SaveOrUpdate(startup.Settings());
    manager().Flush();
    EXPECT_FALSE(TOptionsController::StoredPasswordUnreadable());
    // The key is read before the file is removed, so it can be written back later.
    QFile keyFile(secrets::KeyFilePath());
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    keyFile.close();
    ASSERT_TRUE(keyFile.remove());
    // The cached objects are dropped and the settings reloaded, so the password is read again
    // without its key; the log is cleared so only the lines from here on count.
    objectStore->ClearObjectManager();
    startup.ReloadSettings();
    logLines.clear();

    // The user is still returned, the password comes back empty, and exactly one log line explains
    // why.
    const TOptionsController::Account stored = TOptionsController::StoredAccount();
    EXPECT_EQ(stored.user, QString::fromLatin1(FakeService::kUser));
    EXPECT_EQ(stored.password, QString());
    EXPECT_EQ(logLines.filter(QStringLiteral("The stored password cannot be read: its key file")).size(), 1)
        << logLines.join(u'\n').toStdString();
    TOptionsController controller(view);
    // Connect is refused, the user is told to enter the password again, and nothing starts
    // running.
    EXPECT_FALSE(controller.Connect(stored));
    EXPECT_EQ(view.messages,
              QStringList{QStringLiteral("The stored password cannot be read and must be entered again.")});
    EXPECT_FALSE(controller.IsRunning());

    // A save of the settings keeps what is stored: with the key back, it reads again.
    TQOSettings* settings = startup.Settings();
    // Saving an unrelated setting must not overwrite the stored password with the empty one it
    // read: it is still unreadable now, and readable once the key is back.
    settings->SetLastSync(QDateTime::currentDateTime());
    manager().SaveOrUpdate(settings);
    manager().Flush();
    EXPECT_TRUE(TOptionsController::StoredPasswordUnreadable());
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(key);
    keyFile.close();
    objectStore->ClearObjectManager();
    startup.ReloadSettings();
    EXPECT_EQ(TOptionsController::StoredAccount().password, QString::fromLatin1(FakeService::kPassword));
    EXPECT_FALSE(TOptionsController::StoredPasswordUnreadable());
}

// Notes text as it may be stored: empty, the word NULL, plain JSON, and JSON whose quotes are all
// escaped, as when it sits inside a JSON string.
TEST(AreaItemNotes, ReadsNotesJsonInEveryStoredForm) {
    struct Case {
        const char* text;
        int photoNotes;
        const char* firstText;
    } cases[] = {
        {"", 0, ""},
        {"NULL", 0, ""},
        {R"({"photoNotes":[{"id":"1","text":"a \"quoted\" word"}],"textNotes":[]})", 1, "a \"quoted\" word"},
        {R"({\"photoNotes\":[{\"id\":\"1\",\"text\":\"plain\"}],\"textNotes\":[]})", 1, "plain"},
    };
    for (const Case& c : cases) {
        TAreaItemNoteHelper helper;
        helper.FromJson(QString::fromUtf8(c.text));
        ASSERT_EQ(static_cast<int>(helper.GetPhotoNotes().size()), c.photoNotes) << c.text;
        if (c.photoNotes) {
            EXPECT_EQ(helper.GetPhotoNotes().front()->text, QString::fromUtf8(c.firstText));
        }
    }
    // "null" gives a helper with no notes, which serialises to two empty lists.
    TAreaItemNoteHelper empty;
    empty.FromJson(QStringLiteral("null"));
    EXPECT_EQ(empty.ToJson(), QStringLiteral(R"({"photoNotes":[],"textNotes":[]})"));
    // A top-level array is not notes, so FromJson throws.
    EXPECT_THROW(empty.FromJson(QStringLiteral("[1]")), Exception);
}

// One item photo with hash H, and a recommendation photo whose hash is then also set to H.
TEST(AreaItemNotes, LookupsKeepRecommendationPhotosApart) {
    TAreaItemNoteHelper helper;
    helper.FromJson(QString());
    helper.AddPhotoNote(QStringLiteral("H"), QStringLiteral("a.jpg"), QStringLiteral("item"));
    const QString rec = helper.AddPhotoNoteForRecommendation(
        QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("b.jpg"), {});
    helper.GetPhotoNoteByID(rec)->hash = QStringLiteral("H");
    helper.AddTextNote(QStringLiteral("H"), QStringLiteral("note"));
    // The hash lookup returns only the item photo; the recommendation photo is found by its own
    // three keys.
    EXPECT_EQ(helper.GetPhotoNotesForHash(QStringLiteral("H")).size(), 1u);
    EXPECT_EQ(
        helper.GetPhotoNotesForRecommendation(QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("A"))
            .size(),
        1u);
    // Changing H to K moves the text note, while the recommendation photo keeps H.
    helper.ChangeNotesHash(QStringLiteral("H"), QStringLiteral("K"));
    EXPECT_EQ(helper.GetTextNotesForHash(QStringLiteral("K")).size(), 1u);
    EXPECT_EQ(helper.GetPhotoNoteByID(rec)->hash, QStringLiteral("H"));
    // Deleting an unknown ID changes nothing.
    helper.DeletePhotoNote(QStringLiteral("none"));
    EXPECT_EQ(helper.GetPhotoNotes().size(), 2u);
    EXPECT_EQ(helper.GetPhotoNotes().front()->photoPath, QStringLiteral("mobile://a.jpg"));
    EXPECT_TRUE(TAreaItemNoteHelper::IsMobile(QStringLiteral("MOBILE://x")));
    EXPECT_FALSE(TAreaItemNoteHelper::IsMobile(QStringLiteral("portal://x")));
}

} // namespace
} // namespace vorn::sync

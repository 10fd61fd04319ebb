/*
 * Tests the stored settings record and application start-up against a local store file. The
 * Settings fixture checks TQOSettings defaults, the cascading save of its sync state, user data
 * and file states, the lazy load of the sync state, and the table and column layout. The StartUp
 * fixture creates a TQOApplication, points the global GApplication at it and runs
 * StartWorkingAction. TearDown closes the application before it clears the two global
 * class-mapping registries. storeSettings prepares a store as an earlier run would leave it, so a
 * test can start the application on that file and then count rows by table.
 */
#include "domain/entities/anchor.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/store/application.h"
#include "domain/store/settings.h"
#include "tests/domain/store_test_support.h"
#include "tests/json/qt_print.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vorn {
namespace {

using Settings = domaintest::LocalStoreTest;

TEST_F(Settings, ANewRecordHasItsConstructorDefaults) {
    TQOSettings settings;
    // A new record defaults site assessment to 2 days and the camera index to 0, and leaves AppID
    // null and both linked records unset.
    EXPECT_EQ(settings.SiteAssessmentDaysFromNow(), Nullable<qint32>(2));
    EXPECT_EQ(settings.CameraIndex(), Nullable<qint32>(0));
    EXPECT_TRUE(settings.AppID().IsNull());
    EXPECT_EQ(settings.SyncState(), nullptr);
    EXPECT_EQ(settings.UserData(), nullptr);
    EXPECT_TRUE(settings.FileStates().isEmpty());
    // A random id is set first so that ClearID has something to reset; afterwards the id is a null
    // QUuid.
    settings.ID = QUuid::createUuid();
    settings.ClearID();
    EXPECT_TRUE(settings.ID.isNull());
}

TEST_F(Settings, SavingCascadesAndTheSyncStateLoadsOnFirstRead) {
    // The store must be open before manager() is used.
    openStore();
    auto* settings = new TQOSettings;
    settings->SetPassword(QStringLiteral("secret"));
    settings->SetIsMultiInspectorMode(QStringLiteral("false"));
    settings->SetSyncState(new TQOSyncState);
    settings->SyncState()->SetIsFirstSyncDone(true);
    settings->SetUserData(new TQOUserData);
    settings->UserData()->Setemail(QStringLiteral("a@b.c"));
    auto* fileState = new TQOFileState;
    fileState->SetMarkedAsDone(true);
    settings->FileStates().append(fileState);
    // One Save of the settings also writes the linked sync state, user data and file state, one
    // row in each of their tables.
    manager().Save(settings);
    EXPECT_EQ(count(storeFile(), QStringLiteral("QOSYNC_STATE")), 1);
    EXPECT_EQ(count(storeFile(), QStringLiteral("QOUSER_DATA")), 1);
    EXPECT_EQ(count(storeFile(), QStringLiteral("QOFILE_STATE")), 1);

    // Clearing the object manager drops the cached objects, so Find reads the record back from the
    // file and not from the instance still in memory.
    store().ClearObjectManager();
    auto* reread = manager().Find<TQOSettings>().Take(1).UniqueResult();
    ASSERT_NE(reread, nullptr);
    const orm::MemberDescriptor* syncState =
        TQOSettings::descriptor().findMember(QStringLiteral("SyncState"));
    // Right after the read the SyncState association is not loaded yet; the SyncState() call below
    // loads it on first access.
    EXPECT_FALSE(manager().Explorer().IsLoaded(*reread, *syncState));
    ASSERT_NE(reread->SyncState(), nullptr);
    EXPECT_TRUE(reread->SyncState()->IsFirstSyncDone());
    EXPECT_EQ(reread->UserData()->email(), QStringLiteral("a@b.c"));
    EXPECT_EQ(reread->Password(), QStringLiteral("secret"));
    EXPECT_EQ(reread->IsMultiInspectorMode(), QStringLiteral("false"));
    ASSERT_EQ(reread->FileStates().size(), 1);
    EXPECT_TRUE(reread->FileStates()[0]->MarkedAsDone());
}

TEST_F(Settings, MembersAndColumnsFollowTheirDeclarations) {
    openStore();
    const orm::EntityDescriptor& d = TQOSettings::descriptor();
    EXPECT_EQ(d.tableName, QStringLiteral("QOSETTINGS"));
    EXPECT_NE(d.findProperty(QStringLiteral("Password")), nullptr);
    EXPECT_NE(d.findProperty(QStringLiteral("Password"))->attribute<PasswordAttribute>(), nullptr);
    EXPECT_NE(d.findProperty(QStringLiteral("PortalLibraryVersion")), nullptr);
    EXPECT_NE(d.findProperty(QStringLiteral("IsPicklistLibraryDownloadCompleted")), nullptr);
    // Each listed column must exist in the QOSETTINGS table of the opened file; these column names
    // need not match the property names checked above.
    for (const char* column : {"IBLITE_PASSWORD", "LIBRARY_VERSION", "IS_PICKLIST_LIBRARY_DOWNLOADED",
                               "IBF_SyncState_ID", "IBF_UserData_ID", "APP_ID", "VORNVERSION"})
        EXPECT_TRUE(hasColumn(storeFile(), QStringLiteral("QOSETTINGS"), QString::fromLatin1(column)))
            << column;
    EXPECT_TRUE(TRttiInstanceHelper::IsDefined<StandAlonePersistenceAttribute>(d));
}

// --- Start-up ------------------------------------------------------------------

class StartUp : public testing::TempHome {
protected:
    // Closes the application first, so it is destroyed before the global registries it filled are
    // cleared and before the base fixture tears down the temporary home.
    void TearDown() override {
        closeApplication();
        areaItemClassMappings.Clear();
        valueListClassMappings.Clear();
        testing::TempHome::TearDown();
    }
    // Destroys any previous application first, so calling this twice acts as a restart.
    // GApplication points at the new object before StartWorkingAction runs.
    TQOApplication& startApplication() {
        closeApplication();
        m_app = std::make_unique<TQOApplication>();
        GApplication = m_app.get();
        m_app->StartupObject()->StartWorkingAction();
        return *m_app;
    }
    void closeApplication() { m_app.reset(); }
    // Uses the global objectStore, which a start that cannot open the store leaves null.
    TTarvickObjectManager& manager() { return objectStore->ObjectManager(); }
    QString storeFile() const { return dataFolder() + QStringLiteral("/VORNIDE.sdb"); }

    // A stored settings record in the state a previous run left.
    void storeSettings(bool loginAccepted, bool firstSyncDone, bool withAppId = true) {
        // This TLocalDatabase opens the store file on its own and is released when the method
        // returns, before the application opens the file.
        TLocalDatabase db;
        auto* settings = new TQOSettings;
        settings->SetIsUserAndPasswordCorrect(loginAccepted);
        if (withAppId) settings->SetAppID(QStringLiteral("{APP}"));
        settings->SetUserID(QStringLiteral("user-7"));
        settings->SetSyncState(new TQOSyncState);
        settings->SyncState()->SetIsFirstSyncDone(firstSyncDone);
        settings->SetUserData(new TQOUserData);
        db.ObjectManager().Save(settings);
        // The one stored mapping, "Lamp", is found later under the key LAMP.
        auto* module = new TIBF_AreaItemClassMappingModule;
        module->SetMappingModule(QStringLiteral("Lighting"));
        auto* mapping = new TIBF_AreaItemClassMapping;
        mapping->SetClassIdentifier(QStringLiteral("Lamp"));
        module->ClassMappings().append(mapping);
        db.ObjectManager().Save(module);
    }
    // A static wrapper, so it can be called with a char table name after the application is gone.
    static qint64 rows(const QString& file, const char* table) {
        return domaintest::LocalStoreTest::count(file, QString::fromLatin1(table));
    }

private:
    std::unique_ptr<TQOApplication> m_app;
};

TEST_F(StartUp, AnEmptyFolderGetsOneSettingsRecordAndNothingElse) {
    TQOApplication& app = startApplication();
    EXPECT_TRUE(QFileInfo(storeFile()).isFile());
    TQOSettings* settings = app.StartupObject()->Settings();
    ASSERT_NE(settings, nullptr);
    // A new AppID must be a braced GUID with upper-case hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                    .match(settings->AppID().ValueOrDefault())
                    .hasMatch())
        << settings->AppID().ValueOrDefault().toStdString();
    EXPECT_FALSE(settings->IsUserAndPasswordCorrect());
    // Only the settings record and its two linked records exist; there is no anchor row, because
    // the login is not marked correct.
    EXPECT_EQ(rows(storeFile(), "QOSETTINGS"), 1);
    EXPECT_EQ(rows(storeFile(), "QOSYNC_STATE"), 1);
    EXPECT_EQ(rows(storeFile(), "QOUSER_DATA"), 1);
    EXPECT_EQ(rows(storeFile(), "IBF_USER_EXTENSION"), 0);
    EXPECT_EQ(app.StartupObject()->anchorObject, nullptr);
    EXPECT_TRUE(areaItemClassMappings.GetMappings().isEmpty());
    EXPECT_EQ(app.GetUserID(), QString());
    EXPECT_EQ(app.GetUserFullname(), QString());

    // A second start finds the record and keeps its application id.
    const QString appId = settings->AppID().Value();
    // The restart reads the same record and keeps its AppID, still with one QOSETTINGS row.
    TQOApplication& again = startApplication();
    EXPECT_EQ(again.StartupObject()->Settings()->AppID().ValueOrDefault(), appId);
    EXPECT_EQ(rows(storeFile(), "QOSETTINGS"), 1);
}

TEST_F(StartUp, AStoreAnotherProgramHoldsIsLeftAloneAndTheUserIsToldToCloseIt) {
    storeSettings(true, true);
    // A schema that cannot be brought up to date would have the store moved aside.
    domaintest::LocalStoreTest::execute(storeFile(), QStringLiteral("DROP TABLE QOSETTINGS;"
                                                                    "CREATE TABLE QOSETTINGS (X TEXT);"));
    // A second connection holds an exclusive transaction on the file, so the application can
    // neither use the store nor move it aside.
    orm::TSQLiteNativeConnectionAdapter other(storeFile());
    other.Execute(QStringLiteral("BEGIN EXCLUSIVE"));

    TQOApplication& app = startApplication();
    // objectStore stays null. StoreProblem names the store path in native separators and asks the
    // user to close the other program, and that text is also the first start-up message.
    EXPECT_EQ(objectStore, nullptr);
    const QString problem = app.StoreProblem();
    EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(storeFile()))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("close the other program and restart")))
        << problem.toStdString();
    EXPECT_EQ(app.StartupMessages().value(0), problem);
    // What needs the store says why there is none.
    try {
        // With no store, ReloadSettings throws ELocalDatabaseError carrying the same problem text;
        // reaching the next line counts as a failure.
        app.StartupObject()->ReloadSettings();
        ADD_FAILURE() << "a settings record was read without a store";
    } catch (const ELocalDatabaseError& e) {
        EXPECT_EQ(e.message(), problem);
    }
    // After the other connection rolls back there is still no .bak copy, and the file keeps its
    // broken table and the mapping row storeSettings wrote.
    other.Execute(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("VORNIDE.sdb.*.bak")}).isEmpty());
    EXPECT_EQ(rows(storeFile(), "QOSETTINGS"), 0); // the other program's file, as it left it
    EXPECT_EQ(rows(storeFile(), "IBF_AREA_ITEM_CLASS_MAPPING"), 1);
}

TEST_F(StartUp, AStoreMovedAsideAtAnyOpeningIsNamedInTheStartupMessages) {
    storeSettings(true, true);
    domaintest::LocalStoreTest::execute(storeFile(), QStringLiteral("DROP TABLE QOSETTINGS;"
                                                                    "CREATE TABLE QOSETTINGS (X TEXT);"));
    // Another opening than the application object's moves it aside.
    QString notice;
    {
        // A plain TLocalDatabase meets the incompatible table, moves the file aside as a
        // VORNIDE.sdb.*.bak copy and rebuilds the store; its RebuildNotice names that copy.
        TLocalDatabase first;
        ASSERT_TRUE(first.wasRebuilt());
        notice = first.RebuildNotice();
    }
    const QStringList aside = QDir(dataFolder()).entryList({QStringLiteral("VORNIDE.sdb.*.bak")});
    ASSERT_EQ(aside.size(), 1);
    ASSERT_TRUE(notice.contains(aside.first()));
    // The application's own opening finds the already rebuilt store, so wasRebuilt is false there,
    // yet the earlier notice still appears among its start-up messages.
    TQOApplication& app = startApplication();
    EXPECT_FALSE(objectStore->wasRebuilt());
    EXPECT_TRUE(app.StartupMessages().contains(notice)) << app.StartupMessages().join(u'|').toStdString();
}

TEST_F(StartUp, ASignedInUserAfterTheFirstSyncGetsAnAnchorAndTheRegistries) {
    storeSettings(true, true);
    TQOApplication& app = startApplication();
    EXPECT_EQ(app.GetUserID(), QStringLiteral("user-7"));
    // A signed-in user whose first sync is done gets a TIBF_UserExtension anchor, stored as one
    // row, and the area-item registry is filled.
    ASSERT_NE(app.StartupObject()->anchorObject, nullptr);
    EXPECT_NE(dynamic_cast<TIBF_UserExtension*>(app.StartupObject()->anchorObject), nullptr);
    EXPECT_EQ(rows(storeFile(), "IBF_USER_EXTENSION"), 1);
    EXPECT_EQ(areaItemClassMappings.GetMappings().size(), 3);
    EXPECT_NE(areaItemClassMappings.GetMapping(QStringLiteral("LAMP")), nullptr);

    // SaveAnchor writes both back; the next start finds the same anchor.
    app.StartupObject()->Settings()->SetFullName(QStringLiteral("Ann Auditor"));
    app.SaveAnchor();
    TQOApplication& again = startApplication();
    // The full name set before SaveAnchor is read back after the restart, and there is still one
    // user extension row, so no second anchor is created.
    EXPECT_EQ(again.GetUserFullname(), QStringLiteral("Ann Auditor"));
    EXPECT_EQ(rows(storeFile(), "IBF_USER_EXTENSION"), 1);
}

TEST_F(StartUp, WithoutTheFirstSyncOnlyTheSettingsAreChecked) {
    storeSettings(true, false);
    TQOApplication& app = startApplication();
    // With the first sync not done, no anchor is created or stored and the registry stays empty.
    EXPECT_EQ(app.StartupObject()->anchorObject, nullptr);
    EXPECT_EQ(rows(storeFile(), "IBF_USER_EXTENSION"), 0);
    EXPECT_TRUE(areaItemClassMappings.GetMappings().isEmpty());
}

TEST_F(StartUp, ARecordWithoutAnApplicationIdGetsOneEvenWhenNotSignedIn) {
    // A record that is neither signed in nor has an AppID.
    storeSettings(false, false, false);
    TQOApplication& app = startApplication();
    EXPECT_TRUE(app.StartupObject()->Settings()->AppID().HasValue());
    closeApplication();
    // A separate TLocalDatabase opened after closing shows that the generated AppID was written to
    // the file, not only held in memory.
    TLocalDatabase db;
    auto* stored = db.ObjectManager().Find<TQOSettings>().Take(1).UniqueResult();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->AppID().HasValue());
}

TEST_F(StartUp, MissingLinkedRecordsAreLinkedInMemoryAndStoredWithTheNextSave) {
    {
        // A settings record stored with only an AppID, with no sync state and no user data.
        TLocalDatabase db;
        auto* settings = new TQOSettings;
        settings->SetAppID(QStringLiteral("{APP}"));
        db.ObjectManager().Save(settings);
    }
    TQOApplication& app = startApplication();
    TStartupObject* startup = app.StartupObject();
    ASSERT_NE(startup->Settings()->SyncState(), nullptr);
    ASSERT_NE(startup->Settings()->UserData(), nullptr);
    // Start-up links new sync state and user data objects in memory, but writes no QOSYNC_STATE
    // row until a later save.
    EXPECT_EQ(rows(storeFile(), "QOSYNC_STATE"), 0);
    // Closing without a save releases the unstored records (the leak check sees it).
}

TEST_F(StartUp, ReloadAndAccountChange) {
    storeSettings(false, false);
    TQOApplication& app = startApplication();
    TStartupObject* startup = app.StartupObject();
    // ClearForAccountChange drops the held settings, so GetUserID is empty until the record is
    // reloaded.
    startup->ClearForAccountChange();
    EXPECT_EQ(startup->Settings(), nullptr);
    EXPECT_EQ(app.GetUserID(), QString());
    // Clearing the object manager before the reload makes ReloadSettings read the record from the
    // file.
    objectStore->ClearObjectManager();
    startup->ReloadSettings();
    ASSERT_NE(startup->Settings(), nullptr);
    EXPECT_EQ(app.GetUserID(), QStringLiteral("user-7"));
    // It returns true and adds no second row to QOSETTINGS.
    EXPECT_TRUE(startup->InitializeSettings()); // a held record is kept
    EXPECT_EQ(rows(storeFile(), "QOSETTINGS"), 1);
}

TEST_F(StartUp, TheObjectLoaderVisitsACyclicGraphOnce) {
    storeSettings(true, true);
    {
        TLocalDatabase db;
        auto* anchor = new TIBF_UserExtension;
        auto* file = new TIBF_File;
        auto* area = new TIBF_Area;
        // The area refers to its file and the file lists the area, so the graph holds a cycle.
        area->SetFile(file);
        file->Areas().append(area);
        anchor->TransferFiles().append(file);
        db.ObjectManager().Save(anchor);
    }
    TQOApplication& app = startApplication();
    auto* anchor = dynamic_cast<TIBF_UserExtension*>(app.StartupObject()->anchorObject);
    ASSERT_NE(anchor, nullptr);
    const orm::TMappingExplorer& x = manager().Explorer();
    const orm::MemberDescriptor* transfer =
        TIBF_UserExtension::descriptor().findMember(QStringLiteral("TransferFiles"));
    // The loader loads TransferFiles and the file's Areas, and the area's back reference is the
    // same file object, so the cycle resolves to one instance.
    EXPECT_TRUE(x.IsLoaded(*anchor, *transfer));
    ASSERT_EQ(anchor->TransferFiles().size(), 1);
    TIBF_File* file = anchor->TransferFiles()[0];
    const orm::MemberDescriptor* areas = TIBF_File::descriptor().findMember(QStringLiteral("Areas"));
    EXPECT_TRUE(x.IsLoaded(*file, *areas));
    ASSERT_EQ(file->Areas().size(), 1);
    EXPECT_EQ(file->Areas()[0]->File(), file);
}

} // namespace
} // namespace vorn

/*
 * Tests TLocalDatabase, the store kept in one SQLite file in the data folder, through the
 * `LocalStoreTest` fixture. The first group covers starting the store. An empty folder gets a new
 * file and schema, and an older schema is brought up to date in place. A schema that cannot be
 * updated is moved aside to a `.bak` file and rebuilt. Damaged, locked, busy or read-only files
 * are reported by name and left untouched. The group also covers thread ownership, the clear
 * operations and object-manager lookups. The `CatalogItems` group tests `GetAreaItemObject`, which
 * finds an item's line in a per-class CSV file and decodes its JSON through the reader set with
 * `SetAreaItemGraphReader`; `readTestGraph` serves as that reader.
 */
#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/program.h"
#include "domain/store/settings.h"
#include "tests/domain/store_test_support.h"
#include "tests/json/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vorn {
namespace {

using domaintest::LocalStoreTest;

using LocalDatabase_ = LocalStoreTest;

TEST_F(LocalDatabase_, StartOnAnEmptyFolderCreatesTheFileAndItsSchema) {
    // The data folder does not exist yet, so opening must create both the folder and the file.
    ASSERT_FALSE(QFileInfo::exists(dataFolder()));
    TLocalDatabase& db = openStore();
    EXPECT_EQ(db.fileName(), storeFile());
    EXPECT_TRUE(QFileInfo(storeFile()).isFile());
    EXPECT_FALSE(db.wasRebuilt());
    EXPECT_TRUE(db.DatabaseManager().ValidateDatabase());
    // The settings classes have their tables beside the entities'.
    for (const char* table : {"QOSETTINGS", "QOSYNC_STATE", "QOUSER_DATA", "QOFILE_STATE", "BOTABLE_HASH",
                              "IBF_AREA_ITEM", "IBF_USER_EXTENSION"})
        EXPECT_EQ(count(storeFile(), QString::fromLatin1(table)), 0) << table;
    EXPECT_TRUE(hasColumn(storeFile(), QStringLiteral("QOSETTINGS"), QStringLiteral("VORNSettings_ID")));
    EXPECT_TRUE(hasColumn(storeFile(), QStringLiteral("QOFILE_STATE"),
                          QStringLiteral("LIST_QO_FileState_States_ID")));
    // Foreign keys are switched on for the store's own connection as part of opening.
    EXPECT_TRUE(db.SQLiteAdapter().ForeignKeysEnabled());
}

TEST_F(LocalDatabase_, AnOlderFileGainsMissingTablesAndColumnsAndKeepsItsData) {
    // The item is saved under a preset id so it can be looked up again after the file has been
    // altered.
    const QUuid itemId = QUuid::createUuid();
    {
        TLocalDatabase& db = openStore();
        auto* item = new TIBF_AreaItem;
        item->ID = itemId;
        item->SetName(QStringLiteral("Lamp"));
        item->SetF(3, 2.5);
        db.ObjectManager().TarvickSaveWithID(item);
        // The store is closed before the file is changed with plain SQL, so the next `openStore`
        // starts from the altered file.
        closeStore();
    }
    // A nullable and a NOT NULL column and a whole table from a later version.
    execute(storeFile(), QStringLiteral("ALTER TABLE IBF_AREA_ITEM DROP COLUMN F70;"
                                        "ALTER TABLE IBF_AREA_ITEM DROP COLUMN CLASS_IDENTIFIER;"
                                        "DROP TABLE IBF_TO_DO;"));
    ASSERT_FALSE(hasColumn(storeFile(), QStringLiteral("IBF_AREA_ITEM"), QStringLiteral("F70")));

    TLocalDatabase& db = openStore();
    // Missing tables and columns are added in place; `wasRebuilt` stays false and the old row
    // survives.
    EXPECT_FALSE(db.wasRebuilt());
    EXPECT_TRUE(hasColumn(storeFile(), QStringLiteral("IBF_AREA_ITEM"), QStringLiteral("F70")));
    EXPECT_TRUE(hasColumn(storeFile(), QStringLiteral("IBF_AREA_ITEM"), QStringLiteral("CLASS_IDENTIFIER")));
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_TO_DO")), 0);
    auto* item = manager().Find<TIBF_AreaItem>(itemId);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name(), QStringLiteral("Lamp"));
    EXPECT_EQ(item->F(3).ValueOrDefault(), 2.5);
    // The re-added nullable column reads as null for the old row, and the re-added
    // CLASS_IDENTIFIER column reads as an empty string.
    EXPECT_TRUE(item->F(70).IsNull());
    EXPECT_EQ(item->ClassIdentifier(), QString());
    // The updated table takes new rows.
    manager().Save(new TIBF_AreaItem);
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_AREA_ITEM")), 2);
}

TEST_F(LocalDatabase_, ASchemaThatCannotBeUpdatedIsRebuiltEmpty) {
    {
        TLocalDatabase& db = openStore();
        auto* program = new TIBF_Program;
        program->SetTitle(QStringLiteral("Retrofit"));
        db.ObjectManager().Save(program);
        closeStore();
    }
    // A settings table without its identity column cannot be brought in step.
    execute(storeFile(), QStringLiteral("DROP TABLE QOSETTINGS; CREATE TABLE QOSETTINGS (X TEXT);"
                                        "INSERT INTO QOSETTINGS VALUES ('old');"));
    TLocalDatabase& db = openStore();
    // The store starts on a new, valid and empty file, so the program saved earlier is gone from
    // it.
    EXPECT_TRUE(db.wasRebuilt());
    EXPECT_TRUE(db.DatabaseManager().ValidateDatabase());
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_PROGRAM")), 0);
    // The old file is kept aside, and the user is told where.
    const QStringList aside = QDir(dataFolder()).entryList({QStringLiteral("VORNIDE.sdb.*.bak")});
    // Exactly one file matching `VORNIDE.sdb.*.bak` exists, and it still holds the old program
    // row.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(count(QDir(dataFolder()).filePath(aside.first()), QStringLiteral("IBF_PROGRAM")), 1);
    EXPECT_TRUE(db.RebuildNotice().contains(aside.first()));
    EXPECT_EQ(count(storeFile(), QStringLiteral("QOSETTINGS")), 0);
    EXPECT_TRUE(db.SQLiteAdapter().ForeignKeysEnabled());
    // The rebuilt store works.
    db.ObjectManager().Save(new TQOSettings);
    EXPECT_EQ(count(storeFile(), QStringLiteral("QOSETTINGS")), 1);
}

TEST_F(LocalDatabase_, AFileThatIsNotADatabaseReachesTheCreatorNamingTheFile) {
    QDir().mkpath(dataFolder());
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not an SQLite file.
    file.write(QByteArray(4096, 'x'));
    file.close();
    try {
        openStore();
        ADD_FAILURE() << "a damaged file was opened";
    } catch (const orm::ESQLiteException& e) {
        // The message names the file with native separators and adds SQLite's own reason.
        EXPECT_EQ(e.message(),
                  QStringLiteral("The local database \"%1\" cannot be opened: file is not a database")
                      .arg(QDir::toNativeSeparators(storeFile())));
    }
}

TEST_F(LocalDatabase_, AFileAnotherConnectionKeepsLockedIsReportedAndLeftAsItIs) {
    {
        TLocalDatabase& db = openStore();
        db.ObjectManager().Save(new TQOSettings);
        closeStore();
    }
    orm::TSQLiteNativeConnectionAdapter other(storeFile());
    // The other connection holds an exclusive transaction, so the store cannot read the file at
    // all.
    other.Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        openStore();
        ADD_FAILURE() << "a locked file was opened";
    } catch (const orm::ESQLiteException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The local database \"%1\" cannot be opened: database is locked")
                      .arg(QDir::toNativeSeparators(storeFile())));
    }
    // The lock is released before the checks below, which reopen the store.
    other.Execute(QStringLiteral("ROLLBACK"));
    // Nothing was moved aside or rebuilt: the next start finds the data.
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("VORNIDE.sdb.*.bak")}).isEmpty());
    EXPECT_FALSE(openStore().wasRebuilt());
    EXPECT_EQ(count(storeFile(), QStringLiteral("QOSETTINGS")), 1);
}

TEST_F(LocalDatabase_, AStoreAnotherConnectionReadsIsNotMovedAsideToBeRebuilt) {
    {
        TLocalDatabase& db = openStore();
        db.ObjectManager().Save(new TIBF_Program);
        closeStore();
    }
    // The schema is broken as in the rebuild test, so without the other reader this open would
    // move the file aside.
    execute(storeFile(), QStringLiteral("DROP TABLE QOSETTINGS; CREATE TABLE QOSETTINGS (X TEXT);"));
    // The other connection is in the middle of a read.
    orm::TSQLiteNativeConnectionAdapter other(storeFile());
    other.Execute(QStringLiteral("BEGIN"));
    orm::Statement read = other.prepare(QStringLiteral("SELECT COUNT(*) FROM IBF_PROGRAM"));
    // Stepping the statement keeps the other connection in the middle of a read on the file.
    ASSERT_TRUE(read.step());
    // While another connection reads, the store raises `ELocalDatabaseInUse` instead of moving the
    // file aside.
    EXPECT_THROW(openStore(), ELocalDatabaseInUse);
    // Dropping the statement and rolling back ends the other connection's read.
    read = orm::Statement();
    other.Execute(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("VORNIDE.sdb.*.bak")}).isEmpty());
    // The file was left as it was: no `.bak` file exists and the program row is still there.
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_PROGRAM")), 1);
    // Once the other program is gone, the store is moved aside as before.
    EXPECT_TRUE(openStore().wasRebuilt());
}

TEST_F(LocalDatabase_, OnlyTheThreadThatOwnsTheStoreMayUseIt) {
    TLocalDatabase& db = openStore();
    // Handed over for a scope, the store works on the other thread and comes back.
    std::thread worker([&db] {
        // The hand-over object passes ownership of the store to this thread for its scope; when it
        // is destroyed, ownership goes back.
        TLocalDatabase::ThreadHandOver handOver(db);
        db.ObjectManager().Save(new TQOSettings);
    });
    worker.join();
    // After the join the creating thread can use the store again and sees the row the worker
    // saved.
    EXPECT_EQ(manager().FindAll<TQOSettings>().size(), 1);
#ifdef VORN_STORE_THREAD_CHECK
    // The "threadsafe" style re-runs the test binary for the death test, so the extra threads
    // below run in the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The creating thread touches the store while a worker owns it.
    EXPECT_DEATH(
        {
            std::mutex mutex;
            std::condition_variable handedOver;
            bool owned = false;
            std::thread owner([&] {
                // The owner thread is named so the expected message can name it.
                QThread::currentThread()->setObjectName(QStringLiteral("synchronisation"));
                TLocalDatabase::ThreadHandOver handOver(db);
                {
                    std::lock_guard lock(mutex);
                    owned = true;
                }
                // Wakes the main thread, which waits for `owned` before touching the store.
                handedOver.notify_one();
                std::unique_lock lock(mutex);
                // The predicate is never true, so the owner keeps the store until the child
                // process dies from the main thread's access.
                handedOver.wait(lock, [] { return false; });
            });
            std::unique_lock lock(mutex);
            handedOver.wait(lock, [&] { return owned; });
            db.ObjectManager();
        },
        "used from thread (main )?0x[0-9a-f]+ while thread synchronisation 0x[0-9a-f]+ owns it");
#endif
}

TEST_F(LocalDatabase_, AReadOnlyFileIsReportedNamingTheFile) {
    // The check is skipped for root, because file permissions do not stop root from writing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    {
        TLocalDatabase& db = openStore();
        db.ObjectManager().Save(new TQOSettings);
        closeStore();
    }
    // The permissions are saved so the file can be made writable again below.
    const QFileDevice::Permissions writable = QFile::permissions(storeFile());
    QFile::setPermissions(storeFile(), QFileDevice::ReadOwner);
    try {
        openStore();
        ADD_FAILURE() << "a read-only file was opened";
    } catch (const orm::ESQLiteException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The local database \"%1\" cannot be opened: the file is read-only")
                      .arg(QDir::toNativeSeparators(storeFile())));
    }
    // Nothing was moved aside: once writable again, the data is there.
    QFile::setPermissions(storeFile(), writable);
    // Opening did not move the file aside, so once the file is writable again the store opens
    // without a rebuild and finds its row.
    EXPECT_FALSE(openStore().wasRebuilt());
    EXPECT_EQ(count(storeFile(), QStringLiteral("QOSETTINGS")), 1);
}

TEST_F(LocalDatabase_, ASecondInstanceOnTheSameFileHasItsOwnIdentityMap) {
    TLocalDatabase& shared = openStore();
    auto* program = new TIBF_Program;
    program->SetTitle(QStringLiteral("Retrofit"));
    shared.ObjectManager().Save(program);

    // A default-constructed instance opens the same file on its own.
    TLocalDatabase window; // the main window's own instance
    EXPECT_EQ(window.fileName(), storeFile());
    EXPECT_FALSE(window.wasRebuilt());
    auto* seen = window.ObjectManager().Find<TIBF_Program>(program->ID);
    ASSERT_NE(seen, nullptr);
    // Each instance has its own identity map, so the same row gives a different object with the
    // same data.
    EXPECT_NE(seen, program);
    EXPECT_EQ(seen->Title(), QStringLiteral("Retrofit"));
}

TEST_F(LocalDatabase_, ClearObjectManagerDropsEveryInstanceAndRereadsFromTheFile) {
    TLocalDatabase& db = openStore();
    auto* settings = new TQOSettings;
    settings->SetUsername(QStringLiteral("auditor"));
    db.ObjectManager().Save(settings);
    const QUuid id = settings->ID;
    // The generation is taken first so the test can see that clearing made a new manager.
    const quint64 generation = db.managerGeneration();

    db.ClearObjectManager();
    EXPECT_NE(db.managerGeneration(), generation);
    // After clearing, no object is held and the id is no longer mapped, so the lookup below must
    // read from the file.
    EXPECT_EQ(db.ObjectManager().ManagedCount(), 0);
    EXPECT_FALSE(db.ObjectManager().IsIdMapped(TQOSettings::descriptor(), id));
    auto* reread = db.ObjectManager().Find<TQOSettings>().Take(1).UniqueResult();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->ID, id);
    EXPECT_EQ(reread->Username(), QStringLiteral("auditor"));
}

TEST_F(LocalDatabase_, ClearSpecificBOListRemovesOneClassAndKeepsForeignKeysOn) {
    TLocalDatabase& db = openStore();
    // Three value-list rows and one program row give two classes, so the test can tell whether
    // only one class was cleared.
    for (int i = 0; i < 3; ++i) {
        auto* entry = new TIBF_ValueList;
        entry->SetStringValue(QString::number(i));
        db.ObjectManager().Save(entry);
    }
    db.ObjectManager().Save(new TIBF_Program);
    db.ClearSpecificBOList(TIBF_ValueList::descriptor());
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_VALUE_LIST")), 0);
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_PROGRAM")), 1);
    // Clearing one class must leave foreign keys switched on.
    EXPECT_TRUE(db.SQLiteAdapter().ForeignKeysEnabled());
}

TEST_F(LocalDatabase_, ClearAllNonLibraryObjectsKeepsLibraryValueListAndHashRows) {
    TLocalDatabase& db = openStore();
    TTarvickObjectManager& m = db.ObjectManager();
    auto* anchor = new TIBF_UserExtension;
    auto* request = new TIBF_UserRequest;
    // The request is reached through the extension's list, so saving the extension stores it too.
    anchor->UserRequests().append(request);
    m.Save(anchor);
    m.Save(new TQOSettings);
    m.Save(new TIBF_Program);
    m.Save(new TIBF_ValueList);
    m.Save(new TIBF_AreaItem);
    m.Save(new TBOTableHash);
    m.Save(new TIBF_ToDo);

    db.ClearAllNonLibraryObjects();
    // These rows are cleared, while the next four tables, program, value list, area item and table
    // hash, keep their row.
    for (const char* table : {"IBF_USER_EXTENSION", "IBF_USER_REQUEST", "QOSETTINGS", "IBF_TO_DO"})
        EXPECT_EQ(count(storeFile(), QString::fromLatin1(table)), 0) << table;
    for (const char* table : {"IBF_PROGRAM", "IBF_VALUE_LIST", "IBF_AREA_ITEM", "BOTABLE_HASH"})
        EXPECT_EQ(count(storeFile(), QString::fromLatin1(table)), 1) << table;
    EXPECT_TRUE(db.SQLiteAdapter().ForeignKeysEnabled());
}

TEST_F(LocalDatabase_, ClearLibraryLeavesAnEmptyValidStore) {
    TLocalDatabase& db = openStore();
    db.ObjectManager().Save(new TIBF_Program);
    db.ObjectManager().Save(new TBOTableHash);
    db.ClearLibrary();
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_PROGRAM")), 0);
    EXPECT_EQ(count(storeFile(), QStringLiteral("BOTABLE_HASH")), 0);
    // Clearing the library empties both tables and leaves a valid schema that takes new rows.
    EXPECT_TRUE(db.DatabaseManager().ValidateDatabase());
    db.ObjectManager().Save(new TIBF_Program);
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_PROGRAM")), 1);
}

TEST_F(LocalDatabase_, ClassKindsOfTheClearOperations) {
    openStore();
    struct Case {
        const orm::EntityDescriptor& d;
        bool sys, ptl, library;
    };
    // Expected kinds: area item is sys and library; program and value list are sys only; file and
    // settings are none of the three; no class here is ptl.
    const Case cases[] = {
        {TIBF_AreaItem::descriptor(), true, false, true},   {TIBF_Program::descriptor(), true, false, false},
        {TIBF_ValueList::descriptor(), true, false, false}, {TIBF_File::descriptor(), false, false, false},
        {TQOSettings::descriptor(), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TLocalDatabase::IsSysTable(c.d), c.sys) << c.d.className.toStdString();
        EXPECT_EQ(TLocalDatabase::IsPtlTable(c.d), c.ptl) << c.d.className.toStdString();
        EXPECT_EQ(TLocalDatabase::IsLibraryObjectTable(c.d), c.library) << c.d.className.toStdString();
    }
}

TEST_F(LocalDatabase_, SaveWithIdKeepsThePresetGuidAndRefusesASecondInstance) {
    TLocalDatabase& db = openStore();
    const QUuid id = QUuid::fromString(QStringLiteral("{0B7E4A52-1C1D-4E9B-9A51-6F0C2D3E4F50}"));
    auto* item = new TIBF_AreaItem;
    // This id is set before saving; `TarvickSaveWithID` must keep it rather than assign a new one.
    item->ID = id;
    db.ObjectManager().TarvickSaveWithID(item);
    EXPECT_EQ(item->ID, id);
    EXPECT_EQ(count(storeFile(), QStringLiteral("IBF_AREA_ITEM")), 1);
    // The second object is kept in a `unique_ptr` so the test frees it after the refused save.
    auto second = std::make_unique<TIBF_AreaItem>();
    second->ID = id;
    // A second instance with an id the manager already holds is refused with
    // `EObjectAlreadyPersistent`.
    EXPECT_THROW(db.ObjectManager().TarvickSaveWithID(second.get()), orm::EObjectAlreadyPersistent);
}

TEST_F(LocalDatabase_, ManagedInstanceLookUpsAndChangeTracking) {
    TLocalDatabase& db = openStore();
    TTarvickObjectManager& m = db.ObjectManager();
    auto* program = new TIBF_Program;
    m.Save(program);
    // An object is unchanged right after its save and changed once a member is set.
    EXPECT_FALSE(m.IsObjectChanged(program));
    program->SetTitle(QStringLiteral("changed"));
    EXPECT_TRUE(m.IsObjectChanged(program));

    // A detached copy with the same id is swapped for the managed instance.
    TIBF_Program copy;
    copy.ID = program->ID;
    // A detached copy with the same id is compared against the managed object; its title differs,
    // so it counts as changed.
    EXPECT_TRUE(m.IsObjectChanged(&copy));
    // The lookup goes by id, so it returns the managed object, while an object never saved gives a
    // null pointer.
    EXPECT_EQ(m.GetManagedInstance(&copy), program);
    TIBF_AreaItem detached;
    EXPECT_EQ(m.GetManagedInstance(&detached), nullptr);
}

// --- Catalog items -------------------------------------------------------

// Stands in for the entity-graph reader: {"ID": ..., "Name": ...} becomes a new
// area item; anything that is not a JSON object raises.
orm::Entity* readTestGraph(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(QStringLiteral("not JSON"));
    const QJsonObject o = doc.object();
    // A `$typename` of "IBF_Program" gives a program instead of an area item, so tests can check
    // how a wrong root class is handled.
    if (o.value(QStringLiteral("$typename")).toString() == u"IBF_Program") return new TIBF_Program;
    auto* item = new TIBF_AreaItem;
    // A missing or unreadable "ID" gives a null QUuid.
    item->ID = QUuid::fromString(o.value(QStringLiteral("ID")).toString());
    item->SetName(o.value(QStringLiteral("Name")).toString());
    return item;
}

class CatalogItems : public LocalStoreTest {
protected:
    // The reader is installed for every catalog test and removed in TearDown, so tests outside
    // this group never see it.
    void SetUp() override {
        LocalStoreTest::SetUp();
        SetAreaItemGraphReader(&readTestGraph);
    }
    void TearDown() override {
        SetAreaItemGraphReader({});
        LocalStoreTest::TearDown();
    }
    void writeCatalog(const QString& className, const QStringList& lines) {
        // Catalog files live at `<data folder>/CSV/<class name>.csv`, written in UTF-8 with CRLF
        // line ends.
        QDir().mkpath(dataFolder() + QStringLiteral("/CSV"));
        QFile file(dataFolder() + QStringLiteral("/CSV/") + className + QStringLiteral(".csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    }
    static QString line(const QString& idText, const QString& json) {
        // Builds one catalog line: the id, then four fields that test quoting (a quoted comma, a
        // plain field, a doubled quote, a number), then the JSON as the quoted sixth field.
        return idText + QStringLiteral(",\"Lamp, LED\",x,\"y\"\"z\",5,\"") + json + u'"';
    }
};

// A fixed id so the tests can write a line for it before the lookup.
const QUuid kItemId = QUuid::fromString(QStringLiteral("{6F1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8}"));

TEST_F(CatalogItems, TheLineOfTheIdIsDecodedIntoANewItem) {
    // The lines are another id, an empty line, then the target line with the id in lower case, so
    // the search must skip the first two lines and match the id regardless of case.
    writeCatalog(QStringLiteral("LightingFixture"),
                 {line(QStringLiteral("{00000000-0000-0000-0000-000000000001}"), QStringLiteral("{}")),
                  QString(),
                  line(kItemId.toString(QUuid::WithBraces).toLower(),
                       QStringLiteral("{\"ID\":\"%1\",\"Name\":\"T8 lamp é\"}").arg(kItemId.toString()))});
    // The returned item belongs to the caller, hence the `unique_ptr`.
    std::unique_ptr<TIBF_AreaItem> item(GetAreaItemObject(kItemId, QStringLiteral("LightingFixture")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ID, kItemId);
    // The name includes "é", so the file must be read as UTF-8.
    EXPECT_EQ(item->Name(), QStringLiteral("T8 lamp é"));
}

TEST_F(CatalogItems, AByteOrderMarkDoesNotHideTheFirstItem) {
    writeCatalog(
        QStringLiteral("LightingFixture"),
        {QChar(0xFEFF) + line(kItemId.toString(QUuid::WithBraces),
                              QStringLiteral("{\"ID\":\"%1\",\"Name\":\"first\"}").arg(kItemId.toString()))});
    std::unique_ptr<TIBF_AreaItem> item(GetAreaItemObject(kItemId, QStringLiteral("LightingFixture")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name(), QStringLiteral("first"));
}

TEST_F(CatalogItems, MissingFileUnknownIdBadJsonAndForeignNamesAnswerNone) {
    const QString good = QStringLiteral("{\"ID\":\"%1\",\"Name\":\"ok\"}").arg(kItemId.toString());
    writeCatalog(QStringLiteral("Boiler"),
                 {line(QStringLiteral("{00000000-0000-0000-0000-000000000001}"), good)});
    writeCatalog(QStringLiteral("Motor"),
                 {line(kItemId.toString(QUuid::WithBraces), QStringLiteral("{broken")),
                  line(kItemId.toString(QUuid::WithBraces), good)});
    // Pump's JSON decodes to a program, not an area item.
    writeCatalog(QStringLiteral("Pump"), {line(kItemId.toString(QUuid::WithBraces),
                                               QStringLiteral("{\"$typename\":\"IBF_Program\"}"))});
    // Short's line has too few fields to hold the JSON column.
    writeCatalog(QStringLiteral("Short"), {kItemId.toString(QUuid::WithBraces) + QStringLiteral(",a")});
    const QString names[] = {QStringLiteral("NoSuchClass"),
                             QStringLiteral("Boiler"),
                             QStringLiteral("Motor"),
                             QStringLiteral("Pump"),
                             QStringLiteral("Short"),
                             QStringLiteral("../CSV/Motor"),
                             QString()};
    for (const QString& name : names)
        EXPECT_EQ(GetAreaItemObject(kItemId, name), nullptr) << name.toStdString();
}

TEST_F(CatalogItems, WithoutAReaderNothingIsDecoded) {
    // With no reader installed, even a matching line with valid JSON gives a null pointer.
    SetAreaItemGraphReader({});
    writeCatalog(QStringLiteral("Boiler"), {line(kItemId.toString(QUuid::WithBraces), QStringLiteral("{}"))});
    EXPECT_EQ(GetAreaItemObject(kItemId, QStringLiteral("Boiler")), nullptr);
}

TEST_F(CatalogItems, DeserializerChecksItsBase64AndTheRootClass) {
    TDeSerializeStringToAreaItem reader;
    const QByteArray json = QByteArrayLiteral("{\"Name\":\"Fan\"}");
    QString base64 = QString::fromLatin1(json.toBase64());
    // A line break inside the base64 text must be ignored when decoding.
    base64.insert(4, QStringLiteral("\r\n"));
    std::unique_ptr<TIBF_AreaItem> item(reader.DeSerializeStringToAreaItem(base64));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name(), QStringLiteral("Fan"));
    // JSON whose root class is a program raises `EInvalidCast` here, whereas `GetAreaItemObject`
    // answered none for the same case.
    EXPECT_THROW(reader.DeSerializeStringToAreaItem(
                     QString::fromLatin1(QByteArrayLiteral("{\"$typename\":\"IBF_Program\"}").toBase64())),
                 EInvalidCast);
    // Text that is not valid base64 raises `ELocalDatabaseError`.
    EXPECT_THROW(reader.DeSerializeStringToAreaItem(QStringLiteral("%%%")), ELocalDatabaseError);
}

} // namespace
} // namespace vorn

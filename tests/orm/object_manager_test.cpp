/*
 * Checks the object manager against a SQLite file in a temporary directory. Most tests write
 * entities through one manager and read them back through a second manager on the same connection,
 * so only stored rows can answer. The fixture builds the schema before each test, and newFileGraph
 * supplies a file with a reference, a mapped-by list and two other lists, which the tests use to
 * check cascades on save and remove. Other tests cover the identity map, change tracking against
 * the old state, criteria queries, transactions and rollback after failures, and round-trips of
 * nulls, surrogates and date-times.
 */
#include "platform/orm/database_manager.h"
#include "platform/orm/object_manager.h"
#include "tests/orm/test_entities.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vorn::orm::test {
// Called at the start of SetUp, ahead of BuildDatabase, so that the test entity types are
// registered before the schema is built.
void registerTestEntities();
namespace {

// SetUp runs its steps in a fixed order: register entities, check the directory, open the
// connection, enable foreign keys, build the tables, then create the manager that writes.
class ObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestEntities();
        // If the temporary directory could not be made, SetUp stops here and no connection is
        // opened on a bad path.
        ASSERT_TRUE(dir.isValid());
        connection =
            std::make_unique<TSQLiteNativeConnectionAdapter>(dir.filePath(QStringLiteral("store.sdb")));
        // Foreign key checks are switched on for the connection, and
        // CommitRefusedByAForeignKeyRollsBack depends on them.
        connection->EnableForeignKeys();
        // The database manager is a temporary that only creates the tables; the connection
        // outlives it.
        TDatabaseManager(*connection).BuildDatabase();
        manager = std::make_unique<TObjectManager>(*connection);
    }

    // A second manager on the same file sees only what was written.
    std::unique_ptr<TObjectManager> freshManager() { return std::make_unique<TObjectManager>(*connection); }

    // Formats the table name into a quoted COUNT(*) query and returns column 0 of the single
    // result row. Callers pass only literal table names.
    qint64 count(const QString& table) {
        Statement stmt = connection->prepare(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
        stmt.step();
        return sql::readInt(stmt.handle(), 0);
    }

    // A file with a building, two areas, a main area, a tag and a label; all new.
    TTST_File* newFileGraph() {
        auto* file = new TTST_File;
        file->FFileID = QStringLiteral("1042");
        auto* building = new TTST_Building;
        building->FAddress = QStringLiteral("Main Street 1");
        file->FBuilding.set(building);
        // Kitchen and then Hall each get a back reference to the file. Reloaded lists show them in
        // this order.
        for (const char* name : {"Kitchen", "Hall"}) {
            auto* area = new TTST_Area;
            area->FName = QString::fromLatin1(name);
            area->FFile.set(file);
            file->FAreas.items().append(area);
        }
        // The main area is reachable only through FMainArea and has no back reference. The area
        // table therefore gets three rows while the file's list holds two.
        auto* main = new TTST_Area;
        main->FName = QStringLiteral("Main");
        file->FMainArea.set(main);
        auto* tag = new TTST_Tag;
        tag->FText = QStringLiteral("tag");
        file->FTags.items().append(tag);
        auto* label = new TTST_Tag;
        label->FText = QStringLiteral("label");
        file->FLabels.items().append(label);
        return file;
    }

    // Members are destroyed in reverse order. The manager and the connection go first, and the
    // directory holding the store file is removed last.
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteNativeConnectionAdapter> connection;
    std::unique_ptr<TObjectManager> manager;
};

// Round-trips one value of each scalar kind, a nullable left unset, and an empty text given as a
// value.
TEST_F(ObjectManagerTest, SavedValuesReadBackInAFreshManager) {
    auto* file = new TTST_File;
    // Text shaped like SQL is stored and read back unchanged, and the file table still holds
    // exactly one row at the end.
    file->FFileID = QStringLiteral("x'); DROP TABLE \"TST_FILE\"; --");
    file->FLocked = true;
    file->FCount = -7;
    file->FRatio = 0.125;
    // A leap day with milliseconds, written in local time. The expectations below show it comes
    // back with the same date and time but tagged as UTC.
    file->FLastModifiedDate = QDateTime(QDate(2024, 2, 29), QTime(13, 45, 12, 345), Qt::LocalTime);
    file->FFileType = TTstKind::Third;
    file->FNotes = QString(); // an empty text with a value is not null
    file->FCompareID = QUuid::createUuid();
    // Save gives a new object its ID. A null ID afterwards would mean nothing was stored.
    manager->Save(file);
    ASSERT_FALSE(file->ID.isNull());

    auto other = freshManager();
    auto* loaded = other->Find<TTST_File>(file->ID);
    ASSERT_NE(loaded, nullptr);
    // The fresh manager builds its own instance from the row rather than returning the one that
    // was saved.
    ASSERT_NE(loaded, file);
    EXPECT_EQ(loaded->FFileID, file->FFileID);
    EXPECT_TRUE(loaded->FLocked);
    EXPECT_EQ(loaded->FCount, -7);
    EXPECT_EQ(loaded->FRatio, 0.125);
    // The wall clock is kept as written; it reads back in UTC terms.
    EXPECT_EQ(loaded->FLastModifiedDate.date(), QDate(2024, 2, 29));
    EXPECT_EQ(loaded->FLastModifiedDate.time(), QTime(13, 45, 12, 345));
    EXPECT_EQ(loaded->FLastModifiedDate.timeSpec(), Qt::UTC);
    EXPECT_EQ(loaded->FFileType, TTstKind::Third);
    EXPECT_TRUE(loaded->FNotes.HasValue());
    EXPECT_EQ(loaded->FNotes.Value(), QString());
    // FWidth was never set, so it reads as null. Value throws, while ValueOrDefault gives 0.0.
    EXPECT_TRUE(loaded->FWidth.IsNull());
    EXPECT_THROW(loaded->FWidth.Value(), ENullValueException);
    EXPECT_EQ(loaded->FWidth.ValueOrDefault(), 0.0);
    EXPECT_EQ(loaded->FCompareID, file->FCompareID);
    EXPECT_EQ(count(QStringLiteral("TST_FILE")), 1);
}

// Half of a surrogate pair (a text cut inside an emoji) is stored as "?";
// the characters around it, and whole pairs, stay as they are.
TEST_F(ObjectManagerTest, AHalfSurrogatePairLeavesTheRestOfTheTextIntact) {
    // A high surrogate and a low surrogate; together they form one pair.
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const struct {
        QString stored;
        QString read;
    } cases[] = {
        {QStringLiteral("a") + high + QStringLiteral("b"), QStringLiteral("a?b")},
        {low + QStringLiteral("x") + high, QStringLiteral("?x?")},
        {QStringLiteral("pair ") + high + low, QStringLiteral("pair ") + high + low},
    };
    // Each case saves a new owner and reads it back through a fresh manager, so the comparison
    // sees the stored text.
    for (const auto& c : cases) {
        auto* owner = new TTST_Owner;
        owner->FName = c.stored;
        manager->Save(owner);
        EXPECT_EQ(freshManager()->Find<TTST_Owner>(owner->ID)->FName, c.read);
    }
}

// Each index of the slot arrays is stored on its own. Only the slots that were set read back with
// values, and the others read as null.
TEST_F(ObjectManagerTest, SlotFamiliesAreStoredPerSlot) {
    auto* area = new TTST_Area;
    // 11 - 1 - 1 = 9, the zero-based index of the tenth slot, which is read back below as FF[9].
    area->FF[11 - 1 - 1] = 3.5; // F10
    area->FI[0] = 42;
    // False is a value, not null: FB[4] reads back as false, while the untouched FB[3] reads as
    // null.
    area->FB[4] = false;
    area->FS100_[2] = QStringLiteral("three");
    area->FSExpressions[0] = QStringLiteral("a");
    manager->Save(area);
    auto other = freshManager();
    auto* loaded = other->Find<TTST_Area>(area->ID);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FF[9].Value(), 3.5);
    EXPECT_TRUE(loaded->FF[0].IsNull());
    EXPECT_EQ(loaded->FI[0].Value(), 42);
    EXPECT_EQ(loaded->FB[4].Value(), false);
    EXPECT_TRUE(loaded->FB[3].IsNull());
    EXPECT_EQ(loaded->FS100_[2].Value(), QStringLiteral("three"));
    EXPECT_EQ(loaded->FSExpressions[0].Value(), QStringLiteral("a"));
}

// Within one manager, each ID maps to a single instance.
TEST_F(ObjectManagerTest, FindKeepsOneInstancePerId) {
    auto* area = new TTST_Area;
    manager->Save(area);
    // After Save, Find in the same manager returns the saved pointer itself, and the ID counts as
    // mapped.
    EXPECT_EQ(manager->Find<TTST_Area>(area->ID), area);
    EXPECT_TRUE(manager->IsIdMapped(TTST_Area::descriptor(), area->ID));
    auto other = freshManager();
    auto* first = other->Find<TTST_Area>(area->ID);
    // A second Find for the same ID returns the first loaded instance.
    EXPECT_EQ(other->Find<TTST_Area>(area->ID), first);
    EXPECT_EQ(other->Find<TTST_Area>(QUuid::createUuid()), nullptr);
    // An unknown ID and the null GUID both give nullptr.
    EXPECT_EQ(other->Find<TTST_Area>(QUuid()), nullptr);
}

TEST_F(ObjectManagerTest, SaveCascadesToReferencesAndAllThreeKindsOfLists) {
    TTST_File* file = newFileGraph();
    manager->Save(file);
    EXPECT_EQ(count(QStringLiteral("TST_FILE")), 1);
    EXPECT_EQ(count(QStringLiteral("TST_BUILDING")), 1);
    // Three area rows, because the main area is saved alongside Kitchen and Hall.
    EXPECT_EQ(count(QStringLiteral("TST_AREA")), 3);
    // Two tag rows: one from FTags and one from FLabels.
    EXPECT_EQ(count(QStringLiteral("TST_TAG")), 2);

    auto other = freshManager();
    auto* loaded = other->Find<TTST_File>(file->ID);
    ASSERT_NE(loaded, nullptr);
    // Right after Find, neither the reference nor the list is loaded. Building() and Areas() load
    // them when first called.
    EXPECT_FALSE(loaded->FBuilding.isLoaded());
    EXPECT_FALSE(loaded->FAreas.isLoaded());
    EXPECT_EQ(loaded->Building()->FAddress, QStringLiteral("Main Street 1"));
    ASSERT_EQ(loaded->Areas().size(), 2);
    EXPECT_EQ(loaded->Areas()[0]->FName, QStringLiteral("Kitchen"));
    EXPECT_EQ(loaded->Areas()[1]->FName, QStringLiteral("Hall"));
    // The back reference resolves to the same instance the reader already holds.
    EXPECT_EQ(loaded->Areas()[0]->FFile.get(), loaded);
    EXPECT_EQ(loaded->FMainArea.get()->FName, QStringLiteral("Main"));
    ASSERT_EQ(loaded->FTags.get().size(), 1);
    EXPECT_EQ(loaded->FTags.get()[0]->FText, QStringLiteral("tag"));
    ASSERT_EQ(loaded->FLabels.get().size(), 1);
    EXPECT_EQ(loaded->FLabels.get()[0]->FText, QStringLiteral("label"));
    // The building's list is the inverse of the file's reference.
    ASSERT_EQ(loaded->Building()->FFiles.get().size(), 1);
    EXPECT_EQ(loaded->Building()->FFiles.get()[0], loaded);
}

// Changes to a list's contents are written by Flush, which saves the new tag and relinks the list.
TEST_F(ObjectManagerTest, ListColumnsFollowTheListOnUpdate) {
    TTST_File* file = newFileGraph();
    manager->Save(file);
    auto* moved = new TTST_Tag;
    moved->FText = QStringLiteral("new");
    // The list's elements are replaced in memory only. Nothing is written until the Flush below.
    file->FLabels.items().clear();
    file->FLabels.items().append(moved);
    manager->Flush();
    auto other = freshManager();
    auto* loaded = other->Find<TTST_File>(file->ID);
    ASSERT_EQ(loaded->FLabels.get().size(), 1);
    EXPECT_EQ(loaded->FLabels.get()[0]->FText, QStringLiteral("new"));
    EXPECT_EQ(count(QStringLiteral("TST_TAG")), 3); // the dropped label row stays, unlinked
}

// A member that a stored owner's mapped-by list no longer holds when the owner
// is written leaves the owner: an owned part (Remove cascade) goes, any other
// member only loses its link. A member that moved to another owner, that
// another list holds, or that something else still refers to stays.
TEST_F(ObjectManagerTest, MembersDroppedFromAStoredListLeaveTheOwner) {
    // The ways a member can leave the first file's Areas list.
    enum class Drop {
        OwnedPart,
        OwnedPartOnFlush,
        MovedToAnotherOwner,
        ListedByAnotherOwnerOnly, // its link still names the first owner
        OwnedPartReferredToElsewhere,
        NotOwned
    };
    // What the dropped row refers to after the write; Gone means the row was deleted.
    enum class Link { Gone, None, File, OtherFile }; // what the dropped row links to
    // Pairs each way of dropping with its expected outcome: owned parts go, a member moved to the
    // other file follows it, and a member that kept its back reference stays with the first file.
    const std::pair<Drop, Link> cases[] = {{Drop::OwnedPart, Link::Gone},
                                           {Drop::OwnedPartOnFlush, Link::Gone},
                                           {Drop::MovedToAnotherOwner, Link::OtherFile},
                                           {Drop::ListedByAnotherOwnerOnly, Link::File},
                                           {Drop::OwnedPartReferredToElsewhere, Link::None},
                                           {Drop::NotOwned, Link::None}};
    // Each case builds a new graph and a second empty file. Rows from earlier cases remain, but
    // the case works only with its own IDs.
    for (const auto& [drop, link] : cases) {
        SCOPED_TRACE(static_cast<int>(drop));
        TTST_File* file = newFileGraph();
        auto* otherFile = new TTST_File;
        manager->Save(file);
        manager->Save(otherFile);
        const QUuid fileId = file->ID;
        const QUuid otherId = otherFile->ID;
        // Kitchen stays in the list and Hall is the one dropped.
        const QUuid keptId = file->FAreas.items()[0]->ID;
        const QUuid droppedId = file->FAreas.items()[1]->ID;
        const QUuid buildingId = file->Building()->ID;

        // The writer is a fresh manager, so its lists are loaded from rows rather than taken from
        // the in-memory graph.
        auto writer = freshManager();
        // Clearing the building's list does not remove the file; the file stays and only loses its
        // building link.
        if (drop == Drop::NotOwned) {
            auto* building = writer->Find<TTST_Building>(buildingId);
            building->FFiles.get().clear();
            writer->SaveOrUpdate(building);
            auto reader = freshManager();
            auto* kept = reader->Find<TTST_File>(fileId);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->Building(), nullptr);
            continue;
        }
        auto* loaded = writer->Find<TTST_File>(fileId);
        // The pointer is taken before removeAt so the dropped area can still be appended to the
        // other file.
        TTST_Area* dropped = loaded->Areas()[1];
        loaded->Areas().removeAt(1);
        if (drop == Drop::MovedToAnotherOwner || drop == Drop::ListedByAnotherOwnerOnly) {
            auto* other = writer->Find<TTST_File>(otherId);
            // Only the moved case updates the back reference. In the other case FFile still names
            // the first file, so the first file keeps the row.
            if (drop == Drop::MovedToAnotherOwner) dropped->FFile.set(other);
            other->Areas().append(dropped);
        } else if (drop == Drop::OwnedPartReferredToElsewhere) {
            auto* other = writer->Find<TTST_File>(otherId);
            // The other file is written with the dropped area as its main area before the first
            // file's list is written.
            other->FMainArea.set(dropped);
            writer->SaveOrUpdate(other);
        }
        // Two cases write the first file only through Flush; the others call SaveOrUpdate on it
        // and then Flush.
        if (drop == Drop::OwnedPartOnFlush || drop == Drop::ListedByAnotherOwnerOnly)
            writer->Flush();
        else
            writer->SaveOrUpdate(loaded);
        writer->Flush();

        auto reader = freshManager();
        auto* reread = reader->Find<TTST_File>(fileId);
        // The first file reads back two areas only for Link::File, where the dropped row still
        // refers to it.
        ASSERT_EQ(reread->Areas().size(), link == Link::File ? 2 : 1);
        EXPECT_EQ(reread->Areas()[0]->ID, keptId);
        TTST_Area* row = reader->Find<TTST_Area>(droppedId);
        // The row is missing exactly when the case expects Gone.
        EXPECT_EQ(row != nullptr, link != Link::Gone);
        if (row) {
            TTST_File* expected = link == Link::File        ? reread
                                  : link == Link::OtherFile ? reader->Find<TTST_File>(otherId)
                                                            : nullptr;
            EXPECT_EQ(row->FFile.get(), expected);
        }
    }
}

// An element appended to a lazy list before the list is read must not be lost when the stored
// elements load.
TEST_F(ObjectManagerTest, ElementsAddedBeforeTheFirstReadSurviveLoading) {
    TTST_File* file = newFileGraph();
    manager->Save(file);
    auto other = freshManager();
    auto* loaded = other->Find<TTST_File>(file->ID);
    auto* extra = new TTST_Tag;
    extra->FText = QStringLiteral("extra");
    loaded->FTags.items().append(extra); // without reading the list first
    // get() loads the stored tag first and keeps the appended tag after it.
    ASSERT_EQ(loaded->FTags.get().size(), 2);
    EXPECT_EQ(loaded->FTags.get()[0]->FText, QStringLiteral("tag"));
    EXPECT_EQ(loaded->FTags.get()[1], extra);
    other->Flush();
    // After Flush, a fresh manager sees both tags.
    EXPECT_EQ(freshManager()->Find<TTST_File>(file->ID)->FTags.get().size(), 2);
}

// A mapped-by list is stored through its elements' back references: saving
// the owner sets an empty one, so the element is still in the list on reload.
TEST_F(ObjectManagerTest, SavingAMappedByListLinksElementsWithoutABackReference) {
    // Three ways an element with no back reference ends up in a mapped-by list when it is written.
    enum class Path { NewOwner, StoredOwnerFlushed, ElementSavedEarlierInTheSameWrite };
    for (Path path : {Path::NewOwner, Path::StoredOwnerFlushed, Path::ElementSavedEarlierInTheSameWrite}) {
        SCOPED_TRACE(static_cast<int>(path));
        auto* area = new TTST_Area;
        area->FName = QStringLiteral("unlinked");
        auto* file = new TTST_File;
        std::unique_ptr<TObjectManager> writer;
        // The owner is stored first. A fresh manager then appends the area to the loaded list, and
        // Flush writes it.
        if (path == Path::StoredOwnerFlushed) {
            manager->Save(file);
            writer = freshManager();
            writer->Find<TTST_File>(file->ID)->Areas().append(area);
            writer->Flush();
        } else {
            // Reached first as the main area, the element is written before the
            // list links it, and written again once linked.
            if (path == Path::ElementSavedEarlierInTheSameWrite) file->FMainArea.set(area);
            file->FAreas.items().append(area);
            manager->Save(file);
            // Save set the back reference to the file. IsChanged being false shows the area's
            // final write was recorded as its old state.
            EXPECT_EQ(area->FFile.peek(), file);
            EXPECT_FALSE(manager->IsChanged(area));
        }
        auto reader = freshManager();
        auto* loaded = reader->Find<TTST_File>(file->ID);
        ASSERT_EQ(loaded->Areas().size(), 1);
        EXPECT_EQ(loaded->Areas()[0]->FName, QStringLiteral("unlinked"));
        // The stored back reference resolves to the reloaded file.
        EXPECT_EQ(loaded->Areas()[0]->FFile.get(), loaded);
    }
}

// An element whose back reference already names another owner keeps that owner when a different
// file saves it in its list.
TEST_F(ObjectManagerTest, SavingAMappedByListLeavesAnElementThatNamesAnotherOwner) {
    auto* otherFile = new TTST_File;
    manager->Save(otherFile);
    auto* area = new TTST_Area;
    area->FFile.set(otherFile);
    auto* file = new TTST_File;
    file->FAreas.items().append(area);
    // Save leaves area->FFile pointing at otherFile, so the row is linked there and file reads
    // back with no areas.
    manager->Save(file);
    EXPECT_EQ(area->FFile.peek(), otherFile);
    auto reader = freshManager();
    EXPECT_TRUE(reader->Find<TTST_File>(file->ID)->Areas().isEmpty());
    EXPECT_EQ(reader->Find<TTST_File>(otherFile->ID)->Areas().size(), 1);
}

TEST_F(ObjectManagerTest, FailedSaveClearsTheBackReferencesItSet) {
    auto* file = new TTST_File;
    auto* unlinked = new TTST_Area;
    auto* failing = new TTST_Area; // its own file refers to an unsaved owner
    auto* otherFile = new TTST_File;
    auto* transientOwner = new TTST_Owner;
    otherFile->FOwner.set(transientOwner);
    failing->FFile.set(otherFile);
    file->FAreas.items() << unlinked << failing;
    // Saving fails because otherFile refers to an owner that was never saved.
    EXPECT_THROW(manager->Save(file), ETransientObjectException);
    // The back reference Save had set on unlinked is cleared again, no object stays managed, and
    // no area row is written.
    EXPECT_EQ(unlinked->FFile.peek(), nullptr);
    EXPECT_EQ(manager->ManagedCount(), 0);
    EXPECT_EQ(count(QStringLiteral("TST_AREA")), 0);
    // After the failure the test still owns all five objects, so it deletes each one.
    for (Entity* e : std::initializer_list<Entity*>{file, unlinked, failing, otherFile, transientOwner})
        delete e;
}

// An eager reference is loaded together with the object that holds it.
TEST_F(ObjectManagerTest, EagerReferenceLoadsWithItsOwner) {
    auto* owner = new TTST_Owner;
    owner->FName = QStringLiteral("Org");
    manager->Save(owner);
    auto* file = new TTST_File;
    file->FOwner.set(owner);
    manager->Save(file);
    auto other = freshManager();
    auto* loaded = other->Find<TTST_File>(file->ID);
    // Unlike FBuilding in the cascade test, FOwner is already loaded right after Find.
    EXPECT_TRUE(loaded->FOwner.isLoaded());
    // peek reads without loading. The null check turns a missing owner into a failed expectation
    // rather than a crash.
    EXPECT_EQ(loaded->FOwner.peek() ? static_cast<TTST_Owner*>(loaded->FOwner.peek())->FName : QString(),
              QStringLiteral("Org"));
}

// Removing a file deletes its areas and tags, while its building and owner rows remain.
TEST_F(ObjectManagerTest, RemoveCascadesToOwnedPartsOnly) {
    TTST_File* file = newFileGraph();
    auto* owner = new TTST_Owner;
    manager->Save(owner);
    file->FOwner.set(owner);
    manager->Save(file);
    const QUuid buildingId = file->Building()->ID;

    auto other = freshManager();
    // Remove goes through a fresh manager that holds only what it loaded.
    other->Remove(other->Find<TTST_File>(file->ID));
    EXPECT_EQ(count(QStringLiteral("TST_FILE")), 0);
    EXPECT_EQ(count(QStringLiteral("TST_AREA")), 0);
    EXPECT_EQ(count(QStringLiteral("TST_TAG")), 0);
    EXPECT_EQ(count(QStringLiteral("TST_BUILDING")), 1);
    EXPECT_EQ(count(QStringLiteral("TST_OWNER")), 1);
    EXPECT_FALSE(other->IsIdMapped(TTST_File::descriptor(), file->ID));
    // The building is still found after its file is gone.
    EXPECT_NE(other->Find<TTST_Building>(buildingId), nullptr);
}

// A Remove cascade skips a target that another object still refers to (by a
// stored link or one not yet written), and takes it with the last referrer.
TEST_F(ObjectManagerTest, RemoveCascadeKeepsATargetSomethingElseStillRefersTo) {
    // Three ways a second file can share the area owned by the first.
    enum class Shared { OwnedReference, UnwrittenReference, ListElement };
    for (Shared how : {Shared::OwnedReference, Shared::UnwrittenReference, Shared::ListElement}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto* first = new TTST_File;
        auto* second = new TTST_File;
        auto* shared = new TTST_Area;
        shared->FName = QStringLiteral("shared");
        if (how == Shared::ListElement) {
            shared->FFile.set(first);
            first->FAreas.items().append(shared);
        } else {
            first->FMainArea.set(shared);
        }
        manager->Save(first);
        // For UnwrittenReference, the second file is saved with no main area and gets the link
        // only in memory afterwards.
        if (how != Shared::UnwrittenReference) second->FMainArea.set(shared);
        manager->Save(second);
        if (how == Shared::UnwrittenReference) second->FMainArea.set(shared); // written by the Flush below

        // Removing the first file skips the shared area, which stays mapped because the second
        // file still refers to it.
        manager->Remove(first);
        EXPECT_TRUE(manager->IsMapped(shared));
        manager->Flush();
        auto other = freshManager();
        auto* kept = other->Find<TTST_File>(second->ID);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(kept->FMainArea.get(), nullptr);
        EXPECT_EQ(kept->FMainArea.get()->FName, QStringLiteral("shared"));
        // The shared area has no back reference: in the list case its link to the removed file is
        // gone, and in the other cases it never had one.
        EXPECT_EQ(kept->FMainArea.get()->FFile.get(), nullptr);

        // Removing the last referrer takes the shared area with it.
        other->Remove(kept);
        EXPECT_EQ(freshManager()->Find<TTST_Area>(shared->ID), nullptr);
    }
}

// Referrers removed by the same Remove do not keep a target: the area that is
// both the file's main area and one of its areas goes with the file.
TEST_F(ObjectManagerTest, RemoveCascadeTakesATargetWhoseReferrersGoInTheSameRemoval) {
    TTST_File* file = newFileGraph();
    TTST_Area* area = file->FAreas.items()[0];
    // The main area that newFileGraph made was never saved, so the test deletes it itself before
    // reusing Kitchen as the main area.
    delete file->FMainArea.peek();
    file->FMainArea.set(area);
    manager->Save(file);
    manager->Remove(file);
    EXPECT_EQ(count(QStringLiteral("TST_FILE")), 0);
    EXPECT_EQ(count(QStringLiteral("TST_AREA")), 0);
    EXPECT_EQ(count(QStringLiteral("TST_TAG")), 0);
    // Kitchen is reached both through the list and as the main area, yet it goes with the file and
    // is no longer mapped.
    EXPECT_FALSE(manager->IsMapped(area));
}

// Removing a building keeps the files that refer to it.
TEST_F(ObjectManagerTest, RemovingAParentKeepsItsChildrenAndClearsTheirLink) {
    TTST_File* file = newFileGraph();
    manager->Save(file);
    TTST_Building* building = file->Building();
    manager->Remove(building);
    EXPECT_EQ(count(QStringLiteral("TST_BUILDING")), 0);
    EXPECT_EQ(count(QStringLiteral("TST_FILE")), 1);
    // The still-managed file no longer refers to the removed building when written.
    file->FCount = 5;
    manager->Flush();
    auto other = freshManager();
    auto* loaded = other->Find<TTST_File>(file->ID);
    EXPECT_EQ(loaded->FCount, 5);
    EXPECT_EQ(loaded->Building(), nullptr);
}

// A save that throws partway leaves no rows, no managed objects and no assigned IDs.
TEST_F(ObjectManagerTest, FailedSaveLeavesNothingBehind) {
    TTST_File* file = newFileGraph();
    auto* transientOwner = new TTST_Owner; // not cascaded, never saved
    file->FOwner.set(transientOwner);
    EXPECT_THROW(manager->Save(file), ETransientObjectException);
    EXPECT_EQ(count(QStringLiteral("TST_BUILDING")), 0);
    EXPECT_EQ(count(QStringLiteral("TST_FILE")), 0);
    EXPECT_EQ(manager->ManagedCount(), 0);
    // The IDs given out during the failed save are reset to null, so the retry below is not
    // refused with EObjectAlreadyHasId.
    EXPECT_TRUE(file->ID.isNull());
    EXPECT_TRUE(file->Building()->ID.isNull());
    // After mending the graph the same objects save normally.
    manager->Save(transientOwner);
    manager->Save(file);
    EXPECT_EQ(count(QStringLiteral("TST_AREA")), 3);
}

TEST_F(ObjectManagerTest, FailedSaveInsideACallersTransactionUndoesOnlyItself) {
    auto* kept = new TTST_Owner;
    // A transaction opened by the caller covers the saves before and after the failed one.
    TSQLiteNativeConnectionAdapter::Transaction tx(*connection);
    manager->Save(kept);
    TTST_File* file = newFileGraph();
    auto* transientOwner = new TTST_Owner;
    file->FOwner.set(transientOwner);
    EXPECT_THROW(manager->Save(file), ETransientObjectException);
    auto* later = new TTST_Owner; // the caller's transaction goes on after the failure
    manager->Save(later);
    tx.Commit();
    EXPECT_FALSE(connection->InTransaction());
    // Both owners saved inside the transaction are committed, and no row from the failed graph is.
    EXPECT_EQ(count(QStringLiteral("TST_OWNER")), 2);
    EXPECT_EQ(count(QStringLiteral("TST_BUILDING")), 0);
    // The failed graph is still the test's to free: the transient owner, the main area, both list
    // areas, both tags, the building and the file.
    delete transientOwner;
    delete file->FMainArea.peek();
    for (TTST_Area* a : file->FAreas.items())
        delete a;
    delete file->FTags.items()[0];
    delete file->FLabels.items()[0];
    delete file->Building();
    delete file;
}

TEST_F(ObjectManagerTest, CommitRefusedByAForeignKeyRollsBack) {
    connection->EnableForeignKeys();
    {
        TSQLiteNativeConnectionAdapter::Transaction tx(*connection);
        // Inserts an area whose file ID names no file row. The test expects the refusal at Commit,
        // not at Execute.
        connection->Execute(QStringLiteral("INSERT INTO \"TST_AREA\" (\"TST_Area_ID\", \"NAME\", "
                                           "\"TST_Area_File_ID\") VALUES (?, 'x', ?)"),
                            {QVariant(QUuid::createUuid()), QVariant(QUuid::createUuid())});
        EXPECT_THROW(tx.Commit(), ESQLiteException);
    }
    // After the refused commit, no transaction is open and the inserted row is not kept.
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_EQ(count(QStringLiteral("TST_AREA")), 0);
}

// Save refuses an object that already has an ID; TarvickSaveWithID stores it under that ID.
TEST_F(ObjectManagerTest, SaveRefusesAnIdWhileSaveWithIdKeepsIt) {
    auto* area = new TTST_Area;
    const QUuid id = QUuid::createUuid();
    area->ID = id;
    EXPECT_THROW(manager->Save(area), EObjectAlreadyHasId);
    manager->TarvickSaveWithID(area);
    EXPECT_EQ(area->ID, id);
    auto* twin = new TTST_Area;
    twin->ID = id;
    // The same ID is refused both for a different instance and for the already stored instance.
    EXPECT_THROW(manager->TarvickSaveWithID(twin), EObjectAlreadyPersistent);
    EXPECT_THROW(manager->TarvickSaveWithID(area), EObjectAlreadyPersistent);
    // The twin never became managed, so the test deletes it. Exactly one area row remains.
    delete twin;
    EXPECT_EQ(freshManager()->FindAll<TTST_Area>().size(), 1);
}

// SaveOrUpdate inserts an object the first time and writes it on later calls.
TEST_F(ObjectManagerTest, SaveOrUpdateInsertsNewAndWritesStoredObjects) {
    auto* area = new TTST_Area;
    area->FName = QStringLiteral("one");
    manager->SaveOrUpdate(area);
    area->FName = QStringLiteral("two");
    manager->SaveOrUpdate(area);
    EXPECT_EQ(freshManager()->Find<TTST_Area>(area->ID)->FName, QStringLiteral("two"));

    // A detached copy of a stored row is attached and written.
    auto* copy = new TTST_Area;
    // The copy is a new instance carrying a stored ID, in a manager that never loaded that row.
    // Update attaches it and writes it.
    copy->ID = area->ID;
    copy->FName = QStringLiteral("three");
    auto other = freshManager();
    other->Update(copy);
    EXPECT_TRUE(other->IsMapped(copy));
    EXPECT_EQ(freshManager()->Find<TTST_Area>(area->ID)->FName, QStringLiteral("three"));
}

// Once another manager has deleted the row, every way of writing the stale object fails.
TEST_F(ObjectManagerTest, WritingARowRemovedElsewhereFailsAndKeepsTheChange) {
    auto* area = new TTST_Area;
    area->FName = QStringLiteral("one");
    manager->Save(area);
    auto other = freshManager();
    other->Remove(other->Find<TTST_Area>(area->ID));
    area->FName = QStringLiteral("two");
    // Four write paths: SaveOrUpdate, Update, Flush of that one object, and Flush of everything.
    const std::function<void()> writes[] = {[&] { manager->SaveOrUpdate(area); },
                                            [&] { manager->Update(area); }, [&] { manager->Flush(area); },
                                            [&] { manager->Flush(); }};
    for (const auto& write : writes) {
        // Each write throws EObjectNotStored and leaves the area marked as changed.
        EXPECT_THROW(write(), EObjectNotStored);
        EXPECT_TRUE(manager->IsChanged(area));
    }
    // None of the writes recreated the row.
    EXPECT_EQ(count(QStringLiteral("TST_AREA")), 0);
}

// IsChanged compares the object with the state recorded at its last write.
TEST_F(ObjectManagerTest, OldStateTracksWhatWasWritten) {
    auto* area = new TTST_Area;
    manager->Save(area);
    EXPECT_FALSE(manager->IsChanged(area));
    area->FAreaCount = 3;
    EXPECT_TRUE(manager->IsChanged(area));
    manager->Flush(area);
    EXPECT_FALSE(manager->IsChanged(area));
    ASSERT_NE(manager->GetOldState(area), nullptr);
    // An unmanaged object has no old state and always counts as changed.
    TTST_Area unmanaged;
    EXPECT_EQ(manager->GetOldState(&unmanaged), nullptr);
    EXPECT_TRUE(manager->IsChanged(&unmanaged));
}

// Criteria look up members by name, bind values as parameters, and reject names or IDs they cannot
// map.
TEST_F(ObjectManagerTest, CriteriaBindValuesAndResolveMembersByName) {
    TTST_File* file = newFileGraph();
    manager->Save(file);
    auto other = freshManager();
    auto names = [](const QList<TTST_Area*>& areas) {
        QStringList result;
        for (auto* a : areas)
            result << a->FName;
        return result;
    };
    // Sorted by Name ascending: Hall, Kitchen, Main.
    EXPECT_EQ(names(other->Find<TTST_Area>().OrderBy(QStringLiteral("Name")).List()),
              (QStringList{"Hall", "Kitchen", "Main"}));
    auto* loadedFile = other->Find<TTST_File>(file->ID);
    // Filtering by an entity matches the two areas linked to the file, in the order Kitchen, Hall.
    EXPECT_EQ(names(other->Find<TTST_Area>()
                        .Where(QStringLiteral("File"), QVariant::fromValue<Entity*>(loadedFile))
                        .List()),
              (QStringList{"Kitchen", "Hall"}));
    // The lowercase "file" resolves to the same member, and a null QVariant matches only the area
    // with no file, which is Main.
    EXPECT_EQ(names(other->Find<TTST_Area>().Where(QStringLiteral("file"), QVariant()).List()),
              (QStringList{"Main"}));
    // The quoted text is bound as a value and matches no name.
    EXPECT_EQ(other->Find<TTST_Area>()
                  .Where(QStringLiteral("Name"), QStringLiteral("Hall' OR '1'='1"))
                  .List()
                  .size(),
              0);
    // Sorted descending and cut to one result, the first name is Main.
    EXPECT_EQ(other->Find<TTST_Area>().OrderBy(QStringLiteral("Name"), false).Take(1).UniqueResult()->FName,
              QStringLiteral("Main"));
    // UniqueResult gives nullptr when nothing matches.
    EXPECT_EQ(other->Find<TTST_Area>().Where(QStringLiteral("Name"), QStringLiteral("none")).UniqueResult(),
              nullptr);
    // An ID given as lowercase text without braces matches the same rows, and the ID lookup
    // returns the instance already loaded.
    const QString lowerId = loadedFile->ID.toString(QUuid::WithoutBraces).toLower();
    EXPECT_EQ(other->Find<TTST_Area>().Where(QStringLiteral("File"), lowerId).List().size(), 2);
    EXPECT_EQ(other->Find<TTST_File>().Where(QStringLiteral("ID"), lowerId).UniqueResult(), loadedFile);
    // Text that is not a GUID is refused for ID when Where is called, and so are unknown or
    // malformed member names.
    EXPECT_THROW(other->Find<TTST_File>().Where(QStringLiteral("ID"), QStringLiteral("x' OR 1=1")),
                 EMappingException);
    EXPECT_THROW(other->Find<TTST_Area>().Where(QStringLiteral("Name; DROP TABLE x"), 1), EMappingException);
    EXPECT_THROW(other->Find<TTST_Area>().OrderBy(QStringLiteral("Nope")), EMappingException);
}

// Checks what the property setter records in an area's change list, starting with its file
// reference unloaded.
TEST_F(ObjectManagerTest, ReferenceSetterReadsTheCurrentTargetFirst) {
    TTST_File* file = newFileGraph();
    manager->Save(file);
    const QUuid areaId = file->Areas()[0]->ID;
    auto other = freshManager();
    auto* area = other->Find<TTST_Area>(areaId);
    // The area's reference has not been read yet when the setter runs.
    ASSERT_FALSE(area->FFile.isLoaded());
    auto* sameFile = other->Find<TTST_File>(file->ID);
    const PropertyDescriptor* property = TTST_Area::descriptor().findProperty(QStringLiteral("_File"));
    property->setter(*area, QVariant::fromValue<Entity*>(sameFile));
    // Setting the file the row already names records "_File:0"; setting null then records
    // "_File:1".
    EXPECT_EQ(area->changes, (QStringList{"_File:0"}));
    property->setter(*area, QVariant::fromValue<Entity*>(nullptr));
    EXPECT_EQ(area->changes.last(), QStringLiteral("_File:1"));
}

// An object removed and stored again under its id is managed like any other:
// links to it are written, and Clear destroys it once.
TEST_F(ObjectManagerTest, ARemovedObjectStoredAgainIsAnOrdinaryManagedObject) {
    // An owner is removed and then stored again, once by SaveOrUpdate and once by
    // TarvickSaveWithID.
    for (bool withId : {false, true}) {
        SCOPED_TRACE(withId);
        auto* owner = new TTST_Owner;
        owner->FName = QStringLiteral("first");
        manager->Save(owner);
        manager->Remove(owner);
        owner->FName = QStringLiteral("again");
        if (withId)
            manager->TarvickSaveWithID(owner);
        else
            manager->SaveOrUpdate(owner);
        auto* file = new TTST_File;
        file->FOwner.set(owner);
        manager->Save(file);
        // Clear destroys the owner once, along with the file, and the fresh manager below reads
        // the link from the stored rows.
        manager->Clear();

        auto other = freshManager();
        TTST_File* back = other->Find<TTST_File>(file->ID);
        ASSERT_TRUE(back && back->FOwner.get());
        EXPECT_EQ(back->FOwner.get()->FName, QStringLiteral("again"));
    }
}

TEST_F(ObjectManagerTest, ClearDestroysManagedInstances) {
    TTST_File* file = newFileGraph();
    manager->Save(file);
    // Seven: the file, the building, three areas and two tags.
    EXPECT_EQ(manager->ManagedCount(), 7);
    manager->Clear();
    EXPECT_EQ(manager->ManagedCount(), 0);
    // After Clear, FindAll reads from the rows and still finds three areas.
    EXPECT_EQ(manager->FindAll<TTST_Area>().size(), 3);
}

// Date-times at both ends of the calendar, as a service time with a zone
// offset can give once turned to UTC, come back as they were stored.
TEST_F(ObjectManagerTest, DateTimesAtTheEdgesOfTheCalendarReadBack) {
    // The cases span year 1 to year 10000 and include negative years, each in UTC.
    const QDateTime cases[] = {
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(4, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(-1, 12, 31), QTime(23, 0), Qt::UTC),
        QDateTime(QDate(-10000, 6, 15), QTime(12, 30, 5, 7), Qt::UTC),
    };
    for (const QDateTime& when : cases) {
        auto* file = new TTST_File;
        file->FLastModifiedDate = when;
        manager->Save(file);
        auto other = freshManager();
        // The whole QDateTime must compare equal, and a failure prints the value.
        EXPECT_EQ(other->Find<TTST_File>(file->ID)->FLastModifiedDate, when) << when.toString().toStdString();
    }
}

// Saving cascades from object to object: a chain longer than the bound ends
// the save with an error, stores nothing of it, and never exhausts the stack.
TEST_F(ObjectManagerTest, AChainTooDeepToSaveEndsInAnErrorAndStoresNothing) {
    // Each link is a file whose main area belongs to the previous file, so the
    // save nests two objects per link below the last file.
    const struct {
        // Number of file-and-area links to build, and whether the save is expected to succeed.
        int links;
        bool saved;
    } cases[] = {
        {kMaxCascadeDepth / 2, true},
        {kMaxCascadeDepth / 2 + 1, false},
        {20 * kMaxCascadeDepth, false}, // far deeper than the stack could follow
    };
    for (const auto& c : cases) {
        // made owns the chain until a successful save. On failure, its unique_ptrs delete every
        // object when the case ends.
        std::vector<std::unique_ptr<Entity>> made;
        TTST_File* last = nullptr;
        for (int k = 0; k < c.links; ++k) {
            auto* area = new TTST_Area;
            made.emplace_back(area);
            area->FFile.set(last);
            auto* file = new TTST_File;
            made.emplace_back(file);
            file->FMainArea.set(area);
            last = file;
        }
        // The count is taken first because earlier cases have already added file rows.
        const qint64 files = count(QStringLiteral("TST_FILE"));
        if (c.saved) {
            manager->Save(last);
            for (auto& e : made)
                (void)e.release(); // the manager owns them now
            EXPECT_EQ(count(QStringLiteral("TST_FILE")), files + c.links);
        } else {
            EXPECT_THROW(manager->Save(last), EOrmException) << c.links;
            EXPECT_EQ(count(QStringLiteral("TST_FILE")), files) << c.links;
            // The top file of a failed chain is not left managed.
            EXPECT_FALSE(manager->IsMapped(last)) << c.links;
        }
    }
}

// No value and an empty value (the empty text, the all-zero GUID) are stored
// apart, so a change from one to the other is written.
TEST_F(ObjectManagerTest, ChangesBetweenNoValueAndAnEmptyValueAreWritten) {
    // Each case sets a first value, saves, moves to the second value, and checks what a fresh
    // manager reads.
    const struct {
        const char* name;
        std::function<void(TTST_File&)> first;
        std::function<void(TTST_File&)> then;
        std::function<bool(const TTST_File&)> readsAsThen;
    } cases[] = {
        {"GUID: none to all-zero", [](TTST_File& f) { f.FCompareID = Nullable<QUuid>(); },
         [](TTST_File& f) { f.FCompareID = QUuid(); },
         [](const TTST_File& f) { return f.FCompareID.HasValue() && f.FCompareID.Value().isNull(); }},
        {"GUID: all-zero to none", [](TTST_File& f) { f.FCompareID = QUuid(); },
         [](TTST_File& f) { f.FCompareID = Nullable<QUuid>(); },
         [](const TTST_File& f) { return f.FCompareID.IsNull(); }},
        {"text: none to empty", [](TTST_File& f) { f.FNotes = Nullable<QString>(); },
         [](TTST_File& f) { f.FNotes = QString(); },
         [](const TTST_File& f) { return f.FNotes.HasValue() && f.FNotes.Value().isEmpty(); }},
        {"text: empty to none", [](TTST_File& f) { f.FNotes = QString(); },
         [](TTST_File& f) { f.FNotes = Nullable<QString>(); },
         [](const TTST_File& f) { return f.FNotes.IsNull(); }},
    };
    // Moving between no value and an empty value must count as a change and must reach the row.
    for (const auto& c : cases) {
        auto* file = new TTST_File;
        c.first(*file);
        manager->Save(file);
        c.then(*file);
        EXPECT_TRUE(manager->IsChanged(file)) << c.name;
        manager->Flush(file);
        EXPECT_TRUE(c.readsAsThen(*freshManager()->Find<TTST_File>(file->ID))) << c.name;
    }
}

// A date-time is stored as its wall clock, so a new wall clock is a change even
// when it names the same instant as the stored one (another zone, same moment).
TEST_F(ObjectManagerTest, ANewWallClockIsWrittenEvenWhenItNamesTheSameInstant) {
    // The stored value is 08:00 UTC.
    const QDateTime stored(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    const struct {
        const char* name;
        QDateTime changed;
    } cases[] = {
        {"two hours east", QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 2 * 3600)},
        {"five hours west", QDateTime(QDate(2024, 5, 1), QTime(3, 0), Qt::OffsetFromUTC, -5 * 3600)},
    };
    for (const auto& c : cases) {
        auto* file = new TTST_File;
        file->FLastModifiedDate = stored;
        manager->Save(file);
        file->FLastModifiedDate = c.changed;
        // The wall clock differs, so the file counts as changed even though the instant is the
        // same.
        EXPECT_TRUE(manager->IsChanged(file)) << c.name;
        manager->Flush(file);
        const QDateTime read = freshManager()->Find<TTST_File>(file->ID)->FLastModifiedDate;
        // The row keeps the new wall clock (10:00 or 03:00), not the 08:00 it replaced.
        EXPECT_EQ(read.time(), c.changed.time()) << c.name;
        EXPECT_EQ(read.date(), c.changed.date()) << c.name;
    }
}
} // namespace
} // namespace vorn::orm::test

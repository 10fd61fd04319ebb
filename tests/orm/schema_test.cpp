#include "platform/orm/database_manager.h"
#include "platform/orm/object_manager.h"
#include "tests/orm/test_entities.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn::orm::test {
// Defined with the entity classes; every test calls it, so it runs many times in one process.
void registerTestEntities();
namespace {

TEST(DescriptorTest, GeneratesSlotFamiliesFromOneDeclaration) {
    registerTestEntities();
    const EntityDescriptor& d = TTST_Area::descriptor();
    // The F family is declared over a ten-element array, so its members run from F1 to F10 and
    // there is no F11.
    ASSERT_NE(d.findMember(QStringLiteral("F10")), nullptr);
    EXPECT_EQ(d.findMember(QStringLiteral("F11")), nullptr);
    EXPECT_EQ(d.findMember(QStringLiteral("S100_3"))->columnName, QStringLiteral("S100_3"));
    // The member SExpressions2 maps to the column SEXPRESSIONS_2, whereas S100_3, whose prefix
    // already ends in an underscore, keeps its own name as the column.
    EXPECT_EQ(d.findMember(QStringLiteral("SExpressions2"))->columnName, QStringLiteral("SEXPRESSIONS_2"));
    // Fields are found by the C++ array name plus the slot number, so FF7 gives the member named
    // F7.
    EXPECT_EQ(d.findField(QStringLiteral("FF7"))->name, QStringLiteral("F7"));
    // The property name _File comes from propertyName in TTST_Area::describe and leads back to the
    // member declared as File.
    EXPECT_EQ(d.findProperty(QStringLiteral("_File"))->member, d.findMember(QStringLiteral("File")));
}

TEST(DescriptorTest, ColumnsFollowDeclarationsAndTheNamingRule) {
    registerTestEntities();
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    const TableMapping& file = explorer.table(TTST_File::descriptor());
    EXPECT_EQ(file.table, QStringLiteral("TST_FILE"));
    EXPECT_EQ(file.idColumn().name, QStringLiteral("TST_File_ID"));
    QStringList names;
    for (const ColumnMapping& c : file.columns)
        names << c.name;
    // LastModifiedDate and CompareID show the naming rule: each capitalised word is upper-cased
    // and the words are joined by underscores, while the identity column keeps the mixed case
    // passed to b.id.
    EXPECT_TRUE(names.contains(QStringLiteral("LAST_MODIFIED_DATE")));
    EXPECT_TRUE(names.contains(QStringLiteral("COMPARE_ID")));
    // A declared join column is taken as written.
    EXPECT_TRUE(names.contains(QStringLiteral("TST_File_Building_ID")));
    // A reference without a declared join column: rule name, "_", the target's identity column.
    EXPECT_TRUE(names.contains(QStringLiteral("OWNER_TST_Owner_ID")));

    const TableMapping& tag = explorer.table(TTST_Tag::descriptor());
    QStringList tagColumns;
    for (const ColumnMapping& c : tag.columns)
        tagColumns << c.name;
    // Labels declares its foreign join column, which lands in the tag table under that name.
    EXPECT_TRUE(tagColumns.contains(QStringLiteral("LIST_TST_File_Labels_ID")));
    // Tags declares none, so the tag table gets a column built from the list name, the owning
    // table and the owner's identity column: TAGS, TST_FILE and TST_File_ID.
    EXPECT_TRUE(tagColumns.contains(QStringLiteral("TAGS_TST_FILE_TST_File_ID")));

    const TableMapping& special = explorer.table(TTST_SpecialFile::descriptor());
    // The subclass gets a table of its own, named by the same rule.
    EXPECT_EQ(special.table, QStringLiteral("TST_SPECIAL_FILE"));
    EXPECT_EQ(special.idColumn().name, QStringLiteral("TST_File_ID")); // inherited identity
    // FileID is declared on TTST_File, yet the subclass table has a column for it.
    EXPECT_NE(special.columnOfMember(*TTST_SpecialFile::descriptor().findMember(QStringLiteral("FileID"))),
              nullptr);
}

// Each test gets a new database file in a new temporary directory, so no schema carries over from
// one test to the next.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestEntities();
        ASSERT_TRUE(dir.isValid());
        connection =
            std::make_unique<TSQLiteNativeConnectionAdapter>(dir.filePath(QStringLiteral("schema.sdb")));
    }
    QStringList columnsOf(const QString& table) {
        QStringList result;
        Statement stmt = connection->prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        stmt.bind(1, table);
        while (stmt.step())
            result << sql::readText(stmt.handle(), 0);
        return result;
    }
    // Declared before connection, so the reverse order of destruction closes the connection before
    // the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteNativeConnectionAdapter> connection;
};

TEST_F(SchemaTest, BuildThenValidate) {
    TDatabaseManager db(*connection);
    // On an empty file, validation fails and names TST_FILE as missing.
    EXPECT_FALSE(db.ValidateDatabase());
    EXPECT_TRUE(db.ValidationErrors().contains(QStringLiteral("Table TST_FILE is missing")));
    db.BuildDatabase();
    EXPECT_TRUE(db.ValidateDatabase()) << db.ValidationErrors().join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("schema.sdb"))));
}

TEST_F(SchemaTest, UpdateAddsMissingColumnsAndTablesAndKeepsRows) {
    // An older file: the area table lacks most columns, the tag table is missing.
    connection->Execute(QStringLiteral("CREATE TABLE \"TST_AREA\" (\"TST_Area_ID\" CHAR(38) NOT NULL PRIMARY "
                                       "KEY, \"NAME\" VARCHAR(100) NOT NULL)"));
    // This row is written under the old layout; the end of the test reads it back.
    const QUuid id = QUuid::createUuid();
    connection->Execute(QStringLiteral("INSERT INTO \"TST_AREA\" VALUES (?, ?)"),
                        {QVariant(id), QStringLiteral("Old")});
    TDatabaseManager db(*connection);
    db.BuildDatabase(); // creates what is missing, keeps the old table as it is
    // BuildDatabase left TST_AREA with its two columns, so validation reports the columns it
    // lacks, AREA_COUNT among them.
    EXPECT_FALSE(db.ValidateDatabase());
    EXPECT_TRUE(db.ValidationErrors().contains(QStringLiteral("Column TST_AREA.AREA_COUNT is missing")));
    db.UpdateDatabase();
    EXPECT_TRUE(db.ValidateDatabase()) << db.ValidationErrors().join(u'\n').toStdString();
    EXPECT_TRUE(columnsOf(QStringLiteral("TST_AREA")).contains(QStringLiteral("S100_5")));

    // A new manager reads the old row: the kept NAME value, and null for the added nullable
    // AREA_COUNT.
    TObjectManager manager(*connection);
    auto* area = manager.Find<TTST_Area>(id);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->FName, QStringLiteral("Old"));
    EXPECT_TRUE(area->FAreaCount.IsNull());
}

TEST_F(SchemaTest, UpdateAddsNotNullColumnsWithADefault) {
    // TST_FILE starts with only its identity column and one row, so every other column is added to
    // a table that already holds data.
    connection->Execute(
        QStringLiteral("CREATE TABLE \"TST_FILE\" (\"TST_File_ID\" CHAR(38) NOT NULL PRIMARY KEY)"));
    const QUuid id = QUuid::createUuid();
    connection->Execute(QStringLiteral("INSERT INTO \"TST_FILE\" VALUES (?)"), {QVariant(id)});
    TDatabaseManager db(*connection);
    // UpdateDatabase alone, with no BuildDatabase, is enough for validation to pass, so it also
    // creates the missing tables.
    db.UpdateDatabase();
    ASSERT_TRUE(db.ValidateDatabase()) << db.ValidationErrors().join(u'\n').toStdString();
    // COUNT maps a plain qint32, so it is added NOT NULL with the default 0, which the existing
    // row takes.
    Statement stmt = connection->prepare(QStringLiteral(
        "SELECT \"notnull\", dflt_value FROM pragma_table_info('TST_FILE') WHERE name = 'COUNT'"));
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(sql::readInt(stmt.handle(), 0), 1);
    EXPECT_EQ(sql::readText(stmt.handle(), 1), QStringLiteral("0"));

    TObjectManager manager(*connection);
    auto* file = manager.Find<TTST_File>(id);
    ASSERT_NE(file, nullptr);
    // The old row reads back with the defaults of the added columns: 0, an empty string and false.
    EXPECT_EQ(file->FCount, 0);
    EXPECT_EQ(file->FFileID, QString());
    EXPECT_FALSE(file->FLocked);
    // A change made after the update is written by Flush and seen by a second manager.
    file->FCount = 9;
    manager.Flush();
    EXPECT_EQ(TObjectManager(*connection).Find<TTST_File>(id)->FCount, 9);
}

TEST_F(SchemaTest, UpdateRefusesATableWithoutItsIdentity) {
    // A table that exists under a mapped name but lacks its identity column makes the update
    // throw.
    connection->Execute(QStringLiteral("CREATE TABLE \"TST_TAG\" (\"OTHER\" TEXT)"));
    TDatabaseManager db(*connection);
    EXPECT_THROW(db.UpdateDatabase(), EOrmException);
    // Nothing of the failed update stays.
    EXPECT_EQ(columnsOf(QStringLiteral("TST_AREA")), QStringList());
}

TEST_F(SchemaTest, DestroyDropsEveryMappedTable) {
    TDatabaseManager db(*connection);
    db.BuildDatabase();
    // Foreign keys are on before the drop; the check after it shows that DestroyDatabase leaves
    // them on.
    connection->EnableForeignKeys();
    db.DestroyDatabase();
    EXPECT_TRUE(columnsOf(QStringLiteral("TST_FILE")).isEmpty());
    EXPECT_TRUE(connection->ForeignKeysEnabled());
    // The mapped tables can be built again after the drop.
    db.BuildDatabase();
    EXPECT_TRUE(db.ValidateDatabase());
}

TEST_F(SchemaTest, ForeignKeysSwitchOnAndOff) {
    connection->EnableForeignKeys();
    EXPECT_TRUE(connection->ForeignKeysEnabled());
    connection->DisableForeignKeys();
    EXPECT_FALSE(connection->ForeignKeysEnabled());
}

} // namespace
} // namespace vorn::orm::test

namespace vorn::orm::test {
namespace {

TEST(ExplorerTest, RefusesMembersAndPropertiesOfAnotherClass) {
    registerTestEntities();
    TTST_Tag tag;
    TTST_SpecialFile special;
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    const MemberDescriptor* name = TTST_Area::descriptor().findMember(QStringLiteral("Name"));
    // Name belongs to TTST_Area, which TTST_Tag does not derive from, so the read, the write and
    // the F1 property setter all throw.
    EXPECT_THROW(explorer.GetMemberValue(tag, *name), EMappingException);
    EXPECT_THROW(explorer.SetMemberValue(tag, *name, QStringLiteral("x")), EMappingException);
    EXPECT_THROW(TTST_Area::descriptor().findProperty(QStringLiteral("F1"))->setter(tag, 1.0),
                 EMappingException);
    // Inherited members are members of the subclass.
    explorer.SetMemberValue(special, *TTST_File::descriptor().findMember(QStringLiteral("FileID")),
                            QStringLiteral("7"));
    // The write through TTST_File's member reached the field of the TTST_SpecialFile object, and
    // TTST_File's property getter reads it back.
    EXPECT_EQ(special.FFileID, QStringLiteral("7"));
    EXPECT_EQ(TTST_File::descriptor().findProperty(QStringLiteral("FileID"))->getter(special).toString(),
              QStringLiteral("7"));
}

} // namespace
} // namespace vorn::orm::test

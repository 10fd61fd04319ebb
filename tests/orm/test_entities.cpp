/*
 * Declares each test entity to the mapping layer through the builder handed to its describe
 * function: the unit, the identity with or without a column name, plain and nullable columns,
 * references, lists, slot families and one computed value. The schema and explorer tests check
 * these declarations, and registerTestEntities registers all six classes in one call.
 */
#include "tests/orm/test_entities.h"

namespace vorn::orm::test {

VORN_DEFINE_ENTITY(TTST_Owner)
void TTST_Owner::describe(EntityBuilder<TTST_Owner>& b) {
    b.unit(QStringLiteral("Tests"));
    // No column name is given, so the identity column follows the naming rule; the File table's
    // OWNER_TST_Owner_ID shows it as TST_Owner_ID.
    b.id(&TTST_Owner::ID);
    b.column(QStringLiteral("Name"), &TTST_Owner::FName);
}

VORN_DEFINE_ENTITY(TTST_File)
void TTST_File::describe(EntityBuilder<TTST_File>& b) {
    b.unit(QStringLiteral("Tests"));
    b.id(&TTST_File::ID, QStringLiteral("TST_File_ID"));
    b.column(QStringLiteral("FileID"), &TTST_File::FFileID);
    b.column(QStringLiteral("Locked"), &TTST_File::FLocked).directProperty();
    b.column(QStringLiteral("Count"), &TTST_File::FCount);
    b.column(QStringLiteral("Ratio"), &TTST_File::FRatio);
    b.column(QStringLiteral("LastModifiedDate"), &TTST_File::FLastModifiedDate);
    b.column(QStringLiteral("FileType"), &TTST_File::FFileType).enumeration(QStringLiteral("TTstKind"));
    b.column(QStringLiteral("Notes"), &TTST_File::FNotes).length(-1);
    b.column(QStringLiteral("Width"), &TTST_File::FWidth);
    b.column(QStringLiteral("CompareID"), &TTST_File::FCompareID);
    b.association(QStringLiteral("Building"), &TTST_File::FBuilding)
        .joinColumn(QStringLiteral("TST_File_Building_ID"))
        .cascade(CascadeParent);
    // Owner has no declared join column, so its column in TST_FILE is built from the rule name and
    // the target's identity column: OWNER_TST_Owner_ID.
    b.association(QStringLiteral("Owner"), &TTST_File::FOwner).eager();
    b.association(QStringLiteral("MainArea"), &TTST_File::FMainArea)
        .joinColumn(QStringLiteral("TST_File_MainArea_ID"))
        .cascade(CascadeOwned);
    // mappedBy names the TTST_Area member File, whose join column TST_Area_File_ID links each area
    // to its file.
    b.manyValuedAssociation(QStringLiteral("Areas"), &TTST_File::FAreas)
        .mappedBy(QStringLiteral("File"))
        .cascade(CascadeOwned);
    // Tags declares no column, which gives the tag table TAGS_TST_FILE_TST_File_ID.
    b.manyValuedAssociation(QStringLiteral("Tags"), &TTST_File::FTags).cascade(CascadeOwned);
    b.manyValuedAssociation(QStringLiteral("Labels"), &TTST_File::FLabels)
        .foreignJoinColumn(QStringLiteral("LIST_TST_File_Labels_ID"))
        .cascade(CascadeOwned);
}

VORN_DEFINE_ENTITY(TTST_Building)
void TTST_Building::describe(EntityBuilder<TTST_Building>& b) {
    b.unit(QStringLiteral("Tests"));
    b.id(&TTST_Building::ID, QStringLiteral("TST_Building_ID"));
    b.column(QStringLiteral("Address"), &TTST_Building::FAddress);
    b.manyValuedAssociation(QStringLiteral("Files"), &TTST_Building::FFiles)
        .mappedBy(QStringLiteral("Building"))
        .cascade(CascadeParent);
}

VORN_DEFINE_ENTITY(TTST_Area)
void TTST_Area::describe(EntityBuilder<TTST_Area>& b) {
    b.unit(QStringLiteral("Tests"));
    b.id(&TTST_Area::ID, QStringLiteral("TST_Area_ID"));
    // Length 100 matches the VARCHAR(100) NAME column of the older layout in the update test,
    // which validates once the update has run.
    b.column(QStringLiteral("Name"), &TTST_Area::FName).length(100);
    b.column(QStringLiteral("AreaCount"), &TTST_Area::FAreaCount);
    b.association(QStringLiteral("File"), &TTST_Area::FFile)
        .joinColumn(QStringLiteral("TST_Area_File_ID"))
        .cascade(CascadeParent)
        .propertyName(QStringLiteral("_File"));
    // The ten slots of FF become the members F1 to F10, and their columns follow the naming rule.
    b.slotFamily(QStringLiteral("F"), &TTST_Area::FF);
    b.slotFamily(QStringLiteral("I"), &TTST_Area::FI);
    b.slotFamily(QStringLiteral("B"), &TTST_Area::FB).directProperty();
    b.slotFamily(QStringLiteral("S100_"), &TTST_Area::FS100_).length(100);
    b.slotFamily(QStringLiteral("SExpressions"), &TTST_Area::FSExpressions);
    // SquareFeet multiplies the first two F slots and is null unless both hold a value.
    b.computed(QStringLiteral("SquareFeet"), &TTST_Area::SquareFeet);
}

VORN_DEFINE_ENTITY(TTST_Tag)
void TTST_Tag::describe(EntityBuilder<TTST_Tag>& b) {
    b.unit(QStringLiteral("Tests"));
    b.id(&TTST_Tag::ID, QStringLiteral("TST_Tag_ID"));
    b.column(QStringLiteral("Text"), &TTST_Tag::FText);
}

VORN_DEFINE_ENTITY(TTST_SpecialFile)
void TTST_SpecialFile::describe(EntityBuilder<TTST_SpecialFile>& b) {
    b.unit(QStringLiteral("Tests"));
    // The subclass table TST_SPECIAL_FILE takes the inherited identity column TST_File_ID.
    b.inherits<TTST_File>();
    b.column(QStringLiteral("Special"), &TTST_SpecialFile::FSpecial);
}

// Registration order of the test classes.
void registerTestEntities() {
    // TTST_SpecialFile comes after TTST_File, the class it inherits from.
    registerEntityClasses<TTST_Owner, TTST_Building, TTST_File, TTST_Area, TTST_Tag, TTST_SpecialFile>();
}

} // namespace vorn::orm::test

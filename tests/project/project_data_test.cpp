// Audit files stored in a real local store become projects: the keys and
// values of every dictionary, the program's lookup tables and value lists,
// and item dictionaries for a chosen or a new item.

#include "project/project_data.h"

#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "tests/project/project_data_store.h"
#include "tests/project/project_fixture.h"

namespace vorn {
namespace {

// Collects every message-box text the project shows, so tests can count the duplicate-key
// messages.
struct Messages {
    QStringList shown;
    void operator()(TProject&, const QString& text) { shown << text; }
};

// Keys come in iteration order, and tests that compare unsorted lists depend on that order.
QStringList keysOf(const TResultDictionary& dict) {
    QStringList keys;
    for (const auto& [key, value] : dict)
        keys << key;
    return keys;
}

// A value's type and its text in one string, so tables compare both.
QString describe(const TResultDictionary& dict, const QString& key) {
    // The D:, B:, S: and E: prefixes keep the type visible, so "D:0" and "S:0" differ. A missing
    // key gives "<missing>", and rdtError falls through to the error text after the switch.
    const TResultRef* value = dict.find(key);
    if (!value) return QStringLiteral("<missing>");
    switch ((*value)->dataType) {
    case TResultDatatype::rdtDouble:
        return QStringLiteral("D:") + QString::number((*value)->valueDouble);
    case TResultDatatype::rdtBoolean:
        return (*value)->valueBoolean ? QStringLiteral("B:true") : QStringLiteral("B:false");
    case TResultDatatype::rdtString:
        return QStringLiteral("S:") + (*value)->valueString;
    case TResultDatatype::rdtError:
        break;
    }
    return QStringLiteral("E:") + (*value)->valueError;
}

struct Expected {
    const char* key;
    const char* value;
};

// Only the listed keys are checked, and each mismatch names its key.
void expectValues(const TResultDictionary& dict, std::initializer_list<Expected> expected) {
    for (const Expected& e : expected)
        EXPECT_EQ(describe(dict, QString::fromUtf8(e.key)), QString::fromUtf8(e.value)) << e.key;
}

// The lobby's CompareID, under which its area dictionary and its items' Internal.AreaID are
// expected.
const QUuid kLobby = QUuid::fromString(QStringLiteral("{8f2a1c3e-0b4d-4e5f-9a6b-7c8d9e0f1a2b}"));

class ProjectData : public ::testing::Test {
protected:
    // Each test builds a fresh store with two mappings: LED Fixture, with an empty target type,
    // for area items, and OfficeInfo for building info.
    void SetUp() override {
        project.OnMessageBox = TProjectMessageEvent::call(&messages);
        // The slot columns are F1, I1, B1 and S100_1. Count, read from I1, later shows as a double
        // (D:0).
        store.addClassMapping("LED Fixture", "",
                              {{"Wattage", "F1"}, {"Count", "I1"}, {"Dimmable", "B1"}, {"Model", "S100_1"}});
        store.addClassMapping("OfficeInfo", "IBF_BuildingInfo", {{"Floors", "I1"}, {"Basement", "B1"}});
    }

    // A file with client and building info, two utilities of one fuel type,
    // a program, and two areas: one with a mapped item, one without
    // CompareID holding an item of an unmapped class.
    TIBF_File* storedFile() {
        auto* file = new TIBF_File;
        file->SetFileID(QStringLiteral("1042"));
        // One global property, which the import must carry into FGlobalScriptProperties.
        file->SetGlobalScriptProperties(
            QStringLiteral("{\"items\":[{\"name\":\"Rate\",\"value\":\"0.12\"}]}"));

        auto* client = new TIBF_ClientInfo;
        client->SetCompany(QStringLiteral("Client Co"));
        client->SetZip(QStringLiteral("12345"));
        file->SetClientInfo(client);
        auto* building = new TIBF_BuildingInfo;
        building->SetBuildingType(QStringLiteral("Office"));
        building->SetClassIdentifier(QStringLiteral("OfficeInfo"));
        building->SetI(1, 3);
        file->SetBuildingInfo(building);

        // Two Electric utilities. The first gives the Utility.Electric keys, and the second, with
        // no usage, repeats them and causes the duplicate messages.
        for (auto [name, usage] : {std::pair{"Power Co", Nullable<double>(1200.5)}, {"Other Co", {}}}) {
            auto* utility = new TIBF_Utility;
            utility->SetFuelType(QStringLiteral("Electric"));
            utility->SetName(QString::fromUtf8(name));
            utility->SetUsage(usage);
            utility->SetFile(file);
            file->Utilities() << utility;
        }

        auto* program = new TIBF_Program;
        program->SetTitle(QStringLiteral("Lighting 2026"));
        // Small and SMALL differ only in case, and the dual table "rates" meets the simple table
        // "Rates" by name.
        program->SetProgramLookupTables(QStringLiteral(R"({
            "simpleTables": [
                {"name": "Rates", "items": [{"key": "Small", "value": "1"}, {"key": "SMALL", "value": "9"},
                                            {"key": "Large", "value": "2"}]}],
            "dualTables": [
                {"name": "rates", "items": [{"keyPrimary": "x", "keySecondary": "y", "value": "3"}]},
                {"name": "Hours", "items": [{"keyPrimary": "Office", "keySecondary": "Mon", "value": "10"}]}]
        })"));
        program->SetValueListValues(
            QStringLiteral(R"({"items": [{"ValueListTypeName": "LampType", "Values": ["T8", "LED"]}]})"));
        file->SetProgram(program);

        auto* lobby = new TIBF_Area;
        lobby->SetName(QStringLiteral("Lobby"));
        lobby->SetAreaType(QStringLiteral("Office"));
        lobby->SetWidth(10.0);
        lobby->SetDepth(5.0);
        lobby->SetCompareID(kLobby);
        lobby->SetAreaStatus(QStringLiteral("Done"));
        lobby->SetF(1, 7.0);
        auto* fixture = new TIBF_AreaItem;
        fixture->SetClassIdentifier(QStringLiteral("LED Fixture"));
        fixture->SetName(QStringLiteral("Troffer"));
        fixture->SetF(1, 12.5);
        fixture->SetB(1, true);
        fixture->SetS100(1, QStringLiteral("X1"));
        fixture->SetMustBeChanged(true);
        // Expression slots 1 and 3 are set, slot 3 to empty text, and both must appear as Internal
        // keys.
        fixture->SetSExpressions(1, QStringLiteral("(+ 1 2)"));
        fixture->SetSExpressions(3, QString(""));
        addItem(lobby, fixture);
        addArea(file, lobby);

        // Hall has no CompareID, and its item's class has no mapping.
        auto* hall = new TIBF_Area;
        hall->SetName(QStringLiteral("Hall"));
        auto* unknown = new TIBF_AreaItem;
        unknown->SetClassIdentifier(QStringLiteral("Unmapped"));
        addItem(hall, unknown);
        addArea(file, hall);

        // The tests work on the reloaded file, so they see what the store kept.
        return store.storeAndReload(file);
    }
    static void addArea(TIBF_File* file, TIBF_Area* area) {
        area->SetFile(file);
        file->Areas() << area;
    }
    static void addItem(TIBF_Area* area, TIBF_AreaItem* item) {
        item->SetArea(area);
        area->AreaItems() << item;
    }
    // IDs come from the reloaded file, the same objects the import uses as keys in areaItemsData.
    static QUuid itemIdOf(TIBF_File* file, int area, int item) {
        return file->Areas().at(area)->AreaItems().at(item)->ID;
    }

    // store is declared first, so it is built before and destroyed after the others. data is built
    // from project, which is declared just before it.
    projecttest::AuditStore store;
    TProject project;
    TProjectData data{project};
    Messages messages;
};

TEST_F(ProjectData, TheFileGivesDefaultAndBasicFileData) {
    TIBF_File* file = storedFile();
    ASSERT_NE(file, nullptr);
    // Set to true before the import, to show that the import clears it.
    project.isChanged = true;
    data.ImportFromFile(file, QStringLiteral("first import"));

    EXPECT_EQ(
        keysOf(project.defaultFileData),
        QStringList({"File.BuildingType", "File.ZIP", "Utility.Electric.Name", "Utility.Electric.Usage"}));
    expectValues(project.defaultFileData, {{"File.BuildingType", "S:Office"},
                                           {"File.ZIP", "S:12345"},
                                           {"Utility.Electric.Name", "S:Power Co"},
                                           {"Utility.Electric.Usage", "D:1200.5"}});
    // The second utility of the same fuel type: one message per repeated key.
    EXPECT_EQ(messages.shown.size(), 2) << messages.shown.join(u'\n').toStdString();
    for (const QString& message : messages.shown)
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Duplicates not allowed for property Utility.Electric.")));

    // The client info's built-in mapping names no properties; the utilities have none.
    EXPECT_EQ(keysOf(project.basicFileData),
              QStringList({"File.ClientInfo.ClassIdentifier", "File.BuildingInfo.Floors",
                           "File.BuildingInfo.Basement", "File.BuildingInfo.ClassIdentifier",
                           "File.SelectedFundingSources"}));
    // Floors shows as D:3 from SetI(1, 3), and Basement is B:false because B1 was never set.
    expectValues(project.basicFileData, {{"File.ClientInfo.ClassIdentifier", "S:"},
                                         {"File.BuildingInfo.Floors", "D:3"},
                                         {"File.BuildingInfo.Basement", "B:false"},
                                         {"File.BuildingInfo.ClassIdentifier", "S:OfficeInfo"},
                                         {"File.SelectedFundingSources", "S:"}});

    EXPECT_EQ(project.clientCompanyName, QStringLiteral("Client Co"));
    EXPECT_EQ(project.buildingType, QStringLiteral("Office"));
    EXPECT_EQ(project.selectedProgramName, QStringLiteral("Lighting 2026"));
    EXPECT_EQ(project.comment, QStringLiteral("first import"));
    ASSERT_EQ(project.FGlobalScriptProperties->items.size(), 1u);
    EXPECT_EQ(project.FGlobalScriptProperties->items[0].value, QStringLiteral("0.12"));
    EXPECT_FALSE(project.isChanged);
    EXPECT_TRUE(project.completeFileData.isEmpty());
    EXPECT_TRUE(project.areaData.isEmpty());
}

TEST_F(ProjectData, AreasGiveTheirDetailViewPropertiesUnderTheirCompareID) {
    TIBF_File* file = storedFile();
    data.ImportFromFile(file, QString());

    ASSERT_EQ(project.areasData.size(), 2);
    const TResultDictionaryRef* lobby = project.areasData.find(kLobby);
    ASSERT_NE(lobby, nullptr);
    // The keys are sorted because their order is not under test here.
    QStringList keys = keysOf(**lobby);
    keys.sort();
    QStringList expected = {"Area.AreaType",      "Area.Name",
                            "Area.Description",   "Area.Location",
                            "Area.Width",         "Area.Depth",
                            "Area.Height",        "Area.SquareFeet",
                            "Area.ExistingWatts", "Area.Default_Operating_Schedule",
                            "Area.AreaCount"};
    expected.sort();
    EXPECT_EQ(keys, expected) << "no bookkeeping members, slots, lists or references";
    // SquareFeet is 50, from width 10 times depth 5. Height and AreaCount were never set and read
    // as 0.
    expectValues(**lobby, {{"Area.Name", "S:Lobby"},
                           {"Area.Width", "D:10"},
                           {"Area.SquareFeet", "D:50"},
                           {"Area.Height", "D:0"},
                           {"Area.AreaCount", "D:0"},
                           {"Area.Description", "S:"}});
    // The area without CompareID is filed under the zero GUID.
    EXPECT_NE(project.areasData.find(QUuid()), nullptr);
}

TEST_F(ProjectData, ItemsGiveMappedSlotsAndInternalKeys) {
    TIBF_File* file = storedFile();
    data.ImportFromFile(file, QString());
    const QUuid fixtureId = itemIdOf(file, 0, 0);
    const QUuid unknownId = itemIdOf(file, 1, 0);

    ASSERT_EQ(project.areaItemsData.size(), 2);
    const TResultDictionary& item = **project.areaItemsData.find(fixtureId);
    // After the mapped slots come the item's Internal keys, the file keys, Existing.IsDefined and
    // Internal.AreaID, which is the lobby's CompareID in braces and upper case.
    EXPECT_EQ(keysOf(item), QStringList({"Wattage", "Count", "Dimmable", "Model", "Internal.MustBeChanged",
                                         "Internal.Sexpressions1", "Internal.Sexpressions3",
                                         "Internal.ClassIdentifier", "Internal.Name", "File.BuildingType",
                                         "File.ZIP", "Existing.IsDefined", "Internal.AreaID"}));
    expectValues(item, {{"Wattage", "D:12.5"},
                        {"Count", "D:0"},
                        {"Dimmable", "B:true"},
                        {"Model", "S:X1"},
                        {"Internal.MustBeChanged", "B:true"},
                        {"Internal.Sexpressions1", "S:(+ 1 2)"},
                        {"Internal.Sexpressions3", "S:"},
                        {"Internal.ClassIdentifier", "S:LED Fixture"},
                        {"Internal.Name", "S:Troffer"},
                        {"File.BuildingType", "S:Office"},
                        {"File.ZIP", "S:12345"},
                        {"Existing.IsDefined", "B:true"},
                        {"Internal.AreaID", "S:{8F2A1C3E-0B4D-4E5F-9A6B-7C8D9E0F1A2B}"}});

    // The existing view holds only the mapped slots and MustBeChanged, each prefixed "Existing.".
    const TResultDictionary& existing = **project.existingAreaItemsData.find(fixtureId);
    EXPECT_EQ(keysOf(existing), QStringList({"Existing.Wattage", "Existing.Count", "Existing.Dimmable",
                                             "Existing.Model", "Existing.Internal.MustBeChanged"}));
    expectValues(existing, {{"Existing.Wattage", "D:12.5"}, {"Existing.Internal.MustBeChanged", "B:true"}});
    // The two views hold values of their own.
    EXPECT_NE(item.at("Wattage"), existing.at("Existing.Wattage"));

    // An item of a class without a mapping has empty dictionaries.
    EXPECT_TRUE((*project.areaItemsData.find(unknownId))->isEmpty());
    EXPECT_TRUE((*project.existingAreaItemsData.find(unknownId))->isEmpty());
}

TEST_F(ProjectData, AnItemInAnAreaWithoutCompareIDNamesTheZeroGuid) {
    TIBF_File* file = storedFile();
    // The Hall item is given a mapped class in memory only, then set up directly and not through
    // an import.
    TIBF_AreaItem* item = file->Areas().at(1)->AreaItems().at(0);
    item->SetClassIdentifier(QStringLiteral("LED Fixture"));
    data.SetupItemData(project.areaItemTempData, item, QStringLiteral("Office"), QString(), false, QString());
    // Hall has no CompareID, so AreaID is the zero GUID. MustBeChanged is false because the item
    // never set it, and ZIP is empty in this direct call.
    expectValues(project.areaItemTempData, {{"Internal.AreaID", "S:{00000000-0000-0000-0000-000000000000}"},
                                            {"Internal.MustBeChanged", "B:false"},
                                            {"File.ZIP", "S:"}});
}

TEST_F(ProjectData, ThePrefixDecidesWhetherTheItemDictionaryIsCleared) {
    TIBF_File* file = storedFile();
    TIBF_AreaItem* item = file->Areas().at(0)->AreaItems().at(0);
    project.areaItemTempData.add(QStringLiteral("Kept"), test::dbl(1));

    // A prefix without isExisting adds to what the dictionary holds.
    data.SetupItemData(project.areaItemTempData, item, QString(), QString(), false, QStringLiteral("Other."));
    EXPECT_TRUE(project.areaItemTempData.contains(QStringLiteral("Kept")));
    EXPECT_TRUE(project.areaItemTempData.contains(QStringLiteral("Other.Wattage")));
    EXPECT_TRUE(project.areaItemTempData.contains(QStringLiteral("Other.Internal.Name")));

    // With isExisting true, the dictionary is cleared and then filled with the four Existing slots
    // and Existing.Internal.MustBeChanged, five keys in all.
    data.SetupItemData(project.areaItemTempData, item, QString(), QString(), true,
                       QStringLiteral("Existing."));
    EXPECT_FALSE(project.areaItemTempData.contains(QStringLiteral("Kept")));
    EXPECT_EQ(project.areaItemTempData.size(), 5);
}

TEST_F(ProjectData, MappedNamesMeetingInternalKeys) {
    // Mapped names that collide with internal keys.
    store.addClassMapping("Odd", "", {{"Internal.Name", "S100_1"}, {"Internal.MustBeChanged", "B2"}});
    TIBF_AreaItem item;
    item.SetClassIdentifier(QStringLiteral("Odd"));
    item.SetName(QStringLiteral("Real name"));
    item.SetS100(1, QStringLiteral("Slot name"));
    item.SetB(2, true);
    data.SetupItemData(project.areaItemTempData, &item, QString(), QString(), false, QString());

    // The item's own flag replaces the mapped slot's value without a message.
    expectValues(project.areaItemTempData,
                 {{"Internal.MustBeChanged", "B:false"}, {"Internal.Name", "S:Slot name"}});
    // Only the Internal.Name collision gives a message, and the message names the class
    // identifier.
    EXPECT_EQ(messages.shown, QStringList{"Duplicates not allowed for property Internal.Name in Odd"});
}

TEST_F(ProjectData, ANewItemGetsEmptySlotValues) {
    // A new item gets zero, false or empty slot values, an Internal.Name of "New " plus the class
    // identifier, and the class is recorded for later duplicate messages.
    data.NewItemDataFromClassIdentifier(project.areaItemTempData, QStringLiteral("LED Fixture"), QString());
    EXPECT_EQ(keysOf(project.areaItemTempData), QStringList({"Wattage", "Count", "Dimmable", "Model",
                                                             "Internal.ClassIdentifier", "Internal.Name"}));
    expectValues(project.areaItemTempData, {{"Wattage", "D:0"},
                                            {"Count", "D:0"},
                                            {"Dimmable", "B:false"},
                                            {"Model", "S:"},
                                            {"Internal.ClassIdentifier", "S:LED Fixture"},
                                            {"Internal.Name", "S:New LED Fixture"}});
    EXPECT_EQ(project.identifierForDuplicatesNotAllowedException, QStringLiteral("LED Fixture"));

    // A class without a mapping leaves the dictionary empty.
    data.NewItemDataFromClassIdentifier(project.areaItemTempData, QStringLiteral("Unmapped"), QString());
    EXPECT_TRUE(project.areaItemTempData.isEmpty());
}

TEST_F(ProjectData, TheProgramGivesLookupTablesAndValueLists) {
    data.ImportFromFile(storedFile(), QString());

    // The dual table "rates" meets the simple table's name and is dropped.
    EXPECT_EQ(project.programLookupTables.size(), 2);
    // Table names and keys are lowercased, so "Rates" is found as "rates". Dual keys are joined
    // with "##", as in "office##mon".
    const TLookupTable* rates = project.programLookupTables.find(QStringLiteral("rates"));
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(rates->size(), 2);
    EXPECT_EQ(rates->at(QStringLiteral("small")), QStringLiteral("1")) << "the first of a repeated key stays";
    EXPECT_EQ(rates->at(QStringLiteral("large")), QStringLiteral("2"));
    const TLookupTable* hours = project.programLookupTables.find(QStringLiteral("hours"));
    ASSERT_NE(hours, nullptr);
    EXPECT_EQ(hours->at(QStringLiteral("office##mon")), QStringLiteral("10"));

    ASSERT_EQ(project.valueLists.size(), 1u);
    EXPECT_EQ(project.valueLists[0].name, QStringLiteral("LampType"));
    EXPECT_EQ(project.valueLists[0].values, QStringList({"T8", "LED"}));
}

TEST_F(ProjectData, UndefinedProgramTextsLeaveTablesAndListsAlone) {
    struct Case {
        const char* tables;
        const char* lists;
    };
    // Both "null" and empty text leave the tables empty and the value list already there
    // unchanged.
    for (const Case& c : {Case{"null", ""}, Case{"", "null"}}) {
        TIBF_Program program;
        program.SetProgramLookupTables(QString::fromUtf8(c.tables));
        program.SetValueListValues(QString::fromUtf8(c.lists));
        project.valueLists = {{QStringLiteral("Kept"), {}}};
        data.ImportProgram(&program);
        EXPECT_TRUE(project.programLookupTables.isEmpty()) << c.tables;
        ASSERT_EQ(project.valueLists.size(), 1u) << c.lists;
        EXPECT_EQ(project.valueLists[0].name, QStringLiteral("Kept"));
    }
}

TEST_F(ProjectData, ProgramTextsThatAreNotJsonObjectsEndTheImport) {
    // Invalid JSON and a JSON array both make ImportProgram throw, for the tables and for the
    // value lists.
    for (const char* text : {"not json", "[1, 2]"}) {
        TIBF_Program program;
        program.SetProgramLookupTables(QString::fromUtf8(text));
        EXPECT_ANY_THROW(data.ImportProgram(&program)) << text;
        TIBF_Program lists;
        lists.SetValueListValues(QString::fromUtf8(text));
        EXPECT_ANY_THROW(data.ImportProgram(&lists)) << text;
    }
}

TEST_F(ProjectData, TwoAreasWithoutCompareIDEndTheImport) {
    TIBF_File* file = storedFile();
    // With the lobby's CompareID cleared, both areas map to the zero GUID, and the second of them
    // throws EListError.
    file->Areas().at(0)->SetCompareID({});
    try {
        data.ImportFromFile(file, QString());
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Duplicates not allowed"));
    }
    EXPECT_EQ(project.areasData.size(), 1) << "what was added up to then stays";
}

TEST_F(ProjectData, AFileWithoutInfoRecordsOrProgramImportsEmptyTexts) {
    TIBF_File file;
    data.ImportFromFile(&file, QStringLiteral("bare"));
    // With no info records and no program, the file keys hold empty strings, and only the
    // ClassIdentifier and funding-source keys remain in basicFileData.
    expectValues(project.defaultFileData, {{"File.BuildingType", "S:"}, {"File.ZIP", "S:"}});
    EXPECT_EQ(keysOf(project.basicFileData),
              QStringList({"File.ClientInfo.ClassIdentifier", "File.BuildingInfo.ClassIdentifier",
                           "File.SelectedFundingSources"}));
    EXPECT_TRUE(project.selectedProgramName.isEmpty());
    EXPECT_TRUE(project.FGlobalScriptProperties->items.empty());
    // A null file throws EProjectImportError.
    EXPECT_THROW(data.ImportFromFile(nullptr, QString()), EProjectImportError);
}

} // namespace
} // namespace vorn

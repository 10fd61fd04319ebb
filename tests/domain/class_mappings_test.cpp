/*
 * Tests the area-item and value-list class mapping registries, which are built from mapping
 * modules and value-list mappings saved into a local store. Each test saves records through the
 * fixture helpers, then calls initialize to rebuild both registries. It then checks the lookups,
 * module lists, resolved property accessors and the conversions that SetValue applies. Area-item
 * lookups by class identifier, name or column ignore case, while the value-list registry matches
 * type names exactly. Separate tests cover ParseCommaText and TTemporaryValueListOverrides, which
 * need no store.
 */
#include "domain/entities/area_item.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "platform/rtl/format_settings.h"
#include "tests/domain/store_test_support.h"
#include "tests/json/qt_print.h"

namespace vorn {
namespace {

// One property row for the mapping helper. Only name and column must be given; the rest default to
// empty text and false, so {"Wattage", "F3"} leaves the data type and value list empty and lets
// the registry derive them.
struct PropertySpec {
    const char* name;
    const char* column;
    const char* dataType = "";
    const char* valueList = "";
    bool excludeFromHash = false;
    bool manual = false;
};

// Fixture whose helpers save mapping entities through manager() into the store opened for each
// test.
class ClassMappings : public domaintest::LocalStoreTest {
protected:
    // openStore runs after the base SetUp, so each test starts with an open store. The empty-store
    // test relies on no mappings having been saved yet.
    void SetUp() override {
        LocalStoreTest::SetUp();
        openStore();
    }

    // The module is handed to manager().Save right away, so a later mapping call can SaveOrUpdate
    // it together with its new class mapping.
    TIBF_AreaItemClassMappingModule* module(const char* name) {
        auto* m = new TIBF_AreaItemClassMappingModule;
        m->SetMappingModule(QString::fromUtf8(name));
        manager().Save(m);
        return m;
    }
    // Builds a class mapping with one mapping property per spec and appends it to owner. A null
    // targetType is left null, and the target-type test shows that such a mapping binds to
    // IBF_AreaItem. Every property gets display group General.
    TIBF_AreaItemClassMapping* mapping(TIBF_AreaItemClassMappingModule* owner, const char* classIdentifier,
                                       std::initializer_list<PropertySpec> properties,
                                       Nullable<QString> targetType = {}) {
        auto* cm = new TIBF_AreaItemClassMapping;
        cm->SetClassIdentifier(QString::fromUtf8(classIdentifier));
        cm->SetTargetType(targetType);
        // The quotes keep "Deemed Savings" as one group when the registry splits this text, giving
        // General and Deemed Savings.
        cm->SetDisplayGroups(QStringLiteral("General,\"Deemed Savings\""));
        for (const PropertySpec& spec : properties) {
            auto* p = new TIBF_MappingProperty;
            p->SetName(QString::fromUtf8(spec.name));
            p->SetColumnName(QString::fromUtf8(spec.column));
            p->SetDataType(QString::fromUtf8(spec.dataType));
            p->SetValueListClassType(QString::fromUtf8(spec.valueList));
            p->SetIsExcludeFromHash(spec.excludeFromHash);
            p->SetAllowManualVLEntries(spec.manual);
            p->SetDisplayGroup(QStringLiteral("General"));
            cm->Properties().append(p);
        }
        // SaveOrUpdate fits an owner already saved by module(), and Flush writes the pending rows
        // before initialize reads the store.
        owner->ClassMappings().append(cm);
        manager().SaveOrUpdate(owner);
        manager().Flush();
        return cm;
    }
    // Saves one value-list mapping that names the column of TIBF_ValueList holding the values and
    // the data type written for it.
    void valueListMapping(const char* classIdentifier, const char* column, const char* dataType) {
        auto* m = new TIBF_ValueListMapping;
        m->SetClassIdentifier(QString::fromUtf8(classIdentifier));
        m->SetColumnName(QString::fromUtf8(column));
        m->SetDataType(QString::fromUtf8(dataType));
        manager().Save(m);
    }
    // Static because both registries are globals. Tests call it once after saving everything and
    // before any lookup; value lists are rebuilt first.
    static void initialize() {
        valueListClassMappings.Initialize();
        areaItemClassMappings.Initialize();
    }
};

// With nothing saved, the registry still lists the two built-in mappings, in lower case, under
// module Default. GetModuleNames leaves that module out.
TEST_F(ClassMappings, AnEmptyStoreGivesTheTwoBuiltInMappings) {
    initialize();
    EXPECT_EQ(areaItemClassMappings.GetMappings(),
              QStringList({QStringLiteral("defaultclientinfomapping"),
                           QStringLiteral("defaultbuildinginfomapping")}));
    EXPECT_TRUE(areaItemClassMappings.GetModuleNames().isEmpty());
    const TAreaItemClassMapping* client =
        areaItemClassMappings.GetMapping(QStringLiteral("DefaultClientInfoMapping"));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->TargetType, QStringLiteral("IBF_ClientInfo"));
    EXPECT_EQ(client->MappingModul, QStringLiteral("Default"));
    EXPECT_EQ(areaItemClassMappings.GetMapping(QStringLiteral("defaultbuildinginfomapping"))->TargetType,
              QStringLiteral("IBF_BuildingInfo"));
    EXPECT_TRUE(valueListClassMappings.GetMappings().isEmpty());
}

// Three mappings show how the target type works. A null target binds to the area item, IBF_Area is
// dropped, and IBF_ClientInfo is kept but resolves columns on the client-info class.
TEST_F(ClassMappings, TargetTypesDecideWhichMappingsAreKeptAndWhereTheyBind) {
    auto* lighting = module("Lighting");
    mapping(lighting, "LightFixture",
            {{"Wattage", "F3"}, {"Lamp Type", "s100_2"}, {"Missing", "NoSuchColumn"}});
    mapping(lighting, "AreaMapping", {{"Name", "Name"}}, QStringLiteral("IBF_Area"));
    mapping(module("Client"), "ClientExtra", {{"Contact", "S100_1"}}, QStringLiteral("IBF_ClientInfo"));
    initialize();

    // AreaMapping targets IBF_Area, which the registry does not keep, so even the case-insensitive
    // lookup finds nothing.
    EXPECT_EQ(areaItemClassMappings.GetMapping(QStringLiteral("AREAMAPPING")), nullptr);
    TAreaItemClassMapping* fixture = areaItemClassMappings.GetMapping(QStringLiteral("LIGHTFIXTURE"));
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(fixture->ClassIdentifier, QStringLiteral("LightFixture"));
    EXPECT_EQ(fixture->TargetType, QStringLiteral("IBF_AreaItem"));
    EXPECT_EQ(fixture->MappingModul, QStringLiteral("Lighting"));
    EXPECT_EQ(fixture->DisplayGroups,
              QStringList({QStringLiteral("General"), QStringLiteral("Deemed Savings")}));
    // Three specs give two accessors, because column NoSuchColumn matches no property and its row
    // is dropped.
    ASSERT_EQ(fixture->Properties().size(), 2);
    EXPECT_EQ(fixture->Properties()[0]->RTTIProperty(),
              TIBF_AreaItem::descriptor().findProperty(QStringLiteral("F3")));
    // The spec gave the column as "s100_2", and the column match ignores case, so it resolves to
    // the property named S100_2.
    EXPECT_EQ(fixture->Properties()[1]->RTTIProperty()->name, QStringLiteral("S100_2"));
    // With no data type stored, the type is derived from the column's property: F slots give
    // Nullable<System.Double> and S100 slots give Nullable<System.string>.
    EXPECT_EQ(fixture->Properties()[0]->DataType(), QStringLiteral("Nullable<System.Double>"));
    EXPECT_EQ(fixture->Properties()[1]->DataType(), QStringLiteral("Nullable<System.string>"));

    TAreaItemClassMapping* client = areaItemClassMappings.GetMapping(QStringLiteral("clientextra"));
    ASSERT_NE(client, nullptr);
    // Column S100_1 is resolved on TIBF_ClientInfo rather than the area item, because the
    // mapping's target type is IBF_ClientInfo.
    EXPECT_EQ(client->Properties()[0]->RTTIProperty()->declaringClass, &TIBF_ClientInfo::descriptor());

    // Client is not listed even though its mapping is kept, and the built-in Default module is not
    // listed either.
    EXPECT_EQ(areaItemClassMappings.GetModuleNames(), QStringList({QStringLiteral("Lighting")}));
    // Returns the lower-cased identifiers of the kept mappings in the same module as the given
    // one. AreaMapping was dropped, so only lightfixture remains, and an unknown identifier gives
    // an empty list.
    EXPECT_EQ(areaItemClassMappings.GetListOfClassIdentifiersInSameModule(QStringLiteral("LightFixture")),
              QStringList({QStringLiteral("lightfixture")}));
    EXPECT_TRUE(
        areaItemClassMappings.GetListOfClassIdentifiersInSameModule(QStringLiteral("Nope")).isEmpty());
    // The module name also matches regardless of case: DEFAULT finds the two built-in mappings.
    EXPECT_EQ(areaItemClassMappings.GetListOfClassIdentifiersInModule(QStringLiteral("DEFAULT")).size(), 2);
}

// "motors" and "Motors" collapse into one entry spelled motors, and the list is sorted with
// Boilers first.
TEST_F(ClassMappings, ModuleNamesAreSortedWithoutDuplicates) {
    mapping(module("motors"), "M1", {});
    mapping(module("Boilers"), "B1", {});
    mapping(module("Motors"), "M2", {});
    initialize();
    EXPECT_EQ(areaItemClassMappings.GetModuleNames(),
              QStringList({QStringLiteral("Boilers"), QStringLiteral("motors")}));
}

// The identifier differs from a built-in only in case, so it collides. Initialize throws
// EListError, and afterwards the registry still holds just the two built-ins.
TEST_F(ClassMappings, AnIdentifierMetTwiceFailsWithTheDuplicateError) {
    mapping(module("Clients"), "defaultCLIENTinfomapping", {}, QStringLiteral("IBF_ClientInfo"));
    // Value lists are initialised on their own here, so the expected throw can only come from the
    // area-item registry.
    valueListClassMappings.Initialize();
    try {
        areaItemClassMappings.Initialize();
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Duplicates not allowed"));
    }
    EXPECT_EQ(areaItemClassMappings.GetMappings().size(), 2);
}

// The third spec's column "f1" matches F1 regardless of case. The accessor stays in the first slot
// but takes the later spec's name and both flags, so three specs leave two accessors with Other
// second.
TEST_F(ClassMappings, ARepeatedColumnUpdatesTheFirstAccessorInPlace) {
    mapping(module("M"), "Item", {{"First", "F1"}, {"Other", "I1"}, {"Second", "f1", "", "", true, true}});
    initialize();
    const auto& properties = areaItemClassMappings.GetMapping(QStringLiteral("item"))->Properties();
    ASSERT_EQ(properties.size(), 2);
    EXPECT_EQ(properties[0]->Name(), QStringLiteral("Second"));
    EXPECT_TRUE(properties[0]->IsExcludeFromHash());
    EXPECT_TRUE(properties[0]->IsValueListManualEntry());
    EXPECT_EQ(properties[1]->Name(), QStringLiteral("Other"));
}

// Stored data type texts are normalised: "Double" gives Nullable<System.Double>, "int32" gives
// Nullable<System.Integer>, and the unknown "picklist" gives Orm.Nullable<System.Double>. Empty
// types are derived as before, boolean for B1 and string for Name.
TEST_F(ClassMappings, StoredDataTypesAndWhatSetValueWrites) {
    mapping(module("M"), "Item",
            {{"Supported", "F3", "Double"},
             {"Unknown", "F4", "picklist"},
             {"Count", "I2", "int32"},
             {"Flag", "B1"},
             {"Text", "S100_1"},
             {"Title", "Name"}});
    initialize();
    TAreaItemClassMappingAccessor accessor(QStringLiteral("item"));
    ASSERT_TRUE(accessor.IsValidMapping());
    ASSERT_EQ(accessor.PropertyCount(), 6);
    EXPECT_EQ(accessor.GetPropertyAccessor(0)->DataType(), QStringLiteral("Nullable<System.Double>"));
    EXPECT_EQ(accessor.GetPropertyAccessor(1)->DataType(), QStringLiteral("Orm.Nullable<System.Double>"));
    EXPECT_EQ(accessor.GetPropertyAccessor(2)->DataType(), QStringLiteral("Nullable<System.Integer>"));
    EXPECT_EQ(accessor.GetPropertyAccessor(3)->DataType(), QStringLiteral("Nullable<System.Boolean>"));
    EXPECT_EQ(accessor.GetPropertyAccessor(5)->DataType(), QStringLiteral("string"));

    // Invariant settings make "2.5" parse with a dot as the decimal separator whatever the
    // machine's locale.
    ScopedFormatSettings invariant(FormatSettings::invariant());
    TIBF_AreaItem item;
    // F4 starts at 9.0, so the Unknown case shows that the write clears the value rather than
    // leaving it.
    item.SetF(3, 1.0);
    item.SetF(4, 9.0);
    item.SetName(QStringLiteral("old"));
    struct Case {
        const char* property;
        QVariant value;
        QVariant expected; // as the property reads back
    };
    const Case cases[] = {
        {"Supported", QStringLiteral("abc"), 1.0}, // no conversion: unchanged
        {"Supported", QStringLiteral("2.5"), 2.5}, // text in the user's format
        {"Supported", QVariant(), QVariant()},     // null gives null
        {"Unknown", 7.0, QVariant()},              // unknown type: the empty value
        {"Count", 2.5, 2},                         // halves round to even
        {"Count", QStringLiteral("12"), 12},       //
        {"Count", QStringLiteral("x"), 12},        // unchanged
        {"Flag", QStringLiteral("True"), true},    //
        {"Flag", 0, false},                        //
        {"Text", 12.5, QStringLiteral("12.5")},    //
        {"Title", QVariant(), QString()},          // null text gives the empty text
        {"Title", QStringLiteral("Lamp"), QStringLiteral("Lamp")},
    };
    // All cases write the same item in order, so an unchanged case keeps the value of the case
    // before. For example, "x" leaves Count at the 12 written just before it.
    for (const Case& c : cases) {
        const TAreaItemPropertyMappingAccessor* pa =
            accessor.GetPropertyAccessorByString(QString::fromLatin1(c.property).toUpper());
        ASSERT_NE(pa, nullptr) << c.property;
        pa->SetValue(&item, c.value);
        EXPECT_EQ(pa->GetValue(&item).data, c.expected)
            << c.property << " <- " << c.value.toString().toStdString();
    }
    // A typed write goes through unconverted, and its failures reach the caller.
    accessor.GetPropertyAccessor(2)->SetValue(&item, TValue{QVariant(41)});
    EXPECT_EQ(item.I(2).ValueOrDefault(), 41);
    TIBF_Program wrongClass;
    // TIBF_Program is not an area item, so the typed write into it throws instead of being
    // ignored.
    EXPECT_THROW(accessor.GetPropertyAccessor(2)->SetValue(&wrongClass, TValue{QVariant(1)}), Exception);
}

// Covers lookups by RTTI property, by mapped name and by column name, all ignoring case, plus the
// index range check.
TEST_F(ClassMappings, AccessorLookUps) {
    mapping(module("M"), "Item", {{"Wattage", "F3"}, {"Lamp", "S100_2"}});
    initialize();
    TAreaItemClassMappingAccessor accessor(QStringLiteral("ITEM"));
    const TRttiProperty* s100_2 = TIBF_AreaItem::descriptor().findProperty(QStringLiteral("S100_2"));
    EXPECT_EQ(accessor.GetPropertyAccessorByRTTIProperty(s100_2)->Name(), QStringLiteral("Lamp"));
    EXPECT_EQ(accessor.GetPropertyAccessorByString(QStringLiteral("wattage"))->RTTIProperty()->name,
              QStringLiteral("F3"));
    EXPECT_EQ(accessor.GetPropertyAccessorByString(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(accessor.GetPropertyNameByColumnName(QStringLiteral("f3")), QStringLiteral("Wattage"));
    // An unmapped column gives empty text, not an exception.
    EXPECT_EQ(accessor.GetPropertyNameByColumnName(QStringLiteral("F4")), QString());
    // With two properties, index 2 is one past the end. Both this and -1 throw EListError.
    EXPECT_THROW(accessor.GetPropertyAccessor(2), EListError);
    EXPECT_THROW(accessor.GetPropertyAccessor(-1), EListError);

    // The object form also checks that the mapping targets the object's class.
    TIBF_AreaItem item;
    item.SetClassIdentifier(QStringLiteral("item"));
    EXPECT_TRUE(TAreaItemClassMappingAccessor(&item).IsValidMapping());
    TIBF_ClientInfo client;
    client.SetClassIdentifier(QStringLiteral("Item"));
    // "Item" finds the area-item mapping, but the object is client info. The accessor keeps the
    // mapping yet reports it invalid and exposes no properties: the count is 0 and lookups give
    // null instead of throwing.
    TAreaItemClassMappingAccessor wrongTarget(&client);
    EXPECT_FALSE(wrongTarget.IsValidMapping());
    EXPECT_NE(wrongTarget.Mapping(), nullptr);
    EXPECT_EQ(wrongTarget.PropertyCount(), 0);
    EXPECT_EQ(wrongTarget.GetPropertyAccessor(0), nullptr);
    EXPECT_EQ(wrongTarget.GetPropertyAccessorByString(QStringLiteral("Wattage")), nullptr);
    // A null object gives an invalid accessor rather than an exception.
    EXPECT_FALSE(TAreaItemClassMappingAccessor(static_cast<TBOBaseObject*>(nullptr)).IsValidMapping());
    // A client record without a class identifier uses the built-in mapping.
    TIBF_ClientInfo plain;
    EXPECT_TRUE(TAreaItemClassMappingAccessor(&plain).IsValidMapping());
}

// VL_Bad is dropped because its column matches no property of TIBF_ValueList, which leaves two
// value-list mappings.
TEST_F(ClassMappings, ValueListRegistryAndValueListsOfProperties) {
    valueListMapping("VL_Color", "stringvalue", "String");
    valueListMapping("VL_Size", "FloatValue", "decimal");
    valueListMapping("VL_Bad", "NoSuchColumn", "string");
    mapping(module("M"), "Item",
            {{"Color", "S100_1", "", "VL_Color", false, false}, {"Size", "F1", "", "vl_size"}});
    initialize();

    EXPECT_EQ(valueListClassMappings.GetMappings().size(), 2);
    EXPECT_TRUE(valueListClassMappings.GetHasMapping(QStringLiteral("VL_Color")));
    // Value-list lookups match case exactly, unlike the area-item registry, so vl_color is not
    // found and empty text finds nothing.
    EXPECT_FALSE(valueListClassMappings.GetHasMapping(QStringLiteral("vl_color")));
    EXPECT_FALSE(valueListClassMappings.GetHasMapping(QString()));
    // "String" is kept as written, while "decimal" is normalised to Orm.Nullable<System.Double>.
    EXPECT_EQ(valueListClassMappings.GetMapping(QStringLiteral("VL_Color"))->DataType,
              QStringLiteral("String"));
    EXPECT_EQ(valueListClassMappings.GetMapping(QStringLiteral("VL_Size"))->DataType,
              QStringLiteral("Orm.Nullable<System.Double>"));

    TIBF_ValueList entry;
    const TValueListClassMapping* color = valueListClassMappings.GetMapping(QStringLiteral("VL_Color"));
    // The write lands in StringValue, because the stored column "stringvalue" resolved to that
    // property regardless of case.
    color->SetValue(&entry, TValue{QStringLiteral("red")});
    EXPECT_EQ(entry.StringValue(), QStringLiteral("red"));
    EXPECT_EQ(color->GetValue(&entry).data, QStringLiteral("red"));

    TAreaItemClassMappingAccessor accessor(QStringLiteral("Item"));
    const TAreaItemPropertyMappingAccessor* colorProperty = accessor.GetPropertyAccessor(0);
    EXPECT_TRUE(colorProperty->HasValueList());
    // The Size property names "vl_size", which the exact-case value-list lookup does not find, so
    // it has no value list.
    EXPECT_FALSE(accessor.GetPropertyAccessor(1)->HasValueList());

    TIBF_Program program;
    // The program's JSON supplies the allowed values per value-list type name and, separately, a
    // flag that overrides manual entry.
    program.SetValueListValues(
        QStringLiteral(R"({"items":[{"ValueListTypeName":"VL_Color","Values":["red","green"]}]})"));
    program.SetValueListOverrideManualEntries(
        QStringLiteral(R"({"items":[{"ValueListTypeName":"VL_Color","value":true}]})"));
    // manual is an out parameter. For Color it comes back true from the program's override
    // although the spec said false; for Size, which has no value list, the list is empty and
    // manual is reset to false.
    bool manual = true;
    EXPECT_EQ(colorProperty->GetValueListStrings(&program, manual),
              QStringList({QStringLiteral("red"), QStringLiteral("green")}));
    EXPECT_TRUE(manual);
    EXPECT_TRUE(accessor.GetPropertyAccessor(1)->GetValueListStrings(&program, manual).isEmpty());
    EXPECT_FALSE(manual);
}

// Blanks and commas both separate entries outside double quotes. A quoted run stays whole, a
// doubled quote inside it gives one quote, two adjacent commas give an empty entry, and empty
// input gives an empty list.
TEST(CommaText, SplitsOnCommasAndBlanksAndHonoursQuotes) {
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"General", {QStringLiteral("General")}},
        {"A,B", {QStringLiteral("A"), QStringLiteral("B")}},
        {"Deemed Savings", {QStringLiteral("Deemed"), QStringLiteral("Savings")}},
        {"\"Deemed Savings\", General", {QStringLiteral("Deemed Savings"), QStringLiteral("General")}},
        {"\"say \"\"hi\"\"\"", {QStringLiteral("say \"hi\"")}},
        {"A,,B", {QStringLiteral("A"), QString(), QStringLiteral("B")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCommaText(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Adding under an existing name replaces its list but keeps its place, so Colors stays first.
// GetOverride hands out a copy, matches names with exact case, and gives null for an unknown name.
TEST(TemporaryValueListOverrides, StoresCopiesAndReplacesByName) {
    TTemporaryValueListOverrides overrides;
    overrides.AddOverride(QStringLiteral("Colors"), {QStringLiteral("red")});
    overrides.AddOverride(QStringLiteral("Sizes"), {QStringLiteral("S")});
    overrides.AddOverride(QStringLiteral("Colors"), {QStringLiteral("blue"), QStringLiteral("green")});
    EXPECT_EQ(overrides.GetValueListNames(),
              QStringList({QStringLiteral("Colors"), QStringLiteral("Sizes")}));
    auto colors = overrides.GetOverride(QStringLiteral("Colors"));
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(*colors, QStringList({QStringLiteral("blue"), QStringLiteral("green")}));
    // The change affects only the returned copy; the stored list keeps its two entries.
    colors->append(QStringLiteral("changed copy"));
    EXPECT_EQ(overrides.GetOverride(QStringLiteral("Colors"))->size(), 2);
    EXPECT_EQ(overrides.GetOverride(QStringLiteral("colors")), nullptr);
    overrides.Clear();
    EXPECT_TRUE(overrides.GetValueListNames().isEmpty());
}

} // namespace
} // namespace vorn

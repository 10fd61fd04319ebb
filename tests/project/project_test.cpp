// The project model: adding values, duplicate keys, shared values and a new
// project's state.

#include "tests/project/project_fixture.h"

namespace vorn::test {
namespace {

// Collects every text passed to the project's message-box event, so a test can compare all the
// messages shown as one list.
struct Messages {
    QStringList shown;
    void operator()(TProject&, const QString& text) { shown << text; }
};

TEST(Project, ANewProjectIsEmptyWithAnEmptyGlobalPropertySet) {
    TProject p;
    EXPECT_TRUE(p.defaultFileData.isEmpty());
    EXPECT_TRUE(p.areaItemsData.isEmpty());
    EXPECT_TRUE(p.programLookupTables.isEmpty());
    EXPECT_TRUE(p.valueLists.empty());
    // ASSERT stops the test here if the set is missing, so the lines below never dereference a
    // null pointer.
    ASSERT_NE(p.FGlobalScriptProperties, nullptr);
    EXPECT_TRUE(p.FGlobalScriptProperties->items.empty());
    EXPECT_EQ(p.FGlobalScriptProperties->FindGlobalProperty("x"), nullptr);
    EXPECT_FALSE(p.isChanged);
    // Pins the flag table at twenty entries, so adding or dropping a flag shows up here; each
    // entry pairs a name with a bool member pointer, read below through p.*flag.field.
    ASSERT_EQ(TProject::EvaluationFlags().size(), 20u);
    for (const TProject::FlagField& flag : TProject::EvaluationFlags())
        EXPECT_FALSE(p.*flag.field) << flag.name;
}

TEST(Project, ADuplicateKeyKeepsTheFirstValueAndTellsTheAuthor) {
    TProject p;
    Messages messages;
    p.OnMessageBox = TProjectMessageEvent::call(&messages);
    // This identifier ends the duplicate message, as in "in File" below.
    p.identifierForDuplicatesNotAllowedException = "File";
    const TResultRef first = str("12345");
    p.AddKeyValue(p.defaultFileData, "File.ZIP", first, TResultDatatype::rdtString);
    // A second add of the same key only raises the message, and the stored entry is still the
    // first reference, checked by pointer equality below.
    p.AddKeyValue(p.defaultFileData, "File.ZIP", str("99999"), TResultDatatype::rdtString);
    p.AddKeyValue(p.defaultFileData, "File.Other", str("x"), TResultDatatype::rdtString);
    EXPECT_EQ(messages.shown, QStringList{"Duplicates not allowed for property File.ZIP in File"});
    EXPECT_EQ(p.defaultFileData.at("File.ZIP"), first);
    EXPECT_EQ(p.defaultFileData.size(), 2) << "the caller goes on with the next key";
}

TEST(Project, AddKeyValueSetsTheGivenType) {
    TProject p;
    const TResultRef value = str("x");
    // The stored entry takes the type argument, rdtBoolean here, while the string member of the
    // passed value keeps "x".
    p.AddKeyValue(p.areaData, "Area.Flag", value, TResultDatatype::rdtBoolean);
    EXPECT_EQ(p.areaData.at("Area.Flag")->dataType, TResultDatatype::rdtBoolean);
    EXPECT_EQ(value->valueString, "x") << "the other members travel unchanged";
}

TEST(Project, ResultTypeNames) {
    const std::pair<TResultDatatype, const char*> names[] = {{TResultDatatype::rdtDouble, "rdtDouble"},
                                                             {TResultDatatype::rdtBoolean, "rdtBoolean"},
                                                             {TResultDatatype::rdtString, "rdtString"},
                                                             {TResultDatatype::rdtError, "rdtError"}};
    for (const auto& [type, name] : names) {
        EXPECT_EQ(ResultDatatypeName(type), name);
        TResultDatatype back = TResultDatatype::rdtError;
        EXPECT_TRUE(ResultDatatypeFromName(name, back));
        EXPECT_EQ(back, type);
    }
    TResultDatatype t;
    // Name lookup is case-sensitive, so the lower-cased spelling is refused.
    EXPECT_FALSE(ResultDatatypeFromName("rdtdouble", t));
}

TEST(OrderedDictionaryTest, KeepsInsertionOrderAcrossRemovals) {
    OrderedDictionary<QString, int> d;
    d.add("c", 1);
    d.add("a", 2);
    d.add("b", 3);
    // Adding a key that exists and reading one that doesn't both raise EListError, rather than
    // overwriting or inserting a default.
    EXPECT_THROW(d.add("a", 9), EListError);
    EXPECT_THROW(d.at("z"), EListError);
    // Removing "c" keeps the order of the keys left; addOrSet then overwrites "a" in place and
    // appends "d" at the end, so the walk gives a5, b3, d6.
    EXPECT_TRUE(d.remove("c"));
    d.addOrSet("a", 5);
    d.addOrSet("d", 6);
    QStringList order;
    for (const auto& [key, value] : d)
        order << key + QString::number(value);
    EXPECT_EQ(order, (QStringList{"a5", "b3", "d6"}));
    EXPECT_EQ(d.at("b"), 3);
}

} // namespace
} // namespace vorn::test

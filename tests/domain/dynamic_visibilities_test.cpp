/*
 * Tests JSONDynamicVisibilities, a list of items keyed by lower-cased property name, each with a
 * visibility flag and a 32-bit background colour. Unknown names read as visible with colour 0.
 * Lookups ignore case and take the first match, while AddOrModify and AddOrModifyColor change the
 * last match or append a new lower-cased item. ToJson and FromJson round-trip the list; FromJson
 * gives null for JSON null and throws EJSONDynamicVisibilitiesError for a top-level array.
 */
#include "domain/dynamic_visibilities.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(DynamicVisibilitiesTest, UnknownNamesAreVisibleWithoutColour) {
    JSONDynamicVisibilities v;
    EXPECT_TRUE(v.IsVisible(QStringLiteral("F1")));
    EXPECT_EQ(v.GetBackgroundColor(QStringLiteral("F1")), 0u);
    EXPECT_FALSE(v.HasItem(QStringLiteral("F1")));
}

TEST(DynamicVisibilitiesTest, AddingCreatesLowerCasedItems) {
    JSONDynamicVisibilities v;
    // A colour change on a new name creates a visible item, and a visibility change on a new name
    // creates one with colour 0.
    v.AddOrModifyColor(QStringLiteral("Colour"), 0xFF00FF);
    v.AddOrModify(QStringLiteral("Hidden"), false);
    ASSERT_EQ(v.items.size(), 2);
    EXPECT_EQ(v.items[0].mappedPropertyName, QStringLiteral("colour"));
    EXPECT_TRUE(v.items[0].isVisible);
    EXPECT_EQ(v.items[1].backgroundColor, 0u);
    EXPECT_FALSE(v.IsVisible(QStringLiteral("HIDDEN")));
}

// Two items differ only in case. Queries read item 0, while both changes land on item 1 and leave
// item 0's colour of 1 untouched.
TEST(DynamicVisibilitiesTest, QueriesTakeTheFirstMatchAndChangesTheLast) {
    JSONDynamicVisibilities v;
    v.items.append({QStringLiteral("Name"), true, 1});
    v.items.append({QStringLiteral("NAME"), false, 2});
    EXPECT_TRUE(v.IsVisible(QStringLiteral("name")));
    EXPECT_EQ(v.GetBackgroundColor(QStringLiteral("name")), 1u);
    v.AddOrModify(QStringLiteral("name"), true);
    v.AddOrModifyColor(QStringLiteral("name"), 7);
    EXPECT_TRUE(v.items[1].isVisible);
    EXPECT_EQ(v.items[1].backgroundColor, 7u);
    EXPECT_EQ(v.items[0].backgroundColor, 1u);
}

TEST(DynamicVisibilitiesTest, JsonRoundTrip) {
    JSONDynamicVisibilities v;
    // The name is lower-cased and its quote escaped in the JSON, and the largest unsigned colour
    // is written as 4294967295.
    v.AddOrModify(QStringLiteral("A\"b"), false);
    v.AddOrModifyColor(QStringLiteral("c"), 4294967295u);
    const QString json = v.ToJson();
    EXPECT_EQ(json,
              QStringLiteral(
                  "{\"items\":[{\"mappedPropertyName\":\"a\\\"b\",\"isVisible\":false,\"backgroundColor\":0},"
                  "{\"mappedPropertyName\":\"c\",\"isVisible\":true,\"backgroundColor\":4294967295}]}"));
    auto back = JSONDynamicVisibilities::FromJson(json);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->items.size(), 2);
    EXPECT_EQ(back->items[0].mappedPropertyName, QStringLiteral("a\"b"));
    EXPECT_EQ(back->items[1].backgroundColor, 4294967295u);
    EXPECT_EQ(JSONDynamicVisibilities::FromJson(QStringLiteral("null")), nullptr);
    EXPECT_THROW(JSONDynamicVisibilities::FromJson(QStringLiteral("[1]")), EJSONDynamicVisibilitiesError);
}

// Each name gets its own record and must come back exactly as written, with its percent sequences
// intact.
TEST(DynamicVisibilitiesTest, NamesWithPercentSignsSurviveTheJsonRoundTrip) {
    const char* const names[] = {"a%1", "%2b", "%3", "rate %"};
    for (const char* name : names) {
        JSONDynamicVisibilities v;
        v.AddOrModifyColor(QString::fromLatin1(name), 7u);
        auto back = JSONDynamicVisibilities::FromJson(v.ToJson());
        ASSERT_NE(back, nullptr) << name;
        ASSERT_EQ(back->items.size(), 1) << name;
        EXPECT_EQ(back->items[0].mappedPropertyName, QString::fromLatin1(name));
        EXPECT_EQ(back->items[0].backgroundColor, 7u) << name;
    }
}

// Whole numbers from 0 to 4294967295 are kept. Negatives down to -2147483648 are taken as signed
// 32-bit bit patterns, so -1 gives 4294967295. Fractions are truncated toward zero (7.9 gives 7),
// and anything outside that range, a string or null gives 0.
TEST(DynamicVisibilitiesTest, ColoursReadFromJsonAreTheir32BitsOrZeroOutOfRange) {
    const struct {
        const char* number;
        quint32 colour;
    } cases[] = {
        {"0", 0u},
        {"16711935", 16711935u},
        {"4294967295", 4294967295u},
        {"-1", 4294967295u},          // written as a signed 32-bit integer
        {"-2147483648", 2147483648u}, // the smallest signed 32-bit integer
        {"7.9", 7u},
        {"-0.5", 0u},
        {"4294967296", 0u},
        {"-2147483649", 0u},
        {"1e300", 0u},
        {"-1e300", 0u},
        {"\"12\"", 0u},
        {"null", 0u},
    };
    for (const auto& c : cases) {
        // The raw number text replaces %1, so each case is parsed as a JSON literal, and "\"12\""
        // becomes a JSON string.
        const QString json = QStringLiteral("{\"items\":[{\"mappedPropertyName\":\"a\",\"isVisible\":true,"
                                            "\"backgroundColor\":%1}]}")
                                 .arg(QLatin1String(c.number));
        const auto v = JSONDynamicVisibilities::FromJson(json);
        ASSERT_NE(v, nullptr) << c.number;
        ASSERT_EQ(v->items.size(), 1) << c.number;
        EXPECT_EQ(v->items[0].backgroundColor, c.colour) << c.number;
    }
}

} // namespace
} // namespace vorn

/*
 * Tests TBOBaseObject behaviour through the example entities. It checks that the base virtuals
 * return empty defaults, and that setters report to UpdateAdapter with a changed flag. Setters
 * generated from the descriptor follow the same rule unless the family is direct, and a new object
 * starts with empty lists and null references. The reports lists hold "Name=1" for a change and
 * "Name=0" when the value stays the same.
 */
#include "domain/dynamic_visibilities.h"
#include "tests/domain/base_object_example.h"

#include <gtest/gtest.h>

namespace vorn::domaintest {
namespace {

TEST(BaseObjectTest, BaseOperationsAreEmpty) {
    TDEX_Folder folder;
    TBOBaseObject& base = folder;
    EXPECT_EQ(base.GetClassIdentifier(), QString());
    EXPECT_TRUE(base.GetSExpressions().isEmpty());
    EXPECT_EQ(base.GetDynamicVisibilities(), nullptr);
}

TEST(BaseObjectTest, SettersReportWhetherTheValueChanges) {
    TDEX_Folder folder;
    // Setting "a" twice reports 1 and then 0; the comparison is case-sensitive, so "A" reports a
    // change again.
    folder.SetName(QStringLiteral("a"));
    folder.SetName(QStringLiteral("a"));
    folder.SetName(QStringLiteral("A"));
    EXPECT_EQ(folder.reports, (QStringList{"Name=1", "Name=0", "Name=1"}));
}

TEST(BaseObjectTest, GeneratedPropertiesFollowTheSetterConvention) {
    TDEX_Item item;
    const orm::EntityDescriptor& d = TDEX_Item::descriptor();
    d.findProperty(QStringLiteral("F12"))->setter(item, 2.5);
    // The lookup "f12" finds the same property without regard to case; the value is unchanged, so
    // the report is "F12=0" under the declared name.
    d.findProperty(QStringLiteral("f12"))->setter(item, 2.5);
    d.findProperty(QStringLiteral("B3"))->setter(item, true); // direct: no report
    EXPECT_EQ(item.reports, (QStringList{"F12=1", "F12=0"}));
    EXPECT_EQ(d.findProperty(QStringLiteral("F12"))->getter(item).toDouble(), 2.5);
    // A slot that was never set reads back as an invalid QVariant.
    EXPECT_FALSE(d.findProperty(QStringLiteral("F13"))->getter(item).isValid());
    EXPECT_EQ(d.findProperty(QStringLiteral("F70"))->name, QStringLiteral("F70"));
    EXPECT_EQ(d.findProperty(QStringLiteral("F71")), nullptr);
}

TEST(BaseObjectTest, DirectSettersOnlyAssign) {
    TDEX_Settings settings;
    const orm::EntityDescriptor& d = TDEX_Settings::descriptor();
    d.findProperty(QStringLiteral("Password"))->setter(settings, QStringLiteral("secret"));
    d.findProperty(QStringLiteral("UsageCounter"))->setter(settings, 3);
    EXPECT_TRUE(settings.reports.isEmpty());
    EXPECT_EQ(settings.IBLITE_Password, QStringLiteral("secret"));
    EXPECT_EQ(settings.FUsageCounter, 3);
    // The field found by its member name maps to the column PASSWORD.
    EXPECT_EQ(d.findField(QStringLiteral("IBLITE_Password"))->columnName, QStringLiteral("PASSWORD"));
    EXPECT_TRUE(d.findProperty(QStringLiteral("Password"))->attribute<PasswordAttribute>());
}

TEST(BaseObjectTest, NewEntityHasEmptyListsAndNoReferences) {
    TDEX_Folder folder;
    TDEX_Item item;
    EXPECT_TRUE(folder.Items().isEmpty());
    EXPECT_EQ(item._Folder(), nullptr);
    item.Set_Folder(&folder);
    // Setting the same folder again reports 0, and the reference stays in place.
    item.Set_Folder(&folder);
    EXPECT_EQ(item._Folder(), &folder);
    EXPECT_EQ(item.reports, (QStringList{"_Folder=1", "_Folder=0"}));
}

} // namespace
} // namespace vorn::domaintest

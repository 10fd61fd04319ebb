#include "platform/orm/database_manager.h"
#include "tests/orm/test_entities.h"

#include <gtest/gtest.h>

namespace vorn::orm::test {
void registerTestEntities();
namespace {

TEST(DescriptorTest, GeneratesSlotFamiliesFromOneDeclaration) {
    registerTestEntities();
    const EntityDescriptor& d = TTST_Area::descriptor();
    ASSERT_NE(d.findMember(QStringLiteral("F10")), nullptr);
    EXPECT_EQ(d.findMember(QStringLiteral("F11")), nullptr);
    EXPECT_EQ(d.findMember(QStringLiteral("S100_3"))->columnName, QStringLiteral("S100_3"));
    EXPECT_EQ(d.findMember(QStringLiteral("SExpressions2"))->columnName, QStringLiteral("SEXPRESSIONS_2"));
    EXPECT_EQ(d.findField(QStringLiteral("FF7"))->name, QStringLiteral("F7"));
}

} // namespace
} // namespace vorn::orm::test

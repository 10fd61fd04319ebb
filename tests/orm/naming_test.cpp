/*
 * Tests sqlName, which turns a mixed-case identifier into an upper-case name with underscores, and
 * tableKey and tableNameOfClass, which drop the leading T of a class name, the second then
 * applying sqlName to the rest.
 */
#include "platform/orm/naming.h"

#include <gtest/gtest.h>

namespace vorn::orm {
namespace {

struct NamingCase {
    const char* input;
    const char* expected;
};

class SqlNameTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(SqlNameTest, AppliesTheSchemaNamingRule) {
    EXPECT_EQ(sqlName(QString::fromLatin1(GetParam().input)), QString::fromLatin1(GetParam().expected));
}

// An underscore goes where a lowercase letter meets a capital or a digit (CompareID to COMPARE_ID,
// SExpressions10 to SEXPRESSIONS_10); a run of capitals stays joined, also before the next word
// (ProjectIDCounter to PROJECT_IDCOUNTER); a capital or digit before a digit adds none (F12,
// S100_1); existing underscores are not doubled.
INSTANTIATE_TEST_SUITE_P(
    Names, SqlNameTest,
    ::testing::Values(NamingCase{"IBF_ControlAreaItem", "IBF_CONTROL_AREA_ITEM"},
                      NamingCase{"IBF_AreaItem", "IBF_AREA_ITEM"},
                      NamingCase{"ClassIdentifier", "CLASS_IDENTIFIER"},
                      NamingCase{"OverrideEnergyReduction", "OVERRIDE_ENERGY_REDUCTION"},
                      NamingCase{"CompareID", "COMPARE_ID"},
                      NamingCase{"Default_Operating_ScheduleInPeak", "DEFAULT_OPERATING_SCHEDULE_IN_PEAK"},
                      NamingCase{"SExpressions1", "SEXPRESSIONS_1"},
                      NamingCase{"SExpressions10", "SEXPRESSIONS_10"}, NamingCase{"S100_1", "S100_1"},
                      NamingCase{"S100_10", "S100_10"}, NamingCase{"SUnlimited_1", "SUNLIMITED_1"},
                      NamingCase{"F12", "F12"}, NamingCase{"F10", "F10"},
                      NamingCase{"AuditScriptDatas", "AUDIT_SCRIPT_DATAS"},
                      NamingCase{"ProjectIDCounter", "PROJECT_IDCOUNTER"}, NamingCase{"JSONDatd", "JSONDATD"},
                      NamingCase{"ClientInfoClassIDForNewFiles", "CLIENT_INFO_CLASS_IDFOR_NEW_FILES"},
                      NamingCase{"organizationID", "ORGANIZATION_ID"}, NamingCase{"", ""}));

// tableKey only strips the T; tableNameOfClass also applies sqlName, so TIBF_AreaItem gives
// IBF_AREA_ITEM.
TEST(TableNameTest, DropsTheLeadingTOfTheClassName) {
    EXPECT_EQ(tableKey(QStringLiteral("TIBF_File")), QStringLiteral("IBF_File"));
    EXPECT_EQ(tableNameOfClass(QStringLiteral("TIBF_AreaItem")), QStringLiteral("IBF_AREA_ITEM"));
    EXPECT_EQ(tableNameOfClass(QStringLiteral("TIZW_ErrorLogEntry")), QStringLiteral("IZW_ERROR_LOG_ENTRY"));
    EXPECT_EQ(tableNameOfClass(QStringLiteral("TIBF_UserLinkAssignedToUsers")),
              QStringLiteral("IBF_USER_LINK_ASSIGNED_TO_USERS"));
}

} // namespace
} // namespace vorn::orm

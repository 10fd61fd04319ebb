/*
 * Tests the JSON shapes of the program model through toJsonText and fromJsonText. Writing is
 * compared as exact text, so member order, key spelling and number formatting are all fixed by
 * these tests. Parts that are absent parse to null pointers and are written back as null. A fully
 * populated program must come back byte for byte. AreaItemPropertyValidator::Clone must make deep
 * copies of its expression tree.
 */
#include "domain/json/program_shapes.h"
#include "tests/json/qt_print.h"

#include <gtest/gtest.h>

namespace vorn::shapes {
namespace {

// The exact text of a default-constructed program: every member is present in fixed order, nested
// parts are null, strings are empty, flags are false and the two taxes are 0.
const char* kNewProgram =
    R"({"title":"","description":"","permissions":null,"valueListValues":null,)"
    R"("valueListOverrideManualEntries":null,"measures":null,"isMultiFamily":false,"fundingSources":null,)"
    R"("reports":null,"classIdentifiers":null,"signableDocuments":null,)"
    R"("useFundingSourceFilteringForExistingItems":false,"IsMultiInstallerMode":false,)"
    R"("UsesRecommendations":false,"AllowedActionList":"","ProgramOptions":"","EnergySavingParameters":"",)"
    R"("BuildingInfoClassIDForNewFiles":"","SExpressionsBuildingInfoForNewFiles1":"",)"
    R"("SExpressionsBuildingInfoForNewFiles2":"","SExpressionsBuildingInfoForNewFiles3":"",)"
    R"("SExpressionsBuildingInfoForNewFiles4":"","SExpressionsBuildingInfoForNewFiles5":"",)"
    R"("ClientInfoClassIDForNewFiles":"","SExpressionsClientInfoForNewFiles1":"",)"
    R"("SExpressionsClientInfoForNewFiles2":"","SExpressionsClientInfoForNewFiles3":"",)"
    R"("SExpressionsClientInfoForNewFiles4":"","SExpressionsClientInfoForNewFiles5":"","FilterColumn":"",)"
    R"("TaxInstallation":0,"TaxMaterial":0,"TaxInstallationExpression":"","TaxMaterialExpression":"",)"
    R"("BuildingInfoFlags":"","ProgramLookupTables":"","IsHideOperatingScheduleFunctionality":false,)"
    R"("Logos":null,"AuditScriptItems":null,"ClientInfoScripts":null,"BuildingInfoScripts":null,)"
    R"("AreaItemScripts":null,"ProjectInfoScripts":null})";

TEST(ProgramShapes, NewProgramWritesEveryMemberInOrder) {
    // Writing a new program must give kNewProgram, and parsing that text and writing it again must
    // give the same text.
    EXPECT_EQ(toJsonText(TZQXModel_Program()), QString::fromLatin1(kNewProgram));
    const auto back = fromJsonText<TZQXModel_Program>(QString::fromLatin1(kNewProgram));
    EXPECT_EQ(toJsonText(*back), QString::fromLatin1(kNewProgram));
}

TEST(ProgramShapes, MissingPartIsWrittenBackAsNull) {
    // Only two members are given; all others fall back to defaults, and the omitted nested part is
    // a null pointer.
    const auto program = fromJsonText<TZQXModel_Program>(QStringLiteral(
        R"({"title":"P","valueListValues":{"items":[{"ValueListTypeName":"Colour","Values":["red"]}]}})"));
    EXPECT_EQ(program->valueListOverrideManualEntries, nullptr);
    EXPECT_EQ(toJsonText(program->valueListOverrideManualEntries), QStringLiteral("null"));
    EXPECT_EQ(toJsonText(program->valueListValues),
              QStringLiteral(R"({"items":[{"ValueListTypeName":"Colour","Values":["red"]}]})"));
}

TEST(ProgramShapes, PartsRoundTrip) {
    // Every member is set and every nested part is filled. Number forms such as 2, 1.5 and 0.07
    // must be written back unchanged, the "7%" tax stays a string, and ProgramLookupTables stays a
    // string holding escaped JSON.
    const QString text = QStringLiteral(
        R"({"title":"Energy","description":"D","permissions":{"moduleNames":["audit"],"areaItemTypes":["Lamp"],)"
        R"("areaItemProperties":[{"typeName":"Lamp","propertyName":"Watt","validator":{"validateOnExisting":true,)"
        R"("validateOnRecommended":false,"validator":null}}]},"valueListValues":{"items":[]},)"
        R"("valueListOverrideManualEntries":{"items":[{"ValueListTypeName":"Colour","value":true}]},)"
        R"("measures":{"items":[]},"isMultiFamily":true,"fundingSources":{"fundingSources":[{"id":"F","name":"Fund",)"
        R"("costItems":[{"id":"C","catalogItemID":"K","productCode":"PC","materialPrice":1.5,)"
        R"("materialTaxPercentage":"7%","installationPrice":2,"installationTaxPercentage":0.07,"measureCode":"",)"
        R"("measureTypeCode":"","subProgramCode":"","measureReportGroup":"","measureMaxPrice":0,"measureMaxCost":0,)"
        R"("measureMaxCostUnit":"","measureMaxCostUnitQty":0,"measurePriority":true,"BudgetTypeID":"B",)"
        R"("measureClassification":"","measureReimbursementCode":"","measureUtilityRebate":"",)"
        R"("measurePreCondition":"","measurePostCondition":"","measureDeemedSavingsValue":"",)"
        R"("measureDeemedSavingsUnits":"","incentive":null,"applicability":null}]}]},)"
        R"("reports":{"reports":[{"id":"R","title":"T","content":"<html/>"}]},"classIdentifiers":{"items":["A","B"]},)"
        R"("signableDocuments":{"documents":[{"id":"S","title":"T","docType":"pdf","content":"c","isRequired":true}]},)"
        R"("useFundingSourceFilteringForExistingItems":true,"IsMultiInstallerMode":true,"UsesRecommendations":true,)"
        R"("AllowedActionList":"a","ProgramOptions":"o","EnergySavingParameters":"e",)"
        R"("BuildingInfoClassIDForNewFiles":"BI","SExpressionsBuildingInfoForNewFiles1":"1",)"
        R"("SExpressionsBuildingInfoForNewFiles2":"2","SExpressionsBuildingInfoForNewFiles3":"3",)"
        R"("SExpressionsBuildingInfoForNewFiles4":"4","SExpressionsBuildingInfoForNewFiles5":"5",)"
        R"("ClientInfoClassIDForNewFiles":"CI","SExpressionsClientInfoForNewFiles1":"6",)"
        R"("SExpressionsClientInfoForNewFiles2":"7","SExpressionsClientInfoForNewFiles3":"8",)"
        R"("SExpressionsClientInfoForNewFiles4":"9","SExpressionsClientInfoForNewFiles5":"10","FilterColumn":"fc",)"
        R"("TaxInstallation":0.19,"TaxMaterial":0.07,"TaxInstallationExpression":"x","TaxMaterialExpression":"y",)"
        R"("BuildingInfoFlags":"f","ProgramLookupTables":"{\"simpleTables\":[]}",)"
        R"("IsHideOperatingScheduleFunctionality":true,"Logos":{"items":[{"utilityName":"U","logoFilename":"u.png"}]},)"
        R"("AuditScriptItems":{"scripts":[]},"ClientInfoScripts":{"items":[]},"BuildingInfoScripts":{"items":[]},)"
        R"("AreaItemScripts":{"items":[]},"ProjectInfoScripts":{"items":[]}})");
    const auto program = fromJsonText<TZQXModel_Program>(text);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(toJsonText(*program), text);
    ASSERT_NE(program->Logos, nullptr);
    EXPECT_EQ(program->Logos->items.at(0).logoFilename, QStringLiteral("u.png"));
}

TEST(ProgramShapes, LookupTables) {
    const auto tables = fromJsonText<JSONProgramLookupTables>(
        QStringLiteral(R"({"simpleTables":[{"name":"t","items":[{"key":"k","value":"v"}]}]})"));
    ASSERT_EQ(tables->simpleTables.size(), 1u);
    // The input has no dualTables key, so the parsed list is empty rather than missing.
    EXPECT_TRUE(tables->dualTables.empty());
    tables->dualTables.emplace_back();
    tables->dualTables[0].name = QStringLiteral("d");
    // The brace initializer fills keyPrimary, keySecondary and value in that order, matching the
    // key order in the expected text.
    tables->dualTables[0].items.push_back({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("v")});
    EXPECT_EQ(
        toJsonText(*tables),
        QStringLiteral(
            R"({"simpleTables":[{"name":"t","items":[{"key":"k","value":"v"}]}],)"
            R"("dualTables":[{"name":"d","items":[{"keyPrimary":"a","keySecondary":"b","value":"v"}]}]})"));
}

TEST(ProgramShapes, ValidatorClone) {
    // Cloning a null validator yields null rather than an empty validator.
    EXPECT_EQ(AreaItemPropertyValidator::Clone(nullptr), nullptr);

    AreaItemPropertyValidator plain;
    plain.validateOnExisting = true;
    const auto plainCopy = AreaItemPropertyValidator::Clone(&plain);
    EXPECT_TRUE(plainCopy->validateOnExisting);
    // Members not set keep their defaults in the copy: false for the flag and null for the tree.
    EXPECT_FALSE(plainCopy->validateOnRecommended);
    EXPECT_EQ(plainCopy->validator, nullptr);

    AreaItemPropertyValidator withTree;
    withTree.validateOnRecommended = true;
    withTree.validator = fromJsonText<Expression>(QStringLiteral(
        R"({"_operator":"NOT","_operand1":{"_type":"expression","_expression":{"_operator":"EQ",)"
        R"("_operand1":{"_type":"variable","_variable":"Watt"}}}})"));
    const auto copy = AreaItemPropertyValidator::Clone(&withTree);
    EXPECT_TRUE(copy->validateOnRecommended);
    ASSERT_NE(copy->validator, nullptr);
    // The copy owns its own expression tree: the pointers differ while the written text is the
    // same.
    EXPECT_NE(copy->validator.get(), withTree.validator.get());
    EXPECT_EQ(toJsonText(copy->validator), toJsonText(withTree.validator));
    // A change deep inside the copy's tree must leave the original untouched, which proves the
    // nested expressions were copied too.
    copy->validator->_operand1->_expression->_operand1->_variable = QStringLiteral("Lumen");
    EXPECT_EQ(withTree.validator->_operand1->_expression->_operand1->_variable, QStringLiteral("Watt"));
}

} // namespace
} // namespace vorn::shapes

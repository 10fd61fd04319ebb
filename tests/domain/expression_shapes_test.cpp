/*
 * Tests the JSON shape classes for expressions, global properties, program expressions, audit
 * scripts and measures by writing objects to text and reading text back. Most checks compare whole
 * output strings, so member order, `null` for an absent nested object, `[]` for an empty list and
 * the formatting of numbers and dates are all part of what is fixed here. `expectRoundTrip` reads
 * text as a type and demands the same bytes back, which pins the reader and the writer together.
 * The reading tests show the rule the readers keep: absent, unknown and null members are
 * tolerated, while a value of the wrong JSON kind raises `EJsonConversionError` with a path to the
 * member.
 */
#include "domain/json/expression_shapes.h"
#include "domain/json/measure_shapes.h"
#include "platform/json/json_reader.h"
#include "tests/json/qt_print.h"

#include <gtest/gtest.h>

namespace vorn::shapes {
namespace {

// Reads `text` as T and writes it back; the text must come back byte for byte.
template <class T> void expectRoundTrip(const char* text) {
    // Read as UTF-8 so that texts with non-ASCII characters, such as the audit script title with
    // "ü", reach the reader unchanged.
    const QString json = QString::fromUtf8(text);
    const auto object = fromJsonText<T>(json);
    // In a void helper an ASSERT returns from the helper only, so a failed read here skips the
    // write-back, but the calling test goes on.
    ASSERT_NE(object, nullptr);
    // The whole text is compared, so any change to member order, escaping or number form makes the
    // round trip fail.
    EXPECT_EQ(toJsonText(*object), json);
}

// Only the first operand is set, so this pins how unset parts are written: the operand's unset
// `_variable` becomes `""` and its nested `_expression` and the two other operands become `null`.
TEST(ExpressionShapes, ExpressionWithoutOperandsWritesNull) {
    Expression e;
    e._operator = QStringLiteral("ADD");
    e._operand1 = std::make_unique<Operand>();
    e._operand1->_type = QStringLiteral("literal");
    e._operand1->_literal = QStringLiteral("1");
    e.resultStoragePropertyName = QStringLiteral("Total");
    const char* expected =
        R"({"_operator":"ADD","_operand1":{"_type":"literal","_variable":"","_literal":"1",)"
        R"("_expression":null},"_operand2":null,"_operand3":null,"resultStoragePropertyName":"Total"})";
    EXPECT_EQ(toJsonText(e), QString::fromLatin1(expected));
    // Reading the same text back must turn each `null` into a null pointer, not into an empty
    // object.
    const auto back = fromJsonText<Expression>(QString::fromLatin1(expected));
    ASSERT_NE(back->_operand1, nullptr);
    EXPECT_EQ(back->_operand2, nullptr);
    EXPECT_EQ(back->_operand3, nullptr);
    EXPECT_EQ(back->_operand1->_expression, nullptr);
}

// The text is a tree three expressions deep, IF over GT over MUL, whose innermost operand is the
// literal "2"; a copy must not share any node with its source.
TEST(ExpressionShapes, CopyOfAThreeLevelTreeIsIndependent) {
    const char* text =
        R"({"_operator":"IF","_operand1":{"_type":"expression","_variable":"","_literal":"",)"
        R"("_expression":{"_operator":"GT","_operand1":{"_type":"expression","_variable":"",)"
        R"("_literal":"","_expression":{"_operator":"MUL","_operand1":{"_type":"literal",)"
        R"("_variable":"","_literal":"2","_expression":null},"_operand2":null,"_operand3":null,)"
        R"("resultStoragePropertyName":""}},"_operand2":null,"_operand3":null,)"
        R"("resultStoragePropertyName":""}},"_operand2":null,"_operand3":null,)"
        R"("resultStoragePropertyName":"R"})";
    expectRoundTrip<Expression>(text);
    const auto source = fromJsonText<Expression>(QString::fromLatin1(text));
    Expression copy(*source);
    // Walks copy -> IF's operand 1 -> GT -> its operand 1 -> MUL -> its operand 1, the literal "2"
    // at the bottom of the tree.
    Operand& deepest = *copy._operand1->_expression->_operand1->_expression->_operand1;
    deepest._literal = QStringLiteral("3");
    // The source still holds "2" after the copy's leaf became "3", so the copy constructor copied
    // every level rather than sharing the nested pointers.
    EXPECT_EQ(source->_operand1->_expression->_operand1->_expression->_operand1->_literal,
              QStringLiteral("2"));
    // The source writes its original text, while the copy's text differs only by the changed
    // literal.
    EXPECT_EQ(toJsonText(*source), QString::fromLatin1(text));
    EXPECT_NE(toJsonText(copy), QString::fromLatin1(text));
    // Absent operands stay absent in the copy.
    EXPECT_EQ(copy._operand2, nullptr);
    // Copy assignment is checked the same way: an assigned object must write the same text as the
    // copy it came from.
    Expression assigned;
    assigned = copy;
    EXPECT_EQ(toJsonText(assigned), toJsonText(copy));
}

// An empty string yields an empty object that writes `{"items":[]}`, while the text `null` yields
// a null pointer.
TEST(ExpressionShapes, GlobalProperties) {
    const auto empty = GlobalProperties::CreateFromString(QString());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->items.empty());
    EXPECT_EQ(empty->ToJSONString(), QStringLiteral(R"({"items":[]})"));
    EXPECT_EQ(GlobalProperties::CreateFromString(QStringLiteral("null")), nullptr);
    // Valid JSON of the wrong shape raises the conversion error, whereas broken syntax raises the
    // parser's own `json::EJsonParseError`.
    EXPECT_THROW(GlobalProperties::CreateFromString(QStringLiteral("[]")), EJsonConversionError);
    EXPECT_THROW(GlobalProperties::CreateFromString(QStringLiteral("{\"items\":")), json::EJsonParseError);

    // Two names differ only in case, and one value is empty; all three items are kept and written
    // in their order.
    const char* text =
        R"({"items":[{"name":"Rate","value":"1"},{"name":"RATE","value":"2"},{"name":"x","value":""}]})";
    expectRoundTrip<GlobalProperties>(text);
    auto properties = GlobalProperties::CreateFromString(QString::fromLatin1(text));
    // The lookup ignores case and takes the first match, so "rAtE" finds "Rate" with value "1",
    // not "RATE" with "2".
    ASSERT_NE(properties->FindGlobalProperty(QStringLiteral("rAtE")), nullptr);
    EXPECT_EQ(properties->FindGlobalProperty(QStringLiteral("rAtE"))->value, QStringLiteral("1"));
    EXPECT_EQ(properties->FindGlobalProperty(QStringLiteral("missing")), nullptr);

    // A value holding half of a surrogate pair survives writing and reading.
    const QString half = QStringLiteral("x") + QChar(char16_t(0xD800));
    properties->items.push_back(GlobalProperty{half, half});
    const QString written = properties->ToJSONString();
    EXPECT_TRUE(written.endsWith(QStringLiteral(R"({"name":"x\uD800","value":"x\uD800"}]})")))
        << written.toStdString();
    // Reading the escaped text gives back the same lone code unit.
    EXPECT_EQ(GlobalProperties::CreateFromString(written)->items.back().value, half);
}

TEST(ExpressionShapes, ReadingIsLenientAboutAbsenceAndStrictAboutKinds) {
    // Absent members keep the new object's values; unknown members and null values are ignored;
    // a name given twice counts once (the first).
    const auto scripts = JSONAuditScripts::FromJSONString(QStringLiteral(
        R"({"extra":[1,2],"scripts":[{"title":"A","order":7.0,"script":null,"title":"B"},null]})"));
    ASSERT_EQ(scripts->scripts.size(), 1u);
    EXPECT_EQ(scripts->scripts[0].title, QStringLiteral("A"));
    EXPECT_EQ(scripts->scripts[0].order, 7);
    EXPECT_EQ(scripts->scripts[0].script, QString());
    EXPECT_FALSE(scripts->scripts[0].evaluateOnFTMonitorInspection);

    // Each text has one member of the wrong kind: an object where a list is expected, a string
    // order, the fractional order 7.5, an order above the 32-bit maximum of 2147483647, a numeric
    // title, a Boolean given as a string, and a number as a list element.
    const char* wrong[] = {
        R"({"scripts":{}})",
        R"({"scripts":[{"order":"7"}]})",
        R"({"scripts":[{"order":7.5}]})",
        R"({"scripts":[{"order":3000000000}]})",
        R"({"scripts":[{"title":1}]})",
        R"({"scripts":[{"evaluateOnFTProposalData":"true"}]})",
        R"({"scripts":[1]})",
    };
    for (const char* text : wrong)
        EXPECT_THROW(JSONAuditScripts::FromJSONString(QString::fromLatin1(text)), EJsonConversionError)
            << text;
    try {
        // The path counts list elements from zero, so the empty object `{}` is element 0 and the
        // Boolean order is reported at `scripts[1].order`.
        JSONAuditScripts::FromJSONString(QStringLiteral(R"({"scripts":[{},{"order":true}]})"));
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const EJsonConversionError& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("JSON member \"scripts[1].order\": expected a 32-bit integer, found a Boolean"));
    }
}

TEST(ExpressionShapes, ProgramExpressionsAndAuditScriptsRoundTrip) {
    // As with global properties, an empty string gives an object with an empty list, and `null`
    // gives a null pointer.
    EXPECT_EQ(JSONProgramExpressions::FromJSONString(QString())->ToJSONString(),
              QStringLiteral(R"({"items":[]})"));
    EXPECT_EQ(JSONAuditScripts::FromJSONString(QString())->ToJSONString(),
              QStringLiteral(R"({"scripts":[]})"));
    EXPECT_EQ(JSONAuditScripts::FromJSONString(QStringLiteral("null")), nullptr);
    // Every flag of a program expression is set, along with a nested script expression, so the
    // writer's member order and its escaping of the line break in the script are both fixed.
    expectRoundTrip<JSONProgramExpressions>(
        R"({"items":[{"importBasicFileData":true,"importCompleteFileData":false,"isJSONResult":true,)"
        R"("isStoreResultInItem":false,"jsonResultPropertyName":"J","evaluateOnAddToArea":true,)"
        R"("evaluateOnItemInfoButton":false,"evaluateOnItemInfoButtonText":"Go","evaluateOnItemInfoClose":true,)"
        R"("evaluateOnProposalCalculation":false,"evaluateOnItemInfoPropertyChange":true,)"
        R"("evaluateOnIsCompleteQuery":false,"evaluateOnBeforeItemDeleting":true,"evaluateOnItemInfoOpen":false,)"
        R"("evaluateOnFTSiteAssessmentData":true,"evaluateOnFTProposalData":false,)"
        R"("evaluateOnFTInstallationData":true,"evaluateOnFTVerificationData":false,)"
        R"("evaluateOnFTSiteAssessmentDataNoTransformations":true,)"
        R"("evaluateOnFTInstallationDataNoTransformations":false,)"
        R"("evaluateOnFTVerificationDataNoTransformations":true,"evaluateOnFTCallbackNoTransformations":false,)"
        R"("evaluateOnFTMonitorInspection":true,"classIdentifier":"Lamp","isExisting":true,"_expressions":[],)"
        R"("_scriptExpressions":[{"version":"2","script":"begin\nend;","resultStoragePropertyName":"Out"}]}]})");
    // A negative order and a title with non-ASCII text and escaped quotes must come back byte for
    // byte.
    expectRoundTrip<JSONAuditScripts>(
        R"({"scripts":[{"version":"1","order":-2,"evaluateOnFTSiteAssessmentData":false,)"
        R"("evaluateOnFTProposalData":true,"evaluateOnFTInstallationData":false,)"
        R"("evaluateOnFTVerificationData":true,"evaluateOnFTSiteAssessmentDataNoTransformations":false,)"
        R"("evaluateOnFTInstallationDataNoTransformations":true,)"
        R"("evaluateOnFTVerificationDataNoTransformations":false,"evaluateOnFTCallbackNoTransformations":true,)"
        R"("evaluateOnFTMonitorInspection":false,"script":"x := 1;","title":"ü \"q\"","scriptID":"S1"}]})");
}

// A default measure writes every member in a fixed order: strings as `""`, nested objects as
// `null`, lists as `[]`, numbers as 0 and flags as false.
TEST(MeasureShapes, NewMeasureWritesEveryMemberInOrder) {
    EXPECT_EQ(
        toJsonText(Measure()),
        QStringLiteral(
            R"({"id":"","templateMeasureID":"","collectorMeasureID":"","programID":"","title":"",)"
            R"("description":"","preCondition":"","postCondition":"","uniqueMeasureCode":"","userRemark":"",)"
            R"("measureType":"","preConditionParseTree":null,"postConditionParseTree":null,)"
            R"("preConditionScope":"","postConditionScope":"","areaItemClassHandling":null,)"
            R"("scopeHandling":null,"controlPlacement":"","isSingleAreaMeasure":false,"singleAreaID":"",)"
            R"("lockMeasureKeyAspects":false,"scopeMeasureID":[],"transformations":[],"manualIncentives":[],)"
            R"("calculatedIncentives":[],"lifeTimeInYears":0,"automaticAreaItems":[],"usage":"",)"
            R"("preConditionDataRequirements":[]})"));
}

TEST(MeasureShapes, NestedMeasureRoundTrips) {
    // Reaches every nested shape of a measure: filter, property items and ranges, action, targets,
    // control targets, time records, and manual and calculated incentives. Whole numbers such as 2
    // are written without a fraction, while 1.5 and 0.25 keep theirs.
    expectRoundTrip<TMeasures>(
        R"({"items":[{"id":"M1","templateMeasureID":"","collectorMeasureID":"","programID":"P","title":"LED",)"
        R"("description":"","preCondition":"","postCondition":"","uniqueMeasureCode":"U","userRemark":"",)"
        R"("measureType":"T","preConditionParseTree":null,"postConditionParseTree":null,)"
        R"("preConditionScope":"","postConditionScope":"",)"
        R"("areaItemClassHandling":{"allowAreaItems":true,"allowControls":false},)"
        R"("scopeHandling":{"allowExistingItems":false,"allowItemsFromMultipleMeasures":true},)"
        R"("controlPlacement":"","isSingleAreaMeasure":true,"singleAreaID":"A","lockMeasureKeyAspects":false,)"
        R"("scopeMeasureID":["M2","M3"],"transformations":[{"id":"T1","operation":"replace",)"
        R"("filter":{"areaItemType":"Lamp","filterMode":"all","filterHash":"h","transformationID":"T1",)"
        R"("propertiesV1":{"combineOperator":"and","items":[{"matchOperator":"regex","invert":true,"name":"W",)"
        R"("type":"number","regexes":["^1"],"ranges":[{"from":"1","to":"9"}]}]}},)"
        R"("actionV1":{"jsonObject":"{}","isControl":false,"isNetworkControl":true,"networkControlLocation":"L",)"
        R"("networkControlCount":2,"unitInstallationCost":1.5,"unitItemCost":2,"unitInstallationPrice":0,)"
        R"("unitItemPrice":0,"unitMaintenanceItemCost":0,"unitMaintenanceLaborCost":0,)"
        R"("unitMaintenanceOtherCost":0,"unitMaterialTax":0,"unitInstallationTax":0.25,"incentive":null,)"
        R"("selectedFundingSourceName":"F","estimatedUnitLifetimeYears":10,"note":"",)"
        R"("targets":[{"areaCompareID":"A1","count":3,"usedInProposal":true,"controlTargets":[{)"
        R"("controlSavingsPercentage":12.5,"areaCompareID":"A1","filter":null}],"availableIndicator":1,)"
        R"("inspectionState":"","inspectionDate":"","monitorInspectionState":"","monitorInspectionDate":"",)"
        R"("installationDateTime":"","isOperatingScheduleChanged":false,"newOperatingSchedule":0,)"
        R"("newOperatingScheduleInPeak":0,"timeRecords":[{"id":"R","userID":"U","duration":1.25,)"
        R"("durationMinutes":75,"date":"2024-05-01T08:00:00.000Z"}],"isDeleted":false}]},)"
        R"("optionalDeinstallationCost":0,"userID":""}],"manualIncentives":[{"id":"I","title":"","comment":"",)"
        R"("amount":100,"lockKeyAspects":true}],"calculatedIncentives":[{"id":"C","title":"","comment":"",)"
        R"("amountExpression":{"_operator":"","_operand1":null,"_operand2":null,"_operand3":null,)"
        R"("resultStoragePropertyName":""},"lockKeyAspects":false}],"lifeTimeInYears":15,)"
        R"("automaticAreaItems":[{"id":"X","choiceConditionParseTree":null,"jsonObject":"",)"
        R"("accessories":[{"id":"Y","count":1,"jsonObject":""}],"unitInstallationCost":0,"unitItemCost":0,)"
        R"("incentive":null,"estimatedUnitLifetimeYears":0,"arrayIndex":4}],"usage":"",)"
        R"("preConditionDataRequirements":[]}]})");
}

TEST(MeasureShapes, FilterNamesAndTimeRecordDates) {
    // The C++ member `classIdentifier` is written under the JSON name "areaItemType", and the
    // range member `_to` under "to".
    Filter filter;
    filter.classIdentifier = QStringLiteral("Lamp");
    EXPECT_TRUE(toJsonText(filter).startsWith(QStringLiteral(R"({"areaItemType":"Lamp",)")));
    FilterPropertyItemRange range;
    range.from = QStringLiteral("1");
    range._to = QStringLiteral("2");
    EXPECT_EQ(toJsonText(range), QStringLiteral(R"({"from":"1","to":"2"})"));

    JSONModel_TimeRecord record;
    // An untouched time record writes its default date as this fixed UTC text with milliseconds.
    EXPECT_EQ(
        toJsonText(record),
        QStringLiteral(
            R"({"id":"","userID":"","duration":0,"durationMinutes":0,"date":"1899-12-30T00:00:00.000Z"})"));
    // 10:00 at an offset of +02:00 is written converted to UTC, as 08:00Z.
    record.date = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_TRUE(toJsonText(record).endsWith(QStringLiteral(R"("date":"2024-05-01T08:00:00.000Z"})")));
    // Reading text that carries an offset gives the same instant in UTC.
    const auto back =
        fromJsonText<JSONModel_TimeRecord>(QStringLiteral(R"({"date":"2024-05-01T10:00:00+02:00"})"));
    EXPECT_EQ(back->date, QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    // Reading the default date text gives an invalid QDateTime, so the default maps both ways.
    EXPECT_FALSE(fromJsonText<JSONModel_TimeRecord>(QStringLiteral(R"({"date":"1899-12-30T00:00:00.000Z"})"))
                     ->date.isValid());
    // A date that cannot be parsed is a conversion error, not a JSON parse error.
    EXPECT_THROW(fromJsonText<JSONModel_TimeRecord>(QStringLiteral(R"({"date":"yesterday"})")),
                 EJsonConversionError);
}

} // namespace
} // namespace vorn::shapes

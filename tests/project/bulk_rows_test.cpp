// Pascal scripts applying rule rows through VORN.BulkValidation and
// VORN.BulkVornMessage, and logging a bulk result.

#include "project/bulk_row_text.h"
#include "tests/project/project_fixture.h"

namespace vorn::test {
namespace {

// Gives the current item three properties for the rows to test: Item.Watts holds the 60 compared
// below, Item.Note an empty string, and Item.Message the text that the message rows overwrite.
class BulkScripts : public ProjectScripts {
protected:
    BulkScripts() : ProjectScripts(true) {
        project.areaItemData.add("Item.Watts", dbl(60));
        project.areaItemData.add("Item.Note", str(""));
        project.areaItemData.add("Item.Message", str("old"));
    }
};

TEST_F(BulkScripts, ValidationRowsSetVisibilityAndColour) {
    // Each validation row holds the property, the test, two compare values, the colours for a
    // holding and a failing test, and the visibilities for the same two cases.
    ASSERT_EQ(run("VORN.BulkValidation(["
                  "['Item.Watts', valGreater, 50, 0, TarvickDangerRed, valIgnore, valTrue, valFalse],"
                  "['Item.Watts', valInRange, 70, 80, 5, 7, valTrue, valFalse],"
                  "['Item.Watts', valAlways, 0, 0, valDontChange, 3, valTrue, valDefault],"
                  "['Missing', valIsNullOrEmpty, 0, 0, -1, -1, valTrue, valFalse],"
                  "['Missing', valLess, 5, 0, -1, -1, valTrue, valFalse]]);"),
              "");
    // 60 > 50 holds, so the first row sets visibility valTrue, logged as -1, and the true colour.
    // 60 lies outside 70..80, so the second row sets visibility 0 and colour 7. valAlways reads no
    // property, and valDontChange sets no colour. The missing property is logged on each read and
    // each write, and colour -1 sets no colour.
    EXPECT_EQ(log, (QStringList{
                       "BulkValidation start",
                       "VORN.GetProperty('Item.Watts') => double: 60",
                       "VORN.SetVisibility('Item.Watts', -1) => success.",
                       "VORN.SetBackgroundColor('Item.Watts', -3407872) => success.",
                       "VORN.GetProperty('Item.Watts') => double: 60",
                       "VORN.SetVisibility('Item.Watts', 0) => success.",
                       "VORN.SetBackgroundColor('Item.Watts', 7) => success.",
                       "VORN.SetVisibility('Item.Watts', -1) => success.",
                       "Scripter error => Data.GetProperty(), property not found \"Missing\"",
                       "Scripter error => Data.SetVisibility(), property not found \"Missing\"",
                       "Scripter error => Data.GetProperty(), property not found \"Missing\"",
                       "Scripter error => Data.SetVisibility(), property not found \"Missing\"",
                       "BulkValidation end",
                   }));
}

TEST_F(BulkScripts, BadDataAndRowsAreLoggedAndSkipped) {
    // Bad data, for the whole call or for a single row, only adds an error line; the run still
    // returns no error and later rows go on. Validation rows take eight items, so rows of seven
    // and nine are refused, and opcode 11 is refused only after the property has been read.
    // Message rows of four items are refused.
    const std::pair<const char*, QStringList> cases[] = {
        {"VORN.BulkValidation(T.Null);",
         {"BulkValidation start", "Error: BulkValidation data is null", "BulkValidation end"}},
        {"VORN.BulkValidation(5);",
         {"BulkValidation start", "Error: BulkValidation data is not an array", "BulkValidation end"}},
        {"VORN.BulkValidation(T.Matrix);",
         {"BulkValidation start", "Error: BulkValidation data is not a 1d array", "BulkValidation end"}},
        {"VORN.BulkValidation([T.Null, 1, T.Matrix, ['a', 0, 0, 0, 0, 0, 0], ['a', 0, 0, 0, 0, 0, 0, 0, 0],"
         "['Item.Watts', 11, 0, 0, 0, 0, 0, 0], ['Item.Watts', valAlways, 0, 0, -1, -1, valFalse, 0]]);",
         {"BulkValidation start", "Error: BulkValidation data row is null",
          "Error: BulkValidation data row is not an array",
          "Error: BulkValidation data row is not a 1d array",
          "Error: BulkValidation data row has invalid item count",
          "Error: BulkValidation data row has invalid item count",
          "VORN.GetProperty('Item.Watts') => double: 60", "Error: BulkValidation data row has unknown opcode",
          "VORN.SetVisibility('Item.Watts', 0) => success.", "BulkValidation end"}},
        {"VORN.BulkVornMessage([['a', 0, 0, 0], T.Null], 'Item.Message');",
         {"BulkVornMessage start", "Error: BulkVornMessage data row has wrong item count",
          "Error: BulkVornMessage data row is null", "BulkVornMessage end"}},
    };
    for (const auto& [script, lines] : cases) {
        SCOPED_TRACE(script);
        ASSERT_EQ(run(script), "");
        EXPECT_EQ(log, lines);
    }
}

TEST_F(BulkScripts, ConversionErrorsReachTheScriptAfterTheEndLine) {
    // A compare value that does not convert raises a script error, yet the end line is still
    // logged before the error reaches the script.
    EXPECT_NE(run("VORN.BulkValidation([['Item.Watts', valLess, 'abc', 0, -1, -1, 0, 0]]);"), "");
    EXPECT_EQ(log.last(), "BulkValidation end");
    // A null property name in a message row is also a script error, and no row line is logged
    // between start and end.
    EXPECT_NE(run("VORN.BulkVornMessage([[T.Null, valAlways, 0, 0, 'x']], 'Item.Message');"), "");
    EXPECT_EQ(log, (QStringList{"BulkVornMessage start", "BulkVornMessage end"}));
}

TEST_F(BulkScripts, FirstHoldingMessageRowWrites) {
    // Against Watts 60 and an empty Item.Note, the first row fails and the other two hold; the
    // sixth item of the second row is filled with False and then with True.
    const char* rows = "['Item.Watts', valLess, 10, 0, 'low'],"
                       "['Item.Watts', valGreaterOrEqual, 10, 0, 'second', %1],"
                       "['Item.Note', valIsNullOrEmpty, 0, 0, 'third']";
    ASSERT_EQ(
        run(QStringLiteral("VORN.BulkVornMessage([%1], 'Item.Message');").arg(QString(rows).arg("False"))),
        "");
    // With False, the third row does not write even though it holds, so the value stays second.
    EXPECT_EQ(project.areaItemData.at("Item.Message")->valueString, "second");
    EXPECT_EQ(log.at(3), "TDataAccessor.BulkVornMessage: SetProperty \"Item.Message\" to \"second\"");
    EXPECT_EQ(log.size(), 6);
    ASSERT_EQ(
        run(QStringLiteral("VORN.BulkVornMessage([%1], 'Item.Message');").arg(QString(rows).arg("True"))),
        "");
    // With True, the later holding row's message is the one kept.
    EXPECT_EQ(project.areaItemData.at("Item.Message")->valueString, "third");
    // A missing target property is only logged, and the run still succeeds.
    ASSERT_EQ(run("VORN.BulkVornMessage([['Item.Watts', valAlways, 0, 0, 'hi']], 'Nope');"), "");
    EXPECT_EQ(log, (QStringList{"BulkVornMessage start",
                                "TDataAccessor.BulkVornMessage: SetProperty \"Nope\" to \"hi\"",
                                "Scripter error => Data.SetProperty(), property not found \"Nope\"",
                                "BulkVornMessage end"}));
}

// A colour typed into the row dialog's colour field: a constant name or a
// whole number is written as typed, so the row runs; other text becomes a
// string literal.
TEST_F(BulkScripts, TypedColoursAreWrittenSoTheRowRuns) {
    // Constant names, whole numbers and $ hex numbers are written unchanged. Any other text
    // becomes one quoted string, so text holding a bracket and a statement stays inside the
    // literal.
    const std::pair<const char*, const char*> cases[] = {
        {"valIgnore", "valIgnore"},
        {"valIsEmpty", "valIsEmpty"},
        {"TarvickDangerRed", "TarvickDangerRed"},
        {"-1", "-1"},
        {"7", "7"},
        {"$FFCC0000", "$FFCC0000"},
        {"light red", "'light red'"},
        {"1); Halt; (", "'1); Halt; ('"},
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ(BulkColorText(typed), QString::fromLatin1(written)) << typed;

    // valAlways with visibility valTrue in both cases: the row sets visibility -1 and sets neither
    // colour, valIgnore and -1 as typed.
    const BulkValidationRowInput row{
        {"Item.Watts", "valAlways", "valIgnore", "valIgnore"}, "valIgnore", "-1", "valTrue", "valTrue"};
    // chopped(1) drops the last character of the generated row text before the row is placed alone
    // in the array.
    ASSERT_EQ(run("VORN.BulkValidation([" + BulkValidationRow(row).chopped(1) + "]);"), "");
    EXPECT_EQ(log, (QStringList{"BulkValidation start", "VORN.SetVisibility('Item.Watts', -1) => success.",
                                "BulkValidation end"}));
}

// Compare values typed as numbers the compiler cannot take as written (more
// digits than 64 bits hold, an exponent beyond a double's range) still give
// a row that compiles: the number as scripts read it, or a string literal.
TEST_F(BulkScripts, TypedCompareValuesAlwaysGiveARowThatCompiles) {
    // The row for Item.Watts with the typed first compare value, as an array item.
    const auto row = [](const QString& operation, const QString& typed) {
        // Only value1 varies; both colours are valIgnore, so running the row sets visibility only.
        BulkValidationRowInput input;
        input.propertyName = "Item.Watts";
        input.operation = operation;
        input.value1 = typed;
        input.value2 = "valIgnore";
        input.trueColor = input.falseColor = "valIgnore";
        input.trueVisibility = "valTrue";
        input.falseVisibility = "valFalse";
        return BulkValidationRow(input).chopped(1);
    };
    // A twenty-digit number that fits 64 bits stays as typed. Twenty nines do not fit and are
    // written as the double 1e+20, with the sign kept. A fraction stays as typed, 1e-400
    // underflows to 0, and 1e400 lies beyond a double and becomes a string literal.
    const std::pair<const char*, const char*> cases[] = {
        {"18446744073709551615", "18446744073709551615"},
        {"99999999999999999999", "1e+20"},
        {"-99999999999999999999", "-1e+20"},
        {"99999999999999999999.5", "99999999999999999999.5"},
        {"1e-400", "0"},
        {"1e400", "'1e400'"},
    };
    for (const auto& [typed, written] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(GetValueText(typed), QString::fromLatin1(written));
        // Whatever the written value, the row compiles inside an array literal; an empty result
        // means no compile error.
        EXPECT_EQ(compile({"var R;", "begin", "R := [" + row("valInRange", typed) + "];", "end."}), "");
    }

    // 60 < 1e+20 holds, so the row sets visibility valTrue, logged as -1.
    ASSERT_EQ(run("VORN.BulkValidation([" + row("valLess", "99999999999999999999") + "]);"), "");
    EXPECT_EQ(log, (QStringList{"BulkValidation start", "VORN.GetProperty('Item.Watts') => double: 60",
                                "VORN.SetVisibility('Item.Watts', -1) => success.", "BulkValidation end"}));
}

TEST_F(BulkScripts, LogBulkResult) {
    // The fixture answers the bulk call with three rows, as the item count line shows.
    ASSERT_EQ(
        run("VORN.LogTDataAccessorBulkResult(VORN.RetrieveGlobalPropertiesRecommendedAndExistingBulk('c', 0, "
            "False, ''));"),
        "");
    // Rows of two null and two array values log 26 lines, the third row 28.
    ASSERT_EQ(log.size(), 2 + 26 + 26 + 28 + 1);
    EXPECT_EQ(log.first(), "VORN.LogTDataAccessorBulkResult-> Start");
    EXPECT_EQ(log.at(1), "Item Count: 3");
    // The third row starts after the two header lines and two rows of 26 lines each.
    const QStringList row3 = log.mid(2 + 2 * 26, 28);
    EXPECT_EQ(row3.at(0), "ItemIndex: 2");
    EXPECT_EQ(row3.at(1), "AreaID: 8901");
    EXPECT_EQ(row3.at(10), "unitInstallationPrice: 2");
    EXPECT_EQ(row3.at(15), "recommendedInspectionDateTime: 1/1/1980 2:00 PM");
    // Existing and recommended values are logged in LogString's array format, each under its own
    // heading.
    EXPECT_EQ(row3.mid(19, 7),
              (QStringList{"existingValues->", "VORN.LogString IsArray:", "0: Null", "1: existing",
                           "recommendedValues->", "VORN.LogString IsArray:", "0: 56"}));
    // The row's block ends with an empty line.
    EXPECT_EQ(row3.last(), "");
    EXPECT_EQ(log.last(), "VORN.LogTDataAccessorBulkResult-> End");
    // An empty result logs only the start, a zero count and the end.
    TDataAccessorBulkResult empty;
    log.clear();
    accessor.LogTDataAccessorBulkResult(&empty);
    EXPECT_EQ(log, (QStringList{"VORN.LogTDataAccessorBulkResult-> Start", "Item Count: 0",
                                "VORN.LogTDataAccessorBulkResult-> End"}));
    ASSERT_EQ(run("VORN.LogTDataAccessorBulkResult(nil);"), "");
    EXPECT_EQ(log, QStringList{"VORN.LogTDataAccessorBulkResult-> Start"}) << "no result, no further line";
}

} // namespace
} // namespace vorn::test

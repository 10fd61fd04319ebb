// The script text of the generator and clipboard commands and of the bulk-row
// dialogs: skeletons compile with the IDE's script interface, clipboard
// forms round-trip through the project, and every typed text becomes a
// literal, so generated rows compile and run through the host.

#include "project/bulk_row_text.h"
#include "project/script_generators.h"
#include "tests/project/project_fixture.h"

namespace vorn::test {
namespace {

// Registers every object the IDE registers, so skeletons that use State, DynamicUIConfiguration
// and the constants compile, and seeds the three item properties that the bulk-row scripts read
// and write.
class GeneratedScripts : public ProjectScripts {
protected:
    GeneratedScripts() : ProjectScripts(true) {
        project.areaItemData.add("Item.Watts", dbl(60));
        project.areaItemData.add("Item.Type", str("LED"));
        project.areaItemData.add("Item.Message", str("old"));
    }
};

TEST_F(GeneratedScripts, SkeletonsHaveTheirLinesAndCompile) {
    const QStringList& audit = AuditScriptInterfaceLines();
    // The line count and a sample of lines pin the skeleton text exactly; compile() returns an
    // empty string when the lines compile against the registered objects.
    ASSERT_EQ(audit.size(), 35);
    EXPECT_EQ(audit[0], "// vorn interface for audit step scripts");
    EXPECT_EQ(audit[9], "    State.isinfoButtonVisible := true;");
    EXPECT_EQ(audit[21], "    //DynamicUIConfiguration.isEnabledPhotoButton := true;");
    EXPECT_EQ(audit[27], "");
    EXPECT_EQ(audit[33], "    vorn.OpenInfo;");
    EXPECT_EQ(compile(audit), "");

    const QStringList& expression = ExpressionScriptInterfaceLines();
    ASSERT_EQ(expression.size(), 26);
    // The expected text keeps the space after ':=', so trimming the generated lines would fail
    // this check.
    EXPECT_EQ(expression[8], "    validationArray := "); // trailing blank kept
    EXPECT_EQ(expression[12], "    ");
    EXPECT_EQ(expression[13], "    ");
    EXPECT_EQ(expression[18], "    vorn.BulkVornMessage(vornMessageArray, 'VORN Message');");
    EXPECT_EQ(expression[21], "// handle the IsComplete funcition (if required)");
    EXPECT_EQ(compile(expression), "");
}

TEST_F(GeneratedScripts, ExpressionClipboardRoundTripsScriptAndCarriedFlags) {
    // Five flags are set on the source, and the reading project starts with settings of its own,
    // so each flag's final value there shows whether the clipboard text carries it.
    project.importBasicFileData = true;
    project.evaluateOnItemInfoOpen = true;
    project.evaluateOnFTCallbackNoTransformations = true;
    project.evaluateOnIsCompleteQuery = true;
    project.showExistingItem = true;
    const QString text = ExpressionsClipboardText(project, QStringLiteral("begin\r\nend."));
    // The text holds evaluateOnIsCompleteQuery as false even though the source set it to true.
    EXPECT_TRUE(text.contains(QLatin1String("\"evaluateOnIsCompleteQuery\":false")));
    EXPECT_TRUE(text.contains(QLatin1String("\"evaluateOnItemInfoButtonText\":\"Evaluate\"")));

    TProject other;
    other.evaluateOnIsCompleteQuery = true;
    other.importCompleteFileData = true;
    // Reading returns the script and also stores it as currentScript; importCompleteFileData, set
    // only on the target, is overwritten with false, while evaluateOnIsCompleteQuery keeps the
    // target's true.
    EXPECT_EQ(ReadExpressionsClipboardText(other, text), QString("begin\r\nend."));
    EXPECT_EQ(other.currentScript, "begin\r\nend.");
    EXPECT_TRUE(other.importBasicFileData);
    EXPECT_FALSE(other.importCompleteFileData);
    EXPECT_TRUE(other.evaluateOnItemInfoOpen);
    EXPECT_TRUE(other.evaluateOnFTCallbackNoTransformations);
    EXPECT_TRUE(other.evaluateOnIsCompleteQuery); // not carried
    EXPECT_FALSE(other.showExistingItem);

    // Without script elements only the flags change.
    other.currentScript = "kept";
    // An empty _scriptExpressions list yields nullopt and leaves currentScript as it was, but the
    // flags in the text still apply: isJSONResult becomes true, and importBasicFileData, absent
    // from the text, falls to false.
    EXPECT_EQ(ReadExpressionsClipboardText(other, "{\"isJSONResult\":true,\"_scriptExpressions\":[]}"),
              std::nullopt);
    EXPECT_EQ(other.currentScript, "kept");
    EXPECT_TRUE(other.isJSONResult);
    EXPECT_FALSE(other.importBasicFileData);

    // Text that is no expression set raises and changes nothing.
    EXPECT_THROW(ReadExpressionsClipboardText(other, "not json"), Exception);
    EXPECT_THROW(ReadExpressionsClipboardText(other, "null"), Exception);
    EXPECT_TRUE(other.isJSONResult);

    // Quotes, a double quote and CRLF survive the audit form's round trip unchanged, while a JSON
    // array is not that form and throws.
    EXPECT_EQ(ReadAuditScriptClipboardText(AuditScriptClipboardText("a'\"\r\nb")), "a'\"\r\nb");
    EXPECT_EQ(ReadAuditScriptClipboardText(AuditScriptClipboardText("")), "");
    EXPECT_THROW(ReadAuditScriptClipboardText("[1]"), Exception);
}

TEST_F(GeneratedScripts, FlagsTakenFromTheClipboardMarkTheProjectChangedWhenTheyDiffer) {
    // Each case reads into a fresh project; isChanged turns true only when a flag in the text
    // differs from the project's own value, so isJSONResult false and a text with only a script
    // leave it false.
    const struct {
        const char* text;
        bool changed;
    } cases[] = {
        {"{\"isJSONResult\":false,\"_scriptExpressions\":[]}", false},
        {"{\"isJSONResult\":true,\"_scriptExpressions\":[]}", true},
        {"{\"evaluateOnFTProposalData\":true,\"_expressions\":[]}", true},
        // The script alone is the editor's change, not the project's.
        {"{\"_scriptExpressions\":[{\"script\":\"begin end.\"}]}", false},
    };
    for (const auto& c : cases) {
        TProject target;
        ReadExpressionsClipboardText(target, QString::fromLatin1(c.text));
        EXPECT_EQ(target.isChanged, c.changed) << c.text;
    }
}

TEST_F(GeneratedScripts, ExpressionScriptFromTextWithoutExpressionListsRaisesAndKeepsTheFlags) {
    // An audit-step script copied for the other command, among others: read
    // as an expression set with defaults it would clear every project flag.
    TProject target;
    target.isJSONResult = true;
    target.evaluateOnFTProposalData = true;
    target.currentScript = "kept";
    // Three texts without any expression list: the audit form, an empty object and an object
    // holding one flag; each must throw the same message.
    for (const QString& text : {AuditScriptClipboardText(QStringLiteral("begin end.")), QStringLiteral("{}"),
                                QStringLiteral("{\"isJSONResult\":false}")}) {
        try {
            ReadExpressionsClipboardText(target, text);
            ADD_FAILURE() << text.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "The clipboard holds no script data.");
        }
    }
    // After the failed reads, every value set beforehand is still there and isChanged stays false,
    // so nothing was applied before the throw.
    EXPECT_TRUE(target.isJSONResult);
    EXPECT_TRUE(target.evaluateOnFTProposalData);
    EXPECT_EQ(target.currentScript, "kept");
    EXPECT_FALSE(target.isChanged);
}

TEST_F(GeneratedScripts, AuditScriptFromTextWithoutAScriptRaisesInsteadOfAnEmptyScript) {
    // An expression set copied for the other command, among others: taken
    // as an empty script it would empty the editor and the project's script.
    TProject copied;
    // An expression set, an empty object and a null script all lack a script string, so each
    // throws instead of yielding an empty script.
    for (const QString& text : {ExpressionsClipboardText(copied, QStringLiteral("begin end.")),
                                QStringLiteral("{}"), QStringLiteral("{\"script\":null}")}) {
        try {
            ReadAuditScriptClipboardText(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "The clipboard holds no script data.");
        }
    }
}

TEST_F(GeneratedScripts, StringListBecomesArrayLiteral) {
    // Each line becomes a quoted element followed by a comma, and a single quote inside a line is
    // turned into a double quote, not doubled; empty input leaves only the opening and closing
    // lines.
    EXPECT_EQ(StringListAsArray("a\r\nit's\r\nb"), "   Arr := [\n'a',\n'it\"s',\n'b',\n   ];\n");
    EXPECT_EQ(StringListAsArray(""), "   Arr := [\n   ];\n");
    // The tab and the quote-and-parenthesis sequence must stay inside one literal: with the last
    // comma dropped, the whole text compiles as a single assignment.
    const QString array = StringListAsArray("x\ty\nlast'); ShowMessage('owned");
    // Like the bulk rows, each line ends with a comma; the author drops the last.
    QString lastCommaDropped = array;
    lastCommaDropped.replace(",\n   ];", "\n   ];");
    EXPECT_EQ(compile({"var Arr;", "begin", lastCommaDropped, "end."}), "");
}

TEST_F(GeneratedScripts, PropertySnippetsQuoteTheKey) {
    EXPECT_EQ(GetPropertySnippet("Item.Watts"), "VORN.GetProperty('Item.Watts')");
    EXPECT_EQ(SetPropertySnippet("Item.Watts"), "VORN.SetProperty('Item.Watts', newValue)");
    // A quote in the key is doubled, so the snippet stays one string literal.
    EXPECT_EQ(GetPropertySnippet("It's"), "VORN.GetProperty('It''s')");
    // The internal.sexpressions. key counts, while an ordinary key that merely ends in
    // SExpressions does not.
    EXPECT_TRUE(IsSExpressionsKey("internal.sexpressions.S1"));
    EXPECT_FALSE(IsSExpressionsKey("Item.SExpressions"));

    // Empty text and JSON null both report the set as empty, and a set without a script element
    // has its own message; on success the script comes back with the import flags of the same
    // object, with any flag that is absent read as false.
    EXPECT_EQ(ReadSExpressionsScript("").problem, "The selected SExpressions is empty.");
    EXPECT_EQ(ReadSExpressionsScript("null").problem, "The selected SExpressions is empty.");
    EXPECT_EQ(ReadSExpressionsScript("{\"_scriptExpressions\":[]}").problem,
              "The selected SExpressions does not contain script data.");
    const SExpressionsScript found = ReadSExpressionsScript(
        "{\"importCompleteFileData\":true,\"_scriptExpressions\":[{\"script\":\"x\"}]}");
    EXPECT_EQ(found.problem, "");
    EXPECT_EQ(found.script, "x");
    EXPECT_TRUE(found.importCompleteFileData);
    EXPECT_FALSE(found.importBasicFileData);
}

TEST_F(GeneratedScripts, CompareValuesBecomeConstantNumberOrLiteral) {
    // Numbers, including negatives and exponent form, are written bare, and so is valIgnore in
    // either letter case; anything else, including empty text and text holding code, becomes a
    // quoted literal with its quotes doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"12.5", "12.5"},
        {"-3", "-3"},
        {"abc", "'abc'"},
        {"VALIGNORE", "VALIGNORE"},
        {"valIgnore", "valIgnore"},
        {"it's", "'it''s'"},
        {"", "''"},
        {"1e3", "1e3"},
        {"0); Halt; (", "'0); Halt; ('"},
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ(GetValueText(typed), written) << typed;

    // A number in the user's notation is written the way scripts read numbers.
    FormatSettings comma = FormatSettings::invariant();
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    // The comma-decimal, dot-thousands settings are in force only while german is in scope.
    ScopedFormatSettings german(comma);
    EXPECT_EQ(GetValueText("12,5"), "12.5");
}

TEST_F(GeneratedScripts, OperationFormsSayWhichValuesCount) {
    // Eleven operations; valInRange enables the second value, valLess does not, and valAlways
    // disables even the first.
    EXPECT_EQ(BulkOperationNames().size(), 11);
    EXPECT_EQ(BulkOperationFormOf("valEquals").information, "Operation:\r\npropertyValue == value");
    EXPECT_TRUE(BulkOperationFormOf("valInRange").value2Enabled);
    EXPECT_FALSE(BulkOperationFormOf("valLess").value2Enabled);
    EXPECT_FALSE(BulkOperationFormOf("valAlways").value1Enabled);
    EXPECT_EQ(BulkOperationFormOf("valAlways").information,
              "Operation:\r\nTrue\n\rAlways true, the true case will always be used.");
}

TEST_F(GeneratedScripts, BulkRowsCompileInAnArrayAndRunThroughTheHost) {
    // The row lists the inputs in the order given, all bare here since each is a number or a
    // constant name, and ends with a comma.
    BulkValidationRowInput validation{"Item.Watts",       "valGreater",    "50",      "valIgnore",
                                      "TarvickDangerRed", "valDontChange", "valTrue", "valFalse"};
    const QString row = BulkValidationRow(validation);
    EXPECT_EQ(
        row,
        "['Item.Watts', valGreater, 50, valIgnore, TarvickDangerRed, valDontChange, valTrue, valFalse],");
    // The key and the first value carry quotes and code; BulkColorText shows that a color text
    // holding code is quoted instead of written bare.
    BulkValidationRowInput hostile{"x'); Halt; ('", "valEquals",  "a'b",     "valIgnore",
                                   "$FF",           "valDefault", "valTrue", "valFalse"};
    EXPECT_EQ(BulkColorText("1); Halt; ("), "'1); Halt; ('");
    const QString second = BulkValidationRow(hostile);
    // The first row keeps its trailing comma and the second loses it through chopped(1), so
    // together they form a two-element array; the run must end without a run-time error.
    ASSERT_EQ(run("VORN.BulkValidation([" + row + second.chopped(1) + "]);"), "");
    // Item.Watts holds 60, above 50, so the host logs the visibility and color calls for it; the
    // hostile key reaches the host only as a property name that isn't found, logged as a scripter
    // error instead of being run as code.
    EXPECT_TRUE(log.contains("VORN.SetVisibility('Item.Watts', -1) => success."))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("VORN.SetBackgroundColor('Item.Watts', -3407872) => success."));
    EXPECT_TRUE(log.contains("Scripter error => Data.GetProperty(), property not found \"x'); Halt; ('\""));

    // Quotes in the message text are doubled in the row, and false is appended as the last
    // element.
    BulkVornMessageRowInput message{"Item.Type", "valEquals", "LED", "valIgnore", "It's a 'LED'"};
    EXPECT_EQ(BulkVornMessageRow(message),
              "['Item.Type', valEquals, 'LED', valIgnore, 'It''s a ''LED''', false],");
    BulkVornMessageRowInput always{"Item.Type", "valAlways", "valIgnore", "valIgnore", "always"};
    // With valAlways the key is written as '' whatever key was typed.
    EXPECT_EQ(BulkVornMessageRow(always), "['', valAlways, valIgnore, valIgnore, 'always', false],");
    // The call names Item.Message as its target; Item.Type holds LED, so the condition holds and
    // the message text, its quotes restored, lands in the project's item data.
    ASSERT_EQ(run("VORN.BulkVornMessage([" + BulkVornMessageRow(message).chopped(1) + "], 'Item.Message');"),
              "");
    EXPECT_EQ(project.areaItemData.at("Item.Message")->valueString, "It's a 'LED'");
}

} // namespace
} // namespace vorn::test

// Expression parse trees turned into Pascal script text: the text of each
// operator, the script line with and without result storage, the parse-tree
// view, the window's conversions, and that every converted script compiles
// (and computes) with the Pascal scripter and the host object VORN.

#include "project/expression_conversion.h"

#include "tests/project/project_fixture.h"

namespace vorn::test {
namespace {

using shapes::Expression;
using shapes::Expressions;

// Parses one expression from the service's JSON text; callers assert the pointer before use, so a
// JSON typo in a case fails that case instead of crashing the run.
std::unique_ptr<Expression> expressionFrom(const char* json) {
    return shapes::fromJsonText<Expression>(QString::fromUtf8(json));
}
// Parses a whole expression set, with its flags, expression list and script expressions, from JSON
// text, usually built by expressionsJson below.
std::unique_ptr<Expressions> expressionsFrom(const QString& json) {
    return shapes::fromJsonText<Expressions>(json);
}

// One expression in the service's JSON shape and the script text it gives.
struct TextCase {
    // The expression in the service's JSON shape, mostly built with the macros below.
    const char* json;
    // The exact text ProcessExpression must give; an empty string means the tree converts to
    // nothing.
    const char* text;
};

// Operands used in the table below.
#define VAR(n) R"({"_type":"variable","_variable":")" n R"("})"
// These macros glue raw-string pieces and their arguments by adjacent-literal concatenation at
// compile time, so every argument must itself be a string literal, and nesting them nests the
// JSON. For example, LIT("2") becomes {"_type":"literal","_literal":"2"}.
#define LIT(v) R"({"_type":"literal","_literal":")" v R"("})"
// Wraps a whole expression object as an operand of type expression; this is how nesting is written
// in the table.
#define EXPR(e) R"({"_type":"expression","_expression":)" e "}"
// Builds an expression object with two operands. UN leaves out _operand2 and TRI adds _operand3,
// so the operand count is fixed by the macro, not by the operator.
#define BIN(op, a, b) R"({"_operator":")" op R"(","_operand1":)" a R"(,"_operand2":)" b "}"
#define UN(op, a) R"({"_operator":")" op R"(","_operand1":)" a "}"
#define TRI(op, a, b, c)                                                                                     \
    R"({"_operator":")" op R"(","_operand1":)" a R"(,"_operand2":)" b R"(,"_operand3":)" c "}"

// EveryConvertedScriptCompiles also reads this table. It skips only texts that are empty, contain
// "//" or "()", or end in "+ ". A new case for a broken tree must give text that matches one of
// those, or that test will try to compile it.
const TextCase kOperatorTexts[] = {
    // Arithmetic and logic keep numbers unquoted.
    {BIN("+", VAR("Watts"), LIT("2")), "vorn.GetProperty('Watts') + 2"},
    {BIN("-", LIT("10"), VAR("A")), "10 - vorn.GetProperty('A')"},
    {BIN("*", VAR("A"), LIT("1.5")), "vorn.GetProperty('A') * 1.5"},
    {BIN("/", VAR("A"), LIT("-4")), "vorn.GetProperty('A') / -4"},
    {BIN("^", VAR("A"), LIT("2")), "vorn.GetProperty('A') ^ 2"},
    {BIN("and", LIT("True"), VAR("B")), "True and vorn.GetProperty('B')"},
    {BIN("or", VAR("A"), LIT("false")), "vorn.GetProperty('A') or false"},
    // Comparisons always compare against quoted text.
    {BIN("==", VAR("Type"), LIT("LED")), "vorn.GetProperty('Type') = 'LED'"},
    {BIN("==", VAR("Count"), LIT("5")), "vorn.GetProperty('Count') = '5'"},
    {BIN("<", VAR("A"), LIT("5")), "vorn.GetProperty('A') < '5'"},
    {BIN(">", VAR("A"), LIT("5")), "vorn.GetProperty('A') > '5'"},
    {BIN("<=", VAR("A"), LIT("5")), "vorn.GetProperty('A') <= '5'"},
    {BIN(">=", VAR("A"), LIT("5")), "vorn.GetProperty('A') >= '5'"},
    {BIN("<>", VAR("A"), VAR("B")), "vorn.GetProperty('A') <> vorn.GetProperty('B')"},
    // Nested expressions: in parentheses, or with a blank each side.
    {BIN("and", EXPR(BIN("==", VAR("Type"), LIT("LED"))), EXPR(BIN(">", VAR("W"), LIT("40")))),
     "(vorn.GetProperty('Type') = 'LED') and (vorn.GetProperty('W') > '40')"},
    {UN("not", EXPR(BIN("==", VAR("Type"), LIT("LED")))), " not ( vorn.GetProperty('Type') = 'LED' )"},
    {UN("not", VAR("Flag")), " not (vorn.GetProperty('Flag'))"},
    {UN("=", VAR("A")), "vorn.GetProperty('A')"},
    {UN("=", LIT("42")), "42"},
    {UN("=", EXPR(BIN("+", VAR("A"), LIT("1")))), " vorn.GetProperty('A') + 1 "},
    {UN("sqrt", VAR("Area")), "sqrt(vorn.GetProperty('Area'))"},
    {UN("sqrt", EXPR(BIN("*", VAR("A"), VAR("A")))), "sqrt( vorn.GetProperty('A') * vorn.GetProperty('A') )"},
    {BIN("*", EXPR(BIN("+", VAR("A"), LIT("1"))), EXPR(UN("sqrt", LIT("9")))),
     "(vorn.GetProperty('A') + 1) * (sqrt(9))"},
    // Choice and lookups: quoted keys and choices, the condition as it stands.
    {TRI("?", EXPR(BIN("==", VAR("T"), LIT("LED"))), LIT("yes"), LIT("no")),
     "IfThen2((vorn.GetProperty('T') = 'LED'), 'yes', 'no')"},
    {TRI("?", LIT("True"), LIT("1"), VAR("B")), "IfThen2(True, '1', vorn.GetProperty('B'))"},
    {BIN("tl1", LIT("a"), LIT("b")), "vorn.TableLookup('a', 'b')"},
    {BIN("tl1", LIT("Rates"), VAR("Code")), "vorn.TableLookup('Rates', vorn.GetProperty('Code'))"},
    {TRI("tl2", LIT("Rates"), VAR("K1"), LIT("K2")),
     "vorn.TableLookupDual('Rates', vorn.GetProperty('K1'), 'K2')"},
    {BIN("tl1", LIT("Rates"), EXPR(BIN("+", VAR("A"), LIT("1")))),
     "vorn.TableLookup('Rates', (vorn.GetProperty('A') + 1))"},
    // Operators compare case-sensitively; unknown ones give nothing.
    {BIN("AND", LIT("1"), LIT("2")), ""},
    {BIN("max", LIT("1"), LIT("2")), ""},
    {BIN("+", VAR("A"), EXPR(BIN("Or", LIT("1"), LIT("2")))), "vorn.GetProperty('A') + ()"},
    // Missing operands and operands of an unknown type give nothing.
    {UN("+", VAR("A")), "vorn.GetProperty('A') + "},
    {BIN("+", VAR("A"), R"({"_type":"constant","_literal":"3"})"), "vorn.GetProperty('A') + "},
    {R"({"_operator":"+","_operand1":{"_type":"expression"},"_operand2":)" LIT("1") "}",
     "(// expression not assigned) + 1"},
};

// Texts from the program become string literals that compile and keep their
// content; literals that are not numbers or Booleans are never code.
const TextCase kQuotedTexts[] = {
    {BIN("==", VAR("Owner's name"), LIT("O'Brien")), "vorn.GetProperty('Owner''s name') = 'O''Brien'"},
    {BIN("+", VAR("A"), LIT("x'); vorn.SetProperty('B', 1); //")),
     "vorn.GetProperty('A') + 'x''); vorn.SetProperty(''B'', 1); //'"},
    {BIN("+", VAR("A"), LIT("Pi")), "vorn.GetProperty('A') + 'Pi'"},
    {BIN("+", VAR("A"), LIT("")), "vorn.GetProperty('A') + ''"},
    {BIN("==", VAR("A"), LIT("")), "vorn.GetProperty('A') = ''"},
    {BIN("==", VAR("A"), LIT("two\\nlines")), "vorn.GetProperty('A') = 'two'#10'lines'"},
    {BIN("==", VAR("A"), LIT("\\ttab")), "vorn.GetProperty('A') = #9'tab'"},
    {BIN("+", VAR("A"), LIT("1e3")), "vorn.GetProperty('A') + 1e3"},
    {BIN("+", VAR("A"), LIT("1.")), "vorn.GetProperty('A') + '1.'"},
    // Numbers the compiler cannot take as written go as text, which the
    // arithmetic still reads as a number.
    {BIN("+", VAR("A"), LIT("99999999999999999999999")), "vorn.GetProperty('A') + '99999999999999999999999'"},
    {BIN("+", VAR("A"), LIT("1e999")), "vorn.GetProperty('A') + '1e999'"},
    {BIN("+", VAR("A"), LIT("18446744073709551615")), "vorn.GetProperty('A') + 18446744073709551615"},
};

// Runs both tables through ProcessExpression and compares the text exactly, blanks and quote
// doubling included.
TEST(ExpressionConversion, OperatorTexts) {
    std::vector<TextCase> all(std::begin(kOperatorTexts), std::end(kOperatorTexts));
    all.insert(all.end(), std::begin(kQuotedTexts), std::end(kQuotedTexts));
    {
        for (const TextCase& c : all) {
            // Puts the case's JSON into any failure message, so a failing row can be found among
            // some fifty rows.
            SCOPED_TRACE(c.json);
            const auto expression = expressionFrom(c.json);
            ASSERT_TRUE(expression);
            EXPECT_EQ(ProcessExpression(expression.get()), QString::fromUtf8(c.text));
        }
    }
    // A null tree gives a comment marker instead of code; the same marker shows up inside an
    // operand whose expression is missing.
    EXPECT_EQ(ProcessExpression(nullptr), "// expression not assigned");
}

// The boolean picks how a nested expression is framed: true gives "(7)", false gives " 7 " with a
// blank each side. The target type picks quoting: with ttString a numeric literal becomes '7',
// while ttNumber and ttDontCare leave it bare. A null operand gives an empty string.
TEST(ExpressionConversion, OperandTextsByTargetType) {
    const auto literal = expressionFrom(UN("=", LIT("7")));
    const shapes::Operand* seven = literal->_operand1.get();
    EXPECT_EQ(ProcessOperand(seven, true, TTargetType::ttString), "'7'");
    EXPECT_EQ(ProcessOperand(seven, true, TTargetType::ttNumber), "7");
    EXPECT_EQ(ProcessOperand(seven, false, TTargetType::ttDontCare), "7");
    EXPECT_EQ(ProcessOperand(nullptr, true, TTargetType::ttString), "");
    const auto nested = expressionFrom(UN("=", EXPR(UN("=", LIT("7")))));
    EXPECT_EQ(ProcessOperand(nested->_operand1.get(), true, TTargetType::ttString), "(7)");
    EXPECT_EQ(ProcessOperand(nested->_operand1.get(), false, TTargetType::ttString), " 7 ");
}

// A null script, the default, adds no script expression. Any non-null script, even an empty one,
// adds exactly one entry whose text is JSON-escaped by toJsonText. ConvertAllToOneScript depends
// on this difference.
QString expressionsJson(bool store, const QStringList& expressions, const QString& script = {}) {
    QString scripts;
    if (!script.isNull())
        scripts = QStringLiteral(R"({"version":"1","script":%1,"resultStoragePropertyName":""})")
                      .arg(shapes::toJsonText(json::Value::string(script)));
    // All three placeholders are filled in one arg call, so a "%" inside an expression or the
    // script cannot be taken for a later placeholder.
    return QStringLiteral(R"({"isStoreResultInItem":%1,"_expressions":[%2],"_scriptExpressions":[%3]})")
        .arg(store ? "true" : "false", expressions.join(','), scripts);
}

// Without result storage a line assigns to Result. With storage it calls vorn.SetProperty with the
// expression's own property name, quoted. An index past the end, or -1, gives the empty-tree
// marker instead of failing.
TEST(ExpressionConversion, ScriptLines) {
    // The storage property name sits on each expression, not on the set; only the set's
    // isStoreResultInItem decides whether it is used.
    const QString sum = R"({"_operator":"+","_operand1":)" VAR("Watts") R"(,"_operand2":)" LIT("2") R"(,
                           "resultStoragePropertyName":"Result"})";
    TExpressionConversion view;
    auto item = expressionsFrom(expressionsJson(false, {sum}));
    view.item = item.get();
    EXPECT_EQ(view.ConvertExpression(0), "Result := vorn.GetProperty('Watts') + 2;");
    EXPECT_EQ(view.ConvertExpression(1), "// parse tree is empty");
    EXPECT_EQ(view.ConvertExpression(-1), "// parse tree is empty");

    // The second expression has an unknown operator and no operands. Its value converts to
    // nothing, but the SetProperty call is still written, with "It's" quoted as 'It''s'.
    item = expressionsFrom(expressionsJson(true, {sum, QStringLiteral(R"({"_operator":"AND",
                                                  "resultStoragePropertyName":"It's"})")}));
    view.item = item.get();
    EXPECT_EQ(view.ConvertExpression(0), "vorn.SetProperty('Result', vorn.GetProperty('Watts') + 2);");
    EXPECT_EQ(view.ConvertExpression(1), "vorn.SetProperty('It''s', );");
    EXPECT_EQ(view.ConvertExpression(2), "// parse tree is empty");
}

// Flattens the parse-tree view depth first, parent before children, and indents two blanks per
// level so a whole tree compares as one list.
QStringList render(const std::vector<TParseTreeNode>& nodes, const QString& indent = {}) {
    QStringList out;
    for (const TParseTreeNode& node : nodes) {
        out << indent + node.text;
        out << render(node.children, indent + "  ");
    }
    return out;
}

// One parse-tree case: the expression's JSON, whether the set stores results, and the rendered
// tree expected.
struct TreeCase {
    const char* json;
    bool store;
    QStringList tree;
};

// The operator decides how many operand nodes appear: unary "and" reports its missing second
// operand, while "sqrt" shows only its first operand even when two are given. A nested operand
// with an unknown operator, or an operand of an unknown type, leaves no node at all. With storage,
// a trailing node names the storage property; for an unknown top operator, that node is all that
// remains.
TEST(ExpressionConversion, ParseTreeView) {
    const TreeCase cases[] = {
        {BIN("+", VAR("Watts"), LIT("2")), false, {"+", "  Variable: Watts", "  Value: 2"}},
        {UN("and", EXPR(UN("not", VAR("A")))),
         false,
         {"and", "  not", "    Variable: A", "  Error: operand not assigned"}},
        {TRI("tl2", LIT("T"), EXPR(BIN("AND", LIT("1"), LIT("2"))), R"({"_type":"other"})"),
         false,
         {"tl2", "  Value: T"}},
        {TRI("?", LIT("c"), LIT("y"), LIT("n")), false, {"?", "  Value: c", "  Value: y", "  Value: n"}},
        {BIN("sqrt", VAR("A"), VAR("B")), false, {"sqrt", "  Variable: A"}},
        {R"({"_operator":"-","_operand1":{"_type":"expression"}})",
         false,
         {"-", "  Error: expression not asigned", "  Error: operand not assigned"}},
        {R"({"_operator":"=","_operand1":)" LIT("1") R"(,"resultStoragePropertyName":"Out"})",
         true,
         {"=", "  Value: 1", "  Result Storage Property: Out"}},
        {R"({"_operator":"AND","resultStoragePropertyName":"Out"})", true, {"Result Storage Property: Out"}},
        {R"({"_operator":"AND"})", false, {}},
    };
    // Each case gets a fresh view, so nothing from the previous case's tree or editor can pass a
    // comparison.
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.json);
        auto item = expressionsFrom(expressionsJson(c.store, {QString::fromUtf8(c.json)}));
        TExpressionConversion view;
        view.item = item.get();
        // ProcessParseTree fills the column header, the tree and the editor together. The editor
        // must match the skeleton function around ConvertExpression(0), indented two blanks.
        view.ProcessParseTree(0);
        EXPECT_EQ(view.treeColumns, QStringList{"Parse Tree"});
        EXPECT_EQ(render(view.tree), c.tree);
        EXPECT_EQ(view.editorLines,
                  (QStringList{"function Calculate;", "begin", "  " + view.ConvertExpression(0), "end;"}));
    }
}

// Without an item, Present sets only the caption from the id and shows no flags. With an item it
// shows eight flags in a fixed order. Flags missing from the JSON are unticked, and
// isStoreResultInItem and evaluateOnIsCompleteQuery, though set, are not among them. The first
// expression is selected and shown.
TEST(ExpressionConversion, PresentFillsTheWindow) {
    auto item = expressionsFrom(QStringLiteral(
        R"({"importBasicFileData":true,"isStoreResultInItem":true,"evaluateOnItemInfoClose":true,
            "evaluateOnItemInfoPropertyChange":true,"evaluateOnIsCompleteQuery":true,
            "_expressions":[)" BIN("+", VAR("A"), LIT("1")) "," UN("=", VAR("B")) "]}"));
    TExpressionConversion view;
    view.id = "SExpressions2";
    view.Present();
    EXPECT_EQ(view.caption, "Content of SExpressions2");
    EXPECT_TRUE(view.flags.empty());

    view.item = item.get();
    view.Present();
    QStringList checked;
    for (const TExpressionFlag& flag : view.flags)
        checked << flag.name + (flag.checked ? "+" : "-");
    EXPECT_EQ(checked,
              (QStringList{"importBasicFileData+", "importCompleteFileData-", "isJSONResult-",
                           "evaluateOnAddToArea-", "evaluateOnItemInfoButton-", "evaluateOnItemInfoClose+",
                           "evaluateOnProposalCalculation-", "evaluateOnItemInfoPropertyChange+"}));
    ASSERT_EQ(view.expressionTexts.size(), 2);
    // Each expression's pane text is its own JSON. The unary one writes its absent second operand
    // as an explicit null.
    EXPECT_EQ(view.expressionTexts[0], shapes::toJsonText(item->_expressions[0]));
    EXPECT_TRUE(view.expressionTexts[1].contains(R"("_operand2":null)"));
    EXPECT_EQ(view.selectedExpression, 0);
    // Result storage is on, but the expression has no storage property name, so the node and the
    // SetProperty call both carry an empty name.
    EXPECT_EQ(render(view.tree),
              (QStringList{"+", "  Variable: A", "  Value: 1", "  Result Storage Property: "}));
    EXPECT_EQ(view.editorLines, (QStringList{"function Calculate;", "begin",
                                             "  vorn.SetProperty('', vorn.GetProperty('A') + 1);", "end;"}));

    // A script expression replaces the converted line in the editor.
    item->_scriptExpressions.push_back({"1", "function Calculate;\r\nbegin\r\nend;\r\n", ""});
    // With a script expression present, the editor shows that script split on CRLF, with the empty
    // piece after the final line break dropped, instead of the converted line.
    view.Present();
    EXPECT_EQ(view.editorLines, (QStringList{"function Calculate;", "begin", "end;"}));
}

// Switching to a slot with no item must clear the flags, texts, selection, tree and editor left
// from the slot shown before; only the caption and the column header are set again.
TEST(ExpressionConversion, ASlotWithoutExpressionsLeavesNothingOfTheSetShownBefore) {
    auto item = expressionsFrom(QStringLiteral(R"({"importBasicFileData":true,"isStoreResultInItem":true,
                                                   "_expressions":[)" UN("=", VAR("A")) "]}"));
    TExpressionConversion view;
    view.id = "SExpressions1";
    view.item = item.get();
    view.Present();
    ASSERT_FALSE(view.flags.empty());

    view.id = "SExpressions2";
    view.item = nullptr;
    view.Present();
    EXPECT_EQ(view.caption, "Content of SExpressions2");
    EXPECT_TRUE(view.flags.empty());
    EXPECT_TRUE(view.expressionTexts.isEmpty());
    EXPECT_EQ(view.selectedExpression, -1);
    EXPECT_EQ(view.treeColumns, QStringList{"Parse Tree"});
    EXPECT_TRUE(view.tree.empty());
    EXPECT_TRUE(view.editorLines.isEmpty());

    // With no item there is nothing to copy, so the project keeps isJSONResult set and
    // importBasicFileData unset, and is not marked as changed.
    TProject project;
    project.isJSONResult = true;
    EXPECT_EQ(view.ConvertAllExpressionsAndPutIntoScript(project), "");
    EXPECT_FALSE(project.importBasicFileData);
    EXPECT_TRUE(project.isJSONResult);
    EXPECT_FALSE(project.isChanged);
}

// An item with no expressions selects nothing and shows no tree, yet the editor still gets the
// skeleton function around the empty-tree marker. Converting everything to one script then leaves
// the editor empty.
TEST(ExpressionConversion, EmptyItemShowsAnEmptyParseTree) {
    auto item = expressionsFrom(expressionsJson(false, {}));
    TExpressionConversion view;
    view.item = item.get();
    view.Present();
    EXPECT_TRUE(view.expressionTexts.isEmpty());
    EXPECT_EQ(view.selectedExpression, -1);
    EXPECT_TRUE(view.tree.empty());
    EXPECT_EQ(view.editorLines,
              (QStringList{"function Calculate;", "begin", "  // parse tree is empty", "end;"}));
    view.ConvertAllExpressionsToOneScript();
    EXPECT_TRUE(view.editorLines.isEmpty());
}

// Every expression becomes one "Result :=" line in a single Calculate function. A script
// expression's text is appended after "end;", split on "\n" or "\r\n". With no expressions only
// the script's lines remain, and an empty script then gives no lines.
TEST(ExpressionConversion, ConvertAllToOneScript) {
    const QStringList expressions = {BIN("+", VAR("A"), LIT("1")), UN("sqrt", VAR("B"))};
    struct Case {
        QStringList expressions;
        QString script; // null: no script expression
        QStringList lines;
    } cases[] = {
        {expressions,
         {},
         {"function Calculate;", "begin", "  Result := vorn.GetProperty('A') + 1;",
          "  Result := sqrt(vorn.GetProperty('B'));", "end;"}},
        {expressions,
         "// tail\nR := 1;",
         {"function Calculate;", "begin", "  Result := vorn.GetProperty('A') + 1;",
          "  Result := sqrt(vorn.GetProperty('B'));", "end;", "// tail", "R := 1;"}},
        {{}, "begin\r\nend.\r\n", {"begin", "end."}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        auto item = expressionsFrom(expressionsJson(false, c.expressions, c.script));
        TExpressionConversion view;
        view.item = item.get();
        // A stale line placed first shows that the conversion replaces the editor instead of
        // appending to it, even when the result is empty.
        view.editorLines = QStringList{"old"};
        view.ConvertAllExpressionsToOneScript();
        EXPECT_EQ(view.editorLines, c.lines);
    }
}

// The flags as shown in the view, including ones ticked after Present, are copied onto the
// project. Listed flags the item leaves unset become false, such as importBasicFileData and the
// project's earlier isJSONResult, while a project flag outside the list is left alone. The
// returned script is the editor joined with "\n".
TEST(ExpressionConversion, PutIntoScriptCopiesFlagsAndMarksTheProject) {
    TProject project;
    project.isJSONResult = true;
    project.evaluateOnItemInfoOpen = true; // not a listed flag: stays
    auto item = expressionsFrom(QStringLiteral(R"({"importCompleteFileData":true,"evaluateOnAddToArea":true,
                                                   "_expressions":[)" UN("=", LIT("1")) "]}"));
    TExpressionConversion view;
    view.item = item.get();
    view.Present();
    // Index 7 is evaluateOnItemInfoPropertyChange only because of the flag order that
    // PresentFillsTheWindow checks.
    view.flags[7].checked = true; // the author ticks evaluateOnItemInfoPropertyChange
    EXPECT_EQ(view.ConvertAllExpressionsAndPutIntoScript(project),
              "function Calculate;\nbegin\n  Result := 1;\nend;");
    EXPECT_TRUE(project.isChanged);
    EXPECT_FALSE(project.importBasicFileData);
    EXPECT_TRUE(project.importCompleteFileData);
    EXPECT_FALSE(project.isJSONResult);
    EXPECT_TRUE(project.evaluateOnAddToArea);
    EXPECT_TRUE(project.evaluateOnItemInfoPropertyChange);
    EXPECT_TRUE(project.evaluateOnItemInfoOpen);

    // Nothing to convert: the editor and the project's script stay, the flags
    // are still copied, and a flag that changed is a change to save.
    TProject other;
    // isJSONResult starts false on a fresh project, so copying this item's true value marks the
    // project changed even though no script is produced.
    auto empty = expressionsFrom(QStringLiteral(R"({"isJSONResult":true})"));
    view.item = empty.get();
    view.Present();
    EXPECT_EQ(view.ConvertAllExpressionsAndPutIntoScript(other), "");
    EXPECT_TRUE(other.isChanged);
    EXPECT_TRUE(other.isJSONResult);
    // The same flags once more change nothing.
    other.isChanged = false;
    // Nothing differs now, and isChanged stays false: the mark follows a difference in flags, not
    // the call itself.
    EXPECT_EQ(view.ConvertAllExpressionsAndPutIntoScript(other), "");
    EXPECT_FALSE(other.isChanged);
}

// Every converted script compiles with the Pascal scripter; with result
// storage it also computes the expected value through VORN.
class ConvertedScripts : public ProjectScripts {};

// Compiles each expression alone, then all of them in one script, once with and once without
// result storage. An empty result from compile is taken as no errors.
TEST_F(ConvertedScripts, EveryConvertedScriptCompiles) {
    QStringList all;
    // Only rows that convert to real code are kept; see the filter note at kOperatorTexts. Every
    // quoted-text row is meant to compile.
    for (const TextCase& c : kOperatorTexts) {
        const QString text = QString::fromUtf8(c.text);
        // Texts built from broken trees (unknown operators, missing operands) are not code.
        if (text.isEmpty() || text.contains("//") || text.endsWith("+ ") || text.contains("()")) continue;
        all << QString::fromUtf8(c.json);
    }
    for (const TextCase& c : kQuotedTexts)
        all << QString::fromUtf8(c.json);
    for (const bool store : {false, true}) {
        QStringList expressions;
        for (const QString& json : all) {
            auto expression = expressionFrom(json.toUtf8().constData());
            // A storage name is needed so the stored variant writes a complete SetProperty('Out',
            // ...) call.
            expression->resultStoragePropertyName = "Out";
            expressions << shapes::toJsonText(*expression);
        }
        auto item = expressionsFrom(expressionsJson(store, expressions));
        TExpressionConversion view;
        view.item = item.get();
        for (int i = 0; i < int(item->_expressions.size()); ++i) {
            SCOPED_TRACE(view.ConvertExpression(i).toStdString());
            // ProcessParseTree replaces the editor with the function for expression i alone, so
            // each compile covers just one converted line.
            view.ProcessParseTree(i);
            EXPECT_EQ(compile(view.editorLines), "");
        }
        // Puts every expression into one function, which checks that the lines still compile side
        // by side.
        view.ConvertAllExpressionsToOneScript();
        EXPECT_EQ(compile(view.editorLines), "");
    }
}

// Each case runs twice: the value stored through VORN, and the value the
// function Calculate returns.
TEST_F(ConvertedScripts, ConvertedScriptsComputeThroughVorn) {
    // Each expected value is the text of the result. For example, Watts is 100 in the item data,
    // so Watts + 2 gives "102".
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {BIN("+", VAR("Watts"), LIT("2")), "102"},
        {BIN("==", VAR("Type"), LIT("LED")), "True"},
        // The engine's "and" of Booleans works on their numbers (True is -1).
        {BIN("and", EXPR(BIN("==", VAR("Type"), LIT("LED"))), EXPR(BIN("<>", VAR("Type"), LIT("CFL")))),
         "-1"},
        {UN("not", EXPR(BIN("==", VAR("Type"), LIT("LED")))), "False"},
        {UN("sqrt", LIT("16")), "4"},
        {UN("=", VAR("Type")), "LED"},
        {TRI("?", EXPR(BIN("==", VAR("Type"), LIT("LED"))), LIT("yes"), LIT("no")), "yes"},
        {BIN("tl1", LIT("rates"), LIT("a")), "1.5"},
        {TRI("tl2", LIT("rates"), LIT("a"), LIT("b")), "dual"},
        {BIN("==", VAR("Name"), LIT("O'Brien")), "True"},
        {BIN("+", VAR("Name"), LIT("'); vorn.SetProperty('Type', 'X'); //")),
         "O'Brien'); vorn.SetProperty('Type', 'X'); //"},
    };
    // tl1 looks up the key "a" and finds "1.5". tl2 with keys "a" and "b" finds the entry stored
    // under "a##b", giving "dual".
    TLookupTable rates;
    rates.add("a", "1.5");
    rates.add("a##b", "dual");
    project.programLookupTables.add("rates", std::move(rates));
    project.areaItemData.add("Watts", dbl(100));
    project.areaItemData.add("Type", str("LED"));
    project.areaItemData.add("Name", str("O'Brien"));
    // The storage target Out is a string-typed property, and every stored result is compared as
    // text.
    project.areaItemData.add("Out", makeValue(TResultDatatype::rdtString));
    for (const Case& c : cases) {
        // Stored runs must record exactly one change, to Out. Returned runs must record none and
        // return the value from Calculate. In the quote-breaking case the literal stays text
        // joined to Name, so Type is never written.
        for (const bool store : {true, false}) {
            SCOPED_TRACE(std::string(c.json) + (store ? " stored" : " returned"));
            auto expression = expressionFrom(c.json);
            expression->resultStoragePropertyName = "Out";
            auto item = expressionsFrom(expressionsJson(store, {shapes::toJsonText(*expression)}));
            TExpressionConversion view;
            view.item = item.get();
            view.ProcessParseTree(0);
            ASSERT_EQ(compile(view.editorLines), "");
            // Clears the change log from the previous run so the count covers this run only.
            changes.clear();
            Variant result;
            // A script error raised while running Calculate becomes a test failure carrying the
            // engine's message, instead of ending the run.
            try {
                result = scripter.ExecuteSubroutine("Calculate");
            } catch (const Exception& e) {
                FAIL() << e.message().toStdString();
            }
            if (store) {
                ASSERT_EQ(changes.size(), 1u);
                EXPECT_EQ(changes[0].key, "Out");
                EXPECT_EQ(changes[0].value.followed().toString(), c.expected);
            } else {
                EXPECT_TRUE(changes.empty());
                EXPECT_EQ(result.followed().toString(), c.expected);
            }
        }
    }
}

} // namespace
} // namespace vorn::test

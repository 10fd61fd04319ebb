// A varied corpus of Pascal and Basic scripts, valid and faulty, compiled and parsed
// with the dialects' own parsers. Each script's compiled code stream (or its compile
// error), its parse tree with every node's rule and span, and the outcome of a parse
// cut at many target positions (what code insight reads) are written as one text,
// compared with its snapshot in compiled/ (recorded from a compiler known to be
// right). Any change to the parser or the code generator that alters a tree, a
// listing, an error or its position fails here with the lines that changed; after a
// deliberate change, VORN_UPDATE_SNAPSHOT=1 records the new texts.

#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/scripting/basic_script.h"
#include "engine/scripting/pascal_script.h"
#include "tests/engine_scripting/code_listing.h"
#include "tests/engine_scripting/test_scripter.h"
#include "tests/snapshot.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Picks the script class that the test installs before adding the script, and so which parser and
// code generator handle the source.
enum class Dialect { Pascal, Basic };

// One corpus entry, whose name also names its test instance and its snapshot file.
struct CorpusCase {
    const char* name;
    Dialect dialect;
    // A null source makes the test compile generatedPascal(3) instead, as PascalBenchmarkShape
    // does.
    const char* source;
    const char* error; // the compile error, or "" when the script compiles
};

// Functions in the shape of the compile benchmark, so that its constructs are covered.
QString generatedPascal(int count) {
    // Starts with one global variable so the main block has somewhere to store the sum of its two
    // calls.
    QString text = QStringLiteral("var\n  Answer: integer;\n\n");
    for (int k = 1; k <= count; ++k) {
        // The first arg fills every %1 with k, then the second fills %2 with k mod 7, so each
        // function gets its own constants. For k = 3, T := A * 3 + B and Result := T + 3; for k =
        // 8, Result := T + 1.
        text += QStringLiteral("function F%1(A, B: integer): integer;\nvar\n  T, U: integer;\nbegin\n"
                               "  T := A * %1 + B;\n  if T > 1000 then\n    T := T mod 1000\n  else\n"
                               "    T := T + %1;\n  U := 0;\n  while U < 3 do\n  begin\n"
                               "    T := T + U * 2;\n    U := U + 1;\n  end;\n  case T mod 3 of\n"
                               "    0: T := T + 1;\n    1: T := T - 1;\n  else\n    T := T * 2;\n  end;\n"
                               "  Result := T + %2;\nend;\n\n")
                    .arg(k)
                    .arg(k % 7);
    }
    // The main block calls the first and the last function, so count should be at least 1; with 3
    // it reads Answer := F1(1, 2) + F3(3, 4).
    text += QStringLiteral("begin\n  Answer := F1(1, 2) + F%1(3, 4);\nend.\n").arg(count);
    return text;
}

// Expected errors hold the message, then "\r\n", then "Source position: line,column". Names must
// be unique, since each one becomes a test name and a snapshot file name.
const CorpusCase kCorpus[] = {
    {"PascalProgram", Dialect::Pascal, R"(program Sample;
{ a remark } // a line remark
(* an old-style remark *)
const
  Limit = 10;
  Name = 'it''s' + #13#10 + #$41;
var
  Total, I: integer;
  Ratio: double;
  Items: array[0..4] of integer;
  Flag: boolean;

procedure Fill(var A: array; Count: integer);
var K: integer;
begin
  for K := 0 to Count - 1 do
    A[K] := K * K;
end;

function Scale(X: double; F: integer): double; forward;

function Scale(X: double; F: integer): double;
begin
  Result := X * F / 1.5e1 - $FF + -3;
end;

function Pick(N: integer): string;
begin
  case N of
    1, 2: Result := 'low';
    3: begin Result := 'mid'; end;
  else
    Result := 'high';
  end;
end;

begin
  Total := 0;
  I := Limit;
  repeat
    Total := Total + I div 2 mod 3 shl 1 shr 1;
    I := I - 1;
  until (I <= 0) or not (Total < 100) and (Total <> 7);
  for I := 10 downto 1 do Total := Total xor I;
  while (Total > 5) and (Total >= 6) do
  begin
    Total := Total - 1;
    if Total = 9 then Total := Total - 1 else if Total > 20 then Total := 20;
  end;
  Ratio := Scale(Total, 3);
  Flag := Pick(2) = 'low';
  try
    Fill(Items, 5);
    Total := Items[2] + Items[4];
  except
    Total := -1;
  end;
  try
    Total := Total * 2;
  finally
    Total := Total + 1;
  end;
  Result := [Total, Ratio, Name];
end.
)",
     ""},
    {"PascalStatementsWithoutBlock", Dialect::Pascal,
     "Result := 1;\nif Result > 0 then Result := 2;\nResult := Result * (Result + 1) / 3;\n", ""},
    {"PascalStatementAfterVarList", Dialect::Pascal, "var X: integer;\nX := 1;\n",
     "Syntax error.\r\nSource position: 2,4"},
    {"PascalBenchmarkShape", Dialect::Pascal, nullptr, ""},
    {"PascalUsesAndCalls", Dialect::Pascal, R"(uses Classes, Other;
procedure Log(S: string);
begin
end;
function Twice(N: integer): integer;
begin
  Result := N * 2;
end;
var A: integer;
begin
  Log('x');
  Log('a' + 'b');
  A := Twice(Twice(1));
end.
)",
     ""},
    {"PascalMissingThen", Dialect::Pascal, "var X: integer;\nbegin\n  if X > 1\n    X := 2;\nend.\n",
     "Syntax error.\r\nSource position: 4,6"},
    {"PascalMissingEnd", Dialect::Pascal, "begin\n  Result := 1;\n", "Syntax error.\r\nSource position: 3,1"},
    {"PascalUnterminatedString", Dialect::Pascal, "begin\n  Result := 'abc;\nend.\n",
     "Syntax error.\r\nSource position: 2,13"},
    {"PascalUnknownVariable", Dialect::Pascal, "begin\n  Undeclared := 3;\nend.\n",
     "Unknown identifier or variable is not declared: 'Undeclared'.\r\nSource position: 2,13"},
    {"PascalUnbalancedBrackets", Dialect::Pascal, "var X: integer;\nbegin\n  X := (1 + (2 * 3);\nend.\n",
     "Syntax error.\r\nSource position: 3,20"},
    {"PascalStrayCharacter", Dialect::Pascal, "var X: integer;\nbegin\n  X := 1 ? 2;\nend.\n",
     "Syntax error.\r\nSource position: 3,10"},
    {"PascalReservedWordAsName", Dialect::Pascal, "var begin: integer;\nbegin\nend.\n",
     "Syntax error.\r\nSource position: 1,10"},
    {"PascalUnterminatedRemark", Dialect::Pascal, "begin\n  Result := 1; { open\nend.\n",
     "Syntax error.\r\nSource position: 4,1"},
    {"BasicProgram", Dialect::Basic, R"(' a remark
REM another remark
Dim Total, I
Dim Ratio As Double
Const Limit = 10

Function Twice(ByVal X, ByRef Y)
  Y = X * 2
  Return Y
End Function

Sub Note(S)
  Total = Total + Twice(S, S)
End Sub

Total = 0
For I = 1 To Limit Step 2
  Total = Total + I
Next
Do While Total > 5
  Total = Total - 1
Loop
Do
  Total = Total + 3
Loop Until Total >= 20
While Total > 10
  Total = Total - 2
End While
If Total = 10 Then
  Total = 11
ElseIf Total > 11 Then
  Total = 12
Else
  Total = 13
End If
If Total > 0 Then Total = Total - 1 Else Total = 0
Select Case Total
  Case 1, 2
    Ratio = 1.5
  Case 12
    Ratio = 0x1F
  Case Else
    Ratio = -2e3
End Select
Try
  Twice(Total, I)
  Note("x")
Catch
  Total = -1
End Try
Total = Total + (Total Mod 3) : I = Not I
Ratio = "a" + "b"
Main = [Total, Ratio, I]
)",
     ""},
    {"BasicMissingEndIf", Dialect::Basic, "Dim X\nIf X > 1 Then\n  X = 2\n",
     "Syntax error.\r\nSource position: 4,1"},
    {"BasicUnknownVariable", Dialect::Basic, "Y = 3\n",
     "Unknown identifier or variable is not declared: 'Y'.\r\nSource position: 1,2"},
    {"BasicBadExpression", Dialect::Basic, "Dim X\nX = (1 + * 2)\n",
     "Syntax error.\r\nSource position: 2,10"},
    {"BasicUnterminatedString", Dialect::Basic, "Dim X\nX = \"abc\n",
     "Syntax error.\r\nSource position: 2,5"},
};

// Each instance builds a fresh scripter and script collection, so no script or compile state
// carries over from an earlier case.
class CompileCorpus : public ::testing::TestWithParam<CorpusCase> {
protected:
    // The collection gets the scripter's address. Members are constructed in declaration order, so
    // scripter exists before scripts is built.
    CompileCorpus() : scripts(&scripter) {}

    TestScripter scripter;
    TraDizedis scripts;
};

// Writes every field of a parse result on one line, so a snapshot diff shows which field moved.
QString resultsText(const TParsingResults& r) {
    return QStringLiteral("result %1 input %2 syntax %3 rule %4 max %5 last %6 suggests %7")
        .arg(r.Result)
        .arg(r.InputPos)
        .arg(r.SyntaxPos)
        .arg(r.NoTerminalIndex)
        .arg(r.MaxInputPos)
        .arg(r.LastResult)
        .arg(r.Suggestion.unicode());
}

// One line per node, indented by depth: rule index and name, input span, child count.
void addTree(QStringList& out, const TatSyntaxParser& parser, const TNoTerminalNode* node) {
    // Walks depth first with an explicit stack instead of recursion. The root starts at depth 1,
    // so it is indented by two spaces.
    std::vector<std::pair<const TNoTerminalNode*, int>> stack{{node, 1}};
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        const int rule = n->NoTerminalIndex();
        // A rule index outside the parser's rule list prints as an empty name, "<>", instead of
        // indexing out of range.
        const QString name = rule >= 0 && rule < parser.NoTerminals().Count()
                                 ? parser.NoTerminals().Items(rule)->IdS()
                                 : QString();
        out << QString(depth * 2, u' ') + QStringLiteral("%1 <%2> %3-%4 (%5)")
                                              .arg(rule)
                                              .arg(name)
                                              .arg(n->InputInitialPos())
                                              .arg(n->InputFinalPos())
                                              .arg(n->Count());
        // Children are pushed last to first, so they pop first to last. The lines then come out in
        // pre-order, the order the nodes appear in the source.
        for (int i = n->Count() - 1; i >= 0; --i)
            stack.push_back({n->Items(i), depth + 1});
    }
}

// Compiles the case, keeps its listing or its error, then pins the parser's full parse and its cut
// parses as one snapshot text.
TEST_P(CompileCorpus, CompiledCodeTreesAndErrorsStayTheSame) {
    const CorpusCase& c = GetParam();
    // The item class must be set before Add, because Add builds the new script with whichever
    // factory is current.
    if (c.dialect == Dialect::Pascal)
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TreVozozaScript>(&s); });
    else
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TatBasicScript>(&s); });
    TraDizedi* script = scripts.Add();
    script->SetSourceText(c.source ? QString::fromUtf8(c.source) : generatedPascal(3));

    QStringList text;
    std::string error;
    try {
        script->Compile();
        // Reached only when Compile returns normally. chopped(1) drops the listing's final
        // character before it joins the text.
        text << test::CodeListing(script->CodeStream()).chopped(1);
    } catch (const EatCompileError& e) {
        // A compile error skips the listing. The "error:" line below is written either way and
        // stays empty after a successful compile.
        error = e.message().toStdString();
    }
    text << QStringLiteral("error: ") + QString::fromStdString(error);

    // The tree of a fresh parse with the dialect's handlers, as the compile built it.
    TatSyntaxParser& parser = *script->Parser();
    // The parse runs even after a compile error, so faulty scripts also pin their tree and the
    // position where parsing stopped.
    text << QStringLiteral("parse: ") + resultsText(parser.CheckLanguage());
    addTree(text, parser, parser.Node());
    // Parses cut at target positions, as code insight makes them.
    const int length = static_cast<int>(parser.Input().size());
    // Cuts at positions 1, 4, 7 and so on up to the input length. At each cut both an expression
    // parse and a language parse are recorded.
    for (int pos = 1; pos <= length; pos += 3) {
        parser.SetTargetPos(pos);
        text << QStringLiteral("target %1 expression: ").arg(pos) + resultsText(parser.CheckExpression());
        text << QStringLiteral("target %1 language: ").arg(pos) + resultsText(parser.CheckLanguage());
    }
    // Puts the target position back to 0 once the cut parses are done, so the parser is not left
    // at the last cut.
    parser.SetTargetPos(0);

    // The error is compared on its own with EXPECT, so a wrong message shows directly and the
    // snapshot is still compared.
    EXPECT_EQ(error, c.error);
    // The snapshot is named "corpus_" plus the case name, for example corpus_PascalMissingThen.
    // The joined text ends with a newline.
    test::ExpectMatchesSnapshot(
        text.join(u'\n') + u'\n',
        test::CompiledSnapshotPath(QStringLiteral("corpus_") + QString::fromUtf8(c.name)));
}

// Names each instance after its case name instead of its index, so a failure points to the script
// by name.
INSTANTIATE_TEST_SUITE_P(Scripts, CompileCorpus, ::testing::ValuesIn(kCorpus),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorn

// A varied corpus of Pascal and Basic scripts, valid and faulty, compiled and parsed
// with the dialects' own parsers. Each script's compiled code stream (or its compile
// error), its parse tree with every node's rule and span, and the outcome of a parse
// cut at many target positions (what code insight reads) are folded into one digest,
// recorded from a compiler known to be right. Any change to the parser or the code
// generator that alters a tree, a listing, an error or its position fails here.

#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/scripting/basic_script.h"
#include "engine/scripting/pascal_script.h"
#include "tests/engine_scripting/test_scripter.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace vorn {
namespace {

enum class Dialect { Pascal, Basic };

struct CorpusCase {
    const char* name;
    Dialect dialect;
    const char* source;
    const char* error;  // the compile error, or "" when the script compiles
    const char* digest; // MD5 of code stream, tree and target-position outcomes
};

// Functions in the shape of the compile benchmark, so that its constructs are covered.
QString generatedPascal(int count) {
    QString text = QStringLiteral("var\n  Answer: integer;\n\n");
    for (int k = 1; k <= count; ++k) {
        text += QStringLiteral("function F%1(A, B: integer): integer;\nvar\n  T, U: integer;\nbegin\n"
                               "  T := A * %1 + B;\n  if T > 1000 then\n    T := T mod 1000\n  else\n"
                               "    T := T + %1;\n  U := 0;\n  while U < 3 do\n  begin\n"
                               "    T := T + U * 2;\n    U := U + 1;\n  end;\n  case T mod 3 of\n"
                               "    0: T := T + 1;\n    1: T := T - 1;\n  else\n    T := T * 2;\n  end;\n"
                               "  Result := T + %2;\nend;\n\n")
                    .arg(k)
                    .arg(k % 7);
    }
    text += QStringLiteral("begin\n  Answer := F1(1, 2) + F%1(3, 4);\nend.\n").arg(count);
    return text;
}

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
     "", "6e5dce106f8035b62c76a7954d8be90e"},
    {"PascalStatementsWithoutBlock", Dialect::Pascal,
     "Result := 1;\nif Result > 0 then Result := 2;\nResult := Result * (Result + 1) / 3;\n", "",
     "5e86e39f7ca3e9fd332c9b1dc4f700f1"},
    {"PascalStatementAfterVarList", Dialect::Pascal, "var X: integer;\nX := 1;\n",
     "Syntax error.\r\nSource position: 2,4", "be3b3b105f29e437524bad6f17742e4a"},
    {"PascalBenchmarkShape", Dialect::Pascal, nullptr, "", "64ceac32c46c712aaad034612daaf14d"},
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
     "", "1878b5a464e39aab9b76c540690e9690"},
    {"PascalMissingThen", Dialect::Pascal, "var X: integer;\nbegin\n  if X > 1\n    X := 2;\nend.\n",
     "Syntax error.\r\nSource position: 4,6", "9c167ec9971f5a5993ed5f92a4830732"},
    {"PascalMissingEnd", Dialect::Pascal, "begin\n  Result := 1;\n", "Syntax error.\r\nSource position: 3,1",
     "adeb18eeba8e8f51339192a25abfb58b"},
    {"PascalUnterminatedString", Dialect::Pascal, "begin\n  Result := 'abc;\nend.\n",
     "Syntax error.\r\nSource position: 2,13", "f9244e1c569a767d03447c0f02fa3e5b"},
    {"PascalUnknownVariable", Dialect::Pascal, "begin\n  Undeclared := 3;\nend.\n",
     "Unknown identifier or variable is not declared: 'Undeclared'.\r\nSource position: 2,13",
     "a734c5ac6c2e55f7a57ce0a130739f1a"},
    {"PascalUnbalancedBrackets", Dialect::Pascal, "var X: integer;\nbegin\n  X := (1 + (2 * 3);\nend.\n",
     "Syntax error.\r\nSource position: 3,20", "4319e1d7b05f8cd07cdb89d45b7f756b"},
    {"PascalStrayCharacter", Dialect::Pascal, "var X: integer;\nbegin\n  X := 1 ? 2;\nend.\n",
     "Syntax error.\r\nSource position: 3,10", "41aab1e5496784caeaa26dc48304fb04"},
    {"PascalReservedWordAsName", Dialect::Pascal, "var begin: integer;\nbegin\nend.\n",
     "Syntax error.\r\nSource position: 1,10", "d0e966c1ba4c1fa4dd32a8248cbd954c"},
    {"PascalUnterminatedRemark", Dialect::Pascal, "begin\n  Result := 1; { open\nend.\n",
     "Syntax error.\r\nSource position: 4,1", "985d6e2e2286dd4248fa4bf86b261283"},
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
     "", "8545c7738abcfe07bf3cadbdece768be"},
    {"BasicMissingEndIf", Dialect::Basic, "Dim X\nIf X > 1 Then\n  X = 2\n",
     "Syntax error.\r\nSource position: 4,1", "0c87e036b01c1751cae995300360bd85"},
    {"BasicUnknownVariable", Dialect::Basic, "Y = 3\n",
     "Unknown identifier or variable is not declared: 'Y'.\r\nSource position: 1,2",
     "3185c9801f3cd7387b02704acbb5829e"},
    {"BasicBadExpression", Dialect::Basic, "Dim X\nX = (1 + * 2)\n", "Syntax error.\r\nSource position: 2,10",
     "e39cd3bcd433eba7b5cd8e267fd7058f"},
    {"BasicUnterminatedString", Dialect::Basic, "Dim X\nX = \"abc\n", "Syntax error.\r\nSource position: 2,5",
     "4641a21366579011e24adfcdb55cfeb1"},
};

class CompileCorpus : public ::testing::TestWithParam<CorpusCase> {
protected:
    CompileCorpus() : scripts(&scripter) {}

    TestScripter scripter;
    TraDizedis scripts;
};

void addResults(QByteArray& out, const TParsingResults& r) {
    out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7|")
               .arg(r.Result)
               .arg(r.Suggestion.unicode())
               .arg(r.InputPos)
               .arg(r.SyntaxPos)
               .arg(r.NoTerminalIndex)
               .arg(r.MaxInputPos)
               .arg(r.LastResult)
               .toLatin1();
}

void addTree(QByteArray& out, const TNoTerminalNode* node) {
    std::vector<const TNoTerminalNode*> stack{node};
    while (!stack.empty()) {
        const TNoTerminalNode* n = stack.back();
        stack.pop_back();
        out += QStringLiteral("%1:%2-%3/%4 ")
                   .arg(n->NoTerminalIndex())
                   .arg(n->InputInitialPos())
                   .arg(n->InputFinalPos())
                   .arg(n->Count())
                   .toLatin1();
        for (int i = n->Count() - 1; i >= 0; --i)
            stack.push_back(n->Items(i));
    }
}

TEST_P(CompileCorpus, CompiledCodeTreesAndErrorsStayTheSame) {
    const CorpusCase& c = GetParam();
    if (c.dialect == Dialect::Pascal)
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TreVozozaScript>(&s); });
    else
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TatBasicScript>(&s); });
    TraDizedi* script = scripts.Add();
    script->SetSourceText(c.source ? QString::fromUtf8(c.source) : generatedPascal(3));

    QByteArray digest;
    std::string error;
    try {
        script->Compile();
        digest += script->CodeStream();
    } catch (const EatCompileError& e) {
        error = e.message().toStdString();
    }
    digest += QByteArray::fromStdString(error) + '|';

    // The tree of a fresh parse with the dialect's handlers, as the compile built it.
    TatSyntaxParser& parser = *script->Parser();
    addResults(digest, parser.CheckLanguage());
    addTree(digest, parser.Node());
    // Parses cut at target positions, as code insight makes them.
    const int length = static_cast<int>(parser.Input().size());
    for (int pos = 1; pos <= length; pos += 3) {
        parser.SetTargetPos(pos);
        addResults(digest, parser.CheckExpression());
        addResults(digest, parser.CheckLanguage());
    }
    parser.SetTargetPos(0);

    EXPECT_EQ(error, c.error);
    EXPECT_EQ(QCryptographicHash::hash(digest, QCryptographicHash::Md5).toHex().toStdString(), c.digest);
}

INSTANTIATE_TEST_SUITE_P(Scripts, CompileCorpus, ::testing::ValuesIn(kCorpus),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorn

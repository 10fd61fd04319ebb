// The compiled form of a varied corpus of Pascal and Basic programs, pinned by
// a digest of each program's compiled-code stream (every instruction with its
// operands, debug positions, the symbol table and the used units) or by the
// exact text of the compile error it ends in. Any change to the code
// generator's output, however small, shows here.

#include "engine/model/engine_errors.h"
#include "engine/scripting/ide_scripter.h"
#include "engine/scripting/scripter.h"

#include <QCryptographicHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

struct CorpusCase {
    TScriptLanguage language;
    QString source;
    const char* expected; // MD5 of the code stream, or "error: " and the message
};

// Several routines shaped as in the large compile benchmark.
QString generatedProgram(int routines) {
    QString source = QStringLiteral("var\n  Answer: integer;\n\n");
    for (int i = 1; i <= routines; ++i)
        source += QStringLiteral("function F%1(A, B: integer): integer;\nvar\n  T, U: integer;\nbegin\n"
                                 "  T := A * %1 + B;\n  if T > 1000 then\n    T := T mod 1000\n  else\n"
                                 "    T := T + %1;\n  U := 0;\n  while U < 3 do\n  begin\n"
                                 "    T := T + U * 2;\n    U := U + 1;\n  end;\n  case T mod 3 of\n"
                                 "    0: T := T + 1;\n    1: T := T - 1;\n  else\n    T := T * 2;\n  end;\n"
                                 "  Result := T + 1;\nend;\n\n")
                      .arg(i);
    source += QStringLiteral("begin\n  Answer := F1(1, 2) + F%1(3, 4);\nend.\n").arg(routines);
    return source;
}

QString compiledDigest(TScriptLanguage language, const QString& source) {
    TraDizedier scripter;
    ApplyIdeScripterSettings(scripter, language);
    try {
        scripter.SetSourceCode(source.split(u'\n'));
        scripter.Compile();
    } catch (const Exception& e) {
        return QStringLiteral("error: ") + e.message();
    }
    QByteArray stream;
    scripter.CurrentScript()->SaveCodeToStream(stream);
    return QString::fromLatin1(QCryptographicHash::hash(stream, QCryptographicHash::Md5).toHex());
}

std::vector<CorpusCase> corpus() {
    return {
        // Pascal: declarations, routines, by-reference arguments, results.
        {slPascal,
         "const K = 3; Name = 'x';\nvar G, H: integer; S: string;\n"
         "procedure Inc2(var x: integer); begin x := x + 2; end;\n"
         "function Twice(n): integer; forward;\nfunction Twice(n): integer; begin Result := n * 2; end;\n"
         "begin G := K; Inc2(G); H := Twice(G); S := Name + IntToStr(H); end.",
         "9255612d804043915d14a0ce63be5b7d"},
        // Pascal: every loop, break, continue, exit, nested case, short-circuit operators.
        {slPascal,
         "var i, j, s, n: integer; b: boolean;\nbegin\n  s := 0;\n"
         "  for i := 1 to 10 do begin if i = 3 then continue; if i > 8 then break; s := s + i; end;\n"
         "  for i := 5 downto 1 do s := s - i;\n  for i := 0 to 1 step 0.5 do n := n + 1;\n"
         "  while s > 0 do begin s := s - 7; if s = 1 then exit; end;\n"
         "  repeat j := j + 1; until (j >= 4) or (s < -100);\n"
         "  b := (i > 1) and not (j < 2) xor False;\n"
         "  case n of 1: s := 1; 2, 3: case j of 4: s := 2; end; else s := 3 end;\n"
         "  case 'b' of 'a': s := 4; 'b': s := 5; end;\nend.",
         "53ac323be366fdc1b843c84ffd801d80"},
        // Pascal: arithmetic and literals of every kind.
        {slPascal,
         "var R: Variant;\nbegin\n  R := 1 + 2 * 3 - 4 div 2 mod 3 / 1.5;\n  R := $FF shl 2 shr 1;\n"
         "  R := 'It''s' + #65#$42 + 'a';\n  R := -R;\n  R := 9223372036854775807;\n"
         "  R := 18446744073709551615;\n  R := 1.5e3;\n  R := [1, 'two', 3.0];\n  R := R[1];\n"
         "  R := Null; R := Unassigned; R := nil; R := True;\nend.",
         "9a1c6d601880478fb57f75809d309554"},
        // Pascal: try blocks, a host class, with, library routines.
        {slPascal,
         "var O: TObject; z, r: Variant;\nbegin\n  O := TObject.Create;\n  try\n"
         "    with O do begin r := 1; end;\n"
         "    try z := 0; r := 1 div z; except r := 'caught'; end;\n"
         "  finally\n    O.Free;\n  end;\n  r := Math.Power(2, 10) + Round(1.5) + Length(UpperCase('abc'));\n"
         "  r := Copy('abcdef', 2, 3) + Format('%d', [5]);\nend.",
         "c72907fdfd52de813abaf644c4bd644b"},
        // Pascal: local and global arrays, indexed stores, string case.
        {slPascal,
         "var A: array[0..3] of integer; M: Variant; i: integer;\n"
         "procedure Fill(var X); var k; begin for k := 0 to 3 do X[k] := k * k; end;\n"
         "begin\n  Fill(A);\n  M := VarArrayCreate([0, 2], 12);\n  M[1] := A[2] + A[3];\n"
         "  for i := 0 to 3 do A[i] := A[i] + M[1];\n  case IntToStr(i) of '4': i := 1; else i := 2; "
         "end;\nend.",
         "a47c512307af04df642fa71160801043"},
        {slPascal, generatedProgram(3), "02b6bf5e86c621b58270b81c5e15a727"},
        // Pascal: names with and without argument and index lists side by side
        // (empty lists are passed over by the tree walk), by-reference arguments.
        {slPascal,
         "var A: array[0..3] of integer; S: string; n, m: integer;\n"
         "procedure Swap(var x, y: integer); var t; begin t := x; x := y; y := t; end;\n"
         "function Id(v): integer; begin Result := v; end;\n"
         "function Zero: integer; begin Result := 0; end;\n"
         "begin\n  n := Zero(); m := Zero + Id(Id(2));\n"
         "  Swap(n, m); A[Id(2)] := A[Zero()] + Id(A[1]);\n"
         "  S := Copy(IntToStr(n + m), 1, Length(S) + 1);\n"
         "  A[Zero] := Id(A[Zero()] + Length(S));\n  Swap(m, n);\nend.\n",
         "433488075dfc4d00a0b27e2ef6ad997d"},
        // Pascal: one name in every shape (alone, called with and without
        // "()", indexed, passed by reference, a local hiding a global): a
        // variable named alone takes a shorter way than the other shapes.
        {slPascal,
         "var G, N: integer; A: array[0..2] of integer;\n"
         "function Zero: integer; begin Result := 0; end;\n"
         "procedure Bump(var x: integer); var G: integer; begin G := x; x := G + N + Zero; end;\n"
         "begin\n  N := Zero(); G := Zero; A[G] := N;\n  Bump(N); Bump(G);\n  A[N] := A[G] + G;\nend.",
         "0750d1fbe310a665376d2cca048be1e0"},
        {slPascal,
         "var A: array[0..3] of integer; n: integer;\n"
         "procedure Swap(var x, y: integer); begin end;\n"
         "function Zero: integer; begin Result := 0; end;\nbegin\n  Swap(n, A[Zero]);\nend.",
         "error: Subroutine 'Swap' expects variable reference.\r\nSource position: 5,10"},
        // Pascal: compile errors carry their texts and positions.
        {slPascal, "begin\n  X := 1;\nend.",
         "error: Unknown identifier or variable is not declared: 'X'.\r\nSource position: 2,4"},
        {slPascal, "begin\n  Foo(1);\nend.",
         "error: Unknown method or routine: 'Foo'.\r\nSource position: 2,9"},
        {slPascal, "begin\n  if then;\nend.", "error: Syntax error.\r\nSource position: 2,10"},
        {slPascal, "var x;\nbegin\n  x := 1.5e999;\nend.",
         "error: Invalid number \"1.5e999\".\r\nSource position: 3,14"},
        {slPascal, "procedure P(a); forward;\nprocedure P(a, b); begin end;\nbegin end.",
         "error: Implementation of routine 'P' differs from previous declaration.\r\nSource position: 2,17"},
        // Basic: routines, loops, select, try, literals.
        {slBasic,
         "dim i, s = 0, t\nfunction Fib(n)\n  if n < 2 then\n    Fib = n\n  else\n"
         "    Fib = Fib(n - 1) + Fib(n - 2)\n  end if\nend function\n"
         "sub Inc2(byref x)\n  x = x + 2\nend sub\n"
         "for i = 10 to 1 step -2\n  s = s + i\n  if s > 20 then exit for\nnext\n"
         "do while i < 5\n  i = i + 2\nloop\ndo\n  i = i + 1\nloop until i >= 9\n"
         "while i < 12\n  i = i + 1\nend while\n"
         "select case i\n  case 1\n    t = \"one\"\n  case 2, 3\n    t = \"few\"\n  case else\n    t = "
         "255\nend select\n"
         "try\n  t = 1 / 0\ncatch\n  t = \"caught\"\nend try\nInc2(s)\nMain = Fib(10) + s",
         "431cd003a6eebe7540254d8580e96494"},
        {slBasic,
         "const K = 3\npublic p = 1\nprivate q = 2\nif p = 1 then Main = \"one\" else Main = K : q = q + 1",
         "527d0492cd57d4b88731ad43aa3f77f0"},
        // Basic: names with and without argument lists, by-reference arguments.
        {slBasic,
         "dim s, n, m\nsub Swap(byref x, byref y)\n  dim t\n  t = x\n  x = y\n  y = t\nend sub\n"
         "function Id(v)\n  Id = v\nend function\nfunction Zero\n  Zero = 0\nend function\n"
         "n = Zero()\nm = Zero + Id(Id(2))\nSwap(n, m)\ns = Copy(IntToStr(n + m), 1, Length(s) + 1)\n"
         "Main = Id(n) + m\n",
         "9382dd0ca5d7877047e99140b213dc03"},
        {slBasic,
         "dim G, N\nfunction Zero\n  Zero = 0\nend function\nsub Bump(byref x)\n  dim G\n  G = x\n"
         "  x = G + N + Zero\nend sub\nN = Zero()\nG = Zero\nBump(N)\nBump(G)\nMain = G + N",
         "af0c2afd4e123417c166784fba72b35b"},
        {slBasic, "Main = Undeclared + 1",
         "error: Unknown identifier or variable is not declared: 'Undeclared'.\r\nSource position: 1,18"},
        {slBasic, "if then\nend if", "error: Syntax error.\r\nSource position: 1,7"},
    };
}

TEST(CompiledCode, VariedProgramsCompileToTheirPinnedForm) {
    int index = 0;
    for (const CorpusCase& c : corpus()) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(compiledDigest(c.language, c.source).toStdString(), c.expected) << c.source.toStdString();
    }
}

} // namespace
} // namespace vorn

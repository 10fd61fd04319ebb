/*
 * Runs the Pascal dialect end to end through the DialectTest fixture. Each test gives source text
 * to a script taken from the fixture's scripts list and compiles it. It then checks one of four
 * things: the value the script's virtual machine returns, the instruction list the compiler
 * emitted, the symbol information it recorded, or the exact text of a compile error. Fixture
 * helpers such as compile, run, compileError, expectResults, opCodes and routineCodes do the
 * repeated work; the tests compare compileError against "compiled" where no error is expected. A
 * script is always compiled before its machine executes it, and it can be given new source and
 * compiled again.
 */
#include "engine/scripting/pascal_script.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "tests/engine_scripting/dialect_test.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <bit>
#include <cstdint>

#include <utility>

namespace vorn {
namespace {

using test::expectEveryCutCompilesSilently;
using test::expectEveryGapCompilesSilently;
using test::ResultCase;
using PascalTest = test::DialectTest<TreVozozaScript>;

// Each source is a whole program or a bare main block, and the expected text is VarToStr of what
// Execute returns. For example, "7 div 2 + 7 mod 2 * 10" is 3 + 1 * 10 = 13. "for i := 1 to 3"
// leaves i at 4, one past the stop, with s = 6, giving 406. A loop from 3 to 1 never runs and
// leaves i at its start value 3, giving 300.
TEST_F(PascalTest, ScriptsRunAndReturnTheMainBlocksResult) {
    // "1 or 2" gives 1 because boolean evaluation short-circuits by default: the left operand is
    // true, so the right one is skipped (the same source gives 3 once shortBooleanEval is off).
    // $FFFFFFFF reads as a 32-bit value, so it is -1. The step cases sum 5 + 3 + 1 = 9, and count
    // 0, 0.5 and 1 for 3 passes.
    const ResultCase cases[] = {
        {"Result := 1 + 2 * 3;", "7"},
        {"Result := (1 + 2) * 3", "9"},
        {"Result := 10 - 3 - 2;", "5"},
        {"Result := -2 * 3;", "-6"},
        {"Result := 7 div 2 + 7 mod 2 * 10;", "13"},
        {"Result := $10;", "16"},
        {"Result := $FFFFFFFF;", "-1"},
        {"Result := 'It''s' + #65#$42;", "It'sAB"},
        {"Result := 1 or 2;", "1"},
        {"Result := 2 = 2;", "True"},
        {"Result := not (1 > 2);", "True"},
        // and/or/xor are the machine's integer operators: True is -1.
        {"Result := not (1 > 2) and (3 >= 3);", "-1"},
        {"var i, s; begin s := 0; for i := 1 to 3 do s := s + i; Result := i * 100 + s; end.", "406"},
        {"var i, s; begin s := 0; for i := 3 to 1 do s := s + i; Result := i * 100 + s; end.", "300"},
        {"var i, s; begin s := 0; for i := 5 to 1 step -2 do s := s + i; Result := s; end.", "9"},
        {"var i, n; begin n := 0; for i := 0 to 1 step 0.5 do n := n + 1; Result := n; end.", "3"},
        {"var i, s; begin s := 0; for i := 3 downto 1 do s := s * 10 + i; Result := s; end.", "321"},
        {"var i; begin i := 0; while i < 5 do i := i + 2; Result := i; end.", "6"},
        {"var i; begin i := 0; repeat i := i + 1; until i >= 4; Result := i; end.", "4"},
        {"var i, s; begin s := 0; for i := 1 to 10 do begin if i = 3 then continue; if i > 4 then break; "
         "s := s + i; end; Result := s; end.",
         "7"},
        {"var x; begin x := 5; if x > 3 then Result := 'big' else Result := 'small'; end.", "big"},
        {"var x; begin x := 2; case x of 1: Result := 'one'; 2, 3: Result := 'few'; else Result := 'many' "
         "end; "
         "end.",
         "few"},
        {"var x; begin x := 9; case x of 1: Result := 'one'; 2, 3: Result := 'few'; else Result := 'many' "
         "end; "
         "end.",
         "many"},
        {"procedure Inc2(var x); begin x := x + 2; end; var a; begin a := 1; Inc2(a); Result := a; end.",
         "3"},
        {"function Fib(n): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); "
         "end; begin Result := Fib(10); end.",
         "55"},
        {"function Twice(n): Integer; forward; function Twice(n): Integer; begin Result := n * 2; end; "
         "begin Result := Twice(4); end.",
         "8"},
        {"function F(n); begin Result := 1; if n > 0 then exit; Result := 2; end; begin Result := F(1) * 10 "
         "+ "
         "F(0); end.",
         "12"},
        {"begin try Result := 1; finally Result := Result + 1; end; end.", "2"},
        {"var z; begin z := 0; try Result := 1 div z; except Result := 'caught'; end; end.", "caught"},
        {"var i; begin i := 0; while True do begin i := i + 1; if i = 3 then break; end; Result := i; end.",
         "3"},
        {"var i, n; begin n := 0; for i := 1 to 3 do case i of 1: n := n + 1; 2: case n of 1: n := n + 10; "
         "end; "
         "else n := n + 100 end; Result := n; end.",
         "111"},
        {"procedure P(var r); begin r := 1; exit; r := 2; end; var x; begin P(x); Result := x; end.", "1"},
        {"var s; begin s := 'a'; s := s + 'b' + 'c'; Result := s; end.", "abc"},
        {"var s, i, n; begin n := 0; for i := 1 to 3 do begin case i of 1: s := 'x'; 2: s := 'yz'; else "
         "s := 'q' end; case s of 'x': n := n * 10 + 1; 'yz': n := n * 10 + 2; else n := n * 10 + 3 end; "
         "end; Result := n; end.",
         "123"},
        {"Result := 2.5 * 2;", "5"},
        {"Result := (1 + 2) * (3 + 4) - 1;", "20"},
        {"var a: array[3]; begin a[0] := 5; a[3] := 2; Result := a[0] + a[3]; end.", "7"},
        {"var v; begin v := [1, 2, 3]; Result := v[1]; end.", "2"},
        {"var g; procedure P; begin g := 5; end; begin P; Result := g; end.", "5"},
        {"const K = 3; begin Result := K * 2; end.", "6"},
        {"begin end.", ""},
        // A parameter written with an array type leaves no bound on the stack.
        {"function F(a: array[3]): Integer; begin Result := 7; end; begin Result := F(1); end.", "7"},
    };
    // Each case gets its own script from scripts.Add, so no globals or labels of one case reach
    // the next; the trace names the failing source.
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.source);
        TraDizedi* script = scripts.Add();
        script->SetSourceText(QString::fromUtf8(c.source));
        // A compile or run error is turned into a test failure carrying the exception's class and
        // message, so the loop goes on with the remaining cases instead of ending the test.
        try {
            script->Compile();
            EXPECT_EQ(VarToStr(script->VirtualMachine()->Execute()).toStdString(), c.expected);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.className().toStdString() << ": " << e.message().toStdString();
        }
    }
}

// A counter stepped past the 64-bit range ends its loop after the last value
// and keeps that value. Each loop gives up after four passes, so that a loop
// that runs on fails instead of hanging; the result is the counter after
// the expected number of passes, else the number of passes.
TEST_F(PascalTest, ForLoopsReachingThe64BitLimitsRunOncePerValueAndEnd) {
    const ResultCase cases[] = {
        {"var I: Int64; N: Integer; begin N := 0;"
         " for I := 9223372036854775806 to 9223372036854775807 do begin N := N + 1; if N > 3 then break; end;"
         " if N = 2 then Result := I else Result := N; end.",
         "9223372036854775807"},
        {"var I: Int64; N: Integer; begin N := 0;"
         " for I := -9223372036854775807 downto -9223372036854775808 do begin N := N + 1; if N > 3 then "
         "break;"
         " end; if N = 2 then Result := I else Result := N; end.",
         "-9223372036854775808"},
        // In a routine (the counter a local, a global or a var parameter), by steps over one.
        {"function F: string; var I: Int64; N: Integer; begin N := 0;"
         " for I := 9223372036854775803 to 9223372036854775807 step 2 do begin N := N + 1; if N > 3 then"
         " break; end; if N = 3 then Result := I else Result := N; end; begin Result := F; end.",
         "9223372036854775807"},
        {"var G: Int64; function F: string; var N: Integer; begin N := 0;"
         " for G := -9223372036854775806 to -9223372036854775808 step -2 do begin N := N + 1; if N > 3 then"
         " break; end; if N = 2 then Result := G else Result := N; end; begin Result := F; end.",
         "-9223372036854775808"},
        {"procedure P(var I: Int64; var N: Integer); begin"
         " for I := 9223372036854775806 to 9223372036854775807 do begin N := N + 1; if N > 3 then break; end;"
         " end; var I: Int64; N: Integer; begin N := 0; P(I, N); if N = 2 then Result := I else Result := N;"
         " end.",
         "9223372036854775807"},
        {"var I; N: Integer; begin N := 0;"
         " for I := 18446744073709551614 to 18446744073709551615 do begin N := N + 1; if N > 3 then break; "
         "end;"
         " if N = 2 then Result := I else Result := N; end.",
         "18446744073709551615"},
        // A 32-bit counter goes on as a 64-bit one and ends one step past the stop value.
        {"var I, N: Integer; begin N := 0;"
         " for I := 2147483646 to 2147483647 do begin N := N + 1; if N > 3 then break; end;"
         " if N = 2 then Result := I else Result := N; end.",
         "2147483648"},
    };
    // expectResults is the fixture's form of the loop in the first test: compile and run each
    // source, then compare the text of its result.
    expectResults(cases);
}

// First case: G(4, 7) sets t = 40, and D(2) calls D(1), which calls D(0), which divides by zero;
// the handler in G then gives 40 + 7 = 47. G(5, 1) gives 50 + 1 = 51, and 47 * 100 + 51 = 4751.
// Second case: the finally blocks run innermost first with k = 0, 2 and 4, so log goes 0, 2, 24.
TEST_F(PascalTest, ErrorsLeaveNestedCallsWithEachCallersStateIntact) {
    const ResultCase cases[] = {
        // Three calls deep into a handler two frames up: G's locals and
        // arguments are read again after the handler.
        {"function D(n); begin if n = 0 then Result := 1 div n else Result := D(n - 1) + 1; end; "
         "function G(a, b); var t; begin t := a * 10; try t := t + D(2); except t := t + b; end; "
         "Result := t; end; begin Result := G(4, 7) * 100 + G(5, 1); end.",
         "4751"},
        // A finally block on the way out runs in its own routine's frame.
        {"var log; procedure P(n); var k; begin k := n * 2; try if n > 0 then P(n - 1) else log := 1 div n; "
         "finally log := log * 10 + k; end; end; begin log := 0; try P(2); except end; Result := log; end.",
         "24"},
    };
    expectResults(cases);
}

// First case: b is taken from a[1] before a[1][0] becomes 9, and 92 shows that b[0] is still 2.
// Second case: the failed write at index 5 leaves [2, 3] whole, giving 23. Third case: a write
// three levels deep lands.
TEST_F(PascalTest, NestedElementWritesLeaveOtherHoldersAndFailedWritesUntouched) {
    const ResultCase cases[] = {
        {"var a, b; begin a := [1, [2, 3]]; b := a[1]; a[1][0] := 9; Result := a[1][0] * 10 + b[0]; end.",
         "92"},
        {"var a; begin a := [1, [2, 3]]; try a[1][5] := 9; except end; Result := a[1][0] * 10 + a[1][1]; "
         "end.",
         "23"},
        {"var a; begin a := [[1, [2, 3]]]; a[0][1][1] := 7; Result := a[0][1][1]; end.", "7"},
    };
    expectResults(cases);
}

// Loop conditions joined by and/or, element reads and stores of typed
// arrays and copies of texts in loops give the operators' results, whether
// a statement runs in registers or falls back to its instructions.
TEST_F(PascalTest, ConditionsElementsAndCopiesInLoopsGiveTheOperatorsResults) {
    const ResultCase cases[] = {
        {"function F: Variant; var I, N; begin I := 0; N := 0.5;\n"
         "  while (I < 10) and (N * N <= 30) do begin N := N + 1; I := I + 2; end;\n"
         "  Result := I * 100 + N; end;\n"
         "begin Result := F; end.",
         "1005.5"},
        {"function F: Variant; var I, N; begin I := 0; N := 0;\n"
         "  while (I < 3) or not (N >= 5) do begin N := N + 1; I := I + 1; end;\n"
         "  Result := I * 100 + N; end;\n"
         "begin Result := F; end.",
         "505"},
        {"var A: array[4] of Boolean; B: array[2] of Integer;\n"
         "function F: Variant; var I, N; begin\n"
         "  for I := 0 to 4 do A[I] := I mod 2 = 0;\n"
         "  N := 0; for I := 0 to 4 do if not A[I] then N := N + 1;\n"
         "  B[1] := N; B[2] := B[1] + 1; Result := N * 100 + B[2]; end;\n"
         "begin Result := F; end.",
         "203"},
        {"function F: Variant; var I, S, T; begin S := 'a';\n"
         "  for I := 1 to 3 do begin T := S; S := T + 'b'; end; Result := S; end;\n"
         "begin Result := F; end.",
         "abbb"},
        {"function F: Variant; var I, X; begin X := 9223372036854775800;\n"
         "  for I := 1 to 3 do X := X + 3; Result := (X > 9.2E18) and (7 / 2 + 7 div 2 = 6.5); end;\n"
         "begin Result := F; end.",
         "-1"},
        {"function F: Variant; var I, N; begin I := 0; N := 0;\n"
         "  while (I < 5) and (N >= 0) and not (N = 3) do begin N := N + 1; I := I + 1; end;\n"
         "  Result := I * 10 + N; end;\n"
         "begin Result := F; end.",
         "33"},
    };
    expectResults(cases);
}

// A case label equals the case's value as "=" has it, whatever the kinds:
// integers and texts as they are, a text beside a number read as a number,
// a Double beside an integer by value, Null equal to no label. The cases
// run in routines.
TEST_F(PascalTest, CaseLabelsMatchAsEqualityDoesForEveryKindOfValue) {
    // Number(2.0) matches the integer label 2, and ' 1 ' matches 1 once read as a number. The sum
    // 2147483650 - 2147483648 = 2 matches too. Text labels compare with case, so 'CD' finds no
    // label. Null and the empty text match none.
    const ResultCase cases[] = {
        {"Number(2)", "int"},     {"Number(2.0)", "int"},      {"Number('2')", "int"},
        {"Number(' 1 ')", "int"}, {"Number('2.5')", "real"},   {"Number(2.5)", "real"},
        {"Number(3)", "none"},    {"Number(Null)", "none"},    {"Number(2147483650 - 2147483648)", "int"},
        {"Name('cd')", "text"},   {"Name('c' + 'd')", "text"}, {"Name('CD')", "none"},
        {"Name('')", "none"},     {"Name(Null)", "none"},
    };
    // The two routines are fixed; only the call placed at %1 changes per case, so each label list
    // is tested inside a routine and not in the main block.
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source =
            QStringLiteral(
                "function Number(V): string;\nbegin\n  case V of\n    1, 2: Result := 'int';\n"
                "    2.5: Result := 'real';\n  else\n    Result := 'none';\n  end;\nend;\n"
                "function Name(V): string;\nbegin\n  case V of\n    'ab', 'cd': Result := 'text';\n"
                "  else\n    Result := 'none';\n  end;\nend;\nbegin Result := %1; end.")
                .arg(QString::fromUtf8(c.source));
        EXPECT_EQ(VarToStr(run(source)).toStdString(), c.expected);
    }
}

// Case 1: P writes only its own X, so the global goes 1, 2, 3. Case 2: Twice(10) = 20 plus the
// global N = 4 gives 24. Case 3: ab := 1 + 2 * 10 + 30 = 51. Case 4: F(4) = 5 + 4 = 9 and F(5) =
// 15 + 5 = 20, giving 920. Case 5: A(1) = 2 and B(3) = 6, giving 26.
TEST_F(PascalTest, ANameFindsTheVariableItsRoutineSeesWhereverItWasFoundBefore) {
    // A variable found for a name is remembered: each case reads a name
    // where an answer found elsewhere would be the wrong variable.
    const ResultCase cases[] = {
        // a local of one routine, the global of the same name in the next
        {"var X; procedure P; var X; begin X := 5; end; procedure Q; begin X := X + 1; end; "
         "begin X := 1; P; Q; Q; Result := X; end.",
         "3"},
        // a parameter hides the global; the main block after it reads the global
        {"var N; function Twice(N): integer; begin Result := N * 2; end; "
         "begin N := 4; Result := Twice(10) + N; end.",
         "24"},
        // names of one length and first letter, in any case
        {"var Ab, Ac, AB2; begin Ab := 1; Ac := 2; AB2 := 30; ab := AB + aC * 10 + ab2; Result := aB; end.",
         "51"},
        // a case statement declares its selector between two reads of a name
        {"function F(T): integer; var U; begin U := T; case U mod 2 of 0: U := U + 1; else U := U * 3; end; "
         "Result := U + T; end; begin Result := F(4) * 100 + F(5); end.",
         "920"},
        // the same names in two routines, each routine's own
        {"function A(T): integer; var U; begin U := T + 1; Result := U; end; "
         "function B(U): integer; var T; begin T := U * 2; Result := T; end; "
         "begin Result := A(1) * 10 + B(3); end.",
         "26"},
    };
    expectResults(cases);
}

// Init and the two Bump calls run as separate entries into the same machine, so n reaches 2. The
// final Execute of the main block reads 2, which shows a run does not reset the globals.
TEST_F(PascalTest, GlobalsKeepTheirValuesBetweenRuns) {
    TraDizedi* script = compile(QStringLiteral("var n; procedure Init; begin n := 0; end; procedure Bump; "
                                               "begin n := n + 1; end; begin Result := n; end."));
    TatVirtualMachine* machine = script->VirtualMachine();
    machine->ExecuteSubroutine(QStringLiteral("Init"));
    machine->ExecuteSubroutine(QStringLiteral("Bump"));
    machine->ExecuteSubroutine(QStringLiteral("bump")); // entry names ignore case
    // The value is read straight from the global's variable info, not through a script call.
    EXPECT_EQ(script->ScriptInfo()->Globals().FindByName(u"n")->Value().toInt32(), 2);
    EXPECT_EQ(machine->Execute().toInt32(), 2);
}

// ---------------------------------------------------------------- code shapes

TEST_F(PascalTest, ProgramLayoutShapes) {
    // Inside T, "x := 5" becomes a single inStoreVarInteger and "y := x" a single inCopyVar. The
    // routine's first instruction holds 2 in vInteger, the count of its locals x and y.
    TraDizedi* plain =
        compile(QStringLiteral("procedure T; var x, y; begin x := 5; y := x; end; begin end."));
    EXPECT_EQ(routineCodes(*plain, QStringLiteral("T")),
              (std::vector<TInstruction>{inPrepare, inStoreVarInteger, inCopyVar, inRet}));
    EXPECT_EQ(plain->ScriptInfo()->RoutineByName(u"T")->DeclarationInstruction->vInteger, 2);
    // A program with globals starts with inGlobalPrepare, ahead of the main block's own inPrepare.
    // The main block ends by pushing its result and returning.
    TraDizedi* global = compile(QStringLiteral("var g; begin g := 5; end."));
    EXPECT_EQ(opCodes(*global), (std::vector<TInstruction>{inGlobalPrepare, inPrepare, inPushInteger,
                                                           inStoreGlobalVar, inPushVar, inRet}));

    // Even an empty main block pushes a result before inRet, and its first instruction carries the
    // name "___MAIN___".
    TraDizedi* empty = compile(QStringLiteral("begin end."));
    EXPECT_EQ(opCodes(*empty), (std::vector<TInstruction>{inPrepare, inPushVar, inRet}));
    EXPECT_EQ(empty->FirstInstruction()->vString, QStringLiteral("___MAIN___"));

    // vInteger is 3 here: the constant A is counted with x and y.
    TraDizedi* globals = compile(QStringLiteral("const A = 1; var x, y: Integer; begin end."));
    EXPECT_EQ(globals->FirstInstruction()->OpCode, inGlobalPrepare);
    EXPECT_EQ(globals->FirstInstruction()->vInteger, 3);
    EXPECT_EQ(globals->ScriptInfo()->Globals().FindByName(u"x")->TypeDecl, QStringLiteral("Integer"));

    // A single jump at the very start passes over both routine bodies to the main block; each
    // routine gets no jump of its own.
    TraDizedi* routines =
        compile(QStringLiteral("procedure A; begin end; procedure B; begin end; begin A; B; end."));
    const auto codes = opCodes(*routines);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), inJump), 1);
    EXPECT_EQ(codes.front(), inJump);

    // The bound 10 is pushed once and each of a and b gets its own inInitArray and store. A final
    // inDrop removes the shared bound before the main block begins.
    TraDizedi* arrays = compile(QStringLiteral("var a, b: array[10] of Integer; begin end."));
    EXPECT_EQ(opCodes(*arrays), (std::vector<TInstruction>{inGlobalPrepare, inPushInteger, inInitArray,
                                                           inStoreGlobalVar, inInitArray, inStoreGlobalVar,
                                                           inDrop, inPrepare, inPushVar, inRet}));
}

// w and n are declared alone, so their type details serve as the reference. Every name of a shared
// list, among the globals and among P's parameters, must carry the same TypeDecl, DeclaredClass
// and SystemType.
TEST_F(PascalTest, NamesDeclaredTogetherEachGetTheirType) {
    TraDizedi* script =
        compile(QStringLiteral("var x, y, z: TComponent; n, m: Integer; w: TComponent;\n"
                               "procedure P(a, b: TComponent; var c, d: Integer); begin end;\n"
                               "begin end."));
    const TatVariablesInfo& globals = script->ScriptInfo()->Globals();
    const TatVariablesInfo& args = script->ScriptInfo()->RoutineByName(u"P")->Variables();
    const TatVariableInfo* object = globals.FindByName(u"w");
    ASSERT_NE(object->DeclaredClass, nullptr);
    const TatVariableInfo* integer = globals.FindByName(u"n");
    EXPECT_EQ(integer->DeclaredClass, nullptr);
    EXPECT_EQ(integer->SystemType, 0);
    const std::pair<const TatVariableInfo*, const TatVariableInfo*> cases[] = {
        {globals.FindByName(u"x"), object}, {globals.FindByName(u"y"), object},
        {globals.FindByName(u"z"), object}, {globals.FindByName(u"m"), integer},
        {args.FindByName(u"a"), object},    {args.FindByName(u"b"), object},
        {args.FindByName(u"c"), integer},   {args.FindByName(u"d"), integer},
    };
    for (const auto& [variable, like] : cases) {
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->TypeDecl, like->TypeDecl) << variable->Name().toStdString();
        EXPECT_EQ(variable->DeclaredClass, like->DeclaredClass) << variable->Name().toStdString();
        EXPECT_EQ(variable->SystemType, like->SystemType) << variable->Name().toStdString();
    }
}

// The statement rule is given scanning events directly, without a handler of its own. The two
// statements give four entries, each "+" entry taken before a node's children and each "-" entry
// after them.
TEST_F(PascalTest, ScanEventsSetOnARuleWithoutHandlerStillFire) {
    TraDizedi* script = scripts.Add();
    TNoTerminals& rules = script->Parser()->NoTerminals();
    const int statement = rules.IndexOf(QStringLiteral("statement"));
    ASSERT_GE(statement, 0);
    QStringList seen;
    rules.Items(statement)->AssignNodeScanningEvents(
        [&](TNoTerminalNode* node) { seen << QStringLiteral("+%1").arg(node->InputInitialPos()); },
        [&](TNoTerminalNode*) { seen << QStringLiteral("-%1").arg(script->Parser()->ScanningInputPos()); });
    script->SetSourceText(QStringLiteral("var A: integer;\nbegin\n  A := 1;\n  A := 2;\nend."));
    script->Compile();
    EXPECT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen.value(0).startsWith(u'+'));
    EXPECT_TRUE(seen.value(1).startsWith(u'-'));
}

// With a per-rule counter, the value rules fire once per read (3) and the reference rules once per
// write (2). Each compile's instruction list must equal the plain compile's, so assigning events
// never changes code.
TEST_F(PascalTest, ScanEventsSetOnTheRulesOfANameFireForEveryNameAndChangeNoCode) {
    // Reads B, A and B; writes A and B.
    const QString source = QStringLiteral("var A, B: integer;\nbegin\n  A := B + 1;\n  B := A + B;\nend.");
    // Walks the script's instructions as a linked list through Next, collecting only the op codes.
    const auto codesOf = [](const TraDizedi& script) {
        std::vector<TInstruction> codes;
        for (const TSimplifiedCode* c = script.FirstInstruction(); c; c = c->Next)
            codes.push_back(c->OpCode);
        return codes;
    };
    const std::vector<TInstruction> plain = codesOf(*compile(source));
    const struct {
        const char* rule;
        bool before; // the event before the node's children, else after them
        int fired;
    } cases[] = {{"data_val", true, 3},
                 {"data_val_code", false, 3},
                 {"data_ref", false, 2},
                 {"data_ref_code", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TraDizedi* script = scripts.Add();
        TNoTerminals& rules = script->Parser()->NoTerminals();
        const int rule = rules.IndexOf(QString::fromLatin1(c.rule));
        ASSERT_GE(rule, 0);
        int fired = 0;
        const auto count = [&fired](TNoTerminalNode*) { ++fired; };
        // An empty function object leaves that side's event unset, so only the chosen side counts.
        if (c.before)
            rules.Items(rule)->AssignNodeScanningEvents(count, {});
        else
            rules.Items(rule)->AssignNodeScanningEvents({}, count);
        script->SetSourceText(source);
        script->Compile();
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(codesOf(*script), plain);
    }
}

// Each body is wrapped in a routine T with locals a and x, so routineCodes can pick out just T's
// instructions.
TEST_F(PascalTest, StatementsCompileToTheirInstructionShapes) {
    const auto routineOf = [&](const QString& body) {
        return compile(QStringLiteral("procedure T; var a, x; begin %1; end; begin end.").arg(body));
    };
    // if without else: one conditional jump, no jump over an else part.
    EXPECT_EQ(routineCodes(*routineOf(QStringLiteral("if a then x := 1")), QStringLiteral("T")),
              (std::vector<TInstruction>{inPrepare, inPushVar, inJumpIfFalse, inStoreVarInteger, inRet}));

    // The first while loop of a compile is number 0, the first for loop number 1.
    TraDizedi* loops = routineOf(QStringLiteral("while a do x := 1; for x := 1 to 2 do a := 1"));
    // The loop numbers are shared by all loop kinds: the while takes 0, so the for that follows
    // takes 1.
    EXPECT_NE(loops->FindLabelSpec(QStringLiteral("@WhileLoop0")), nullptr);
    EXPECT_NE(loops->FindLabelSpec(QStringLiteral("@EndWhile0")), nullptr);
    for (const char* label : {"@ForLoop1", "@ForStep1", "@EndFor1"})
        EXPECT_NE(loops->FindLabelSpec(QString::fromLatin1(label)), nullptr) << label;

    // case: a test followed by another jumps to the match when equal; a
    // branch's last test jumps to the next branch when different.
    TraDizedi* cases = routineOf(QStringLiteral("case a of 1, 2: x := 1; 3: x := 2 end"));
    // The labels 1 and 2 give two tests for the first branch, and 3 gives one for the second. Only
    // the first test has another after it in its branch, so only it has vByte 1. It jumps to the
    // "#Case1" match when equal; the last test of each branch has vByte 0 and jumps onward when
    // different.
    std::vector<const TSimplifiedCode*> tests;
    for (const TSimplifiedCode* c = cases->FirstInstruction(); c; c = c->Next)
        if (c->OpCode == inVarTest) tests.push_back(c);
    ASSERT_EQ(tests.size(), 3u);
    EXPECT_EQ(tests[0]->vByte, 1);
    EXPECT_EQ(tests[1]->vByte, 0);
    EXPECT_EQ(tests[2]->vByte, 0);
    EXPECT_EQ(tests[0]->vString, QStringLiteral("#Case1"));
}

// "and" binds tighter, so the source reads a or (b and c). inTestIfTrue after a skips the whole
// right side when a is true. inTestIfFalse after b skips c and the "and", and the two operators
// follow in the order and, or.
TEST_F(PascalTest, ShortCircuitOperatorsJumpPastTheirRightOperand) {
    TraDizedi* script =
        compile(QStringLiteral("procedure T; var a, b, c, r; begin r := a or b and c; end; begin end."));
    EXPECT_EQ(routineCodes(*script, QStringLiteral("T")),
              (std::vector<TInstruction>{inPrepare, inPushVar, inTestIfTrue, inPushVar, inTestIfFalse,
                                         inPushVar, inOperAnd, inOperOr, inStoreVar, inRet}));
    // The tests jump past their operator: "@Oper1" after inOperOr, "@Oper2" after inOperAnd.
    const TSimplifiedCode* orTest =
        script->ScriptInfo()->RoutineByName(u"T")->DeclarationInstruction->Next->Next;
    const TSimplifiedCode* andTest = orTest->Next->Next;
    EXPECT_EQ(andTest->vInteger, orTest->vInteger - 1);

    // With short evaluation off, no tests are emitted and both operands are always computed. This
    // is why "1 or 2" now gives the bitwise 3 instead of 1.
    scripter.shortBooleanEval = false;
    TraDizedi* full = compile(QStringLiteral("procedure T; var a, b, r; begin r := a or b; end; begin end."));
    EXPECT_EQ(routineCodes(*full, QStringLiteral("T")),
              (std::vector<TInstruction>{inPrepare, inPushVar, inPushVar, inOperOr, inStoreVar, inRet}));
    EXPECT_EQ(VarToStr(run(QStringLiteral("Result := 1 or 2;"))), QStringLiteral("3"));
}

// Quoted parts and #codes join into one text, and '' inside quotes is one apostrophe. #13#10 gives
// CR LF, and #$41 and #66 give "AB". HexToInt keeps only the low 32 bits: $123456789 gives
// 0x23456789, and $FFFFFFFF gives -1.
TEST_F(PascalTest, QuotedStringsHexAndLargeIntegersDecode) {
    EXPECT_EQ(ExtractQuotedString(QStringLiteral("'It''s'#13#10")), QStringLiteral("It's\r\n"));
    EXPECT_EQ(ExtractQuotedString(QStringLiteral("#$41#66")), QStringLiteral("AB"));
    EXPECT_EQ(ExtractQuotedString(QStringLiteral("#99999999999")), QStringLiteral("."));
    EXPECT_EQ(HexToInt(u"$FFFFFFFF"), -1);
    EXPECT_EQ(HexToInt(u"$123456789"), 0x23456789);

    // 9223372036854775808 is one past the Int64 maximum, so the store marks it with vByte 1 and
    // keeps it in valueUInt64.
    TraDizedi* big = compile(QStringLiteral("Result := 9223372036854775808;"));
    const TSimplifiedCode* push = big->FirstInstruction()->Next;
    EXPECT_EQ(push->OpCode, inStoreVarInteger);
    EXPECT_EQ(push->vByte, 1);
    EXPECT_EQ(push->valueUInt64, 9223372036854775808ull);

    // Either side of the longest literal read digit by digit (18 digits).
    const struct {
        const char* literal;
        std::int64_t value;
    } integers[] = {{"007", 7},
                    {"999999999999999999", 999999999999999999},
                    {"1000000000000000000", 1000000000000000000},
                    {"0000000000000000000012", 12}};
    for (const auto& c : integers) {
        SCOPED_TRACE(c.literal);
        TraDizedi* script = compile(QStringLiteral("Result := %1;").arg(QLatin1String(c.literal)));
        const TSimplifiedCode* store = script->FirstInstruction()->Next;
        EXPECT_EQ(store->OpCode, inStoreVarInteger);
        EXPECT_EQ(store->vByte, 0);
        EXPECT_EQ(store->valueInt64, c.value);
    }
}

// The unsigned value 18446744073709551615, or 2^63, must survive each way of being stored: through
// a var parameter into a global or a local, into a value parameter, and into a global directly.
TEST_F(PascalTest, AnUnsignedLiteralKeepsItsValueWhereverItIsStored) {
    const ResultCase cases[] = {
        {"procedure P(var x); begin x := 18446744073709551615; end; var g; begin P(g); Result := g; end.",
         "18446744073709551615"},
        {"procedure P(var x); begin x := 9223372036854775808; end; var g; begin P(g); Result := g; end.",
         "9223372036854775808"},
        {"procedure P(var x); begin x := 18446744073709551615; end; function F; var l; begin P(l); Result := "
         "l; "
         "end; begin Result := F; end.",
         "18446744073709551615"},
        {"function F(x); begin x := 18446744073709551615; Result := x; end; begin Result := F(1); end.",
         "18446744073709551615"},
        {"var g; begin g := 18446744073709551615; Result := g; end.", "18446744073709551615"},
    };
    expectResults(cases);
}

// P's code begins with the local l: push 4, inInitArray, store, drop. No push appears for the
// parameter bound 5.
TEST_F(PascalTest, NumberLiteralsPushTheirValueButNotAsAParameterArrayBound) {
    // The walk pushes a literal of digits itself; the bound of a parameter's
    // array type, or a literal of any other text, is left to its handler.
    TraDizedi* script =
        compile(QStringLiteral("procedure P(a: array[5] of Integer; b: Integer);\n"
                               "var l: array[4]; begin b := 7 + 0012345678901234567890; end;\n"
                               "begin end."));
    EXPECT_EQ(routineCodes(*script, QStringLiteral("P")),
              (std::vector<TInstruction>{inPrepare, inPushInteger, inInitArray, inStoreVar, inDrop,
                                         inPushInteger, inPushInteger, inOperAdd, inStoreVar, inRet}));
    const TSimplifiedCode* bound = script->ScriptInfo()->RoutineByName(u"P")->DeclarationInstruction->Next;
    EXPECT_EQ(bound->valueInt64, 4);
    // Four steps past the bound are inInitArray, inStoreVar, inDrop and then the push of 7.
    const TSimplifiedCode* seven = bound->Next->Next->Next->Next;
    EXPECT_EQ(seven->valueInt64, 7);
    // 0012345678901234567890 is beyond the Int64 maximum, so it is pushed as unsigned.
    EXPECT_EQ(seven->Next->vByte, 1);
    EXPECT_EQ(seven->Next->valueUInt64, 12345678901234567890ull);

    // The 23-digit literal fits neither Int64 nor UInt64, so compiling stops with a message
    // quoting the literal as written.
    EXPECT_EQ(compileError(QStringLiteral("begin\n  Result := 99999999999999999999999; end.")),
              "'99999999999999999999999' is not a valid integer value.\r\nSource position: 2,35");
}

TEST_F(PascalTest, RealLiteralsReadAsTheCorrectlyRoundedDouble) {
    // Short literals take a shortcut of their own; every literal must give the
    // value the general reader gives, bit for bit.
    const char* literals[] = {"0.5",
                              "1.5e3",
                              "0.1",
                              "3.141592653589793",
                              "123456789012345.0",
                              "1234567890123456.0",
                              "0.000000000000000000001",
                              "1e22",
                              "1e23",
                              "9007199254740993.0",
                              "1.7976931348623157e308",
                              "4.9e-324",
                              "2.5E-22",
                              "2.5e-23",
                              "0.0",
                              "0e99",
                              "00012.50000",
                              "1e+5",
                              "8.98846567431158e307"};
    for (const char* literal : literals) {
        SCOPED_TRACE(literal);
        TraDizedi* script = compile(QStringLiteral("Result := %1;").arg(QLatin1String(literal)));
        const TSimplifiedCode* store = script->FirstInstruction()->Next;
        ASSERT_EQ(store->OpCode, inStoreVarDouble);
        bool ok = false;
        const double expected = QLocale::c().toDouble(QLatin1String(literal), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(store->vDouble), std::bit_cast<std::uint64_t>(expected));
    }
}

// The first push, for the value parameter a, is a plain inPushVar. The second, for b, is by
// reference. ByRefArgMask 2 has only bit 1 set, the bit of the second parameter.
TEST_F(PascalTest, ArgumentsToVarParametersArePushedByReference) {
    TraDizedi* script =
        compile(QStringLiteral("procedure P(a; var b); begin end; var x, y; begin P(x, y); end."));
    std::vector<const TSimplifiedCode*> pushes;
    for (const TSimplifiedCode* c = script->FirstInstruction(); c; c = c->Next)
        if (c->OpCode == inPushVar || c->OpCode == inPushVarByRef) pushes.push_back(c);
    ASSERT_GE(pushes.size(), 2u);
    EXPECT_EQ(pushes[0]->OpCode, inPushVar); // by value: turned back
    EXPECT_EQ(pushes[1]->OpCode, inPushVarByRef);
    const TatRoutineInfo* p = script->ScriptInfo()->RoutineByName(u"P");
    EXPECT_EQ(p->ArgCount, 2);
    EXPECT_EQ(p->ByRefArgMask, 2u);
}

// ---------------------------------------------------------------- compile errors

// Errors of a name chain are reported where its code node starts: right
// after the element's name, arguments and indexes.
TEST_F(PascalTest, CompileErrorsNameTheElementAndItsPosition) {
    // The messages end with "Source position: line,column" and are compared as whole texts, CRLF
    // separators included.
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"begin\r\n  x := 1;\r\nend.",
         "Unknown identifier or variable is not declared: 'x'.\r\nSource position: 2,4"},
        {"var x; begin x; end.",
         "Variable 'x' cannot be called as a function or routine.\r\nSource position: 1,15"},
        {"begin break; end.", "BREAK allowed only inside FOR, WHILE or REPEAT.\r\nSource position: 1,12"},
        {"begin := 1; end.", "Syntax error.\r\nSource position: 1,7"},
        // A string without its closing apostrophe takes the rest of the text:
        // the error is where it opens, not at the end.
        {"var s;\r\nbegin\r\n  s := 'ab;\r\n  s := s;\r\nend.\r\n", "Syntax error.\r\nSource position: 3,8"},
        {"begin\r\n  Result := 'it''s' + 'x''y;\r\nend.", "Syntax error.\r\nSource position: 2,23"},
        {"procedure P(var a); begin end; begin P(1); end.",
         "Subroutine 'P' expects variable reference.\r\nSource position: 1,39"},
        {"procedure P(a, b); begin end; begin P(1); end.",
         "Not enough actual parameters for subroutine 'P'. Expected 2 parameters.\r\nSource position: 1,41"},
        {"begin Foo(1); end.", "Unknown method or routine: 'Foo'.\r\nSource position: 1,13"},
        {"const K = 1; begin K := 2; end.",
         "Cannot assign a value to constant 'K'.\r\nSource position: 1,21"},
        {"const K = 1; begin for K := 1 to 3 do Result := K; end.",
         "Cannot assign a value to constant 'K'.\r\nSource position: 1,34"},
        {"const K = 'abc'; begin K[1] := 'z'; end.",
         "Cannot assign a value to constant 'K'.\r\nSource position: 1,28"},
        {"const K = 1; procedure P(var a); begin a := 2; end; begin P(K); end.",
         "Subroutine 'P' expects variable reference.\r\nSource position: 1,60"},
        {"procedure P; begin end; procedure P; begin end; begin end.",
         "Illegal reimplementation of routine 'P'.\r\nUse forward clause for prototyping.\r\nSource "
         "position: 1,35"},
        {"begin Result := 1e999; end.", "Invalid number \"1e999\".\r\nSource position: 1,21"},
        {"{$FORM TMyForm}\r\nbegin end.", "Invalid FORM directive syntax. Correct syntax is: \"$FORM "
                                          "CLASSNAME, FILENAME\".\r\nSource position: 1,1"},
        {"{$CLASS}\r\nbegin end.",
         "Invalid CLASS directive syntax. Correct syntax is \"$CLASS CLASSNAME\".\r\nSource position: 1,1"},
        {"function Twice(n): Integer; forward; begin Result := Twice(4); end.",
         "Unknown method ou subroutine: 'Twice'.\r\nSource position: 1,62"},
        {"var a, a; begin end.", "Redeclaration of global identifier 'a'.\r\nSource position: 1,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(compileError(QString::fromUtf8(c.source)), c.expected);
    }
}

// After the new source is compiled, Execute runs the new main block and the globals list holds
// only a and b. The earlier g and P leave nothing behind.
TEST_F(PascalTest, ARecompiledScriptRunsItsNewCode) {
    TraDizedi* script =
        compile(QStringLiteral("var g; procedure P; begin g := 1; end; begin P; Result := g; end."));
    EXPECT_EQ(script->VirtualMachine()->Execute().toInt32(), 1);
    script->SetSourceText(QStringLiteral("var a, b; begin a := 2; b := 3; Result := a * b; end."));
    script->Compile();
    EXPECT_EQ(script->VirtualMachine()->Execute().toInt32(), 6);
    EXPECT_EQ(script->ScriptInfo()->Globals().Count(), 2);
}

// Units named in "uses" are marked IsDefault, and the unit from "imports" is not; FindByName finds
// "gamma" ignoring case. Beta's DeclSourcePos 13 is where its name starts in the source, counted
// from 1.
TEST_F(PascalTest, UsedUnitsAreLoadedThroughTheScripter) {
    TraDizedi* script = compile(QStringLiteral("uses Alpha, Beta; imports Gamma; begin end."));
    ASSERT_EQ(script->UsedUnits().Count(), 3);
    EXPECT_EQ(script->UsedUnits().Items(0)->UnitName, QStringLiteral("Alpha"));
    EXPECT_TRUE(script->UsedUnits().Items(0)->IsDefault);
    EXPECT_EQ(script->UsedUnits().Items(1)->UnitName, QStringLiteral("Beta"));
    EXPECT_EQ(script->UsedUnits().Items(1)->DeclSourcePos, 13);
    EXPECT_FALSE(script->UsedUnits().FindByName(QStringLiteral("gamma"))->IsDefault);

    // The fixture's scripter is told to fail on "Nowhere", so the compile stops with an internal
    // error at that unit's place in the uses list.
    scripter.missingLibraries << QStringLiteral("Nowhere");
    EXPECT_EQ(compileError(QStringLiteral("uses Alpha, Nowhere;\r\nbegin end.")),
              "INTERNAL ERROR\r\nLibrary 'Nowhere' not found.\r\nSource position: 1,20");
}

// External routines are registered under their names prefixed with "@". Beep names no convention
// and gets ccRegister, and with no "name" clause its ExternalName is its own name. Each has a null
// DeclarationInstruction and an ArgCount taken from its parameter list.
TEST_F(PascalTest, ExternalRoutinesAreDeclaredWithoutCode) {
    TraDizedi* script =
        compile(QStringLiteral("procedure Beep(n: Integer); external 'user32.dll';\r\n"
                               "function Tick: Integer; stdcall; external 'k.dll' name 'GetTick';\r\n"
                               "begin end."));
    const TatRoutineInfo* beep = script->ScriptInfo()->RoutineByName(u"@Beep");
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->ExternalDll, QStringLiteral("user32.dll"));
    EXPECT_EQ(beep->ExternalName, QStringLiteral("Beep"));
    EXPECT_EQ(beep->CallingConvention, ccRegister);
    EXPECT_EQ(beep->DeclarationInstruction, nullptr);
    EXPECT_EQ(beep->ArgCount, 1);
    const TatRoutineInfo* tick = script->ScriptInfo()->RoutineByName(u"@Tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->CallingConvention, ccStdCall);
    EXPECT_EQ(tick->ExternalDll, QStringLiteral("k.dll"));
    EXPECT_EQ(tick->ExternalName, QStringLiteral("GetTick"));
    // Only the jump over the routines and the main block: externals have no code.
    EXPECT_EQ(opCodes(*script), (std::vector<TInstruction>{inJump, inPrepare, inPushVar, inRet}));
}

// Remarks set right after the library text or the calling convention must not become part of the
// library name, the convention or the entry name.
TEST_F(PascalTest, RemarksAfterAnExternalRoutinesLibraryAndConventionAreNoPartOfThem) {
    TraDizedi* script = compile(QStringLiteral(
        "procedure Beep(n: Integer); external 'user32.dll'{the library};\r\n"
        "function Tick: Integer; stdcall{convention}; external 'k.dll'(*library*) name 'GetTick';\r\n"
        "begin end."));
    const TatRoutineInfo* beep = script->ScriptInfo()->RoutineByName(u"@Beep");
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->ExternalDll, QStringLiteral("user32.dll"));
    const TatRoutineInfo* tick = script->ScriptInfo()->RoutineByName(u"@Tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->CallingConvention, ccStdCall);
    EXPECT_EQ(tick->ExternalDll, QStringLiteral("k.dll"));
    EXPECT_EQ(tick->ExternalName, QStringLiteral("GetTick"));
}

// The fixture registers TFoo so that TFoo(x) parses as a cast. Assigning to y afterwards must
// leave x at 1, which shows the cast passed x by value.
TEST_F(PascalTest, ATypeCastArgumentIsPassedByValue) {
    scripter.classes.AddClass(QStringLiteral("TFoo"));
    EXPECT_EQ(
        VarToStr(run(QStringLiteral("var x, y; begin x := 1; y := TFoo(x); y := 5; Result := x; end."))),
        QStringLiteral("1"));
}

// The implementation of F omits the result type, so it must take TFoo from the forward prototype.
// That prototype stays registered as "#F" and linked through Prototype. Repeating the type in G's
// implementation compiles as well.
TEST_F(PascalTest, AForwardFunctionKeepsItsClassResult) {
    scripter.classes.AddClass(QStringLiteral("TFoo"));
    TraDizedi* script = compile(QStringLiteral(
        "function F: TFoo; forward; function F; begin Result := nil; end; begin Result := F; end."));
    const TatRoutineInfo* f = script->ScriptInfo()->RoutineByName(u"F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ResultTypeDecl(), QStringLiteral("TFoo"));
    EXPECT_EQ(f->Prototype, script->ScriptInfo()->RoutineByName(u"#F"));
    EXPECT_EQ(
        compileError(QStringLiteral("function G: TFoo; forward; function G: TFoo; begin end; begin end.")),
        "compiled");
}

// The form directive reads its form file, then needs a script form class,
// which this build has none of: the refusal is a compile error at the
// directive; a silent compile goes on and keeps the form description.
TEST_F(PascalTest, AFormDirectiveNeedsAScriptFormClass) {
    // The form file is written inside a QTemporaryDir and closed in its own scope before the
    // compile reads it.
    QTemporaryDir dir;
    const QString formFile = dir.filePath(QStringLiteral("MyForm.form"));
    {
        QFile file(formFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("object MyForm: TMyForm\n  Caption = 'Hi'\nend\n");
    }
    TraDizedi* script = scripts.Add();
    script->SetSourceText(QStringLiteral("begin\r\n  {$FORM TMyForm, %1}\r\nend.").arg(formFile));
    try {
        // Compile must throw EatCompileError. A normal return counts as a failure.
        script->Compile();
        ADD_FAILURE() << "compiled";
    } catch (const EatCompileError& e) {
        EXPECT_EQ(e.message(),
                  "INTERNAL ERROR\r\nDefaultScriptFormClass class not specified. Please add unit "
                  "\"ZizuzoziRode\" to the uses clause of your application.\r\nSource position: 2,3");
    }
    // The silent compile records the form's behavior, class name and file text, with each LF of
    // the file turned into CR LF.
    EXPECT_NO_THROW(script->SilentCompile());
    EXPECT_EQ(script->ScriptInfo()->Behavior, sbForm);
    EXPECT_EQ(script->ScriptInfo()->ScriptClassName, "TMyForm");
    EXPECT_EQ(script->ScriptInfo()->FormResource, "object MyForm: TMyForm\r\n  Caption = 'Hi'\r\nend\r\n");

    // A missing form file is a run-time error of the script; code insight's
    // silent compile reports nothing.
    TraDizedi* missing = scripts.Add();
    missing->SetSourceText(QStringLiteral("{$FORM TMyForm, Missing.form}\r\nbegin end."));
    // Here the failure is EraDizedierRuntime, and its OriginalMessage carries the message text
    // with no source position.
    try {
        missing->Compile();
        ADD_FAILURE() << "compiled";
    } catch (const EraDizedierRuntime& e) {
        EXPECT_EQ(e.OriginalMessage(), "Cannot find form file \"Missing.form\".");
    }
    EXPECT_NO_THROW(missing->SilentCompile());
    EXPECT_EQ(missing->ScriptInfo()->FormResource, "");
    TraDizedi* remark = scripts.Add();
    // The directive text sits inside a (*...*) remark and after a "//", and Compile must not
    // throw.
    remark->SetSourceText(QStringLiteral("(*$FORM X, Y*) // {$FORM X, Y}\r\nbegin end."));
    EXPECT_NO_THROW(remark->Compile());
}

// Code insight compiles silently up to the cursor: every cut of a script
// leaves a partial tree that must compile without an exception.
TEST_F(PascalTest, SilentCompilesUpToAnyCursorPositionNeverRaise) {
    // The source mixes units, hex constants, forward routines, step loops, short-circuit
    // conditions, case, try, with, casts and member chains. Cutting it anywhere is then likely to
    // leave some construct half written.
    const QString source =
        QStringLiteral("uses Lib;\r\nconst K = $1F;\r\nvar g: array[0..3] of Integer;\r\n"
                       "function F(a; var b: Integer): Integer; forward;\r\n"
                       "function F(a; var b: Integer): Integer;\r\nvar i;\r\nbegin\r\n"
                       "  for i := 1 to 2 step 0.5 do b := b + a * 1e3;\r\n"
                       "  while (a > 0) and not False do begin a := a - 1; if a = 2 then continue; end;\r\n"
                       "  repeat a := a + 1 until a >= 3;\r\n"
                       "  case a of 1, 2: Result := 'x''y'#13; else Result := [1, g[0]]; end;\r\n"
                       "  try with Obj do Run(1); except exit; end;\r\n"
                       "  Result := TFoo(a).Name + x.y.z(1)[2] as TBar;\r\nend;\r\n"
                       "begin\r\n  g[1] := F(K, g);\r\nend.");
    TraDizedi* script = scripts.Add();
    // The two fixture helpers compile silently, one for each cut of the source and one for each
    // gap.
    expectEveryCutCompilesSilently(*script, source);
    expectEveryGapCompilesSilently(*script, source);
}

// Each case names the same routine or variable with different letter cases. The message must quote
// the spelling at the place of use, not the one in the declaration.
TEST_F(PascalTest, NamesInMessagesAreSpelledAsTheirUseWritesThem) {
    // Names are found ignoring case; a message quotes the name as written
    // where it is used, whether it named a variable or something else.
    const std::pair<const char*, const char*> cases[] = {
        {"var Total; begin total; end.",
         "Variable 'total' cannot be called as a function or routine.\r\nSource position: 1,23"},
        {"procedure Work; begin end; begin WORK(1); end.",
         "Too many parameters for subroutine 'WORK'. Expected 0 parameters.\r\nSource position: 1,41"},
        {"var Total: integer;\nbegin\n  total := Total + TOTAL;\n  total(2);\nend.",
         "Unknown method or routine: 'total'.\r\nSource position: 4,11"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(compileError(QString::fromUtf8(source)), expected) << source;
}

// The parser reads a remark written right after a name or a number into its
// text; the name or number is still the one written before the remark.
TEST_F(PascalTest, ARemarkRightAfterANameOrNumberIsNoPartOfIt) {
    // Each source must still run to its value with a remark fixed to a name, number, hex literal,
    // keyword or the final "end". The last case ends with "//" and no line break and still gives
    // 7.
    const ResultCase cases[] = {
        {"var x; begin x := 2; Result := x{sum} + 1; end.", "3"},
        {"var x; begin x{x} := 4; Result := x; end.", "4"},
        {"var x; begin x := 2;\r\n Result := x// sum\r\n; end.", "2"},
        {"begin Result := 5{five}; end.", "5"},
        {"begin Result := 2.5(*half*); end.", "2.5"},
        {"begin Result := $FF{hex}; end.", "255"},
        {"begin Result := True{yes}; end.", "True"},
        {"function F(n); begin Result := n * 2; end; begin Result := F{twice}(4); end.", "8"},
        {"var i; begin for i := 1 to 9 step 3{by three} do Result := i; end.", "7"},
        {"var x: Integer{a type}; begin x := 6; Result := x; end.", "6"},
        // Words: the keyword, not a name of that spelling.
        {"begin Result := 1; exit{done}; Result := 2; end.", "1"},
        {"begin Result := 9; end{of the main block}.", "9"},
        // An unclosed remark at the end of the input.
        {"procedure P; begin end;\r\nResult := 7// seven", "7"},
    };
    expectResults(cases);
    // A remark inside a name leaves the name as written.
    EXPECT_EQ(compileError(QStringLiteral("var ab; begin a{x}b := 1; end.")),
              "Unknown identifier or variable is not declared: 'a{x}b'.\r\nSource position: 1,20");
}

// A remark right after a string literal or a character code is skipped as
// after any other token: it neither ends the parse nor adds to the text.
TEST_F(PascalTest, ARemarkRightAfterAStringLiteralIsNoPartOfIt) {
    // The remark may follow a quoted part, a doubled apostrophe or a #code in decimal or hex. The
    // result must hold only the literal's own characters.
    const ResultCase cases[] = {
        {"begin Result := 'x'{last}\r\nend.", "x"},
        {"begin Result := 'x'// last\r\nend.", "x"},
        {"begin if True then Result := 'a'{then} else Result := 'b'; end.", "a"},
        {"begin Result := 'It''s'{c}; end.", "It's"},
        {"begin Result := 'a'#65{c}; end.", "aA"},
        {"begin Result := 'a'#$42{c}; end.", "aB"},
        {"begin Result := #65// c\r\n; end.", "A"},
        // Remark openers inside the quotes are text.
        {"begin Result := '{x}'#65; end.", "{x}A"},
    };
    expectResults(cases);
}

// Depth 100 must run to 1. At 5000 nested parentheses, and again at 5000 "begin" words, compiling
// must stop with a message starting "Nesting too deep" instead of failing some other way.
TEST_F(PascalTest, DeeplyNestedSourceCompilesOrFailsCleanly) {
    const auto nested = [](int depth) {
        return QStringLiteral("Result := ") + QString(depth, u'(') + QStringLiteral("1") +
               QString(depth, u')') + QStringLiteral(";");
    };
    EXPECT_EQ(VarToStr(run(nested(100))), QStringLiteral("1"));
    EXPECT_EQ(compileError(nested(5000)).substr(0, 16), "Nesting too deep");
    QString blocks;
    for (int i = 0; i < 5000; ++i)
        blocks += QStringLiteral("begin ");
    EXPECT_EQ(compileError(blocks).substr(0, 16), "Nesting too deep");
}

// After a dot, "Begin" is read as a member name and the source compiles. As a statement of its
// own, "begin" is a keyword, and the assignment is a syntax error.
TEST_F(PascalTest, ReservedWordsAreMembersAfterADot) {
    EXPECT_EQ(compileError(QStringLiteral("var x; begin x.Begin := 1; end.")), "compiled");
    EXPECT_EQ(compileError(QStringLiteral("begin begin := 1; end.")).substr(0, 12), "Syntax error");
}

// Each reserved word, in any letter case, must be refused as a variable name with a syntax error.
// The lengths run from 2 to 9 letters.
TEST_F(PascalTest, AReservedWordInAnyCaseIsNoNameButItsNearMissesAre) {
    // Words of every length the reserved words have, in lower, upper and mixed case.
    const char* const reserved[] = {"do",     "END",     "Case",     "beGIN",
                                    "REPEAT", "Forward", "FUNCTION", "procedurE"};
    for (const char* word : reserved) {
        SCOPED_TRACE(word);
        EXPECT_EQ(compileError(QStringLiteral("var %1: integer; begin end.").arg(QLatin1String(word)))
                      .substr(0, 12),
                  "Syntax error");
    }
    // Longer, shorter, one letter changed or added, a digit for a letter.
    const char* const names[] = {"procedures", "procedur", "d", "dO1", "bEgun", "d0", "Fnd", "endo"};
    // Each near miss differs from a reserved word by its length, one letter, or a digit, and must
    // compile both as a declaration and as the target of an assignment.
    for (const char* word : names) {
        SCOPED_TRACE(word);
        EXPECT_EQ(
            compileError(QStringLiteral("var %1: integer; begin %1 := 1; end.").arg(QLatin1String(word))),
            "compiled");
    }
}

// "Kase", "Stop" and "CONSTS" resemble words but differ from each, so they compile. "TO", "Step",
// "XOR", "cONST", "Is" and "wHILE" must be refused in every letter case.
TEST_F(PascalTest, ANameIsToldFromTheWordsWhetherOrNotAWordSharesItsFirstLetterAndLength) {
    // The names no word shares first letter and length with are told at once;
    // the others, and the words in any case, by the full comparison.
    const struct {
        const char* text;
        bool isName;
    } cases[] = {
        {"Zx", true},    {"qQq", true},  {"Xylophone", true}, {"_to", true},    {"Kase", true},
        {"Tx", true},    {"Stop", true}, {"Xon", true},       {"CONSTS", true}, {"TO", false},
        {"Step", false}, {"XOR", false}, {"cONST", false},    {"Is", false},    {"wHILE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string result =
            compileError(QStringLiteral("var %1: integer; begin %1 := 1; end.").arg(QLatin1String(c.text)));
        if (c.isName)
            EXPECT_EQ(result, "compiled");
        else
            EXPECT_EQ(result.substr(0, 12), "Syntax error");
    }
}

// Each repeat of "-", "+", "*", "/" or "<" must parse as the same operator, left to right. 7 - 2 -
// 1 = 4 and 8 / 2 / 2 = 2. After the "//" remark line, Result / 2 gives 1.
TEST_F(PascalTest, AnOperatorOfOneCharacterMeansTheSameEachTimeItComes) {
    // The second and later tokens of a character are told by what the first
    // one found; "/" also begins a remark opener.
    const ResultCase cases[] = {
        {"Result := 7 - 2 - 1;", "4"},
        {"Result := 1 + 2 + 3 - 4 + 5;", "7"},
        {"Result := 2 * 3 * 4;", "24"},
        {"Result := 8 / 2 / 2; // a remark\r\nResult := Result / 2;", "1"},
        {"Result := (1 < 2) = (3 < 4);", "True"},
        {"Result := (2 > 1) = (1 > 2);", "False"},
    };
    expectResults(cases);
}

// The source holds four errors: an invalid real, an unknown name, an unknown routine and a call
// missing its argument. The silent compile must still record the global y and P's single
// parameter. SilentCompiled becomes true while Compiled stays false.
TEST_F(PascalTest, ASilentCompileGoesOnPastErrors) {
    TraDizedi* script = scripts.Add();
    script->SetSourceText(
        QStringLiteral("var y; procedure P(a); begin end; begin y := 1e999; z; Foo(1); P; end."));
    EXPECT_NO_THROW(script->SilentCompile());
    EXPECT_TRUE(script->SilentCompiled());
    EXPECT_FALSE(script->Compiled());
    EXPECT_NE(script->ScriptInfo()->Globals().FindByName(u"y"), nullptr);
    EXPECT_EQ(script->ScriptInfo()->RoutineByName(u"P")->ArgCount, 1);
}

} // namespace
} // namespace vorn

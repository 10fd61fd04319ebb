/*
 * Tests of the Basic dialect that compile and run short scripts through the DialectTest fixture
 * and check their results, the instructions they compile to, the routine, global and unit
 * information they record, the exact wording and position of compile errors, and that silent
 * compiles never raise. Case sources are written with "\n" and turned into CR LF line ends by
 * lines() before they reach the compiler. Many checks walk the compiled instruction list from
 * FirstInstruction along Next and compare opcodes or operand fields such as vString, vInteger,
 * vByte, valueInt64 and vDouble.
 */
#include "engine/scripting/basic_script.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "tests/engine_scripting/dialect_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace vorn {
namespace {

using test::expectEveryCutCompilesSilently;
using test::expectEveryGapCompilesSilently;

// Sources use "\n" between lines; the test joins lines with CR LF as the
// editor does.
QString lines(const char* source) {
    // Every LF becomes CR LF, so the line and column positions in expected messages are counted on
    // the same line ends the editor produces; a source already holding CR LF would gain a second
    // CR.
    return QString::fromUtf8(source).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

using test::ResultCase;

// The fixture supplies compile, run, compileError, opCodes, routineCodes, scripter and scripts
// from DialectTest, used with TatBasicScript as the script class throughout this file.
class BasicTest : public test::DialectTest<TatBasicScript> {
protected:
    // The cases' sources with the editor's line ends.
    template <std::size_t N> void expectResults(const ResultCase (&cases)[N]) {
        // Passes lines as the source converter, so each case's source gets CR LF line ends before
        // the base class compiles and runs it.
        DialectTest::expectResults(cases, lines);
    }
    // Linear scan along the Next links from the first instruction; returns the first instruction
    // with the opcode or nullptr when none has it, which is why callers ASSERT_NE before reading
    // its fields.
    static const TSimplifiedCode* firstOf(const TraDizedi& script, TInstruction opCode) {
        for (const TSimplifiedCode* c = script.FirstInstruction(); c; c = c->Next)
            if (c->OpCode == opCode) return c;
        return nullptr;
    }
};

TEST_F(BasicTest, ExpressionsFollowPrecedenceAndLiteralRules) {
    // Precedence traces: "7 div 2 + 7 mod 2 * 10" is 3 + 1 * 10 = 13, so mod binds with * above +;
    // "1 shl 4 + 16 shr 2" is 16 + 4 = 20, so the shifts bind above +; the case expects 0xFFFFFFFF
    // to read back as -1.
    const ResultCase cases[] = {
        {"Main = 1 + 2 * 3", "7"},
        {"Main = (1 + 2) * 3", "9"},
        {"Main = 10 - 3 - 2", "5"},
        {"Main = -2 * 3", "-6"},
        {"dim x = 4\nMain = -x * 2", "-8"},
        {"Main = 7 div 2 + 7 mod 2 * 10", "13"},
        {"Main = 2 ^ 3", "8"},
        {"Main = 0x10", "16"},
        {"Main = 0xFFFFFFFF", "-1"},
        {"Main = 0x1F", "31"},
        {"Main = 0x10 & \"a\"", "16a"},
        {"Main = \"say \"\"hi\"\"\"", "say \"hi\""},
        {"Main = \"a\" + \"b\" & 1", "ab1"},
        {"Main = 1.5e3", "1500"},
        {"Main = 2.5 * 2", "5"},
        {"Main = 2 = 2", "True"},
        {"Main = 1 <> 1", "False"},
        {"Main = not (1 > 2)", "True"},
        // and/or/xor are the machine's integer operators: True is -1.
        {"Main = not (1 > 2) and (3 >= 3)", "-1"},
        // Short-circuit "or": the left operand decides.
        {"Main = 1 or 2", "1"},
        {"Main = 6 xor 3", "5"},
        {"Main = 1 shl 4 + 16 shr 2", "20"},
        {"Main = True", "True"},
        {"Main = False", "False"},
        {"Main = Null", ""},
        {"Main = Empty", ""},
        {"dim v = [1, 2, 3]\nMain = v[1]", "2"},
    };
    // Each case is compiled and run, and the VarToStr of the main block's result is compared with
    // the expected text.
    expectResults(cases);
}

TEST_F(BasicTest, LoopsBranchesAndExitsLeaveTheExpectedValues) {
    // Traces: 1 to 3 sums 6 and leaves i at 4, giving 406; 3 to 1 never runs the body and leaves i
    // at 3, giving 300; step 0.25 visits 0, 0.25, 0.5, 0.75 and 1, five passes; step -2 sums
    // 10+8+6+4+2 = 30; exit for at i = 5 leaves s = 1+2+3+4 = 10.
    const ResultCase cases[] = {
        // for loops: the variable ends one step past the stop value.
        {"dim i, s = 0\nfor i = 1 to 3\n  s = s + i\nnext\nMain = i * 100 + s", "406"},
        {"dim i, s = 0\nfor i = 3 to 1\n  s = s + i\nnext\nMain = i * 100 + s", "300"},
        {"dim i, s = 0\nfor i = 10 to 1 step -2\n  s = s + i\nnext\nMain = s", "30"},
        {"dim i, n = 0\nfor i = 0 to 1 step 0.25\n  n = n + 1\nnext\nMain = n", "5"},
        {"dim i, s = 0\nfor i = 1 to 10\n  if i > 4 then exit for\n  s = s + i\nnext\nMain = s", "10"},
        // A whole step too large for a 64-bit integer still steps past the
        // stop value at once (the guard only keeps a fault from running on).
        {"dim i, n = 0\nfor i = 1 to 10 step 1e20\n  n = n + 1\n  if n > 3 then exit for\nnext\nMain = n",
         "1"},
        {"dim i, n = 0\nfor i = 1 to 10 step 99999999999999999999\n"
         "  n = n + 1\n  if n > 3 then exit for\nnext\nMain = n",
         "1"},
        {"dim i, n = 0\nfor i = 10 to 1 step -1e20\n  n = n + 1\n  if n > 3 then exit for\nnext\nMain = n",
         "1"},
        // A counter stepped past the 64-bit range ends its loop after the last value.
        {"dim i, n = 0\nfor i = 9223372036854775806 to 9223372036854775807\n"
         "  n = n + 1\n  if n > 3 then exit for\nnext\nMain = n & \" \" & i",
         "2 9223372036854775807"},
        {"dim i, n = 0\nfor i = -9223372036854775805 to -9223372036854775808 step -2\n"
         "  n = n + 1\n  if n > 3 then exit for\nnext\nMain = n & \" \" & i",
         "2 -9223372036854775807"},
        // do/while loops, test first and test last.
        {"dim i = 0\ndo while i < 5\n  i = i + 2\nloop\nMain = i", "6"},
        {"dim i = 0\ndo until i >= 5\n  i = i + 2\nloop\nMain = i", "6"},
        {"dim i = 10\ndo\n  i = i + 1\nloop while i < 5\nMain = i", "11"},
        {"dim i = 0\ndo\n  i = i + 1\nloop until i >= 4\nMain = i", "4"},
        {"dim i = 0\nwhile i < 3\n  i = i + 1\nend while\nMain = i", "3"},
        {"dim i = 0\ndo while True\n  i = i + 1\n  if i = 3 then exit do\nloop\nMain = i", "3"},
        {"dim i = 0\ndo\n  i = i + 1\n  if i = 3 then exit do\nloop until False\nMain = i", "3"},
        // exit for leaves the innermost for loop only.
        {"dim i, j, n = 0\nfor i = 1 to 3\n  for j = 1 to 3\n    if j = 2 then exit for\n    n = n + 1\n  "
         "next\nnext\nMain = n",
         "3"},
        // if: block form, elseif chains, single-line form with and without else.
        {"dim x = 5\nif x > 3 then\n  Main = \"big\"\nelse\n  Main = \"small\"\nend if", "big"},
        {"dim x = 2\nif x > 3 then\n  Main = \"big\"\nelseif x > 1 then\n  Main = \"mid\"\nelseif x > 0 "
         "then\n  Main = \"low\"\nelse\n  Main = \"none\"\nend if",
         "mid"},
        {"dim x = 0\nif x > 3 then\n  Main = \"big\"\nelseif x > 1 then\n  Main = \"mid\"\nelse\n  Main = "
         "\"none\"\nend if",
         "none"},
        {"dim x = 1\nif x > 3 then\n  Main = \"big\"\nelseif x > 0 then\n  Main = \"low\"\nend if", "low"},
        {"dim x = 1\nif x = 1 then Main = \"one\" else Main = \"other\"", "one"},
        {"dim x = 2\nif x = 1 then Main = \"one\" else Main = \"other\" end if", "other"},
        {"dim x = 1, y = 0\nif x = 1 then y = 1 : y = y + 1\nMain = y", "2"},
        // select case.
        {"dim x = 2\nselect case x\n  case 1\n    Main = \"one\"\n  case 2, 3\n    Main = \"few\"\n  case "
         "else\n    Main = \"many\"\nend select",
         "few"},
        {"dim x = 9\nselect case x\n  case 1\n    Main = \"one\"\n  case 2, 3\n    Main = \"few\"\n  case "
         "else\n    Main = \"many\"\nend select",
         "many"},
        {"dim x = 9\nMain = 0\nselect case x\n  case 1\n    Main = 1\nend select", "0"},
        // Statements separated by ":" on one line.
        {"Main = 1 : Main = Main + 1 : Main = Main * 5", "10"},
        // try.
        {"try\n  Main = 1\nfinally\n  Main = Main + 1\nend try", "2"},
        {"dim z = 0\ntry\n  Main = 1 div z\ncatch\n  Main = \"caught\"\nend", "caught"},
        {"dim z = 0\ntry\n  Main = 1 div z\nexcept\n  Main = \"caught\"\nend try", "caught"},
        // Routines: sub with byref, function result by name and by return.
        {"sub Inc2(byref x)\n  x = x + 2\nend sub\ndim a = 1\nInc2(a)\nMain = a", "3"},
        {"sub Inc2(byval x)\n  x = x + 2\nend sub\ndim a = 1\nInc2(a)\nMain = a", "1"},
        {"function Fib(n)\n  if n < 2 then\n    Fib = n\n  else\n    Fib = Fib(n - 1) + Fib(n - 2)\n  end "
         "if\nend function\nMain = Fib(10)",
         "55"},
        {"function F(n)\n  if n > 0 then return 1\n  return 2\nend function\nMain = F(1) * 10 + F(0)", "12"},
        {"function F(n)\n  F = 1\n  if n > 0 then exit function\n  F = 2\nend function\nMain = F(1) * 10 + "
         "F(0)",
         "12"},
        {"sub P(byref r)\n  r = 1\n  exit sub\n  r = 2\nend sub\ndim x\nP(x)\nMain = x", "1"},
        {"sub P(byref r)\n  r = 1\n  return\n  r = 2\nend sub\ndim x\nP(x)\nMain = x", "1"},
        {"function Twice(n) as Integer forward\nfunction Twice(n) as Integer\n  Twice = n * 2\nend "
         "function\nMain = Twice(4)",
         "8"},
        {"Main = 1\nreturn 5\nMain = 2", "5"},
        {"Main = 1\nexit function\nMain = 2", "1"},
        // Declarations: globals, locals, constants, initializers.
        {"dim g\nsub P\n  g = 5\nend sub\nP()\nMain = g", "5"},
        {"const K = 3\nMain = K * 2", "6"},
        {"dim a = 1, b = 2\nMain = a * 10 + b", "12"},
        {"dim a, b = 5\nMain = a + b", "10"},
        {"public p = 1\nprivate q = 2\nMain = p + q", "3"},
        {"dim g\nsub P\n  dim a = 7\n  const L = 1\n  g = a + L\nend sub\nP()\nMain = g", "8"},
        {"dim x\nset x = 3\nMain = x", "3"},
        {"", ""},
    };
    // An empty source is the last case: it compiles and its result prints as the empty string.
    expectResults(cases);
}

// First case: inside S, "X = X + 10" is bound to the global X before the local dim, so the global
// becomes 11; the later "X = 5" goes to the local X and Main reads the global 11.
TEST_F(BasicTest, ANameFindsTheVariableDeclaredLastBeforeIt) {
    // A variable found for a name is remembered: a declaration after it
    // changes what the same name finds in the same routine.
    EXPECT_EQ(VarToStr(run(lines("dim X = 1\nsub S\n  X = X + 10\n  dim X\n  X = 5\nend sub\nS\nMain = X")))
                  .toStdString(),
              "11");
    // Y takes the global X (1), then the local X = 7 gives F = 17; in the main block X is the
    // global again, so Main = 17 + 1 = 18.
    EXPECT_EQ(VarToStr(run(lines("dim X = 1\nfunction F\n  dim Y = X\n  dim X = 7\n  F = Y * 10 + X\n"
                                 "end function\nMain = F + X")))
                  .toStdString(),
              "18");
}

TEST_F(BasicTest, GlobalsKeepTheirValuesBetweenRuns) {
    // The script is compiled once and its routines are then called one by one on the same machine,
    // so the global n lives across the calls.
    TraDizedi* script =
        compile(lines("dim n\nsub Init\n  n = 0\nend sub\nsub Bump\n  n = n + 1\nend sub\nMain = n"));
    // Init sets n to 0 and each Bump adds one; calling "BUMP" in upper case also reaches Bump,
    // because routine names are found ignoring case.
    TatVirtualMachine* machine = script->VirtualMachine();
    machine->ExecuteSubroutine(QStringLiteral("Init"));
    machine->ExecuteSubroutine(QStringLiteral("Bump"));
    // After the two Bump calls n is 2.
    machine->ExecuteSubroutine(QStringLiteral("BUMP"));
    // The global's value is read straight from the script information, without running any code.
    EXPECT_EQ(script->ScriptInfo()->Globals().FindByName(u"n")->Value().toInt32(), 2);
    // Execute runs only the main block, which just reads n, so the value left by the subroutine
    // calls comes back.
    EXPECT_EQ(machine->Execute().toInt32(), 2);
}

// ---------------------------------------------------------------- code shapes

TEST_F(BasicTest, ProgramLayoutShapes) {
    // The smallest program: global setup, the main block's prepare, the store of 1 into x, then
    // the push of the main result and the return.
    TraDizedi* plain = compile(lines("dim x\nx = 1"));
    EXPECT_EQ(opCodes(*plain), (std::vector<TInstruction>{inGlobalPrepare, inPrepare, inPushInteger,
                                                          inStoreGlobalVar, inPushVar, inRet}));
    // The test expects 1 in the first instruction's vInteger, with one global declared.
    EXPECT_EQ(plain->FirstInstruction()->vInteger, 1);
    const TSimplifiedCode* prepare = plain->FirstInstruction()->Next;
    // The main block is a routine under the name ___MAIN___ and holds the local variable Main that
    // carries its result.
    EXPECT_EQ(prepare->vString, QStringLiteral("___MAIN___"));
    EXPECT_EQ(prepare->vInteger, 1); // the local "Main"
    // The push before the final return names the main routine, which is how the value of Main
    // becomes the result of Execute.
    EXPECT_EQ(firstOf(*plain, inPushVar)->vString, QStringLiteral("___MAIN___"));
    EXPECT_NE(plain->ScriptInfo()->MainRoutine->VariableByName(u"Main"), nullptr);

    // A routine before the main block: the global code jumps over it.
    TraDizedi* routine = compile(lines("dim x\nsub P\n  x = 2\nend sub\nx = 1"));
    // With a routine placed before the main statements, the second instruction jumps over the
    // routine's code, and the routine's own prepare (named P) comes third.
    const auto codes = opCodes(*routine);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], inGlobalPrepare);
    EXPECT_EQ(codes[1], inJump);
    EXPECT_EQ(codes[2], inPrepare);
    EXPECT_EQ(routine->FirstInstruction()->Next->Next->vString, QStringLiteral("P"));

    // A function's result variable is named after it and pushed at its end.
    TraDizedi* function = compile(lines("function F(a, byref b) as String\n  F = a\nend function"));
    // ArgCount counts both parameters; ByRefArgMask has one bit per parameter, so only the second
    // parameter b being byref gives bit 1, the value 2.
    const TatRoutineInfo* f = function->ScriptInfo()->RoutineByName(u"F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ArgCount, 2);
    EXPECT_EQ(f->ByRefArgMask, 2u);
    EXPECT_EQ(f->ResultTypeDecl(), QStringLiteral("String"));
    // The result variable sits just past the arguments, at ResultIndex + ArgCount, and carries the
    // function's name, so "F = a" writes the result.
    EXPECT_EQ(f->Variables().Items(f->ResultIndex + f->ArgCount)->VarName(), QStringLiteral("F"));
    // The body "F = a" compiles to a single inCopyVar between the prepare and the push of the
    // result.
    EXPECT_EQ(routineCodes(*function, QStringLiteral("F")),
              (std::vector<TInstruction>{inPrepare, inCopyVar, inPushVar, inRet}));

    // Visibility of globals and routines.
    TraDizedi* visible = compile(lines("private a\npublic b\ndim c\nprivate sub P\nend sub\nsub Q\nend sub"));
    // A global declared with dim gets public visibility, the same as one declared public.
    EXPECT_EQ(visible->ScriptInfo()->Globals().FindByName(u"a")->Visibility, vvPrivate);
    EXPECT_EQ(visible->ScriptInfo()->Globals().FindByName(u"b")->Visibility, vvPublic);
    EXPECT_EQ(visible->ScriptInfo()->Globals().FindByName(u"c")->Visibility, vvPublic);
    EXPECT_EQ(visible->ScriptInfo()->RoutineByName(u"P")->Visibility, rvPrivate);
    EXPECT_EQ(visible->ScriptInfo()->RoutineByName(u"Q")->Visibility, rvPublic);

    // "dim" inside a routine declares its locals.
    TraDizedi* locals = compile(lines("sub P\n  dim a as Integer, b\nend sub"));
    // A dim inside a routine records typed and untyped locals on that routine and adds nothing to
    // the globals.
    const TatRoutineInfo* p = locals->ScriptInfo()->RoutineByName(u"P");
    EXPECT_EQ(p->VariableByName(u"a")->TypeDecl, QStringLiteral("Integer"));
    EXPECT_NE(p->VariableByName(u"b"), nullptr);
    EXPECT_EQ(locals->ScriptInfo()->Globals().Count(), 0);
}

TEST_F(BasicTest, StatementsCompileToTheirInstructionShapes) {
    // Compiles a source and returns only the opcodes of the main block.
    const auto mainOf = [&](const char* body) {
        return routineCodes(*compile(lines(body)), QStringLiteral("___MAIN___"));
    };
    // for: the comparison follows the step's sign; the step is added at the end.
    const auto forShape = [&](const char* source) {
        TraDizedi* script = compile(lines(source));
        // The comparison, and the step pushed before the variable and inOperAdd.
        std::pair<TInstruction, const TSimplifiedCode*> shape{inOperAdd, nullptr};
        // A two-slot window holding the previous two instructions; before[0] is the one two places
        // back when the current instruction is reached.
        const TSimplifiedCode* before[2] = {nullptr, nullptr};
        for (const TSimplifiedCode* c = script->FirstInstruction(); c; c = c->Next) {
            if (c->OpCode == inOperLE || c->OpCode == inOperGE) shape.first = c->OpCode;
            if (c->OpCode == inOperAdd) shape.second = before[0];
            before[0] = before[1];
            before[1] = c;
        }
        return shape;
    };
    // A negative step makes the loop test with >= and pushes -2 as an integer.
    auto shape = forShape("dim i\nfor i = 10 to 1 step -2\nnext");
    EXPECT_EQ(shape.first, inOperGE);
    ASSERT_NE(shape.second, nullptr);
    EXPECT_EQ(shape.second->OpCode, inPushInteger);
    EXPECT_EQ(shape.second->valueInt64, -2);
    // A fractional step is pushed as a double, and the loop tests with <=.
    shape = forShape("dim i\nfor i = 0 to 1 step 0.25\nnext");
    EXPECT_EQ(shape.first, inOperLE);
    ASSERT_NE(shape.second, nullptr);
    EXPECT_EQ(shape.second->OpCode, inPushDouble);
    EXPECT_EQ(shape.second->vDouble, 0.25);
    // With no step written, the pushed step is the integer 1 and the loop tests with <=.
    shape = forShape("dim i\nfor i = 0 to 1\nnext");
    EXPECT_EQ(shape.first, inOperLE);
    ASSERT_NE(shape.second, nullptr);
    EXPECT_EQ(shape.second->valueInt64, 1);

    // do until tests first and leaves on true; loop until tests last and
    // goes back on false.
    EXPECT_EQ(
        mainOf("dim x\ndo until x\nloop"),
        (std::vector<TInstruction>{inPrepare, inPushGlobalVar, inJumpIfTrue, inJump, inPushVar, inRet}));
    // "loop until x" has no separate backward inJump: the test itself, inJumpIfFalse, jumps back
    // to the start, whereas "do until x" tests with inJumpIfTrue and needs an inJump back at the
    // end.
    EXPECT_EQ(mainOf("dim x\ndo\nloop until x"),
              (std::vector<TInstruction>{inPrepare, inPushGlobalVar, inJumpIfFalse, inPushVar, inRet}));
    // The first test-first loop of a compile is number 0, the first for loop 1.
    TraDizedi* loops = compile(lines("dim x\nwhile x\nend while\nfor x = 1 to 2\nnext\ndo\nloop while x"));
    // Each listed label must exist in the compiled script; the number on a label ties together the
    // parts of one loop.
    for (const char* label : {"@WhileLoop0", "@EndWhile0", "@ForLoop1", "@ForStep1", "@EndFor1",
                              "@RepeatLoop1", "@RepeatTest1", "@EndRepeat1"})
        EXPECT_NE(loops->FindLabelSpec(QString::fromLatin1(label)), nullptr) << label;

    // if without else: one conditional jump to the end, no jump over an else.
    EXPECT_EQ(mainOf("dim a, x\nif a then\n  x = 1\nend if"),
              (std::vector<TInstruction>{inPrepare, inPushGlobalVar, inJumpIfFalse, inPushInteger,
                                         inStoreGlobalVar, inPushVar, inRet}));
    // With an else, the then branch ends with an inJump over the else branch, which is the only
    // difference from the form without else.
    EXPECT_EQ(
        mainOf("dim a, x\nif a then x = 1 else x = 2"),
        (std::vector<TInstruction>{inPrepare, inPushGlobalVar, inJumpIfFalse, inPushInteger, inStoreGlobalVar,
                                   inJump, inPushInteger, inStoreGlobalVar, inPushVar, inRet}));

    // select case: a test followed by another jumps to the match when equal,
    // a branch's last test to the next branch when different; each branch
    // with a successor ends with a jump to the end.
    TraDizedi* cases =
        compile(lines("dim a, x\nselect case a\n  case 1, 2\n    x = 1\n  case else\n    x = 2\nend "
                      "select"));
    // Collects the case tests and counts the unconditional jumps in the whole script.
    std::vector<const TSimplifiedCode*> tests;
    int jumps = 0;
    for (const TSimplifiedCode* c = cases->FirstInstruction(); c; c = c->Next) {
        if (c->OpCode == inVarTest) tests.push_back(c);
        if (c->OpCode == inJump) ++jumps;
    }
    ASSERT_EQ(tests.size(), 2u);
    // The first test of "case 1, 2" is followed by another test, so its vByte is 1 and it jumps to
    // #Case1, the branch body, when equal.
    EXPECT_EQ(tests[0]->vByte, 1);
    // The branch's last test has vByte 0: when the value differs it jumps on to the next branch.
    EXPECT_EQ(tests[1]->vByte, 0);
    EXPECT_EQ(tests[0]->vString, QStringLiteral("#Case1"));
    // Only the first branch has a successor, so the single inJump is its jump to the end; case
    // else ends by falling through.
    EXPECT_EQ(jumps, 1);
    EXPECT_NE(cases->FindLabelSpec(QStringLiteral("@Case1Branch2")), nullptr);
    EXPECT_NE(cases->FindLabelSpec(QStringLiteral("@EndCase1")), nullptr);

    // exit function in the main block and return with a value store into "Main".
    EXPECT_EQ(mainOf("return 5"),
              (std::vector<TInstruction>{inPrepare, inStoreVarInteger, inJump, inPushVar, inRet}));
    // In the main block, "return 5" stores the integer straight into Main before jumping to the
    // end, while "exit function" only jumps.
    EXPECT_EQ(mainOf("exit function"), (std::vector<TInstruction>{inPrepare, inJump, inPushVar, inRet}));
}

TEST_F(BasicTest, ShortCircuitOperatorsJumpPastTheirRightOperand) {
    // "and" binds above "or": after a, inTestIfTrue skips the rest when a is true; after b,
    // inTestIfFalse skips c when b is false; the operators still run at the end.
    TraDizedi* script = compile(lines("sub T\n  dim a, b, c, r\n  r = a or b and c\nend sub"));
    EXPECT_EQ(routineCodes(*script, QStringLiteral("T")),
              (std::vector<TInstruction>{inPrepare, inPushVar, inTestIfTrue, inPushVar, inTestIfFalse,
                                         inPushVar, inOperAnd, inOperOr, inStoreVar, inRet}));

    // The switch is set before the next compile, so it applies to both the compile and the run
    // that follow in this test.
    scripter.shortBooleanEval = false;
    TraDizedi* full = compile(lines("sub T\n  dim a, b, r\n  r = a or b\nend sub"));
    EXPECT_EQ(routineCodes(*full, QStringLiteral("T")),
              (std::vector<TInstruction>{inPrepare, inPushVar, inPushVar, inOperOr, inStoreVar, inRet}));
    // Without short-circuit evaluation "or" is the bitwise operator on both operands, so 1 or 2
    // gives 3, not 1.
    EXPECT_EQ(VarToStr(run(QStringLiteral("Main = 1 or 2"))), QStringLiteral("3"));
}

TEST_F(BasicTest, QuotedStringsAndHexLiteralsDecode) {
    // A doubled quote inside a quoted string stands for one quote.
    EXPECT_EQ(ExtractBasicQuotedString(QStringLiteral("\"a\"\"b\"")), QStringLiteral("a\"b"));
    // Numbers between two quoted parts are character codes, so 13 10 inserts CR LF between "a" and
    // "b".
    EXPECT_EQ(ExtractBasicQuotedString(QStringLiteral("\"a\"13 10\"b\"")), QStringLiteral("a\r\nb"));
    // This test expects the text "." for a bare number too large to be a character code.
    EXPECT_EQ(ExtractBasicQuotedString(QStringLiteral("99999999999")), QStringLiteral("."));

    // "&" concatenates: the hexadecimal 16, the string, inOperConcat.
    TraDizedi* concat = compile(QStringLiteral("Main = 0x10 & \"a\""));
    // Two steps along Next skip inGlobalPrepare and the main block's inPrepare, reaching the first
    // pushed value.
    const TSimplifiedCode* push = concat->FirstInstruction()->Next->Next;
    EXPECT_EQ(push->OpCode, inPushInteger);
    EXPECT_EQ(push->valueInt64, 16);
    EXPECT_EQ(push->Next->OpCode, inPushString);
    EXPECT_EQ(push->Next->Next->OpCode, inOperConcat);

    // 9223372036854775808 is one past the signed 64-bit maximum.
    TraDizedi* big = compile(QStringLiteral("Main = 9223372036854775808"));
    const TSimplifiedCode* store = firstOf(*big, inStoreVarInteger);
    ASSERT_NE(store, nullptr);
    // The test expects vByte 1 on the store, with the full value kept in valueUInt64.
    EXPECT_EQ(store->vByte, 1);
    EXPECT_EQ(store->valueUInt64, 9223372036854775808ull);
    // 1.5e3 compiles to a double push of exactly 1500.
    const TSimplifiedCode* real = firstOf(*compile(QStringLiteral("dim d\nd = 1.5e3")), inPushDouble);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->vDouble, 1500.0);

    // Real literals are not checked: beyond the range they are infinite.
    const TSimplifiedCode* huge = firstOf(*compile(QStringLiteral("dim d\nd = 1e999")), inPushDouble);
    // 1e999 still compiles, and its pushed double is infinite rather than rejected.
    ASSERT_NE(huge, nullptr);
    EXPECT_TRUE(std::isinf(huge->vDouble));

    // Keywords are constants only where a value is read.
    const TSimplifiedCode* nothing = firstOf(*compile(QStringLiteral("Main = Nothing")), inStoreVarConst);
    // "Nothing" read as a value compiles to a constant store with vByte 4.
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->vByte, 4);
    // "Abort" written as a statement is not taken as a constant and is reported as an undeclared
    // identifier.
    EXPECT_EQ(compileError(QStringLiteral("Abort")),
              "Unknown identifier or variable is not declared: 'Abort'.\r\nSource position: 1,5");
}

TEST_F(BasicTest, RemarksAndReservedWords) {
    // A remark opens with ', with REM followed by a blank, or with #; a name such as xREM that
    // only contains REM is still a name, and "# FORM" with a blank after the # is a remark, not a
    // directive.
    const ResultCase cases[] = {
        {"' a remark\nMain = 1 ' another", "1"},
        {"REM text\nMain = 2", "2"},
        {"Main = 3 : REM text", "3"},
        {"Main = 4 # a remark", "4"},
        {"dim xREM = 5\nMain = xREM", "5"},
        {"# FORM a, b\nMain = 6", "6"},
    };
    // Each remark case is run, and only the code before its remark gives the result.
    expectResults(cases);
    // Reserved words are member names after a dot.
    for (const char* source : {"dim obj\nobj.End = 1", "dim obj\nMain = obj.Next", "dim x\nx.Loop()"})
        EXPECT_EQ(compileError(lines(source)), "compiled") << source;
    // compileError returns "compiled" when a source compiles, which the loop above expects for
    // reserved words used as member names after a dot; outside that position "End" after Dim is a
    // syntax error.
    EXPECT_EQ(compileError(QStringLiteral("Dim End")).substr(0, 12), "Syntax error");
    // "REM" without a blank after it is no remark but a statement.
    EXPECT_EQ(compileError(QStringLiteral("REM")),
              "Unknown identifier or variable is not declared: 'REM'.\r\nSource position: 1,3");
}

TEST_F(BasicTest, AnUnsignedLiteralKeepsItsValueThroughAByRefParameter) {
    // 18446744073709551615 is the largest unsigned 64-bit value; it must survive being stored
    // through a byref parameter and through a byval parameter returned as the function result.
    const ResultCase cases[] = {
        {"sub P(byref x)\n x = 18446744073709551615\nend sub\ndim g\nP(g)\nMain = g", "18446744073709551615"},
        {"function F(x)\n x = 18446744073709551615\n F = x\nend function\nMain = F(1)",
         "18446744073709551615"},
    };
    expectResults(cases);
}

TEST_F(BasicTest, RemarksMayFollowATab) {
    // A tab before REM or # starts a remark just as a blank does, including at the start of a
    // line.
    const ResultCase cases[] = {
        {"if True then\n\tREM set it\n\tMain = 1\nend if", "1"},
        {"Main = 2\tREM two", "2"},
        {"\t# a note\nMain = 3", "3"},
    };
    expectResults(cases);
}

// The parser reads a remark written right after a name or a number into its
// text; the name or number is still the one written before the remark.
TEST_F(BasicTest, ARemarkRightAfterANameOrNumberIsNoPartOfIt) {
    // Traces: the loop "for i = 1 to 9 step 3" visits 1, 4 and 7, so Main ends at 7; in the last
    // case the remark after "next" has no line break after it.
    const ResultCase cases[] = {
        {"dim x = 2\nMain = x' sum", "2"},
        {"Main = 5' five", "5"},
        {"Main = 1.5' half", "1.5"},
        {"Main = 0x1F' hex", "31"},
        {"function F(a)' twice\n F = a * 2\nend function\nMain = F(4)", "8"},
        {"dim i\nfor i = 1 to 9 step 3' by three\n Main = i\nnext", "7"},
        // A word before an unclosed remark at the end of the input.
        {"dim i\nfor i = 1 to 2\n Main = i\nnext' last", "2"},
    };
    expectResults(cases);
}

// A remark right after a string literal is skipped as after any other
// token: it neither ends the parse nor adds to the text.
TEST_F(BasicTest, ARemarkRightAfterAStringLiteralIsNoPartOfIt) {
    // A quote-apostrophe inside the string literal is part of the text; only an apostrophe after
    // the closing quote starts a remark.
    const ResultCase cases[] = {
        {"if True then\n Main = \"yes\"' why\nend if", "yes"},
        {"Main = \"a\"' 65", "a"},
        {"Main = \"a\"' c\nMain = Main & \"b\"", "ab"},
        {"Main = \"x' y\"", "x' y"},
    };
    expectResults(cases);
}

// ---------------------------------------------------------------- compile errors

TEST_F(BasicTest, CompileErrorsNameTheElementAndItsPosition) {
    // Each source paired with the exact message compileError returns, including the source
    // position line.
    struct Case {
        const char* source;
        const char* expected;
    };
    // Trace case "sub P(a, b)\nend sub\nP(1)": one argument where two are declared gives the "Not
    // enough actual parameters" message with the expected count 2.
    const Case cases[] = {
        {"x = 1", "Unknown identifier or variable is not declared: 'x'.\r\nSource position: 1,2"},
        {"dim x\nx", "Variable 'x' cannot be called as a function or routine.\r\nSource position: 2,1"},
        {"dim x\nx = )", "Syntax error.\r\nSource position: 2,5"},
        // A string without its closing quote is reported where it opens.
        {"dim x\nx = \"ab\nx = 1", "Syntax error.\r\nSource position: 2,5"},
        // "loop" needs its test; the input ends where the parser wanted more.
        {"do\nloop", "Syntax error.\r\nSource position: 3,1"},
        {"exit sub", "Invalid EXIT.\r\nSource position: 1,8"},
        {"exit for", "Invalid EXIT.\r\nSource position: 1,8"},
        {"dim i, x\nfor i = 1 to 2\n  do\n    exit for\n  loop while x\nnext",
         "Invalid EXIT.\r\nSource position: 4,12"},
        {"sub P\n  exit function\nend sub", "Invalid EXIT.\r\nSource position: 2,15"},
        {"sub P\n  return 1\nend sub",
         "RETURN statement cannot return a value from SUB.\r\nSource position: 2,10"},
        {"sub P(byref a)\nend sub\nP(1)",
         "Subroutine 'P' expects variable reference.\r\nSource position: 3,2"},
        {"sub P(a, b)\nend sub\nP(1)",
         "Not enough actual parameters for subroutine 'P'. Expected 2 parameters.\r\nSource position: 3,4"},
        {"Foo(1)", "Unknown method or routine: 'Foo'.\r\nSource position: 1,6"},
        {"const K = 1\nK = 2", "Cannot assign a value to constant 'K'.\r\nSource position: 2,2"},
        {"sub P\nend sub\nsub P\nend sub", "Illegal reimplementation of routine 'P'.\r\nUse forward clause "
                                           "for prototyping.\r\nSource position: 3,5"},
        // The message's own final period is kept before the one every compile error adds.
        {"function F(a) as Integer forward\nprivate function F(a) as Integer\nend function",
         "Cannot redeclare routine \"F\" with a different visibility (public/private) than its "
         "prototype..\r\n"
         "Source position: 2,18"},
        {"function F(a) forward\nfunction F(a, b)\nend function",
         "Implementation of routine 'F' differs from previous declaration.\r\nSource position: 2,16"},
        {"dim x = new Unknown()", "Unknown class or create method not found in class: 'Unknown'.\r\nSource "
                                  "position: 1,21"},
        {"function F\nend function\nwith F\nend with",
         "Object or variable required in \"with\" clause.\r\nSource position: 3,6"},
        {"function F()\nend function", "Syntax error.\r\nSource position: 1,12"},
        {"dim x\nwith x\nend with", "Undefined class in \"with\" clause. \r\nCast the expression to a known "
                                    "class or use a variable that was "
                                    "declared with a defined class.\r\nSource position: 2,6"},
        {"#FORM TMyForm\nMain = 1", "Invalid FORM directive syntax. Correct syntax is: \"#FORM CLASSNAME, "
                                    "FILENAME\".\r\nSource position: 1,1"},
        {"#FORMAT x\nMain = 1", "Invalid FORM directive syntax. Correct syntax is: \"#FORM CLASSNAME, "
                                "FILENAME\".\r\nSource position: 1,1"},
        {"#CLASS\nMain = 1",
         "Invalid CLASS directive syntax. Correct syntax is \"#CLASS CLASSNAME\".\r\nSource position: 1,1"},
        {"dim a, a", "Redeclaration of global identifier 'a'.\r\nSource position: 1,8"},
        {"dim x\nx = 99999999999999999999999",
         "'99999999999999999999999' is not a valid integer value.\r\nSource position: 2,27"},
    };
    // SCOPED_TRACE puts the failing source into the failure output, since every case shares one
    // loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(compileError(lines(c.source)), c.expected);
    }
}

// The cases mix a variable used as a call, a routine called with too many arguments, and a
// variable followed by parentheses, each quoted in the case the use writes it.
TEST_F(BasicTest, NamesInMessagesAreSpelledAsTheirUseWritesThem) {
    // Names are found ignoring case; a message quotes the name as written
    // where it is used, whether it named a variable or something else.
    const std::pair<const char*, const char*> cases[] = {
        {"dim Total\ntotal",
         "Variable 'total' cannot be called as a function or routine.\r\nSource position: 2,5"},
        {"sub Work\nend sub\nWORK(1)",
         "Too many parameters for subroutine 'WORK'. Expected 0 parameters.\r\nSource position: 3,7"},
        {"dim Total\nTotal = 2\ntotal(1)", "Unknown method or routine: 'total'.\r\nSource position: 3,8"},
    };
    // Sources here have no line breaks needing conversion, so they are passed without lines().
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(compileError(QString::fromUtf8(source)), expected) << source;
}

TEST_F(BasicTest, AMatchingPrototypeIsRenamedAndLinked) {
    // A forward declaration followed by its implementation with the same visibility and signature
    // compiles without error.
    TraDizedi* script = compile(
        lines("private function F(a) as Integer forward\nprivate function F(a) as Integer\n  F = a\nend "
              "function\nMain = F(3)"));
    // The implementation keeps the name F, the prototype is found under "#F", and the
    // implementation's Prototype field points at that entry.
    const TatRoutineInfo* f = script->ScriptInfo()->RoutineByName(u"F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Prototype, script->ScriptInfo()->RoutineByName(u"#F"));
    EXPECT_EQ(f->Visibility, rvPrivate);
    // The call F(3) runs through the linked implementation and returns 3.
    EXPECT_EQ(script->VirtualMachine()->Execute().toInt32(), 3);
}

TEST_F(BasicTest, ExternalRoutinesAreDeclaredWithoutCode) {
    // Routines declared with lib have no script body; only their name, library, alias and calling
    // convention are recorded.
    TraDizedi* script = compile(lines("sub Beep lib \"user32.dll\" (n as Integer)\n"
                                      "function Tick lib \"k.dll\" alias \"GetTick\" cdecl as Integer"));
    // External routines are found under their name with a leading "@".
    const TatRoutineInfo* beep = script->ScriptInfo()->RoutineByName(u"@Beep");
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->ExternalDll, QStringLiteral("user32.dll"));
    // Without an alias, the external name is the routine's own name, and with no convention
    // written the convention is stdcall.
    EXPECT_EQ(beep->ExternalName, QStringLiteral("Beep"));
    EXPECT_EQ(beep->CallingConvention, ccStdCall);
    // No declaration instruction means no code was emitted for the external routine.
    EXPECT_EQ(beep->DeclarationInstruction, nullptr);
    EXPECT_EQ(beep->ArgCount, 1);
    const TatRoutineInfo* tick = script->ScriptInfo()->RoutineByName(u"@Tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->ExternalName, QStringLiteral("GetTick"));
    EXPECT_EQ(tick->CallingConvention, ccCDecl);
    // The instruction list has no routine body for either declaration: only the jump from the
    // global code and the empty main block.
    EXPECT_EQ(opCodes(*script),
              (std::vector<TInstruction>{inGlobalPrepare, inJump, inPrepare, inPushVar, inRet}));
}

TEST_F(BasicTest, RemarksAfterAnExternalRoutinesLibraryNameAndConventionAreNoPartOfThem) {
    // Each remark sits right after a token of the declaration and ends its line, and the
    // declaration continues on the next line.
    TraDizedi* script =
        compile(lines("function Tick lib \"k.dll\"' the library\n alias \"GetTick\"' its name\n"
                      " cdecl' convention\n as Integer"));
    const TatRoutineInfo* tick = script->ScriptInfo()->RoutineByName(u"@Tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->ExternalDll, QStringLiteral("k.dll"));
    EXPECT_EQ(tick->ExternalName, QStringLiteral("GetTick"));
    EXPECT_EQ(tick->CallingConvention, ccCDecl);
}

TEST_F(BasicTest, ARemarkRightAfterAVisibilityWordKeepsTheVisibility) {
    // Each visibility word is followed by a remark and the declared item on the next line; the
    // private visibility must still reach both the global and the routine.
    TraDizedi* script =
        compile(lines("private' the total\n Total\nprivate' a helper\n sub Helper(a)\nend sub"));
    EXPECT_EQ(script->ScriptInfo()->Globals().FindByName(u"Total")->Visibility, vvPrivate);
    EXPECT_EQ(script->ScriptInfo()->RoutineByName(u"Helper")->Visibility, rvPrivate);
}

TEST_F(BasicTest, UsedUnitsAreLoadedThroughTheScripter) {
    // "uses" and "imports" both add units, giving three in declaration order.
    TraDizedi* script = compile(lines("uses Alpha, Beta\nimports Gamma\nMain = 1"));
    ASSERT_EQ(script->UsedUnits().Count(), 3);
    EXPECT_EQ(script->UsedUnits().Items(0)->UnitName, QStringLiteral("Alpha"));
    // A unit named after "uses" is marked IsDefault, one named after "imports" is not.
    EXPECT_TRUE(script->UsedUnits().Items(0)->IsDefault);
    // 13 matches the one-based character offset where "Beta" starts in "uses Alpha, Beta".
    EXPECT_EQ(script->UsedUnits().Items(1)->DeclSourcePos, 13);
    // Units are found by name ignoring case: "gamma" finds Gamma.
    EXPECT_FALSE(script->UsedUnits().FindByName(QStringLiteral("gamma"))->IsDefault);
}

// "new" calls the class method Create of a registered class.
struct Factory {
    // Returns 100 with no argument and 100 plus the first integer argument otherwise, so "new
    // TThing" gives 100 and "new TThing(5)" gives 105.
    void create(TatVirtualMachine& m) {
        m.ReturnOutputArg(m.InputArgCount() ? m.GetInputArgAsInteger(0) + 100 : 100);
    }
};

TEST_F(BasicTest, NewCallsTheClassMethodCreate) {
    // The factory object is bound by address into the method, so it must outlive every run of the
    // script in this test.
    Factory factory;
    TatClass* cls = scripter.classes.AddClass(QStringLiteral("TThing"));
    cls->DefineMethod(QStringLiteral("Create"), 1, tkInteger, nullptr,
                      TMachineProc::bind<Factory, &Factory::create>(&factory), true, 1);
    // y = 100 and new TThing(5) = 105, so Main is 205.
    TraDizedi* script = compile(QStringLiteral("dim y = new TThing\r\nMain = y + new TThing(5)"));
    // The first call found is the one for "new TThing" in the dim initializer.
    const TSimplifiedCode* call = firstOf(*script, inCallClassProc);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->vString, QStringLiteral("Create"));
    // The call instruction names the class by its index in the scripter's class list and the
    // method by name, and is followed by inPushOutput, which pushes the method's output value.
    EXPECT_EQ(call->vInteger, scripter.classes.IndexOfItem(cls));
    EXPECT_EQ(call->Next->OpCode, inPushOutput);
    EXPECT_EQ(script->VirtualMachine()->Execute().toInt32(), 205);
}

TEST_F(BasicTest, DeeplyNestedSourceCompilesOrFailsCleanly) {
    // Builds "Main = " followed by depth opening parentheses, the literal 1, and depth closing
    // parentheses.
    const auto nested = [](int depth) {
        return QStringLiteral("Main = ") + QString(depth, u'(') + QStringLiteral("1") + QString(depth, u')');
    };
    // A depth of 100 compiles and runs to 1, while 5000 levels of parentheses are rejected with
    // the "Nesting too deep" message.
    EXPECT_EQ(VarToStr(run(nested(100))), QStringLiteral("1"));
    EXPECT_EQ(compileError(nested(5000)).substr(0, 16), "Nesting too deep");
    // 3000 nested if statements with no end if also reach the nesting limit before the missing
    // ends could be reported.
    QString ifs;
    for (int i = 0; i < 3000; ++i)
        ifs += QStringLiteral("if 1 then\r\n");
    EXPECT_EQ(compileError(ifs).substr(0, 16), "Nesting too deep");
}

TEST_F(BasicTest, WatchScriptsAssignOneExpression) {
    // EncodeSingleAssign wraps one expression into a full script: a dummy sub, a DIM of the target
    // name, and the assignment.
    TraDizedi* script = scripts.Add();
    const QString text = script->EncodeSingleAssign(QStringLiteral("W"), QStringLiteral("1 + 2"));
    EXPECT_EQ(text, QStringLiteral("SUB ____Dummy____ END SUB\r\nDIM W\r\nW = 1 + 2"));
    script->SetSourceText(text);
    // The generated text must compile as a normal script.
    EXPECT_NO_THROW(script->Compile());
}

// Code insight compiles silently up to the cursor: every cut of a script,
// and the script with any one character missing, compiles without raising.
TEST_F(BasicTest, SilentCompilesUpToAnyCursorPositionNeverRaise) {
    // The source touches most statement forms of the dialect: units, constants, prototypes, every
    // loop kind, select case, try with a with block, single-line and block if, new, an external
    // routine and a trailing REM.
    const QString source =
        lines("uses Lib\nconst K = 0x1F\ndim g as Integer, h = [1, 2]\n"
              "function F(a, byref b as Integer) as Integer forward\n"
              "function F(a, byref b as Integer) as Integer\n  dim i\n"
              "  for i = 1 to 2 step 0.5\n    b = b + a * 1e3\n  next\n"
              "  do while (a > 0) and not False\n    a = a - 1\n    if a = 2 then exit do\n  loop\n"
              "  do\n    a = a + 1\n  loop until a >= 3\n"
              "  while a < 5\n    a = a + 1\n  end while\n"
              "  select case a\n    case 1, 2\n      F = \"x\"\"y\"\n    case else\n      F = h[0] & g\n  "
              "end select\n"
              "  try\n    with Obj\n      Run(1)\n    end with\n  catch\n    exit function\n  end try\n"
              "  if a then F = x.y.z(1)[2] else return 3\n"
              "  if a > 1 then\n    F = 1\n  elseif a then\n    F = new TFoo(1)\n  else\n    F = 2\n  end "
              "if\nend function\n"
              "sub S lib \"x.dll\" alias \"Y\" stdcall (n)\n"
              "g = F(K, g) : REM done\n");
    // The same script object is reused for every cut and every gap that the helpers compile
    // silently.
    TraDizedi* script = scripts.Add();
    expectEveryCutCompilesSilently(*script, source);
    expectEveryGapCompilesSilently(*script, source);
}

// Code insight cuts the input at the cursor, which may fall inside a
// directive remark: one without its closing line break, even one that ends
// at the blank after the directive's name.
TEST_F(BasicTest, DirectivesCutAtAnyCursorPositionCompileSilently) {
    // Every prefix of the source is compiled, including ones that end inside "#FORM" or "#CLASS"
    // with no line break after them.
    expectEveryCutCompilesSilently(*scripts.Add(), lines("#FORM TMyForm, main.frm\n#CLASS TFoo\nMain = 1\n"));
}

} // namespace
} // namespace vorn

/*
 * Compiles and runs small BASIC-style scripts and checks each script's result as text. The fixture
 * owns a TestScripter and a TraDizedis collection whose item factory makes TatBasicScript objects,
 * so every script from Add is of that kind. compile sets the source text and compiles it, and run
 * then executes it on the script's virtual machine. Both tests push table rows through lines,
 * which turns LF into CR LF, and compare VarToStr of the result. Any thrown Exception becomes a
 * failure for that row, so the rest of the table still runs.
 */
#include "engine/compiler/basic_script.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "tests/engine_compiler/test_scripter.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

class BasicTest : public ::testing::Test {
protected:
    // scripts receives the address of scripter, which is declared above it and so is constructed
    // first.
    BasicTest() : scripts(&scripter) {
        // Every item added after this is built by the factory, so compile and compileError always
        // get a TatBasicScript bound to this collection.
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TatBasicScript>(&s); });
    }

    // Any exception from Compile reaches the caller. The returned pointer comes from scripts.Add,
    // and the script stays in the collection.
    TraDizedi* compile(const QString& source) {
        TraDizedi* script = scripts.Add();
        script->SetSourceText(source);
        script->Compile();
        return script;
    }
    // Compiles and executes in one step. The cases read the returned Variant as the value the main
    // block left in Main.
    Variant run(const QString& source) { return compile(source)->VirtualMachine()->Execute(); }
    // Returns the compile error's message, or the word "compiled" when Compile succeeds, so one
    // string compare covers both outcomes. Only EatCompileError is caught, and any other exception
    // passes through.
    std::string compileError(const QString& source) {
        TraDizedi* script = scripts.Add();
        script->SetSourceText(source);
        try {
            script->Compile();
        } catch (const EatCompileError& e) {
            return e.message().toStdString();
        }
        return "compiled";
    }
    // Stops at LastInstruction on purpose, not at a null Next, because a record removed from the
    // tail can stay linked behind the last one. The generator tests rely on the same behaviour.
    static std::vector<TInstruction> opCodes(const TraDizedi& script) {
        std::vector<TInstruction> codes;
        for (const TSimplifiedCode* c = script.FirstInstruction(); c; c = c->Next) {
            codes.push_back(c->OpCode);
            if (c == script.LastInstruction()) break;
        }
        return codes;
    }
    // Collects a routine's opcodes from its declaration instruction through its first inRet,
    // inclusive. An unknown name gives an empty vector, because the walk then starts at nullptr.
    static std::vector<TInstruction> routineCodes(const TraDizedi& script, const QString& name) {
        std::vector<TInstruction> codes;
        const TatRoutineInfo* routine = script.ScriptInfo()->RoutineByName(name);
        for (const TSimplifiedCode* c = routine ? routine->DeclarationInstruction : nullptr; c; c = c->Next) {
            codes.push_back(c->OpCode);
            if (c->OpCode == inRet) break;
        }
        return codes;
    }
    // Linear scan that returns the first instruction with this opcode, or nullptr. Unlike opCodes,
    // it does not stop at LastInstruction.
    static const TSimplifiedCode* firstOf(const TraDizedi& script, TInstruction opCode) {
        for (const TSimplifiedCode* c = script.FirstInstruction(); c; c = c->Next)
            if (c->OpCode == opCode) return c;
        return nullptr;
    }

    // Must stay declared before scripts, whose constructor takes its address.
    TestScripter scripter;
    TraDizedis scripts;
};

// One table row: an LF-separated script source and the text expected from VarToStr of the run's
// result.
struct ResultCase {
    const char* source;
    const char* expected; // VarToStr of the main block's result "Main"
};

// Sources use "\n" between lines; the test joins lines with CR LF as the
// editor does.
QString lines(const char* source) {
    // A source without line breaks is returned unchanged, and the empty source stays empty.
    return QString::fromUtf8(source).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

TEST_F(BasicTest, ExpressionsGiveTheDocumentedValues) {
    // Each row pins a precedence or literal rule. For example, 7 div 2 + 7 mod 2 * 10 is 3 + 1 *
    // 10 = 13, so div and mod bind tighter than +. Likewise 1 shl 4 + 16 shr 2 is 16 + 4 = 20, so
    // shifts bind tighter than + (otherwise it would be 1 shl 20 shr 2).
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
    for (const ResultCase& c : cases) {
        // Tags any failure inside this iteration with the script source, so a failing row can be
        // identified.
        SCOPED_TRACE(c.source);
        // A compile or run-time exception is reported with its class name and message as a failure
        // of this row only, and the loop continues.
        try {
            EXPECT_EQ(VarToStr(run(lines(c.source))).toStdString(), c.expected);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.className().toStdString() << ": " << e.message().toStdString();
        }
    }
}

TEST_F(BasicTest, StatementsRunAsDocumented) {
    // For loops leave the variable one step past the stop. In the first row, 1..3 sums to 6 and
    // leaves i at 4, giving 406. A loop whose start is above its stop never runs the body, leaving
    // i at 3 and s at 0, which gives 300.
    const ResultCase cases[] = {
        // for loops: the variable ends one step past the stop value.
        {"dim i, s = 0\nfor i = 1 to 3\n  s = s + i\nnext\nMain = i * 100 + s", "406"},
        {"dim i, s = 0\nfor i = 3 to 1\n  s = s + i\nnext\nMain = i * 100 + s", "300"},
        {"dim i, s = 0\nfor i = 10 to 1 step -2\n  s = s + i\nnext\nMain = s", "30"},
        {"dim i, n = 0\nfor i = 0 to 1 step 0.25\n  n = n + 1\nnext\nMain = n", "5"},
        {"dim i, s = 0\nfor i = 1 to 10\n  if i > 4 then exit for\n  s = s + i\nnext\nMain = s", "10"},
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
    // Same per-row harness as the expression test. The last row, an empty source, must compile,
    // run and give an empty result text.
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            EXPECT_EQ(VarToStr(run(lines(c.source))).toStdString(), c.expected);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.className().toStdString() << ": " << e.message().toStdString();
        }
    }
}

} // namespace
} // namespace vorn

// A compile leaves the source positions of its instructions as character
// offsets and rewrites them into rows and columns when something first reads
// one: a run-time error, the debugger (a pause, a step, a line break, a
// look-up by line) or the code stream. Whoever reads first, and whatever
// happened to the script before, every reader must see what it saw when the
// positions were rewritten at the end of the compile. The reference is a twin
// compiled from the same source whose positions are rewritten at once, then
// taken through the same steps.

#include "debugger_fake_ui.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/line_breaks.h"
#include "engine/scripting/script_unit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorn {
namespace {

// What readers saw, as text (readable when a comparison fails).
using Seen = std::vector<std::string>;

struct PositionCase {
    const char* name;
    TScriptLanguage language;
    const char* source;
    int breakRow; // a row of the main block, from 1
};

// Each script runs its main block without an error; its routine Broken fails
// with a division by zero inside another routine.
const std::vector<PositionCase>& cases() {
    static const std::vector<PositionCase> list = {
        {"PascalRoutinesAndALoop", slPascal,
         "var Total, I: Integer;\n"                  // 1
         "function Ratio(A, B: Integer): Integer;\n" // 2
         "begin\n"                                   // 3
         "  Result := A div B;\n"                    // 4
         "end;\n"                                    // 5
         "procedure Broken;\n"                       // 6
         "begin\n"                                   // 7
         "  Total := 5;\n"                           // 8
         "  Total := Ratio(Total, Total - 5);\n"     // 9
         "end;\n"                                    // 10
         "begin\n"                                   // 11
         "  Total := 0;\n"                           // 12
         "  for I := 1 to 3 do\n"                    // 13
         "    Total := Total + Ratio(12, I);\n"      // 14
         "end.",
         13},
        {"PascalCrLfTabsAndStatementsSharingALine", slPascal,
         "var Total, I: Integer;\r\n"                                                  // 1
         "\r\n"                                                                        // 2
         "function Ratio(A, B: Integer): Integer; begin Result := A div B; end;\r\n"   // 3
         "procedure Broken;\r\n"                                                       // 4
         "begin\r\n"                                                                   // 5
         "\tTotal := 5; Total := Total * 2;\t\tTotal := Ratio(Total, Total - 10);\r\n" // 6
         "end;\r\n"                                                                    // 7
         "begin\r\n"                                                                   // 8
         "\tTotal := 0; for I := 1 to 3 do\r\n"                                        // 9
         "\t\tTotal := Total + Ratio(12, I); Total := Total + 1;\r\n"                  // 10
         "end.\r\n",
         10},
        {"BasicRoutinesAndALoop", slBasic,
         "dim Total, I\n"                      // 1
         "function Ratio(A, B)\n"              // 2
         "  Ratio = A div B\n"                 // 3
         "end function\n"                      // 4
         "sub Broken\n"                        // 5
         "  Total = 5\n"                       // 6
         "  Total = Ratio(Total, Total - 5)\n" // 7
         "end sub\n"                           // 8
         "Total = 0\n"                         // 9
         "for I = 1 to 3\n"                    // 10
         "  Total = Total + Ratio(12, I)\n"    // 11
         "next",
         11},
    };
    return list;
}

// One compiled script with its scripter and a scripted debugger interface.
struct Compiled {
    Compiled(const PositionCase& c, bool rewriteAtOnce) : kase(c) {
        s.SetDefaultLanguage(c.language);
        s.SetCurrentScript(s.AddScript(c.language));
        script().SetSourceText(QString::fromUtf8(c.source));
        script().Compile();
        if (rewriteAtOnce) script().ExpandDebugInfo(false);
    }
    TraDizedi& script() { return *s.CurrentScript(); }
    TatVirtualMachine& vm() { return *script().VirtualMachine(); }
    int rows() { return int(script().SourceCode().size()); }

    // What the failing routine reports.
    std::string failure(TraDizedier& scripter) {
        try {
            scripter.ExecuteSubroutine(QStringLiteral("Broken"));
        } catch (const EraDizedierRuntime& e) {
            return QStringLiteral("%1,%2 %3").arg(e.Row()).arg(e.Col()).arg(e.message()).toStdString();
        }
        return "no error";
    }
    std::string failure() { return failure(s); }

    // The position of every instruction, in list order.
    static Seen positionsOf(const TraDizedi& script) {
        Seen list;
        for (const TSimplifiedCode* code = script.FirstInstruction(); code; code = code->Next)
            list.push_back(std::to_string(code->vDebugInfo));
        return list;
    }

    const PositionCase& kase;
    TraDizedier s;
    test::FakeDebugUi ui{s};
};

struct Reader {
    const char* name;
    // Reads positions through one or more readers; answers what they saw.
    std::function<Seen(Compiled&)> read;
};

Seen linesSeen(const test::FakeDebugUi& ui) {
    Seen list;
    for (int line : ui.lines)
        list.push_back(std::to_string(line));
    return list;
}

const std::vector<Reader>& readers() {
    static const std::vector<Reader> list = {
        {"ARunTimeError", [](Compiled& c) { return Seen{c.failure()}; }},
        {"ARunTimeErrorAfterARun",
         [](Compiled& c) {
             c.s.Execute();
             return Seen{c.failure()};
         }},
        {"LookUpsByLine",
         [](Compiled& c) {
             Seen seen;
             for (int row = 0; row <= c.rows() + 1; ++row) {
                 int index = -1;
                 const TSimplifiedCode* target = c.vm().InstructionByLine(row);
                 for (const TSimplifiedCode* code = c.script().FirstInstruction(); target && code;
                      code = code->Next) {
                     ++index;
                     if (code == target) break;
                 }
                 seen.push_back(std::to_string(index));
             }
             return seen;
         }},
        {"ThePauseOfAStepFromTheStart",
         [](Compiled& c) {
             c.ui.Then([&] { c.s.DebugTraceIntoLine(); }, 60);
             c.s.SetPaused(true);
             c.s.SetRunning(true);
             EXPECT_FALSE(c.ui.exhausted);
             Seen seen = linesSeen(c.ui);
             seen.push_back(c.failure());
             return seen;
         }},
        {"ALineBreakArmedBeforeTheRun",
         [](Compiled& c) {
             c.script().Breaks().ToggleBreak(c.kase.breakRow);
             c.ui.Then([&] { c.s.DebugStepOverLine(); }, 60);
             c.s.Execute();
             EXPECT_FALSE(c.ui.exhausted);
             c.script().Breaks().Clear();
             Seen seen = linesSeen(c.ui);
             seen.push_back(c.failure());
             return seen;
         }},
        {"TheCodeStreamLoadedIntoAnotherScripter",
         [](Compiled& c) {
             const QByteArray stream = c.script().CodeStream();
             TraDizedier other;
             other.SetDefaultLanguage(c.kase.language);
             other.SetCurrentScript(other.AddScript(c.kase.language));
             other.CurrentScript()->LoadCodeFromStream(stream);
             Seen seen = Compiled::positionsOf(*other.CurrentScript());
             seen.push_back(c.failure(other));
             return seen;
         }},
        {"AfterTheParserWasGivenAnotherText",
         [](Compiled& c) {
             c.script().Parser()->SetText(QStringLiteral("\n\n\nbegin\nend."));
             return Seen{c.failure()};
         }},
        {"AfterTheSourceWasReplacedAndCompiledAgain",
         [](Compiled& c) {
             c.script().SetSourceText(QStringLiteral("\n\n") + QString::fromUtf8(c.kase.source));
             c.script().Compile();
             return Seen{c.failure()};
         }},
    };
    return list;
}

TEST(LazyDebugPositions, EveryFirstReaderSeesThePositionsRewrittenAtTheEndOfTheCompile) {
    for (const PositionCase& c : cases()) {
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(std::string(c.name) + " " + reader.name);
            // One at a time: each sets itself as the scripts' user interface.
            Seen expected, expectedPositions;
            {
                Compiled twin(c, true);
                expected = reader.read(twin);
                expectedPositions = Compiled::positionsOf(twin.script());
            }
            Compiled tested(c, false);
            EXPECT_EQ(reader.read(tested), expected);
            EXPECT_EQ(Compiled::positionsOf(tested.script()), expectedPositions);
            EXPECT_TRUE(tested.script().ExpandedDebugInfo());
            ASSERT_FALSE(expected.empty());
            EXPECT_NE(expected.back(), "no error");
        }
    }
}

} // namespace
} // namespace vorn

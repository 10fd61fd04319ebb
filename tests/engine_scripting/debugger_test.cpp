// The debugger end to end: Pascal scripts compiled and run by a scripter,
// paused at breakpoints and stepped by a scripted fake user interface.

#include "debugger_fake_ui.h"
#include "host_sample.h"

#include "engine/model/script_info.h"
#include "engine/runtime/debug_machine.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/scripting/line_breaks.h"
#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Rows, from 1, as the comments number them.
const QStringList kLoopScript = {"var",                                               // 1
                                 "  Total, I: integer;",                              // 2
                                 "function Twice(X: integer): integer;",              // 3
                                 "begin",                                             // 4
                                 "  Result := X * 2;",                                // 5
                                 "end;",                                              // 6
                                 "procedure Add(N: integer);",                        // 7
                                 "begin",                                             // 8
                                 "  Total := Total + Twice(N);",                      // 9
                                 "end;",                                              // 10
                                 "procedure Bump; begin Total := Total + 1000; end;", // 11
                                 "begin",                                             // 12
                                 "  Total := 0;",                                     // 13
                                 "  for I := 1 to 3 do",                              // 14
                                 "    Add(I);",                                       // 15
                                 "  Total := Total + 100;",                           // 16
                                 "end."};                                             // 17

class DebuggerTest : public ::testing::Test {
protected:
    DebuggerTest() {
        s.OnBreakpointStop = TScripterNotifyEvent::call(&countStop);
        s.OnSingleDebugHook = TScripterNotifyEvent::call(&countHook);
        load(kLoopScript);
    }

    void load(const QStringList& lines) {
        s.SetSourceCode(lines);
        s.ExpandDebugInfo(true);
    }
    TatVirtualMachine& vm() const { return *s.CurrentScript()->VirtualMachine(); }
    Variant global(const char16_t* name) const { return s.ScriptInfo()->Globals().FindByName(name)->Value(); }
    int total() const { return global(u"Total").toInt32(); }

    TraDizedier s;
    FakeDebugUi ui{s};
    int stops = 0;
    int hooks = 0;
    std::function<void(TatCustomScripter&)> countStop = [this](TatCustomScripter&) { ++stops; };
    std::function<void(TatCustomScripter&)> countHook = [this](TatCustomScripter&) { ++hooks; };
};

// The fields of an instruction that a breakpoint patches and must give back.
struct InstructionImage {
    TInstruction op;
    std::int32_t vInteger;
    std::int32_t debugInfo;
    TSimplifiedCode* next;
    void* pointer;
    TGenericProc proc;
    QString text;

    explicit InstructionImage(const TSimplifiedCode& code)
        : op(code.OpCode), vInteger(code.vInteger), debugInfo(code.vDebugInfo), next(code.Next),
          pointer(code.vPointer), proc(code.vProc), text(code.vString) {}
    friend bool operator==(const InstructionImage&, const InstructionImage&) = default;
};

TEST_F(DebuggerTest, NormalBreakpointStopsEveryPassAndCountsThem) {
    TSimplifiedCode* code = s.DebugToggleBreakLine(9);
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(s.BreakPoints().Count(), 1);
    TraDizediBreakPoint* bp = s.BreakPoints().Items(0);
    ui.Then([&] { s.SetPaused(false); }, 3);

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{9, 9, 9}));
    EXPECT_EQ(bp->PassCount(), 3);
    EXPECT_EQ(stops, 3);
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(total(), 2 + 4 + 6 + 100);
    EXPECT_FALSE(s.Running());
    EXPECT_FALSE(s.Paused());
}

TEST_F(DebuggerTest, ABreakpointOnTheLineAfterALoopStopsOnceTheLoopIsDone) {
    const QStringList loops = {"var",                  // 1
                               "  I, N: integer;",     // 2
                               "begin N := 0;",        // 3
                               "  while N < 3 do",     // 4
                               "  begin",              // 5
                               "    N := N + 1;",      // 6
                               "  end;",               // 7
                               "  N := N * 10;",       // 8
                               "  for I := 1 to 3 do", // 9
                               "    N := N + I;",      // 10
                               "  N := N + 100;",      // 11
                               "  while N < 140 do",   // 12
                               "    N := N + 1;",      // 13
                               "  N := N - 10;",       // 14
                               "  repeat",             // 15
                               "    N := N - 1",       // 16
                               "  until N < 130;",     // 17
                               "  N := N + 1000;",     // 18
                               "end."};                // 19
    for (const int line : {8, 11, 14, 18}) {
        SCOPED_TRACE(line);
        load(loops);
        ui.lines.clear();
        stops = 0;
        ASSERT_NE(s.DebugToggleBreakLine(line), nullptr);
        ui.Then([&] { s.SetPaused(false); }, 5);

        s.Execute();

        EXPECT_EQ(ui.lines, std::vector<int>{line});
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(global(u"N").toInt32(), 1129);
        s.DebugToggleBreakLine(line);
    }
}

TEST_F(DebuggerTest, TogglingALineTwiceLeavesTheInstructionAsItWas) {
    TSimplifiedCode* code = vm().InstructionByLine(16);
    ASSERT_NE(code, nullptr);
    const InstructionImage before(*code);

    EXPECT_EQ(s.DebugToggleBreakLine(16), code);
    EXPECT_EQ(code->OpCode, inBreakPoint);
    EXPECT_EQ(code->vDebugInfo, before.debugInfo); // line look-ups still find it
    EXPECT_EQ(vm().InstructionByLine(16), code);
    EXPECT_EQ(s.BreakPoints().BreakPointByLine(16), s.BreakPoints().Items(0));

    EXPECT_EQ(s.DebugToggleBreakLine(16), code);
    EXPECT_EQ(InstructionImage(*code), before);
    EXPECT_EQ(s.BreakPoints().Count(), 0);

    // The toggle tells whether one was removed, not whether one exists now.
    EXPECT_FALSE(s.DebugToggleBreakPoint(code));
    EXPECT_TRUE(s.DebugToggleBreakPoint(code));
    EXPECT_FALSE(s.DebugToggleBreakPoint(nullptr));
    EXPECT_EQ(InstructionImage(*code), before);
}

TEST_F(DebuggerTest, BreakpointsOnRoutineHeadersAndEmptyLines) {
    // A header sharing its line with the routine's first instruction: the
    // breakpoint lands on that instruction.
    TSimplifiedCode* header = vm().InstructionByLine(11);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->OpCode, inPrepare);
    s.DebugToggleBreakLine(11);
    ASSERT_EQ(s.BreakPoints().Count(), 1);
    EXPECT_EQ(s.BreakPoints().Items(0)->BreakInst(), header->Next);
    EXPECT_EQ(header->OpCode, inPrepare);
    EXPECT_TRUE(s.DebugToggleBreakPoint(header));
    EXPECT_EQ(s.BreakPoints().Count(), 0);

    // A header alone on its line, and a line without code: nothing.
    ASSERT_EQ(vm().InstructionByLine(7)->OpCode, inPrepare);
    EXPECT_NE(s.DebugToggleBreakLine(7), nullptr);
    EXPECT_EQ(s.DebugToggleBreakLine(8), nullptr);
    EXPECT_EQ(s.BreakPoints().Count(), 0);
}

TEST_F(DebuggerTest, StepOverLineWalksTheMainBlockWithoutEnteringRoutines) {
    s.DebugToggleBreakLine(13);
    ui.Then([&] { s.DebugStepOverLine(); }, 20);

    s.Execute();

    // The loop's increment and jump back belong to the loop's own line.
    EXPECT_EQ(ui.lines, (std::vector<int>{13, 14, 15, 14, 15, 14, 15, 14, 16, 17, -1}));
    EXPECT_EQ(total(), 112);
    EXPECT_FALSE(ui.exhausted);
}

TEST_F(DebuggerTest, SteppingOntoABreakpointLineStopsThereOnce) {
    s.DebugToggleBreakLine(13);
    s.DebugToggleBreakLine(14);
    ui.Then([&] { s.DebugStepOverLine(); }, 3);
    ui.Then([&] { s.SetPaused(false); }, 5);

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{13, 14, 15, 14}));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(total(), 112);
    EXPECT_FALSE(ui.exhausted);
}

TEST_F(DebuggerTest, ABreakpointSetWhereTheScriptIsPausedDoesNotStopItAtOnce) {
    s.DebugToggleBreakLine(13);
    ui.Then([&] { s.DebugStepOverLine(); });
    ui.Then([&] {
        ASSERT_EQ(s.DebugToggleBreakLine(14), vm().NextInstruction());
        s.SetPaused(false);
    });
    ui.Then([&] { s.SetPaused(false); });

    s.Execute();

    // The loop's first instruction runs once: the breakpoint is never reached again.
    EXPECT_EQ(ui.lines, (std::vector<int>{13, 14}));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(total(), 112);
}

TEST_F(DebuggerTest, TraceIntoLineEntersCalledRoutinesAndRunUntilReturnLeavesThem) {
    s.DebugToggleBreakLine(15);
    ui.Then([&] { s.DebugTraceIntoLine(); }, 2); // 15 -> 9 (Add) -> 5 (Twice)
    ui.Then([&] {
        EXPECT_EQ(vm().DebugStackLevel(), 3);
        s.DebugRunUntilReturn(); // back in Add, after the call
    });
    ui.Then([&] {
        EXPECT_EQ(vm().DebugStackLevel(), 2);
        s.DebugRunUntilReturn(); // back in the main block
    });
    ui.Then([&] {
        s.DebugToggleBreakLine(15);
        s.DebugRunUntilReturn(); // from level 1: to the end
    });

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{15, 9, 5, 9, 14}));
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(total(), 112);
}

TEST_F(DebuggerTest, StepOverLineStopsAtABreakpointInsideTheCalledRoutine) {
    s.DebugToggleBreakLine(15);
    s.DebugToggleBreakLine(5);
    ui.Then([&] { s.DebugStepOverLine(); });
    ui.Then([&] {
        EXPECT_EQ(vm().DebugStackLevel(), 3);
        s.BreakPoints().Clear();
        s.SetPaused(false);
    });
    // The interrupted line step is still armed: it ends back in the main block.
    ui.Then([&] { s.SetPaused(false); });

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{15, 5, 14}));
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(total(), 112);
}

TEST_F(DebuggerTest, RunToLineStopsOnceAndLeavesNoBreakBehind) {
    s.DebugToggleBreakLine(13);
    ui.Then([&] { s.DebugRunToLine(9); });
    ui.Then([&] {
        EXPECT_EQ(s.CurrentScript()->Breaks().Count(), 0);
        EXPECT_EQ(s.BreakPoints().Count(), 1); // only the one on line 13
        s.SetPaused(false);
    });

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{13, 9}));
    EXPECT_EQ(stops, 1); // one-shot breaks are no breakpoint stops
    EXPECT_EQ(total(), 112);
    EXPECT_EQ(vm().InstructionByLine(9)->OpCode, inPushGlobalVar);
}

// Run to a line that has a breakpoint: the breakpoint stops there, and
// nothing is left to take its instruction after the next compile.
TEST_F(DebuggerTest, RunToABreakpointLineLeavesTheBreakpointAlone) {
    s.DebugToggleBreakLine(13);
    s.DebugToggleBreakLine(16);
    ui.Then([&] { s.DebugRunToLine(16); });
    ui.Then([&] { s.SetPaused(false); });
    s.Execute();
    EXPECT_EQ(ui.lines, (std::vector<int>{13, 16}));
    EXPECT_EQ(s.CurrentScript()->Breaks().Count(), 0);

    // The host recompiles and sets its breakpoints again; each run stops.
    load(kLoopScript);
    ASSERT_NE(s.DebugToggleBreakLine(16), nullptr);
    ui.lines.clear();
    ui.Then([&] { s.SetPaused(false); }, 2);
    s.Execute();
    s.Execute();
    EXPECT_EQ(ui.lines, (std::vector<int>{16, 16}));
    EXPECT_EQ(stops, 4);
    EXPECT_FALSE(ui.exhausted);
}

TEST_F(DebuggerTest, RunToPointStopsOnceAndRestoresTheInstruction) {
    TSimplifiedCode* target = vm().InstructionByLine(16);
    const InstructionImage before(*target);
    ui.Then([&] {
        EXPECT_EQ(vm().NextInstruction(), target);
        EXPECT_EQ(InstructionImage(*target), before);
        EXPECT_EQ(s.BreakPoints().Count(), 0);
        s.SetPaused(false);
    });

    // Not running: the command starts the main block.
    s.DebugRunToPoint(target);

    EXPECT_EQ(ui.lines, (std::vector<int>{16}));
    EXPECT_EQ(InstructionImage(*target), before);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(total(), 112);
    EXPECT_FALSE(s.Running());
}

TEST_F(DebuggerTest, InstructionStepsTraceIntoCallsAndStepOverRunsThem) {
    s.DebugToggleBreakLine(15);          // push I; call Add
    ui.Then([&] { s.DebugStepOver(); }); // push I
    ui.Then([&] { s.DebugStepOver(); }); // the whole call
    ui.Then([&] {
        EXPECT_EQ(total(), 2);
        s.DebugTraceInto(); // the increment's first instruction
    });
    ui.Then([&] { s.SetPaused(false); });
    ui.Then([&] { s.DebugStepOver(); }); // push I, second pass
    ui.Then([&] {
        EXPECT_EQ(dynamic_cast<TScripterMachine&>(vm()).Hooking(), 1);
        s.DebugTraceInto(); // the call: pauses inside Add, in a nested loop
    });
    ui.Then([&] {
        EXPECT_EQ(dynamic_cast<TScripterMachine&>(vm()).Hooking(), 2);
        EXPECT_EQ(vm().DebugStackLevel(), 2);
        s.BreakPoints().Clear();
        s.SetPaused(false);
    });

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{15, 15, 14, 14, 15, 15, 9}));
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(total(), 112);
}

TEST_F(DebuggerTest, HaltInANestedPauseLoopEndsTheRun) {
    s.DebugToggleBreakLine(15);
    ui.Then([&] { s.DebugStepOver(); });  // push I
    ui.Then([&] { s.DebugTraceInto(); }); // into Add
    ui.Then([&] {
        EXPECT_EQ(dynamic_cast<TScripterMachine&>(vm()).Hooking(), 2);
        s.Halt();
    });

    EXPECT_NO_THROW(s.Execute());

    EXPECT_EQ(ui.lines.size(), 3u);
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(total(), 0);
    EXPECT_FALSE(s.Running());
    EXPECT_FALSE(s.Halted());
    EXPECT_EQ(dynamic_cast<TScripterMachine&>(vm()).Hooking(), 0);
    // The next run starts normally.
    s.BreakPoints().Clear();
    s.Execute();
    EXPECT_EQ(total(), 112);
}

TEST_F(DebuggerTest, AnExceptionOfAHostActionWhilePausedIsARuntimeErrorAtThePausedLine) {
    const UiExceptionHandler outside = ui.ExceptionHandler();
    s.DebugToggleBreakLine(13);
    ui.Then([&] {
        EXPECT_FALSE(ui.ExceptionHandler() == outside); // the machine holds the hook
        throw EConvertError(QStringLiteral("Host action failed"));
    });

    try {
        s.Execute();
        ADD_FAILURE() << "no error";
    } catch (const EraDizedierRuntime& e) {
        EXPECT_EQ(e.Row(), 13);
        EXPECT_TRUE(e.message().contains(QStringLiteral("Host action failed when evaluating instruction")))
            << e.message().toStdString();
    }
    EXPECT_EQ(ui.unhandledExceptions, 0);
    EXPECT_TRUE(ui.ExceptionHandler() == outside);
    EXPECT_FALSE(s.Running());
    EXPECT_TRUE(global(u"Total").isNull()); // the paused line never ran
}

TEST_F(DebuggerTest, LineBreaksSurviveRecompilesAndFollowTheirLine) {
    s.CurrentScript()->Breaks().ToggleBreak(13);
    ASSERT_EQ(s.BreakPoints().Count(), 1);

    load(kLoopScript); // recompiling drops the instruction breakpoints ...
    EXPECT_EQ(s.BreakPoints().Count(), 1);
    ui.Then([&] { s.SetPaused(false); });
    s.Execute(); // ... and every expansion re-arms them
    EXPECT_EQ(ui.lines, (std::vector<int>{13}));

    // A line without code keeps the break waiting.
    s.CurrentScript()->Breaks().ToggleBreak(13);
    s.CurrentScript()->Breaks().ToggleBreak(12);
    EXPECT_EQ(s.BreakPoints().Count(), 0);
    EXPECT_EQ(s.CurrentScript()->Breaks().Count(), 1);
    s.Execute();
    EXPECT_EQ(ui.lines.size(), 1u);
}

TEST_F(DebuggerTest, OnDebugHookReplacesTheMessageLoop) {
    std::vector<int> seen;
    std::function<void(TatCustomScripter&)> hook = [&](TatCustomScripter& sender) {
        seen.push_back(sender.DebugExecutionLine());
        sender.DebugStepOverLine();
    };
    s.OnDebugHook = TScripterNotifyEvent::call(&hook);
    s.DebugToggleBreakLine(13);

    s.Execute();

    EXPECT_EQ(seen, (std::vector<int>{13, 14, 15, 14, 15, 14, 15, 14, 16, 17, -1}));
    EXPECT_TRUE(ui.lines.empty());
}

TEST_F(DebuggerTest, CommandsOnAMachineThatIsNotPausedOnlyCallTheHook) {
    const int before = hooks;
    TatVirtualMachine& machine = vm();
    s.DebugTraceInto();
    s.DebugStepOver();
    s.DebugTraceIntoLine();
    s.DebugStepOverLine();
    s.DebugRunUntilReturn();
    EXPECT_EQ(hooks, before + 5);
    EXPECT_FALSE(machine.AutoPause());
    EXPECT_FALSE(machine.Paused());
    EXPECT_EQ(machine.NextInstruction(), nullptr);
    EXPECT_EQ(s.DebugExecutionLine(), -1);
}

TEST_F(DebuggerTest, WithoutHookOrMessagesAPauseResumesInsteadOfHanging) {
    ConsoleScriptUi console;
    ScriptUi* fake = SetCurrentScriptUi(&console);
    s.DebugToggleBreakLine(9);
    s.Execute();
    SetCurrentScriptUi(fake);
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(total(), 112);
}

TEST_F(DebuggerTest, TheScriptersPausedFlagPausesARunningScript) {
    // A host call of the script asks for the pause, as the IDE's Pause does.
    s.DefineMethod(
        "PauseHere", 0, tkNone, nullptr,
        TMachineProc{[](void* self, TatVirtualMachine&) { static_cast<TraDizedier*>(self)->SetPaused(true); },
                     &s});
    load({"var A: integer;", "begin", "  PauseHere;", "  A := 1;", "  A := 2;", "end."});
    ui.Then([&] {
        EXPECT_TRUE(global(u"A").isNull());
        s.SetPaused(false);
    });
    s.Execute();
    EXPECT_EQ(ui.lines, (std::vector<int>{4}));
    EXPECT_EQ(global(u"A").toInt32(), 2);
}

TEST_F(DebuggerTest, LineStepsThroughTryBlocksRunByNestedLoops) {
    load({"var A: integer;",  // 1
          "begin",            // 2
          "  A := 0;",        // 3
          "  try",            // 4
          "    A := A + 1;",  // 5
          "    A := A + 2;",  // 6
          "  finally",        // 7
          "    A := A + 10;", // 8
          "  end;",           // 9
          "  A := A * 2;",    // 10
          "end."});           // 11
    s.DebugToggleBreakLine(5);
    ui.Then([&] { s.DebugStepOverLine(); }, 10);

    s.Execute();

    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(global(u"A").toInt32(), 26);
    // The try block ends inside its nested loop; the finally block and the
    // rest follow line by line.
    EXPECT_EQ(ui.lines, (std::vector<int>{5, 6, 8, 10, 11, -1}));
}

TEST_F(DebuggerTest, DialogsOfTheMachineGoThroughTheUserInterface) {
    auto& machine = dynamic_cast<TScripterMachine&>(vm());
    machine.PerformShowMessage("Hello");
    QString value = "x";
    EXPECT_FALSE(machine.PerformInputQuery("Caption", "Prompt", value));
    EXPECT_EQ(machine.PerformMessageBox("Sure?", -1, QString()), uiIdOk);
    EXPECT_EQ(ui.shown, (std::vector<QString>{"Hello", "Sure?"}));
}

// The console interface on files standing in for the standard streams.
TEST(ConsoleScriptUi, WritesMessagesReadsAnswersAndHasNoMessageQueue) {
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && in && err);
    std::fputs("typed answer\r\n", in);
    std::rewind(in);
    {
        ConsoleScriptUi ui(out, in, err);
        ui.ShowMessage(QStringLiteral("Grüße"));
        QString value;
        EXPECT_TRUE(ui.InputQuery("Title", "Name?", value));
        EXPECT_EQ(value, "typed answer");
        EXPECT_FALSE(ui.InputQuery("Title", "Again?", value)); // end of input cancels
        EXPECT_EQ(value, "typed answer");
        EXPECT_EQ(ui.MessageBox("Continue?", "Title", 4), uiIdYes);
        EXPECT_EQ(ui.MessageBox("Done", "Title", 0), uiIdOk);
        EXPECT_FALSE(ui.HandleOneMessage()); // no application object: nothing can arrive
        EXPECT_TRUE(ui.IsMainThread());

        // Exceptions of message handlers go to the hook, else to the error stream.
        ui.Dispatch([] { throw EConvertError(QStringLiteral("bad")); });
        QString hooked;
        auto record = [](void* data, std::exception_ptr error) {
            *static_cast<QString*>(data) = DescribeException(error);
        };
        ui.SetExceptionHandler({record, &hooked});
        ui.Dispatch([] { throw EConvertError(QStringLiteral("worse")); });
        EXPECT_EQ(hooked, "EConvertError: worse");
    }
    auto contents = [](std::FILE* file) {
        std::rewind(file);
        QByteArray bytes;
        char buffer[256];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
            bytes.append(buffer, qsizetype(n));
        std::fclose(file);
        return QString::fromUtf8(bytes);
    };
    EXPECT_EQ(contents(out), QStringLiteral("Grüße\nTitle: Name?\nTitle: Again?\nContinue?\nDone\n"));
    EXPECT_EQ(contents(err), QStringLiteral("EConvertError: bad\n"));
    std::fclose(in);
}

TEST_F(DebuggerTest, RemovingBreakpointsWhileStoppedAtThemOrBelowThem) {
    // The global code's jump over the routines carries the first routine's
    // row, so Inner comes second.
    load({"var A: integer;",                         // 1
          "procedure First; begin end;",             // 2
          "procedure Inner; begin A := A + 1; end;", // 3
          "begin",                                   // 4
          "  A := 0;",                               // 5
          "  Inner;",                                // 6
          "  Inner;",                                // 7
          "  A := A * 10;",                          // 8
          "end."});                                  // 9
    TSimplifiedCode* call = vm().InstructionByLine(6);
    ASSERT_EQ(call->OpCode, inCall);
    const InstructionImage before(*call);
    s.DebugToggleBreakLine(6);
    s.DebugToggleBreakLine(7);
    s.DebugToggleBreakLine(3);
    ui.Then([&] { s.SetPaused(false); }); // at 6: the call runs from the saved copy
    ui.Then([&] {
        // Inside Inner, below the copy that the main block is running.
        EXPECT_EQ(vm().DebugStackLevel(), 2);
        EXPECT_TRUE(s.DebugToggleBreakPoint(call));
        EXPECT_EQ(InstructionImage(*call), before);
        s.SetPaused(false);
    });
    ui.Then([&] {
        // At 7: the next instruction is the saved copy; toggling it removes
        // the breakpoint it belongs to.
        EXPECT_NE(vm().NextInstruction(), vm().InstructionByLine(7));
        EXPECT_TRUE(s.DebugToggleBreakPoint(vm().NextInstruction()));
        EXPECT_EQ(vm().NextInstruction(), vm().InstructionByLine(7));
        s.DebugToggleBreakLine(3);
        s.SetPaused(false);
    });

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{6, 3, 7}));
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(global(u"A").toInt32(), 20);
    EXPECT_EQ(s.BreakPoints().Count(), 0);
}

TEST_F(DebuggerTest, StartingPausedStopsAfterTheFirstInstructionAndRunToPointResumes) {
    // The host's "step" when nothing runs: pause, then start the main block.
    TSimplifiedCode* target = vm().InstructionByLine(16);
    const TInstruction op = target->OpCode;
    ui.Then([&] {
        EXPECT_EQ(vm().DebugStackLevel(), 1);
        s.DebugRunToPoint(target);
    });
    ui.Then([&] {
        EXPECT_EQ(vm().NextInstruction(), target);
        s.SetPaused(false);
    });
    s.SetPaused(true);
    s.SetRunning(true);

    EXPECT_EQ(ui.lines, (std::vector<int>{13, 16}));
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(total(), 112);
    EXPECT_EQ(target->OpCode, op);
    EXPECT_FALSE(s.Paused());
}

TEST_F(DebuggerTest, ABreakpointStopPausesEveryMachineAndReportsThePauseChange) {
    std::vector<bool> changes;
    auto record = [](void* data, TatVirtualMachine& machine) {
        static_cast<std::vector<bool>*>(data)->push_back(machine.Paused());
    };
    vm().SetOnPauseChanged(MachineNotifyEvent{record, &changes});
    TraDizedi* other = s.Scripts().Add();
    s.DebugToggleBreakLine(16);
    ui.Then([&] {
        EXPECT_TRUE(other->VirtualMachine()->Paused());
        s.DebugToggleBreakLine(16);
        vm().SetPaused(false);
    });

    s.Execute();

    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(other->VirtualMachine()->Paused());
    EXPECT_EQ(total(), 112);
}

TEST_F(DebuggerTest, LineBreaksArmInDerivedScriptsToo) {
    TraDizedi* derived = s.Scripts().Add();
    derived->SetSourceCode(kLoopScript);
    derived->ExpandDebugInfo(true);
    derived->SetOriginalScript(s.CurrentScript());

    s.CurrentScript()->Breaks().ToggleBreak(9);
    const TraDizediBreak* lineBreak = s.CurrentScript()->Breaks().Items(0);
    ASSERT_EQ(lineBreak->BreakList().size(), 2u);
    EXPECT_EQ(&lineBreak->BreakList()[1]->Machine(), derived->VirtualMachine());

    // Recompiling the derived script drops its breakpoint; its expansion
    // re-arms every break of the script it derives from.
    derived->Compile();
    EXPECT_EQ(lineBreak->BreakList().size(), 1u);
    derived->ExpandDebugInfo(true);
    EXPECT_EQ(lineBreak->BreakList().size(), 2u);
    EXPECT_EQ(derived->VirtualMachine()->InstructionByLine(9)->OpCode, inBreakPoint);

    s.CurrentScript()->Breaks().ToggleBreak(9);
    EXPECT_EQ(derived->VirtualMachine()->InstructionByLine(9)->OpCode, inPushGlobalVar);
    EXPECT_EQ(derived->VirtualMachine()->BreakPoints().Count(), 0);
}

TEST_F(DebuggerTest, ABreakpointOnTheMemberCallOfAWithStatement) {
    s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>());
    hosttest::Gauge gauge(3);
    s.AddObject("G", &gauge, rtti::classOf<hosttest::Gauge>());
    load({"var W: TGauge; R: integer;", "begin", "  W := G;", "  with W do R := Add(4, 0);", "end."});
    TSimplifiedCode* with = s.FirstInstruction();
    while (with && with->OpCode != inWithObject)
        with = with->Next;
    ASSERT_NE(with, nullptr);
    ASSERT_EQ(with->Next->OpCode, inCallProc);
    EXPECT_FALSE(s.DebugToggleBreakPoint(with->Next));
    ui.Then([&] { s.SetPaused(false); });

    s.Execute();

    EXPECT_EQ(ui.lines.size(), 1u);
    EXPECT_EQ(global(u"R").toInt32(), 7);
}

TEST_F(DebuggerTest, ARoutineFirstRunUnderABreakpointRunsAsWrittenOnceTheBreakpointIsGone) {
    // Each jump over a branch lands right after the instruction a breakpoint
    // patches: where the first run of Count met the breakpoint's saved copy.
    const QStringList script = {"var Total: integer;",                           // 1
                                "procedure Count(N: integer);",                  // 2
                                "var S: string; I: integer;",                    // 3
                                "begin",                                         // 4
                                "  S := '';",                                    // 5
                                "  I := 0;",                                     // 6
                                "  if N > 5 then",                               // 7
                                "    S := 'big';",                               // 8
                                "  if N > 6 then",                               // 9
                                "    I := 7;",                                   // 10
                                "  Total := Total + Length(S) + I + 100 div N;", // 11
                                "end;",                                          // 12
                                "begin",                                         // 13
                                "  Total := 0;",                                 // 14
                                "  Count(4);",                                   // 15
                                "  Count(9);",                                   // 16
                                "end."};                                         // 17
    // Removed while stopped there (the machine keeps its copy), or after the
    // run (its copy freed with it).
    const struct {
        int line;
        bool removedWhileStopped;
    } cases[] = {{8, false}, {10, false}, {8, true}, {10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "line " << c.line << (c.removedWhileStopped ? ", removed there" : ""));
        load(script);
        ASSERT_NE(s.DebugToggleBreakLine(c.line), nullptr);
        ui.Then([&] {
            if (c.removedWhileStopped) s.DebugToggleBreakLine(c.line);
            s.SetPaused(false);
        });
        s.Execute();
        EXPECT_EQ(total(), 25 + 21);
        if (!c.removedWhileStopped) s.DebugToggleBreakLine(c.line);
        ASSERT_EQ(s.BreakPoints().Count(), 0);

        // Nothing patched: the pre-decoded array runs Count.
        s.Execute();
        EXPECT_EQ(total(), 25 + 21);
    }
    EXPECT_EQ(ui.lines, (std::vector<int>{8, 10, 8, 10}));
    EXPECT_FALSE(ui.exhausted);
}

// A yield hook that counts its calls and runs `action` at the call numbered `at`.
struct CountingHook {
    int calls = 0;
    int at = -1;
    std::function<void()> action;

    void arm(TatVirtualMachine& machine) {
        machine.SetYieldHook({[](void* self, TatVirtualMachine&) {
                                  auto& hook = *static_cast<CountingHook*>(self);
                                  if (++hook.calls == hook.at && hook.action) hook.action();
                              },
                              this});
    }
};

const QStringList kSpinScript = {"var Count: integer;",         // 1
                                 "procedure Spin;",             // 2
                                 "begin",                       // 3
                                 "  Count := 0;",               // 4
                                 "  while true do",             // 5
                                 "    Count := Count + 1;",     // 6
                                 "end;",                        // 7
                                 "procedure Loop(N: integer);", // 8
                                 "var I: integer;",             // 9
                                 "begin",                       // 10
                                 "  Count := 0;",               // 11
                                 "  for I := 1 to N do",        // 12
                                 "    Count := Count + 1;",     // 13
                                 "end;",                        // 14
                                 "begin",                       // 15
                                 "end."};                       // 16

// Nothing in these loops calls out: only the yield hook, called at the
// loop's jumps back, lets the pause in (as the IDE's Pause comes). Each loop
// is `while` on line 5 with its body on line 6, and counts in Count; it runs
// in Spin, or in the main block where there is no Spin.
TEST_F(DebuggerTest, APauseFromTheYieldHookReachesATightEndlessLoop) {
    const QStringList loops[] = {kSpinScript,
                                 // The condition and the body each a run in registers, the body going
                                 // on to the condition through the jump back.
                                 {"var Count, Total: integer;",               // 1
                                  "procedure Spin;",                          // 2
                                  "begin",                                    // 3
                                  "  Count := 0; Total := 0;",                // 4
                                  "  while (Count >= 0) and (Total >= 0) do", // 5
                                  "    Count := Count + Total * 2 + 1;",      // 6
                                  "end;",                                     // 7
                                  "begin",                                    // 8
                                  "end."},                                    // 9
                                 // The body's last statement a run storing a local, which goes back
                                 // to the condition itself.
                                 {"var Count: integer;",                                // 1
                                  "procedure Spin;",                                    // 2
                                  "var N: integer;",                                    // 3
                                  "begin N := 0; Count := 0;",                          // 4
                                  "  while Count >= 0 do",                              // 5
                                  "    begin Count := Count + 1; N := Count * 2; end;", // 6
                                  "end;",                                               // 7
                                  "begin",                                              // 8
                                  "end."},                                              // 9
                                 // In the main block.
                                 {"var Count: integer;",     // 1
                                  "begin",                   // 2
                                  "  Count := 0;",           // 3
                                  "  Count := Count * 2;",   // 4
                                  "  while true do",         // 5
                                  "    Count := Count + 1;", // 6
                                  "end."},                   // 7
                                 // In a try block of a routine.
                                 {"var Count: integer;",                // 1
                                  "procedure Spin;",                    // 2
                                  "begin",                              // 3
                                  "  Count := 0; try",                  // 4
                                  "  while Count >= 0 do",              // 5
                                  "    Count := Count + 1;",            // 6
                                  "  finally Count := Count + 1; end;", // 7
                                  "end;",                               // 8
                                  "begin",                              // 9
                                  "end."},                              // 10
                                 // In a try block of the main block.
                                 {"var Count: integer;",       // 1
                                  "begin",                     // 2
                                  "  Count := 0;",             // 3
                                  "  try",                     // 4
                                  "    while true do",         // 5
                                  "      Count := Count + 1;", // 6
                                  "  except",                  // 7
                                  "    Count := -1;",          // 8
                                  "  end;",                    // 9
                                  "end."}};                    // 10
    for (const QStringList& loop : loops) {
        SCOPED_TRACE(loop.join(u' ').toStdString());
        load(loop);
        ui.lines.clear();
        CountingHook hook;
        hook.at = 100000;
        hook.action = [&] { s.SetPaused(true); };
        hook.arm(vm());
        ui.Then([&] { s.Halt(); });

        if (loop.contains(QStringLiteral("procedure Spin;")))
            s.ExecuteSubroutine(QStringLiteral("Spin"));
        else
            s.Execute();

        ASSERT_EQ(ui.lines.size(), 1u);
        EXPECT_TRUE(ui.lines[0] == 5 || ui.lines[0] == 6) << ui.lines[0];
        EXPECT_FALSE(s.Running());
        EXPECT_FALSE(ui.exhausted);
        // The loop ran where the hook is called at most once a pass, not
        // after every instruction.
        EXPECT_GE(global(u"Count").toInt32(), 100000);
    }
}

// The loop counts Count to 100000, in the routine Loop or in the main block;
// the breakpoint goes on the line of its body.
TEST_F(DebuggerTest, ABreakpointArmedWhileALoopRunsStopsItAtItsLine) {
    const struct {
        QStringList script;
        int line;
    } loops[] = {{kSpinScript, 13},
                 {{"var Count, I: integer;",    // 1
                   "begin",                     // 2
                   "  Count := 0;",             // 3
                   "  for I := 1 to 100000 do", // 4
                   "    Count := Count + 1;",   // 5
                   "end."},                     // 6
                  5},
                 {{"var Count, I: integer;",      // 1
                   "begin",                       // 2
                   "  Count := 0;",               // 3
                   "  try",                       // 4
                   "    for I := 1 to 100000 do", // 5
                   "      Count := Count + 1;",   // 6
                   "  finally",                   // 7
                   "    I := 0;",                 // 8
                   "  end;",                      // 9
                   "end."},                       // 10
                  6}};
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.script.join(u' ').toStdString());
        load(loop.script);
        ui.lines.clear();
        CountingHook hook;
        hook.at = 1000;
        hook.action = [&] { s.DebugToggleBreakLine(loop.line); };
        hook.arm(vm());
        ui.Then([&] {
            EXPECT_GE(global(u"Count").toInt32(), 500);
            s.DebugToggleBreakLine(loop.line);
            s.SetPaused(false);
        });

        if (loop.line == 13)
            s.ExecuteSubroutine(QStringLiteral("Loop"), Variant(100000));
        else
            s.Execute();

        EXPECT_EQ(ui.lines, (std::vector<int>{loop.line}));
        EXPECT_EQ(global(u"Count").toInt32(), 100000);
        EXPECT_EQ(s.BreakPoints().Count(), 0);
    }
}

TEST_F(DebuggerTest, BreakpointsTrapOnlyTheMachineTheyBelongTo) {
    // This scripter's machine has a breakpoint; another's runs a loop with
    // its yield hook armed, never stops, and calls the hook at most once a
    // pass (after every instruction where a breakpoint sends it to the list).
    ASSERT_NE(s.DebugToggleBreakLine(9), nullptr);
    TraDizedier other;
    other.SetSourceCode(kSpinScript);
    TatVirtualMachine& otherMachine = *other.CurrentScript()->VirtualMachine();
    CountingHook hook;
    hook.arm(otherMachine);

    other.ExecuteSubroutine(QStringLiteral("Loop"), Variant(100000));

    EXPECT_EQ(other.ScriptInfo()->Globals().FindByName(u"Count")->Value().toInt32(), 100000);
    EXPECT_TRUE(ui.lines.empty());
    EXPECT_LE(hook.calls, 100000 + 10);
    EXPECT_TRUE(vm().HasArmedBreakPoints());
    EXPECT_FALSE(otherMachine.HasArmedBreakPoints());
    EXPECT_FALSE(otherMachine.Paused());

    // The machine with the breakpoint stops at it as ever.
    ui.Then([&] { s.SetPaused(false); }, 3);
    s.Execute();
    EXPECT_EQ(ui.lines, (std::vector<int>{9, 9, 9}));
    EXPECT_EQ(total(), 112);
}

// A line step over a call runs the called routine on the pre-decoded entries
// (the yield hook comes every so many jumps back, not after every
// instruction, as it does in traced steps), and pauses on the next line.
TEST_F(DebuggerTest, StepOverLineRunsTheCalledRoutineUntraced) {
    load({"var Total: integer;",     // 1
          "procedure Spin;",         // 2
          "var I: integer;",         // 3
          "begin",                   // 4
          "  for I := 1 to 3000 do", // 5
          "    Total := Total + I;", // 6
          "end;",                    // 7
          "begin",                   // 8
          "  Total := 0;",           // 9
          "  Spin;",                 // 10
          "  Total := Total + 1;",   // 11
          "end."});                  // 12
    s.DebugToggleBreakLine(10);
    CountingHook hook;
    ui.Then([&] {
        hook.arm(vm());
        s.DebugStepOverLine();
    });
    ui.Then([&] {
        // Traced, the loop alone takes some 15000 steps.
        EXPECT_LT(hook.calls, 1000);
        EXPECT_EQ(total(), 4501500);
        s.SetPaused(false);
    });

    s.Execute();

    EXPECT_EQ(ui.lines, (std::vector<int>{10, 11}));
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(total(), 4501501);
}

} // namespace
} // namespace vorn::test

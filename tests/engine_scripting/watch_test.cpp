// Watches and debug scripts: expressions compiled against the paused routine
// and evaluated on the live machine.

#include "debugger_fake_ui.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/runtime/debug_breakpoints.h"
#include "engine/scripting/watch_debug.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

const QStringList kScript = {"var",                                  // 1
                             "  Total, Count: integer;",             // 2
                             "function Twice(X: integer): integer;", // 3
                             "begin",                                // 4
                             "  Result := X * 2;",                   // 5
                             "end;",                                 // 6
                             "procedure Add(N: integer);",           // 7
                             "var Local: integer;",                  // 8
                             "begin",                                // 9
                             "  Local := N + 10;",                   // 10
                             "  Total := Total + Local + Twice(N);", // 11
                             "end;",                                 // 12
                             "begin",                                // 13
                             "  Total := 5;",                        // 14
                             "  Count := 0;",                        // 15
                             "  Add(3);",                            // 16
                             "  Count := Count + 1;",                // 17
                             "end."};                                // 18

const QStringList kRecursive = {"var R;",                              // 1
                                "function Loop(N: integer): integer;", // 2
                                "begin",                               // 3
                                "  if N >= 0 then",                    // 4
                                "    Result := Loop(N + 1)",           // 5
                                "  else",                              // 6
                                "    Result := 0;",                    // 7
                                "end;",                                // 8
                                "function Fact(N: integer): integer;", // 9
                                "begin",                               // 10
                                "  if N <= 1 then",                    // 11
                                "    Result := 1",                     // 12
                                "  else",                              // 13
                                "    Result := N * Fact(N - 1);",      // 14
                                "end;",                                // 15
                                "begin",                               // 16
                                "  R := Fact(5);",                     // 17
                                "end."};                               // 18

// Each test gets its own scripter loaded with kScript and a FakeDebugUi bound to it, and reaches
// the paused machine through the vm() and total() helpers.
class WatchTest : public ::testing::Test {
protected:
    WatchTest() {
        // Both error events only bump errorEvents, so tests can check that a failing watch raises
        // no event on the scripter.
        s.OnCompileError = TScriptErrorEvent::call(&countError);
        s.OnRuntimeError = TScriptErrorEvent::call(&countError);
        s.SetSourceCode(kScript);
        // Tests that load other source repeat SetSourceCode followed by ExpandDebugInfo(true), in
        // this same order.
        s.ExpandDebugInfo(true);
    }
    TatVirtualMachine& vm() const { return *s.CurrentScript()->VirtualMachine(); }
    // Reads the global Total from the script information; tests call it both at a pause and after
    // the run has ended.
    int total() const { return s.ScriptInfo()->Globals().FindByName(u"Total")->Value().toInt32(); }
    // Runs the script, paused at `line`, running `atPause` there once.
    void pauseAt(int line, std::function<void()> atPause) {
        // The breakpoint and the queued callback are set up before Execute, which returns only
        // once the run is over.
        s.DebugToggleBreakLine(line);
        ui.Then([this, atPause] {
            atPause();
            // Clearing the breakpoints before resuming keeps a line that is passed again, as in
            // the recursive Fact, from pausing a second time with no callback queued for it.
            s.BreakPoints().Clear();
            s.SetPaused(false);
        });
        s.Execute();
        EXPECT_FALSE(ui.exhausted);
    }
    // The new watch is owned by the scripter's watch list, which tests also use to count and
    // delete watches.
    TraDizedierWatch* watch(const QString& expression) {
        TraDizedierWatch* w = s.Watches().Add();
        w->SetExpression(expression);
        return w;
    }

    TraDizedier s;
    FakeDebugUi ui{s};
    int errorEvents = 0;
    // The fixture member keeps the function alive for as long as the scripter's events point at
    // it.
    std::function<void(TatCustomScripter&, QString&, int, int, bool&)> countError =
        [this](TatCustomScripter&, QString&, int, int, bool&) { ++errorEvents; };
};

TEST_F(WatchTest, LocalsAndGlobalsOfThePausedRoutineLeaveTheMachineAsItWas) {
    TraDizedierWatch* local = watch("Local");
    TraDizedierWatch* argument = watch("N * 100");
    TraDizedierWatch* global = watch("Total");
    pauseAt(11, [&] {
        // The machine's position and stack frame are recorded before evaluating, so the checks
        // below can prove that the watches left them unchanged.
        TSimplifiedCode* next = vm().NextInstruction();
        const int top = vm().StackTop(), base = vm().StackBase(), line = vm().DebugExecutionLine();
        s.Watches().EvaluateAll();
        EXPECT_EQ(local->WatchStatus(), wsEvaluated);
        EXPECT_EQ(local->LastResult().toInt32(), 13);
        // N is 3 in the paused Add(3), so N * 100 gives 300.
        EXPECT_EQ(argument->LastResult().toInt32(), 300);
        EXPECT_EQ(global->LastResult().toInt32(), 5);
        EXPECT_EQ(vm().NextInstruction(), next);
        EXPECT_EQ(vm().DebugExecutionLine(), line);
        EXPECT_EQ(vm().StackTop(), top);
        EXPECT_EQ(vm().StackBase(), base);
        EXPECT_TRUE(vm().Paused());
    });
    // The resumed run ends as if no watch had run: Total = 5 + 13 + Twice(3).
    EXPECT_EQ(total(), 5 + 13 + 6);
    EXPECT_EQ(errorEvents, 0);
}

TEST_F(WatchTest, ValuesPushedAboveTheLocalsGetStackVariablesAndStayIntact) {
    TraDizedierWatch* w = watch("Twice(N) + Local");
    s.DebugToggleBreakLine(11);
    ui.Then([&] { s.DebugStepOver(); }, 2); // push Total, push Local
    ui.Then([&] {
        const int top = vm().StackTop();
        w->Evaluate();
        EXPECT_EQ(w->WatchStatus(), wsEvaluated);
        // Twice(3) + Local = 6 + 13 = 19.
        EXPECT_EQ(w->LastResult().toInt32(), 6 + 13);
        const TatRoutineInfo* routine = w->DebugScript()->DebugScriptMainRoutine;
        ASSERT_NE(routine, nullptr);
        EXPECT_NE(routine->VariableByName(u"#stack1"), nullptr);
        EXPECT_NE(routine->VariableByName(u"#stack2"), nullptr);
        EXPECT_EQ(routine->VariableByName(u"#stack3"), nullptr);
        EXPECT_EQ(vm().StackTop(), top);
        // The pushed values sit just below the top: Total (5) at top - 2 and Local (13) at top -
        // 1, as before the watch ran.
        EXPECT_EQ(vm().StackSlot(top - 2).toInt32(), 5);
        EXPECT_EQ(vm().StackSlot(top - 1).toInt32(), 13);
        // This test queues its callbacks itself, so it also resumes here itself instead of going
        // through pauseAt.
        s.BreakPoints().Clear();
        s.SetPaused(false);
    });
    s.Execute();
    EXPECT_FALSE(ui.exhausted);
    EXPECT_EQ(total(), 5 + 13 + 6);
}

TEST_F(WatchTest, AFunctionOfThePausedScriptRunsOnTheLiveMachine) {
    TraDizedierWatch* w = watch("Twice(21) + Count");
    pauseAt(17, [&] {
        w->Evaluate();
        EXPECT_EQ(w->WatchStatus(), wsEvaluated);
        EXPECT_EQ(w->LastResult().toInt32(), 42);
    });
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"Count")->Value().toInt32(), 1);
}

// A call of the routine the machine is paused in runs that live routine, not
// the watch's own code, whose main block continues the paused routine.
TEST_F(WatchTest, ACallOfThePausedRoutineRunsTheLiveRoutine) {
    // The fixture's script is replaced by kRecursive, and its debug information is expanded again.
    s.SetSourceCode(kRecursive);
    s.ExpandDebugInfo(true);
    TraDizedierWatch* w = watch("Fact(3)");
    // Mixes a live call with the paused frame's argument: the first pause in Fact(5) has N = 5, so
    // the watch gives 120 + 5.
    TraDizedierWatch* mixed = watch("Fact(N) + N");
    bool paused = false;
    pauseAt(11, [&] {
        paused = true;
        s.BreakPoints().Clear(); // the live routine runs again, past the breakpoint
        const int top = vm().StackTop();
        s.Watches().EvaluateAll();
        EXPECT_EQ(w->WatchStatus(), wsEvaluated);
        EXPECT_EQ(w->LastResult().toInt32(), 6);
        EXPECT_EQ(mixed->LastResult().toInt32(), 120 + 5);
        // The stack top is the same after all evaluations, although each call of Fact ran on the
        // live machine.
        EXPECT_EQ(vm().StackTop(), top);
    });
    EXPECT_TRUE(paused);
    // The paused Fact(5) goes on after the watches' calls and reaches its own result, 120.
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"R")->Value().toInt32(), 120);
    EXPECT_EQ(errorEvents, 0);
}

// A watch whose call never ends stops at the nesting limit; the paused run
// goes on with its own frames and values.
TEST_F(WatchTest, AWatchRecursingWithoutEndFailsAndLeavesThePausedRunIntact) {
    s.SetSourceCode(kRecursive);
    s.ExpandDebugInfo(true);
    // Loop(0) calls itself with a growing N until the nesting limit raises a runtime error inside
    // the watch.
    TraDizedierWatch* w = watch("Loop(0)");
    bool paused = false;
    pauseAt(11, [&] {
        paused = true;
        s.BreakPoints().Clear();
        w->Evaluate();
        EXPECT_EQ(w->WatchStatus(), wsRuntimeError);
    });
    EXPECT_TRUE(paused);
    // R reaches 120 and no error event fired, so the nesting failure stayed within the watch's
    // evaluation.
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"R")->Value().toInt32(), 120);
    EXPECT_EQ(errorEvents, 0);
}

TEST_F(WatchTest, FailuresEndInTheirStatusWithoutEvents) {
    struct Case {
        const char* expression;
        TWatchStatus status;
    };
    const Case cases[] = {
        {"Unknown + 1", wsCompileError},
        {"Total +", wsCompileError},
        {"Total div (Local - 13)", wsRuntimeError},
        {"Twice('x')", wsRuntimeError},
    };
    std::vector<TraDizedierWatch*> watches;
    for (const Case& c : cases)
        watches.push_back(watch(QString::fromLatin1(c.expression)));
    pauseAt(11, [&] {
        TSimplifiedCode* next = vm().NextInstruction();
        const int top = vm().StackTop();
        s.Watches().EvaluateAll();
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(watches[i]->WatchStatus(), cases[i].status) << cases[i].expression;
            // A failed watch keeps no value, so LastResult is null whatever the failure.
            EXPECT_TRUE(watches[i]->LastResult().isNull()) << cases[i].expression;
        }
        EXPECT_EQ(vm().NextInstruction(), next);
        EXPECT_EQ(vm().StackTop(), top);
    });
    EXPECT_EQ(errorEvents, 0);
    EXPECT_EQ(total(), 5 + 13 + 6);
}

TEST_F(WatchTest, NotRunningDisabledAndOrphanedWatches) {
    TraDizedierWatch* w = watch("Total");
    // Before Execute there is no process to evaluate against, which gives wsProcessNotAvailable.
    w->Evaluate();
    EXPECT_EQ(w->WatchStatus(), wsProcessNotAvailable);

    w->SetEnabled(false);
    // A disabled watch is skipped even while paused, so it stays wsNotEvaluated.
    pauseAt(11, [&] { w->Evaluate(); });
    EXPECT_EQ(w->WatchStatus(), wsNotEvaluated);

    // Its debug script freed elsewhere: the watch forgets it.
    w->SetEnabled(true);
    s.Scripts().Delete(w->DebugScript());
    EXPECT_EQ(w->DebugScript(), nullptr);
    pauseAt(11, [&] { w->Evaluate(); });
    // With its debug script gone, the evaluation at the pause ends in wsCompileError rather than a
    // value.
    EXPECT_EQ(w->WatchStatus(), wsCompileError);
}

TEST_F(WatchTest, AFailingWatchLeavesTheExceptionTheScriptHandles) {
    s.SetSourceCode({"var A: integer; S: string;",           // 1
                     "function Twice(X: integer): integer;", // 2
                     "begin",                                // 3
                     "  Result := X * 2;",                   // 4
                     "end;",                                 // 5
                     "begin",                                // 6
                     "  try",                                // 7
                     "    A := 0; A := 1 div A;",            // 8
                     "  except",                             // 9
                     "    S := LastExceptionMessage;",       // 10
                     "  end;",                               // 11
                     "end."});                               // 12
    s.ExpandDebugInfo(true);
    TraDizedierWatch* call = watch("Twice('x')");
    TraDizedierWatch* conversion = watch("StrToInt('y')");
    pauseAt(10, [&] {
        s.Watches().EvaluateAll();
        EXPECT_EQ(call->WatchStatus(), wsRuntimeError);
        EXPECT_EQ(conversion->WatchStatus(), wsRuntimeError);
    });
    // S holds the script's division error rather than either watch's error, so the failing watches
    // did not replace it.
    EXPECT_TRUE(
        s.ScriptInfo()->Globals().FindByName(u"S")->Value().toString().startsWith("Division by zero"));
    EXPECT_EQ(errorEvents, 0);
}

TEST_F(WatchTest, MachineWatchesKeepTheirScriptAndTellWhetherTheValueChanged) {
    // The watch goes on the machine's own list rather than the scripter's; the machine already
    // exists before Execute, since vm() reaches it here.
    TatDebugWatch* w = vm().DebugWatches().Add();
    w->SetExpression("Local + Total");
    // With AlwaysCompile off, the debug script is kept and reused by later evaluations, as the
    // FirstInstruction check shows.
    w->SetAlwaysCompile(false);
    EXPECT_TRUE(w->LastResult().isEmpty());
    pauseAt(11, [&] {
        w->FullEvaluate();
        EXPECT_EQ(w->WatchStatus(), wsEvaluated);
        EXPECT_EQ(w->LastResult().toInt32(), 18);
        EXPECT_TRUE(w->ResultChanged());
        TSimplifiedCode* compiled = w->DebugScript()->FirstInstruction();
        w->FullEvaluate(); // runs the script compiled before
        EXPECT_EQ(w->DebugScript()->FirstInstruction(), compiled);
        EXPECT_EQ(w->LastResult().toInt32(), 18);
        EXPECT_FALSE(w->ResultChanged());
    });
    // Not running: the evaluate path and the compile path fail differently.
    w->Evaluate();
    // After the run, evaluating the kept script gives a runtime error while compiling again gives
    // a compile error; both keep the last value, 18.
    EXPECT_EQ(w->WatchStatus(), wsRuntimeError);
    w->CompileAndEvaluate();
    EXPECT_EQ(w->WatchStatus(), wsCompileError);
    EXPECT_EQ(w->LastResult().toInt32(), 18);

    // Reset drops the value and the status, and the next result will count as changed.
    w->Reset();
    EXPECT_TRUE(w->LastResult().isNull());
    EXPECT_TRUE(w->ResultChanged());
    EXPECT_EQ(w->WatchStatus(), wsNotEvaluated);
}

TEST_F(WatchTest, AMachineWatchKeptCompiledIsCompiledAgainAfterTheScriptIs) {
    TatDebugWatch* w = vm().DebugWatches().Add();
    w->SetExpression("Twice(N) + Local");
    w->SetAlwaysCompile(false);
    pauseAt(11, [&] { w->FullEvaluate(); });
    EXPECT_EQ(w->LastResult().toInt32(), 6 + 13);

    // Recompiled with a routine more in front: the old debug script would
    // call into the freed code.
    QStringList changed = kScript;
    changed.insert(2, "procedure Spare; var A, B: integer; begin A := 1; B := A; end;");
    s.SetSourceCode(changed);
    s.ExpandDebugInfo(true);
    // The new source marks the watch as not evaluated but leaves its last value, 19.
    EXPECT_EQ(w->WatchStatus(), wsNotEvaluated);
    EXPECT_EQ(w->LastResult().toInt32(), 6 + 13);
    pauseAt(12, [&] {
        // Evaluating at the moved line compiles the watch again against the new code and gives 19
        // again.
        w->FullEvaluate();
        EXPECT_EQ(w->WatchStatus(), wsEvaluated);
    });
    EXPECT_EQ(w->LastResult().toInt32(), 6 + 13);
    EXPECT_EQ(total(), 5 + 13 + 6);
}

TEST_F(WatchTest, InProcessExecuteRunsScriptTextInsideThePausedRoutine) {
    pauseAt(11, [&] { EXPECT_TRUE(s.InProcessExecute("Total := 100 + Local;")); });
    EXPECT_EQ(total(), 113 + 13 + 6);
    // The temporary script is gone again.
    EXPECT_EQ(s.Scripts().Count(), 1);

    // Outside a debug pause the machine refuses in-process execution with an internal error.
    try {
        vm().InProcessExecute("Total := 1;");
        ADD_FAILURE() << "no error";
    } catch (const EatInternalError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Script is not running for debug")));
    }
}

// The host re-evaluates its watches at every pause, also at a pause inside a
// routine that a watch itself is running.
TEST_F(WatchTest, AWatchPausedInsideItsOwnEvaluationIsNotEvaluatedAgain) {
    TraDizedierWatch* calls = watch("Twice(Local)");
    TraDizedierWatch* plain = watch("Total");
    std::vector<std::pair<int, TWatchStatus>> seen;
    // The hook runs at every pause, including pauses reached while EvaluateAll runs a watch. An
    // entry is pushed only after EvaluateAll returns, so a nested pause is recorded before the
    // pause that started it.
    std::function<void(TatCustomScripter&)> hook = [&](TatCustomScripter& sender) {
        sender.Watches().EvaluateAll();
        seen.emplace_back(sender.DebugExecutionLine(), calls->WatchStatus());
        if (sender.DebugExecutionLine() == 5) {
            // Paused inside the watch's own call of Twice: a new expression
            // waits until that evaluation is over.
            calls->SetExpression("X * 3");
            EXPECT_EQ(plain->WatchStatus(), wsEvaluated);
        }
        sender.SetPaused(false);
    };
    s.OnDebugHook = TScripterNotifyEvent::call(&hook);
    s.DebugToggleBreakLine(11);
    s.DebugToggleBreakLine(5);

    // Execute returns when the run ends; every pause is handled inside it by the hook.
    s.Execute();

    // At 11 the watch's call of Twice stops at 5 (nested), then the script's own call does.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<int, TWatchStatus>{5, wsNotEvaluated}));
    // The nested pause changed the expression, so the outer evaluation at 11 ends with the watch
    // still not evaluated.
    EXPECT_EQ(seen[1], (std::pair<int, TWatchStatus>{11, wsNotEvaluated}));
    EXPECT_EQ(seen[2].first, 5);
    EXPECT_EQ(seen[2].second, wsEvaluated);
    EXPECT_EQ(calls->LastResult().toInt32(), 9); // X of the script's own call
    EXPECT_EQ(total(), 5 + 13 + 6);
}

// Line steps belong to the run the watch was evaluated in: one given before
// the evaluation does not stop in the watch's calls, and one given at a pause
// inside them does not stop the run once it resumes.
TEST_F(WatchTest, LineStepsDoNotCrossIntoOrOutOfAWatch) {
    TraDizedierWatch* calls = watch("Twice(7)");
    std::vector<int> lines;
    std::function<void(TatCustomScripter&)> stepThenWatch = [&](TatCustomScripter& sender) {
        lines.push_back(sender.DebugExecutionLine());
        if (lines.size() == 1) {
            sender.BreakPoints().Clear();
            // The first pause, at 14, asks for a step into the next line and then runs the watch,
            // and Twice(7) does not stop for that step.
            sender.DebugTraceIntoLine();
            calls->Evaluate();
        } else {
            sender.SetPaused(false);
        }
    };
    s.OnDebugHook = TScripterNotifyEvent::call(&stepThenWatch);
    s.DebugToggleBreakLine(14);
    s.Execute();
    EXPECT_EQ(lines, (std::vector<int>{14, 15}));
    EXPECT_EQ(calls->LastResult().toInt32(), 14);

    lines.clear();
    std::function<void(TatCustomScripter&)> stepInsideWatch = [&](TatCustomScripter& sender) {
        lines.push_back(sender.DebugExecutionLine());
        if (sender.DebugExecutionLine() == 5) {
            sender.BreakPoints().Clear();
            sender.DebugRunUntilReturn(); // back into the watch
        } else {
            calls->Evaluate(); // stops at 5 inside Twice
            sender.SetPaused(false);
        }
    };
    s.OnDebugHook = TScripterNotifyEvent::call(&stepInsideWatch);
    // The first run cleared all breakpoints, so these toggles set 14 and 5 again.
    s.DebugToggleBreakLine(14);
    s.DebugToggleBreakLine(5);
    s.Execute();
    // There are only two pauses: the run-until-return given inside the watch ends with the watch's
    // call and does not pause the resumed run when Add returns.
    EXPECT_EQ(lines, (std::vector<int>{14, 5}));
    EXPECT_EQ(calls->WatchStatus(), wsEvaluated);
    EXPECT_EQ(total(), 5 + 13 + 6);
}

TEST_F(WatchTest, HaltAtAPauseInsideAWatchEndsTheRun) {
    TraDizedierWatch* calls = watch("Twice(Local)");
    int pauses = 0;
    std::function<void(TatCustomScripter&)> hook = [&](TatCustomScripter& sender) {
        ++pauses;
        if (sender.DebugExecutionLine() == 11)
            calls->Evaluate(); // stops at 5 inside Twice
        else
            sender.Halt();
    };
    s.OnDebugHook = TScripterNotifyEvent::call(&hook);
    s.DebugToggleBreakLine(11);
    s.DebugToggleBreakLine(5);

    s.Execute();

    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(total(), 5); // line 11 never ran
    EXPECT_FALSE(s.Running());
    // Once the run has ended, neither Running nor Halted is set.
    EXPECT_FALSE(s.Halted());
}

// A halted run goes on until its paused call has returned; a watch evaluated
// in between (the host refreshes its list) runs none of the script's code.
TEST_F(WatchTest, AWatchEvaluatedAfterAHaltRunsNoScriptCode) {
    TraDizedierWatch* calls = watch("Twice(Local)");
    int pauses = 0;
    std::function<void(TatCustomScripter&)> hook = [&](TatCustomScripter& sender) {
        ++pauses;
        // Any pause other than 11, here the nested one at 5, halts and returns without resuming.
        if (sender.DebugExecutionLine() != 11) {
            sender.Halt();
            return;
        }
        calls->Evaluate(); // stops at 5 inside Twice, where the run is halted
        // This second evaluation, after the halt, neither runs Twice nor pauses at 5 again, so the
        // pause count stays at 2.
        calls->Evaluate();
        EXPECT_EQ(calls->WatchStatus(), wsProcessNotAvailable);
    };
    s.OnDebugHook = TScripterNotifyEvent::call(&hook);
    s.DebugToggleBreakLine(11);
    s.DebugToggleBreakLine(5);

    s.Execute();

    EXPECT_EQ(pauses, 2);
    EXPECT_FALSE(s.Running());
}

TEST_F(WatchTest, AWatchDeletedDuringItsOwnEvaluationLivesUntilItEnds) {
    TraDizedierWatch* calls = watch("Twice(Local)");
    int pauses = 0;
    std::function<void(TatCustomScripter&)> hook = [&](TatCustomScripter& sender) {
        ++pauses;
        if (sender.DebugExecutionLine() == 11) {
            calls->Evaluate(); // pauses at 5 inside it
            // The list is already empty when the evaluation returns, because the nested hook
            // deleted the watch.
            EXPECT_EQ(sender.Watches().Count(), 0);
            sender.Watches().Add()->SetExpression("Total"); // frees the deleted one
        } else {
            // The watch is deleted while it is still running, and breakpoint 5 is turned off so
            // the script's own Twice does not pause.
            sender.Watches().Delete(calls);
            sender.DebugToggleBreakLine(5);
        }
        sender.SetPaused(false);
    };
    s.OnDebugHook = TScripterNotifyEvent::call(&hook);
    s.DebugToggleBreakLine(11);
    s.DebugToggleBreakLine(5);

    s.Execute();

    // One watch remains, the new one on Total, and the two pauses are at 11 and at the nested 5.
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(s.Watches().Count(), 1);
    EXPECT_EQ(total(), 5 + 13 + 6);
}

} // namespace
} // namespace vorn::test

// Watches on a paused Basic script: the debug script is Basic text compiled
// against the paused routine and evaluated on the live machine.

#include "engine/model/script_info.h"
#include "engine/runtime/debug_breakpoints.h"
#include "engine/scripting/watch_debug.h"
#include "tests/engine_scripting/debugger_fake_ui.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

const QStringList kScript = {"dim Total, Count",                   // 1
                             "function Twice(X)",                  // 2
                             "  Twice = X * 2",                    // 3
                             "end function",                       // 4
                             "sub Add(N)",                         // 5
                             "  dim Local",                        // 6
                             "  Local = N + 10",                   // 7
                             "  Total = Total + Local + Twice(N)", // 8
                             "end sub",                            // 9
                             "Total = 5",                          // 10
                             "Add(3)",                             // 11
                             "Count = Count + 1"};                 // 12

TEST(BasicWatch, LocalsArgumentsGlobalsAndRoutinesOfThePausedRoutine) {
    TraDizedier s;
    s.SetDefaultLanguage(slBasic);
    s.SetCurrentScript(s.AddScript(slBasic));
    test::FakeDebugUi ui{s};
    s.SetSourceCode(kScript);
    s.ExpandDebugInfo(true);
    // Each watch is returned so its result can be read after the pause.
    const auto watch = [&](const char* expression) {
        TraDizedierWatch* w = s.Watches().Add();
        w->SetExpression(QString::fromLatin1(expression));
        return w;
    };
    TraDizedierWatch* local = watch("Local");
    TraDizedierWatch* argument = watch("N * 100");
    TraDizedierWatch* global = watch("Total & \"!\"");
    TraDizedierWatch* call = watch("Twice(N)");
    s.DebugToggleBreakLine(8);
    bool evaluated = false;
    // This callback runs at the pause, while Add's locals and arguments are live.
    ui.Then([&] {
        s.Watches().EvaluateAll();
        EXPECT_EQ(local->WatchStatus(), wsEvaluated);
        // Local = N + 10 = 3 + 10 = 13. N * 100 = 300. Total & "!" joins 5 and "!" into "5!".
        // Twice(3) = 6.
        EXPECT_EQ(local->LastResult().toInt32(), 13);
        EXPECT_EQ(argument->LastResult().toInt32(), 300);
        EXPECT_EQ(VarToStr(global->LastResult()), QStringLiteral("5!"));
        EXPECT_EQ(call->LastResult().toInt32(), 6);
        evaluated = true;
        // Clearing the breakpoints before unpausing lets the script run on to its end.
        s.BreakPoints().Clear();
        s.SetPaused(false);
    });
    s.Execute();
    EXPECT_TRUE(evaluated);
    EXPECT_FALSE(ui.exhausted);
    // Evaluating the watches, including the Twice call, left the rest of the run intact: Total
    // ends at 24.
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"Total")->Value().toInt32(), 5 + 13 + 6);
}

} // namespace
} // namespace vorn

/*
 * Checks the IDE action table against fixed expectations: each action's caption and shortcut, how
 * many actions have a shortcut, the table's size, and whether ActionEnabled allows an action when
 * idle, when running, and when running and paused. Each row looks up its spec with ActionSpecOf
 * and names its caption or action on failure.
 */
#include "ide/ide_actions.h"

#include <QString>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

using enum ActionId;

TEST(IdeActions, CaptionsAndShortcutsOfTheDebugCommands) {
    struct Case {
        ActionId id;
        const char* caption;
        const char* shortcut;
    };
    // An empty shortcut string marks an action without one.
    const Case cases[] = {
        {acRun, "Run Calculate", "F9"},
        {acStepOver, "Step over", "F8"},
        {acTraceInto, "Trace into", "F7"},
        {acRunTo, "Run to cursor", "F4"},
        {acReturn, "Run until return", "Shift+F11"},
        {acPause, "Pause", "Shift+F9"},
        {acReset, "Script reset", "Ctrl+F2"},
        {acToggleBreak, "Toggle breakpoint", "F5"},
        {acViewBreak, "View breakpoints", "Ctrl+Alt+B"},
        {acAddWatch, "Add watch", "Ctrl+F5"},
        {acViewWatch, "View watches", "Ctrl+Alt+W"},
        {acSave, "Save", "Ctrl+S"},
        {acRunIsComplete, "Run IsComplete", ""},
        {acFileImportFromDatabase, "Import from Database..", ""},
        {FileExit1, "&Beenden", ""},
    };
    for (const Case& c : cases) {
        const ActionSpec& spec = ActionSpecOf(c.id);
        EXPECT_STREQ(spec.caption, c.caption);
        EXPECT_STREQ(spec.shortcut, c.shortcut) << c.caption;
    }
}

TEST(IdeActions, TwelveCommandsHaveShortcuts) {
    int withShortcut = 0;
    for (const ActionSpec& spec : ActionTable())
        if (*spec.shortcut) ++withShortcut;
    // These twelve are exactly the rows with shortcuts in the caption test above.
    EXPECT_EQ(withShortcut, 12);
    // The table holds FileExit1 + 1 entries, one for each id counted from zero.
    EXPECT_EQ(ActionTable().size(), std::size_t(FileExit1) + 1);
}

TEST(IdeActions, EnablingRulesByEngineState) {
    struct Case {
        ActionId id;
        bool idle, running, paused;
    };
    // Columns: not running; running and not paused; running and paused.
    const Case cases[] = {
        {acRun, true, false, true},
        {acStepOver, true, false, true},
        {acTraceInto, true, false, true},
        {acRunTo, true, false, true},
        {acPause, false, true, false},
        {acReturn, false, false, true},
        {acShowExec, false, false, true},
        {acReset, false, true, true},
        {acToggleBreak, true, true, true},
        {acAddWatch, true, true, true},
        {acViewBreak, false, false, false},
        {acRunHandleState, true, true, true},
        {acCMNewInstance, false, false, false},
    };
    // acViewBreak and acCMNewInstance are off in all three states, while acToggleBreak, acAddWatch
    // and acRunHandleState are on in all three.
    for (const Case& c : cases) {
        const EnableRule rule = ActionSpecOf(c.id).rule;
        // The arguments are running, then paused; the case of paused while not running is never
        // checked.
        EXPECT_EQ(ActionEnabled(rule, false, false), c.idle) << ActionSpecOf(c.id).name;
        EXPECT_EQ(ActionEnabled(rule, true, false), c.running) << ActionSpecOf(c.id).name;
        EXPECT_EQ(ActionEnabled(rule, true, true), c.paused) << ActionSpecOf(c.id).name;
    }
}

} // namespace
} // namespace vorn::ide

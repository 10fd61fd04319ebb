/*
 * Keeps every main-window command in one compile-time table and answers questions about it. Each
 * entry sits at the position equal to its ActionId value, and a static check stops the build
 * otherwise, so ActionSpecOf indexes directly without searching. Callers read names, captions and
 * shortcuts from the specs and pass an entry's rule, with the engine's running and paused state,
 * to ActionEnabled.
 */
#include "ide/ide_actions.h"

#include <array>
#include <cstddef>

namespace vorn::ide {

namespace {

using enum ActionId;
using enum EnableRule;

// A new command needs both an enum value and an entry at the same position here. The entries with
// the Never rule (acViewBreak, acCMNewInstance, acCMCopyToClipboard) stay disabled in every engine
// state.
constexpr std::array kActions{
    ActionSpec{acRun, "acRun", "Run Calculate", "F9", IdleOrPaused},
    ActionSpec{acRunIsComplete, "acRunIsComplete", "Run IsComplete", "", Always},
    ActionSpec{acRunHandleState, "acRunHandleState", "Run HandleState", "", Always},
    ActionSpec{acRunHandleClicked, "acRunHandleClicked", "Run HandleClicked", "", Always},
    ActionSpec{acRunHandleClickedLeft, "acRunHandleClickedLeft", "Run HandleClickedLeft", "", Always},
    ActionSpec{acRunHandleClickedInfo, "acRunHandleClickedInfo", "Run HandleClickedInfo", "", Always},
    ActionSpec{acStepOver, "acStepOver", "Step over", "F8", IdleOrPaused},
    ActionSpec{acTraceInto, "acTraceInto", "Trace into", "F7", IdleOrPaused},
    ActionSpec{acRunTo, "acRunTo", "Run to cursor", "F4", IdleOrPaused},
    ActionSpec{acReturn, "acReturn", "Run until return", "Shift+F11", RunningAndPaused},
    ActionSpec{acShowExec, "acShowExec", "Show execution point", "", RunningAndPaused},
    ActionSpec{acPause, "acPause", "Pause", "Shift+F9", RunningNotPaused},
    ActionSpec{acReset, "acReset", "Script reset", "Ctrl+F2", Running},
    ActionSpec{acToggleBreak, "acToggleBreak", "Toggle breakpoint", "F5", Always},
    ActionSpec{acViewBreak, "acViewBreak", "View breakpoints", "Ctrl+Alt+B", Never},
    ActionSpec{acAddWatch, "acAddWatch", "Add watch", "Ctrl+F5", Always},
    ActionSpec{acViewWatch, "acViewWatch", "View watches", "Ctrl+Alt+W", Always},
    ActionSpec{acEditSelectedProperty, "acEditSelectedProperty", "Edit", "", Always},
    ActionSpec{acEditUndo, "acEditUndo", "Undo", "", Always},
    ActionSpec{acEditRedo, "acEditRedo", "Redo", "", Always},
    ActionSpec{acCopyToClipboard, "acCopyToClipboard", "Copy Script To Clipboard", "", Always},
    ActionSpec{acCopyAuditStepScriptToClipboard, "acCopyAuditStepScriptToClipboard",
               "Copy Audit Step Script To Clipboard", "", Always},
    ActionSpec{acGetAuditScriptFromClipboard, "acGetAuditScriptFromClipboard",
               "Get Audit Script From Clipboard", "", Always},
    ActionSpec{acGetScriptFromClipboard, "acGetScriptFromClipboard", "Get Script From Clipboard", "", Always},
    ActionSpec{acCreateAuditScriptInterface, "acCreateAuditScriptInterface", "Create Audit Script Interface",
               "", Always},
    ActionSpec{actCreateExpressionScriptInterface, "actCreateExpressionScriptInterface",
               "Create Expression Script Interface", "", Always},
    ActionSpec{actInsertStringListAsArray, "actInsertStringListAsArray", "Insert StringList as Array", "",
               Always},
    ActionSpec{acUseSelectedProperty, "acUseSelectedProperty", "Use as Get", "", Always},
    ActionSpec{acSelectedPropertyUseSet, "acSelectedPropertyUseSet", "Use as Set", "", Always},
    ActionSpec{acCreateValidatorFromSelectedProperty, "acCreateValidatorFromSelectedProperty",
               "Create Validator...", "", Always},
    ActionSpec{acCreateVornMessageFromSelectedProperty, "acCreateVornMessageFromSelectedProperty",
               "Create Vorn Message...", "", Always},
    ActionSpec{acFileLoadProject, "acFileLoadProject", "Load Project", "", Always},
    ActionSpec{acSave, "acSave", "Save", "Ctrl+S", Always},
    ActionSpec{acFileSaveAs, "acFileSaveAs", "Save As...", "", Always},
    ActionSpec{acFileImportFromDatabase, "acFileImportFromDatabase", "Import from Database..", "", Always},
    ActionSpec{acViewProjectView, "acViewProjectView", "Project Data...", "", Always},
    ActionSpec{acOptions, "acOptions", "Options...", "", Always},
    ActionSpec{acCMView, "acCMView", "View...", "", Always},
    ActionSpec{acVLUse, "acVLUse", "Use", "", Always},
    ActionSpec{acVLView, "acVLView", "View...", "", Always},
    ActionSpec{acLIBUse, "acLIBUse", "Use", "", Always},
    ActionSpec{acCMNewInstance, "acCMNewInstance", "New Instance...", "", Never},
    ActionSpec{acCMCopyToClipboard, "acCMCopyToClipboard", "Copy to Clipboard", "", Never},
    ActionSpec{FileExit1, "FileExit1", "&Beenden", "", Always},
};

// The table is indexed by the enumeration: keep them in step.
constexpr bool tableInEnumOrder() {
    // Position i must hold the spec whose id converts to i; for example, kActions[9] must be
    // acReturn.
    for (std::size_t i = 0; i < kActions.size(); ++i)
        if (std::size_t(kActions[i].id) != i) return false;
    // The loop cannot catch an enum value missing from the end of the table. With FileExit1 equal
    // to 43, the table needs exactly 44 entries.
    return kActions.size() == std::size_t(FileExit1) + 1;
}
// A table out of step with the enumeration fails here at compile time instead of giving wrong
// specs at run time.
static_assert(tableInEnumOrder());

} // namespace

std::span<const ActionSpec> ActionTable() {
    // The span views the static table, so it stays valid for the whole run.
    return kActions;
}

const ActionSpec& ActionSpecOf(ActionId id) {
    // Relies on the order checked above; id must be one of the enumerators.
    return kActions[std::size_t(id)];
}

bool ActionEnabled(EnableRule rule, bool running, bool paused) {
    // Example: with running and paused both true, IdleOrPaused, RunningAndPaused and Running give
    // true and RunningNotPaused gives false, so during a pause Run (F9) and Run until return are
    // enabled but Pause (Shift+F9) is not.
    switch (rule) {
    case Always:
        return true;
    case Never:
        return false;
    case IdleOrPaused:
        return !running || paused;
    case RunningNotPaused:
        return running && !paused;
    case RunningAndPaused:
        return running && paused;
    case Running:
        return running;
    }
    // Reached only for a value outside the enumerators, which then counts as disabled.
    return false;
}

} // namespace vorn::ide

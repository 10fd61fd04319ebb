#pragma once

// The main window's commands: one table with each command's caption, short
// cut and enabling rule, so menus, tool bar and tests read the same facts.

#include <QString>

#include <span>

namespace vorn::ide {

enum class ActionId {
    acRun,
    acRunIsComplete,
    acRunHandleState,
    acRunHandleClicked,
    acRunHandleClickedLeft,
    acRunHandleClickedInfo,
    acStepOver,
    acTraceInto,
    acRunTo,
    acReturn,
    acShowExec,
    acPause,
    acReset,
    acToggleBreak,
    acViewBreak,
    acAddWatch,
    acViewWatch,
    acEditSelectedProperty,
    acEditUndo,
    acEditRedo,
    acCopyToClipboard,
    acCopyAuditStepScriptToClipboard,
    acGetAuditScriptFromClipboard,
    acGetScriptFromClipboard,
    acCreateAuditScriptInterface,
    actCreateExpressionScriptInterface,
    actInsertStringListAsArray,
    acUseSelectedProperty,
    acSelectedPropertyUseSet,
    acCreateValidatorFromSelectedProperty,
    acCreateVornMessageFromSelectedProperty,
    acFileLoadProject,
    acSave,
    acFileSaveAs,
    acFileImportFromDatabase,
    acViewProjectView,
    acOptions,
    acCMView,
    acVLUse,
    acVLView,
    acLIBUse,
    acCMNewInstance,
    acCMCopyToClipboard,
    FileExit1,
};

// When a command may be given, by the state of the script engine.
enum class EnableRule {
    Always,
    Never,
    IdleOrPaused,     // not running, or paused
    RunningNotPaused, // running and not paused
    RunningAndPaused, // running and paused
    Running,          // running, paused or not
};

struct ActionSpec {
    ActionId id;
    const char* name;     // the command's name ("acRun")
    const char* caption;  // as shown in menus
    const char* shortcut; // QKeySequence text; empty for none
    EnableRule rule;
};

// Every command, in the order of the table above.
std::span<const ActionSpec> ActionTable();
const ActionSpec& ActionSpecOf(ActionId id);

// Whether a command with `rule` is enabled; `running`: a run is under way
// (paused or not), `paused`: the engine is paused.
bool ActionEnabled(EnableRule rule, bool running, bool paused);

} // namespace vorn::ide

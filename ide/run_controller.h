#pragma once

// Run and debug control of the main window, without widgets: the recompile
// rule, compiling the editor text and marking its executable lines, the run
// commands of the entry routines, the step commands, breakpoints, the
// execution point, the enabling rules and the error line of compile and
// run-time errors.

#include "engine/scripting/ide_scripter.h"
#include "engine/scripting/scripter.h"
#include "engine/scripting/yield_hook.h"
#include "ide/editor_view.h"
#include "ide/ide_actions.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::ide {

// One entry routine a run command starts.
struct EntryRoutine {
    ActionId action;
    const char* routine;
    const char* logLine; // added to the log before the run
    bool audit;          // one of the audit-step routines
};
std::span<const EntryRoutine> EntryRoutines();
// The entry routine of a run command, or none for other commands.
const EntryRoutine* EntryRoutineOf(ActionId action);

class ScriptRunController {
public:
    using LogSink = std::function<void(const QString& line)>;
    using Callback = std::function<void()>;

    // Hooks the scripter's error and debug events; unhooks them on destruction.
    ScriptRunController(TraDizedier& scripter, ScriptEditorView& editor, UserQuestions& questions,
                        LogSink log);
    ~ScriptRunController();
    ScriptRunController(const ScriptRunController&) = delete;
    ScriptRunController& operator=(const ScriptRunController&) = delete;

    // The engine's own debugger serves by default; a test may put another in.
    void setDebugger(DebuggerCommands* debugger) { m_debugger = debugger; }
    DebuggerCommands* debugger() const { return m_debugger; }
    // While a run is not paused, the window gets control every so many
    // instructions through this callback (so Pause and Script reset reach an
    // endless loop); null: the run keeps the thread to itself.
    void setYieldToEventLoop(Callback callback) { m_yield = std::move(callback); }
    static constexpr int kInstructionsPerYield = ScriptYieldHook::kHookCallsPerYield;
    // Called by the debug hook to keep the window alive while paused.
    void setProcessPendingMessages(Callback callback) { m_processMessages = std::move(callback); }
    // Called after the debug hook has updated the execution point, and
    // whenever the command state may have changed.
    void setStateChanged(Callback callback) { m_stateChanged = std::move(callback); }
    // Called with the audit routines' run, before (true) and after (false);
    // the project and the information window hook in here.
    void setAuditRunHook(std::function<void(const EntryRoutine&, bool before)> hook) {
        m_auditHook = std::move(hook);
    }

    // Called after an entry routine has returned without an error (before
    // the audit hook): the state lines of HandleState go here.
    void setAfterRun(std::function<void(const EntryRoutine&)> hook) { m_afterRun = std::move(hook); }
    // Called at every debug hook that leaves the run paused, after the
    // execution point and the enabling rules: the debug panes and the watch
    // list refresh here (see takeUpdateWatches()).
    void setPausedHook(Callback hook) { m_paused = std::move(hook); }

    // ---- editor changes
    void textChanged();
    bool modified() const { return m_modified; }

    // ---- compile
    // Compiles the editor text and refreshes the marks; false when the
    // compile failed (the error line has been logged).
    bool prepareScriptToRun();
    // Recompiles when the text changed; false abandons the command. On Yes
    // to "Start again?" while a run is under way, the run is stopped and the
    // edited text compiled once it has unwound; then `restart` starts the
    // run again. Without one, or when the text does not compile, the log
    // says that the run was stopped and F9 starts it again.
    bool checkRunningMode(const Callback& restart = {});

    // ---- commands; each returns false when it was abandoned
    bool run(const EntryRoutine& entry);
    bool stepOver() { return step(false); }
    bool traceInto() { return step(true); }
    bool runToCursor(int editorLine);
    bool runUntilReturn();
    void pause();
    void reset();
    void showExecutionPoint();
    // "Show execution point": as showExecutionPoint, and brings the line into
    // view also when it already is the active one, as the author may have
    // scrolled away from it while paused.
    void revealExecutionPoint();
    void toggleBreakAt(int editorLine);

    // Runs `action` once no run is under way: at once when idle, otherwise
    // halts the run and runs it when the outermost run command has unwound,
    // so nothing the paused run still uses goes away under it.
    void afterRunUnwound(Callback action);

    // ---- state
    bool running() const;
    bool paused() const;
    bool enabled(ActionId action) const;
    bool takeUpdateWatches();

    // The result of the last "Run IsComplete" (for tests and the log).
    const Variant& lastResult() const { return m_lastResult; }

private:
    void onScriptError(TatCustomScripter& sender, QString& message, int row, int col, bool& showException);
    void onDebugHook(TatCustomScripter& sender);
    void onRunningChanged(TatVirtualMachine& machine);
    // Calls `start` (which runs script code) with the yield hook armed; on
    // return from the outermost start, runs what waited for the unwind.
    template <class Start> void startRun(Start&& start);
    void armYield();
    void runPendingAfterUnwind();
    // Starts an entry routine with its log lines before and after.
    bool runEntry(const EntryRoutine& entry);
    // What follows an entry routine's run, or its resumption.
    bool entryRunGoesOn(const EntryRoutine& entry);
    // For Yes to "Start again?" given by a step command: the routine the
    // paused run started, again from its beginning; `mainBlock` for a run of
    // the main block; none for a run this controller did not start.
    Callback restartOfThePausedRun(Callback mainBlock);
    bool step(bool traceInto);
    void setBreakPoints();
    void displayLineAttr(TSimplifiedCode* instruction, const QStringList& lines);
    void log(const QString& line) const {
        if (m_log) m_log(line);
    }
    void notifyState() const {
        if (m_stateChanged) m_stateChanged();
    }

    TraDizedier& m_scripter;
    ScriptEditorView& m_editor;
    UserQuestions& m_questions;
    LogSink m_log;
    std::unique_ptr<DebuggerCommands> m_engineDebugger;
    DebuggerCommands* m_debugger = nullptr;
    Callback m_yield;
    ScriptYieldHook m_yieldHook{[this] {
        if (m_yield) m_yield();
    }};
    int m_runDepth = 0;
    // What the outermost run under way started: an entry routine, or null
    // for the main block.
    const EntryRoutine* m_runEntry = nullptr;
    std::vector<Callback> m_afterUnwind;
    Callback m_processMessages;
    Callback m_stateChanged;
    std::function<void(const EntryRoutine&, bool)> m_auditHook;
    std::function<void(const EntryRoutine&)> m_afterRun;
    Callback m_paused;
    Variant m_lastResult;
    bool m_modified = true;
    std::optional<Answer> m_lastModifiedAnswer;
    bool m_updateWatches = false;
};

} // namespace vorn::ide

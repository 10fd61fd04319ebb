#include "ide/run_controller.h"

#include "engine/model/instruction.h"
#include "engine/model/script_values.h"
#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/line_breaks.h"
#include "platform/rtl/sys_errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorn::ide {

namespace {

constexpr std::array kEntryRoutines{
    EntryRoutine{ActionId::acRun, "Calculate", "Processing procedure Calculate", false},
    EntryRoutine{ActionId::acRunHandleState, "HandleState", "Processing function HandleState", true},
    EntryRoutine{ActionId::acRunHandleClicked, "HandleClicked", "Processing procedure HandleClicked", true},
    EntryRoutine{ActionId::acRunHandleClickedLeft, "HandleClickedLeft",
                 "Processing procedure HandleClickedLeft", true},
    EntryRoutine{ActionId::acRunHandleClickedInfo, "HandleClickedInfo",
                 "Processing procedure HandleClickedInfo", true},
    EntryRoutine{ActionId::acRunIsComplete, "IsComplete", "Processing function IsComplete", true},
};

// Whether an editor line holds anything but blanks: the engine's last
// instruction takes the line after the script's last `end`, which is empty
// and never stops a run.
bool holdsCode(const QString& line) {
    return std::any_of(line.cbegin(), line.cend(), [](QChar c) { return !c.isSpace(); });
}

QString textOf(const Variant& value) {
    try {
        return VarToStr(value);
    } catch (const Exception&) {
        return QString(); // null and other values without a text
    }
}

// Line-level debugging through the scripter's own debugger.
class EngineDebugger : public DebuggerCommands {
public:
    explicit EngineDebugger(TraDizedier& scripter) : m_scripter(scripter) {}
    void traceIntoLine() override { m_scripter.DebugTraceIntoLine(); }
    void stepOverLine() override { m_scripter.DebugStepOverLine(); }
    void runUntilReturn() override { m_scripter.DebugRunUntilReturn(); }
    void runToLine(int engineLine) override { m_scripter.DebugRunToLine(engineLine); }
    bool toggleBreakLine(int engineLine) override {
        return hasMachine() && m_scripter.DebugToggleBreakLine(engineLine) != nullptr;
    }
    bool hasBreakpoints() const override { return hasMachine() && m_scripter.BreakPoints().Count() > 0; }

private:
    bool hasMachine() const {
        return m_scripter.CurrentScript() && m_scripter.CurrentScript()->VirtualMachine();
    }
    TraDizedier& m_scripter;
};

// The "Run to cursor" stops not yet come to; no mark shows them.
void dropRunToCursorStops(TraDizedi& script) {
    TraDizediBreaks& breaks = script.Breaks();
    for (int i = breaks.Count() - 1; i >= 0; --i)
        if (breaks.Items(i)->AutoDestroy()) breaks.Delete(breaks.Items(i));
}

// A line step or a "Run to cursor" that a breakpoint or "Pause" interrupted
// stays armed in the engine; "Run" and "Run to cursor" go on to the next stop
// the author set, not to the line the interrupted command aimed at.
void cancelPendingStops(TraDizedier& scripter) {
    TraDizedi* script = scripter.CurrentScript();
    if (!script) return;
    if (TatVirtualMachine* machine = script->VirtualMachine()) machine->CancelAutoPause();
    dropRunToCursorStops(*script);
}

} // namespace

std::span<const EntryRoutine> EntryRoutines() {
    return kEntryRoutines;
}

const EntryRoutine* EntryRoutineOf(ActionId action) {
    for (const EntryRoutine& entry : kEntryRoutines)
        if (entry.action == action) return &entry;
    return nullptr;
}

ScriptRunController::ScriptRunController(TraDizedier& scripter, ScriptEditorView& editor,
                                         UserQuestions& questions, LogSink log)
    : m_scripter(scripter), m_editor(editor), m_questions(questions), m_log(std::move(log)),
      m_engineDebugger(std::make_unique<EngineDebugger>(scripter)), m_debugger(m_engineDebugger.get()) {
    using Self = ScriptRunController;
    m_scripter.OnCompileError = TScriptErrorEvent::bind<Self, &Self::onScriptError>(this);
    m_scripter.OnRuntimeError = TScriptErrorEvent::bind<Self, &Self::onScriptError>(this);
    m_scripter.OnDebugHook = TScripterNotifyEvent::bind<Self, &Self::onDebugHook>(this);
    m_scripter.OnRunningChanged = TMachineNotifyEvent::bind<Self, &Self::onRunningChanged>(this);
}

ScriptRunController::~ScriptRunController() {
    m_scripter.OnCompileError = {};
    m_scripter.OnRuntimeError = {};
    m_scripter.OnDebugHook = {};
    m_scripter.OnRunningChanged = {};
    if (TraDizedi* script = m_scripter.CurrentScript())
        if (TatVirtualMachine* machine = script->VirtualMachine()) machine->SetOnExecHook({});
}

void ScriptRunController::textChanged() {
    m_modified = true;
    m_lastModifiedAnswer.reset();
}

// ------------------------------------------------------------ compile

bool ScriptRunController::prepareScriptToRun() {
    m_scripter.Halt();
    m_scripter.SetSourceCode(m_editor.lines());
    m_editor.setErrorLine(-1);
    try {
        m_scripter.Compile();
    } catch (const EAbort&) {
        return false; // the error handler has logged it; the text stays modified
    }
    m_scripter.SolveAbsoluteAddressing();
    m_editor.setActiveLine(-1);
    m_editor.clearExecutableMarks();
    if (!m_scripter.ExpandedDebugInfo()) m_scripter.ExpandDebugInfo(true);
    // Breakpoints find their line's instruction through the expanded positions.
    setBreakPoints();
    const QStringList lines = m_editor.lines();
    for (TSimplifiedCode* code = m_scripter.FirstInstruction(); code; code = code->Next)
        displayLineAttr(code, lines);
    m_modified = false;
    return true;
}

ScriptRunController::Callback ScriptRunController::restartOfThePausedRun(Callback mainBlock) {
    // A run this controller did not start cannot be given again.
    if (m_runDepth == 0) return {};
    if (!m_runEntry) return mainBlock;
    return [this, entry = m_runEntry] {
        m_scripter.SetPaused(true); // stops as soon as the routine has begun
        runEntry(*entry);
    };
}

bool ScriptRunController::checkRunningMode(const Callback& restart) {
    if (!m_modified || m_lastModifiedAnswer == Answer::No) return true;
    if (running()) {
        m_lastModifiedAnswer =
            m_questions.askYesNoCancel(QStringLiteral("Script source has been modified. Start again?"));
        if (m_lastModifiedAnswer == Answer::Cancel) return false;
        if (m_lastModifiedAnswer == Answer::No) return true;
        // Yes: the engine cannot compile under a run that has not ended, so
        // the run is halted, and once it has unwound the edited text is
        // compiled and the command given again. Where it cannot start the
        // run again, the log says so.
        afterRunUnwound([this, restart] {
            if (prepareScriptToRun() && restart) return restart();
            log(QStringLiteral("The script was changed: its run was stopped. F9 starts it again."));
        });
        return false;
    }
    return prepareScriptToRun();
}

// ------------------------------------------------------------ runs and their unwinding

template <class Start> void ScriptRunController::startRun(Start&& start) {
    if (m_runDepth == 0) armYield();
    // The line an earlier run failed on is not this run's.
    m_editor.setErrorLine(-1);
    ++m_runDepth;
    // The flag is otherwise raised only once the command returns, which a
    // run started here does after its first pause: that pause shows the
    // watches too.
    m_updateWatches = true;
    struct Leave {
        ScriptRunController& self;
        ~Leave() {
            if (--self.m_runDepth == 0) {
                if (TraDizedi* script = self.m_scripter.CurrentScript()) {
                    if (TatVirtualMachine* machine = script->VirtualMachine())
                        ScriptYieldHook::disarm(*machine);
                    // A "Run to cursor" stop the run never came to would
                    // otherwise stop a later run.
                    dropRunToCursorStops(*script);
                }
                // The run has ended: the line it last paused on is no longer the execution point.
                self.showExecutionPoint();
                // "No" kept the run going with the old code; that run is over
                // now, so the next command compiles the edited text.
                self.m_lastModifiedAnswer.reset();
            }
        }
    } leave{*this};
    start();
}

void ScriptRunController::armYield() {
    if (!m_yield) return;
    TraDizedi* script = m_scripter.CurrentScript();
    TatVirtualMachine* machine = script ? script->VirtualMachine() : nullptr;
    if (!machine) return;
    m_yieldHook.arm(*machine);
}

void ScriptRunController::afterRunUnwound(Callback action) {
    if (!action) return;
    if (running()) m_scripter.Halt();
    if (m_runDepth > 0) {
        m_afterUnwind.push_back(std::move(action));
        return;
    }
    action();
}

void ScriptRunController::runPendingAfterUnwind() {
    if (m_runDepth > 0) return;
    // Each may start a run of its own, which queues afresh.
    std::vector<Callback> pending = std::exchange(m_afterUnwind, {});
    for (Callback& action : pending) {
        try {
            action();
        } catch (const Exception& e) {
            log(e.message());
        }
    }
}

void ScriptRunController::displayLineAttr(TSimplifiedCode* instruction, const QStringList& lines) {
    const int line = LineNumberFromInstruction(instruction);
    if (instruction && line >= 0 && line < m_editor.lineCount() && line < lines.size() &&
        holdsCode(lines[line]) && InstructionIsExecutable(m_scripter.FirstInstruction(), instruction))
        m_editor.setExecutableMark(line);
}

void ScriptRunController::setBreakPoints() {
    if (!m_debugger || m_debugger->hasBreakpoints()) return;
    const QStringList lines = m_editor.lines();
    for (int line = 0; line < m_editor.lineCount(); ++line) {
        if (!m_editor.hasBreakpointMark(line)) continue;
        if (line >= lines.size() || !holdsCode(lines[line]) || !m_debugger->toggleBreakLine(line + 1))
            m_editor.setBreakpointMark(line, false);
    }
}

// ------------------------------------------------------------ commands

bool ScriptRunController::run(const EntryRoutine& entry) {
    if (!checkRunningMode([this, &entry] { run(entry); })) return false;
    cancelPendingStops(m_scripter);
    m_scripter.SetPaused(false);
    return running() ? entryRunGoesOn(entry) : runEntry(entry);
}

bool ScriptRunController::runEntry(const EntryRoutine& entry) {
    log(QString::fromLatin1(entry.logLine));
    if (entry.audit && m_auditHook) m_auditHook(entry, true);
    bool failed = false;
    m_runEntry = &entry;
    startRun([&] {
        try {
            m_lastResult = m_scripter.ExecuteSubroutine(QString::fromLatin1(entry.routine));
        } catch (const EAbort&) {
            failed = true; // the error line has been logged
        }
    });
    if (failed) {
        notifyState();
        runPendingAfterUnwind();
        return false;
    }
    if (entry.action == ActionId::acRunIsComplete)
        log(QStringLiteral("IsComplete result: ") + textOf(m_lastResult));
    if (m_afterRun) m_afterRun(entry);
    return entryRunGoesOn(entry);
}

bool ScriptRunController::entryRunGoesOn(const EntryRoutine& entry) {
    m_updateWatches = true;
    if (entry.audit && m_auditHook) m_auditHook(entry, false);
    notifyState();
    runPendingAfterUnwind();
    return true;
}

bool ScriptRunController::step(bool traceInto) {
    // Started again after an edit, a paused routine stops at its first line.
    if (!checkRunningMode(restartOfThePausedRun([this, traceInto] { step(traceInto); }))) return false;
    m_scripter.SetPaused(true);
    if (running()) {
        if (m_debugger) {
            if (traceInto)
                m_debugger->traceIntoLine();
            else
                m_debugger->stepOverLine();
        }
        m_updateWatches = true;
        return true;
    }
    // Nothing runs: start the main block with the pause set, so that the
    // debugger pauses as soon as it has begun.
    m_runEntry = nullptr;
    bool failed = false;
    startRun([&] {
        try {
            m_scripter.Execute();
        } catch (const EAbort&) {
            failed = true;
        }
    });
    notifyState();
    runPendingAfterUnwind();
    return !failed;
}

bool ScriptRunController::runToCursor(int editorLine) {
    // A routine's run cannot be given again with a stop at the cursor: only
    // a run of the main block starts again.
    const Callback again = [this, editorLine] { runToCursor(editorLine); };
    if (!checkRunningMode(m_runEntry ? Callback() : restartOfThePausedRun(again))) return false;
    cancelPendingStops(m_scripter);
    if (!running()) m_runEntry = nullptr;
    bool failed = false;
    startRun([&] {
        try {
            if (m_debugger)
                m_debugger->runToLine(editorLine + 1);
            else if (!running())
                m_scripter.Execute(); // no breakpoint to stop at: the main block runs through
        } catch (const EAbort&) {
            failed = true;
        }
    });
    if (!failed) m_updateWatches = true;
    notifyState();
    runPendingAfterUnwind();
    return !failed;
}

bool ScriptRunController::runUntilReturn() {
    if (!checkRunningMode()) return false;
    if (m_debugger) m_debugger->runUntilReturn();
    m_updateWatches = true;
    return true;
}

void ScriptRunController::pause() {
    m_scripter.SetPaused(true);
    m_updateWatches = true;
}

void ScriptRunController::reset() {
    m_scripter.Halt();
    showExecutionPoint();
    m_updateWatches = true;
    notifyState();
}

void ScriptRunController::showExecutionPoint() {
    const int line = LineNumberFromInstruction(m_scripter.NextInstruction());
    if (line != m_editor.activeLine()) m_editor.setActiveLine(line);
}

void ScriptRunController::revealExecutionPoint() {
    m_editor.setActiveLine(LineNumberFromInstruction(m_scripter.NextInstruction()));
}

void ScriptRunController::toggleBreakAt(int editorLine) {
    if (editorLine < 0 || editorLine >= m_editor.lineCount()) return;
    // An empty line has no instruction of its own: its mark goes at the next compile.
    const QStringList lines = m_editor.lines();
    if (m_debugger && editorLine < lines.size() && holdsCode(lines[editorLine]))
        m_debugger->toggleBreakLine(editorLine + 1);
    m_editor.setBreakpointMark(editorLine, !m_editor.hasBreakpointMark(editorLine));
}

// ------------------------------------------------------------ state

bool ScriptRunController::running() const {
    return m_scripter.Running();
}

bool ScriptRunController::paused() const {
    return m_scripter.CurrentScript() && m_scripter.Paused();
}

bool ScriptRunController::enabled(ActionId action) const {
    return ActionEnabled(ActionSpecOf(action).rule, running(), paused());
}

bool ScriptRunController::takeUpdateWatches() {
    const bool update = m_updateWatches;
    m_updateWatches = false;
    return update;
}

// ------------------------------------------------------------ engine events

void ScriptRunController::onScriptError(TatCustomScripter&, QString& message, int row, int col,
                                        bool& showException) {
    log(ScriptErrorLine(message, row, col));
    m_editor.setErrorLine(row - 1);
    showException = false;
}

void ScriptRunController::onDebugHook(TatCustomScripter&) {
    if (m_processMessages) m_processMessages();
    showExecutionPoint();
    notifyState();
    // A command handled just now let the run go on (a step, a resume): the
    // watches are shown at the pause it comes to, not at the one it left.
    if (!paused()) return;
    // Without a next instruction the pause is the end of a routine's loop,
    // which ends at once; the run pauses again in the caller, and the
    // watches are shown there.
    if (!m_scripter.NextInstruction()) return;
    if (m_paused) m_paused();
}

void ScriptRunController::onRunningChanged(TatVirtualMachine&) {
    notifyState();
}

} // namespace vorn::ide

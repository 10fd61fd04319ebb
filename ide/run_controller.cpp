#include "ide/run_controller.h"

#include "engine/model/instruction.h"
#include "engine/model/script_values.h"
#include "platform/rtl/sys_errors.h"

#include <array>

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

QString textOf(const Variant& value) {
    try {
        return VarToStr(value);
    } catch (const Exception&) {
        return QString(); // null and other values without a text
    }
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
    : m_scripter(scripter), m_editor(editor), m_questions(questions), m_log(std::move(log)) {
    using Self = ScriptRunController;
    m_scripter.OnCompileError = TScriptErrorEvent::bind<Self, &Self::onScriptError>(this);
    m_scripter.OnRuntimeError = TScriptErrorEvent::bind<Self, &Self::onScriptError>(this);
    m_scripter.OnDebugHook = TScripterNotifyEvent::bind<Self, &Self::onDebugHook>(this);
}

ScriptRunController::~ScriptRunController() {
    m_scripter.OnCompileError = {};
    m_scripter.OnRuntimeError = {};
    m_scripter.OnDebugHook = {};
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
    setBreakPoints();
    m_editor.setActiveLine(-1);
    m_editor.clearExecutableMarks();
    if (!m_scripter.ExpandedDebugInfo()) m_scripter.ExpandDebugInfo(true);
    for (TSimplifiedCode* code = m_scripter.FirstInstruction(); code; code = code->Next)
        displayLineAttr(code);
    m_modified = false;
    return true;
}

bool ScriptRunController::checkRunningMode() {
    if (!m_modified || m_lastModifiedAnswer == Answer::No) return true;
    if (running()) {
        m_lastModifiedAnswer =
            m_questions.askYesNoCancel(QStringLiteral("Script source has been modified. Start again?"));
        if (m_lastModifiedAnswer == Answer::Cancel) return false;
        if (m_lastModifiedAnswer == Answer::No) return true;
    }
    return prepareScriptToRun();
}

void ScriptRunController::displayLineAttr(TSimplifiedCode* instruction) {
    const int line = LineNumberFromInstruction(instruction);
    if (instruction && line >= 0 && line < m_editor.lineCount() &&
        InstructionIsExecutable(m_scripter.FirstInstruction(), instruction))
        m_editor.setExecutableMark(line);
}

void ScriptRunController::setBreakPoints() {
    if (!m_debugger || m_debugger->hasBreakpoints()) return;
    for (int line = 0; line < m_editor.lineCount(); ++line)
        if (m_editor.hasBreakpointMark(line) && !m_debugger->toggleBreakLine(line + 1))
            m_editor.setBreakpointMark(line, false);
}

// ------------------------------------------------------------ commands

bool ScriptRunController::run(const EntryRoutine& entry) {
    if (!checkRunningMode()) return false;
    m_scripter.SetPaused(false);
    if (!running()) {
        log(QString::fromLatin1(entry.logLine));
        if (entry.audit && m_auditHook) m_auditHook(entry, true);
        try {
            m_lastResult = m_scripter.ExecuteSubroutine(QString::fromLatin1(entry.routine));
        } catch (const EAbort&) {
            notifyState();
            return false; // the error line has been logged
        }
        if (entry.action == ActionId::acRunIsComplete)
            log(QStringLiteral("IsComplete result: ") + textOf(m_lastResult));
    }
    m_updateWatches = true;
    if (entry.audit && m_auditHook) m_auditHook(entry, false);
    notifyState();
    return true;
}

bool ScriptRunController::step(bool traceInto) {
    if (!checkRunningMode()) return false;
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
    // Nothing runs: start the main block with the pause set, so that a
    // debugger pauses as soon as it has begun.
    try {
        m_scripter.Execute();
    } catch (const EAbort&) {
        notifyState();
        return false;
    }
    notifyState();
    return true;
}

bool ScriptRunController::runToCursor(int editorLine) {
    if (!checkRunningMode()) return false;
    try {
        if (m_debugger)
            m_debugger->runToLine(editorLine + 1);
        else if (!running())
            m_scripter.Execute(); // no breakpoint to stop at: the main block runs through
    } catch (const EAbort&) {
        notifyState();
        return false;
    }
    m_updateWatches = true;
    notifyState();
    return true;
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

void ScriptRunController::toggleBreakAt(int editorLine) {
    if (editorLine < 0 || editorLine >= m_editor.lineCount()) return;
    if (m_debugger) m_debugger->toggleBreakLine(editorLine + 1);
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
    if (m_watchRefresh && takeUpdateWatches()) m_watchRefresh();
}

} // namespace vorn::ide

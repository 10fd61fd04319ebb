#pragma once

// What the run and debug control needs of the script editor: its lines and
// the marks it shows. Lines count from 0 here; the engine counts from 1.

#include <QStringList>

namespace vorn::ide {

class ScriptEditorView {
public:
    virtual ~ScriptEditorView() = default;
    virtual QStringList lines() const = 0;
    virtual int lineCount() const = 0;
    virtual void clearExecutableMarks() = 0;
    virtual void setExecutableMark(int line) = 0;
    virtual bool hasExecutableMark(int line) const = 0;
    virtual bool hasBreakpointMark(int line) const = 0;
    virtual void setBreakpointMark(int line, bool on) = 0;
    // The execution point; -1 for none.
    virtual int activeLine() const = 0;
    virtual void setActiveLine(int line) = 0;
    // The line an error was reported on; -1 clears it.
    virtual void setErrorLine(int line) = 0;
};

// Questions put to the author.
enum class Answer { Yes, No, Cancel };

class UserQuestions {
public:
    virtual ~UserQuestions() = default;
    // A confirmation with the buttons Yes, No and Cancel.
    virtual Answer askYesNoCancel(const QString& text) = 0;
    // A confirmation with the buttons Yes and Cancel (No counts as Cancel).
    virtual Answer askYesCancel(const QString& text) {
        return askYesNoCancel(text) == Answer::Yes ? Answer::Yes : Answer::Cancel;
    }
    // A confirmation with the buttons Yes, Cancel and Ignore (answered as No).
    virtual Answer askYesCancelIgnore(const QString& text) { return askYesNoCancel(text); }
    // A message with an OK button (also the standard error box of commands).
    virtual void showMessage(const QString& /*text*/) {}
    // The file dialogs of the project commands; empty when cancelled.
    virtual QString askOpenFileName(const QString& /*title*/, const QString& /*folder*/) { return QString(); }
    virtual QString askSaveFileName(const QString& /*title*/, const QString& /*folder*/) { return QString(); }
};

// The line-level debugging the engine's debugger provides. Until one is
// attached, step commands can only start the main block and breakpoints are
// kept as editor marks only.
class DebuggerCommands {
public:
    virtual ~DebuggerCommands() = default;
    virtual void traceIntoLine() = 0;
    virtual void stepOverLine() = 0;
    virtual void runUntilReturn() = 0;
    virtual void runToLine(int engineLine) = 0;
    // Toggles the breakpoint of the first instruction on the line; false
    // when the line has no instruction.
    virtual bool toggleBreakLine(int engineLine) = 0;
    virtual bool hasBreakpoints() const = 0;
};

} // namespace vorn::ide

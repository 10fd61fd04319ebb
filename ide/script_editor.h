#pragma once

// The script editor: QScintilla with the Pascal highlighter, line numbers,
// breakpoint and executable-line marks, the execution point and the line of
// the last error. QScintilla counts in UTF-8 bytes; everything this class
// hands out is lines of QString and 0-based line numbers.

#include "ide/editor_view.h"

#include <Qsci/qsciscintilla.h>

#include <functional>

namespace vorn::ide {

class PascalLexer;

class ScriptEditor : public QsciScintilla, public ScriptEditorView {
    Q_OBJECT
public:
    explicit ScriptEditor(QWidget* parent = nullptr);

    // Puts in a new text (a loaded project's) with nothing to undo.
    void setLines(const QStringList& lines);
    // Replaces the whole text as one step that Undo takes back, as the
    // commands that write a script into the editor do.
    void replaceLines(const QStringList& lines);
    // Counts the texts setLines has put in: a caret that moved because the
    // whole text was replaced left no line of its own.
    int textGeneration() const { return m_textGeneration; }
    // 0-based line of the caret.
    int caretLine() const;
    // Folding and the modified-line gutter are switched on at the window's first show.
    void enableFolding();
    void enableModifiedLineMarks();
    bool hasModifiedLineMark(int line) const { return hasMarker(line, m_modifiedMarker); }

    // ---- ScriptEditorView
    QStringList lines() const override;
    int lineCount() const override { return QsciScintilla::lines(); }
    void clearExecutableMarks() override;
    void setExecutableMark(int line) override;
    bool hasExecutableMark(int line) const override;
    bool hasBreakpointMark(int line) const override;
    void setBreakpointMark(int line, bool on) override;
    int activeLine() const override { return m_activeLine; }
    void setActiveLine(int line) override;
    void setErrorLine(int line) override;
    int errorLine() const { return m_errorLine; }

signals:
    // A click in the gutter on `line`.
    void gutterClicked(int line);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool hasMarker(int line, int marker) const;
    // Puts in a new text with `put`: without modified-line marks, the
    // execution point or an error line.
    void putNewText(const std::function<void()>& put);

    PascalLexer* m_lexer;
    int m_activeLine = -1;
    int m_errorLine = -1;
    int m_breakpointMarker = -1;
    int m_executableMarker = -1;
    int m_activeMarker = -1;
    int m_activeBackground = -1;
    int m_errorMarker = -1;
    int m_modifiedMarker = -1;
    bool m_markModifiedLines = false;
    int m_textGeneration = 0;
};

} // namespace vorn::ide

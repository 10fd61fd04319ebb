/*
 * Sets up a QScintilla widget as the script editor, with Pascal highlighting, Windows line ends, a
 * number gutter, a symbol gutter and six markers: modified lines, executable lines, breakpoints,
 * the execution arrow with its line background, and the error line. A modification handler marks
 * edited lines once enableModifiedLineMarks has switched it on. putNewText turns that handler off
 * while a whole text goes in, then clears those marks, the execution point and the error line. The
 * line setters ignore lines outside the text and keep at most one mark of a kind per line. Clicks
 * in either visible gutter come out as gutterClicked with the 0-based line.
 */
#include "ide/script_editor.h"

#include "ide/pascal_lexer.h"

#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>

namespace vorn::ide {

namespace {
// Margin indices as QScintilla numbers them; the fold margin keeps width 0 until enableFolding
// puts the fold tree there.
constexpr int kLineNumberMargin = 0;
constexpr int kMarkMargin = 1;
constexpr int kFoldMargin = 2;
} // namespace

ScriptEditor::ScriptEditor(QWidget* parent) : QsciScintilla(parent), m_lexer(new PascalLexer(this)) {
    setObjectName(QStringLiteral("ScrMemo1"));
    setUtf8(true);
    setLexer(m_lexer);
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    setEdgeMode(EdgeLine);
    setEdgeColumn(80);
    setTabWidth(4);
    setIndentationsUseTabs(false);
    setAutoIndent(true);
    setBraceMatching(NoBraceMatch);

    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10); // 13 pixels at 96 dots per inch; QScintilla sizes fonts in points
    setMarginsFont(font);
    setMarginType(kLineNumberMargin, NumberMargin);
    // The sample text sizes the number margin for five digits in the margins font.
    setMarginWidth(kLineNumberMargin, QStringLiteral("00000"));
    setMarginType(kMarkMargin, SymbolMargin);
    setMarginWidth(kMarkMargin, 16);
    setMarginSensitivity(kMarkMargin, true);
    setMarginSensitivity(kLineNumberMargin, true);
    setMarginWidth(kFoldMargin, 0);

    // Later markers are drawn over earlier ones: the breakpoint over the
    // executable-line and modified-line marks, the execution arrow on top.
    m_modifiedMarker = markerDefine(LeftRectangle);
    setMarkerBackgroundColor(QColor(0, 128, 128), m_modifiedMarker); // teal
    m_executableMarker = markerDefine(SmallRectangle);
    setMarkerBackgroundColor(QColor(0, 160, 0), m_executableMarker);
    setMarkerForegroundColor(QColor(0, 100, 0), m_executableMarker);
    m_breakpointMarker = markerDefine(Circle);
    setMarkerBackgroundColor(QColor(220, 0, 0), m_breakpointMarker);
    setMarkerForegroundColor(QColor(120, 0, 0), m_breakpointMarker);
    m_activeMarker = markerDefine(RightArrow);
    setMarkerBackgroundColor(QColor(0, 90, 200), m_activeMarker);
    m_activeBackground = markerDefine(Background);
    setMarkerBackgroundColor(QColor(190, 215, 255), m_activeBackground);
    m_errorMarker = markerDefine(Background);
    setMarkerBackgroundColor(QColor(255, 205, 205), m_errorMarker);
    // The symbol margin shows the breakpoint, executable, arrow and modified-line marks.
    setMarginMarkerMask(kMarkMargin, (1 << m_breakpointMarker) | (1 << m_executableMarker) |
                                         (1 << m_activeMarker) | (1 << m_modifiedMarker));

    // Modification positions are UTF-8 byte offsets: only line numbers leave here.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                // SCN_MODIFIED also reports style and marker changes; only inserted or deleted
                // text marks lines, and nothing is marked while the flag is off.
                if (!m_markModifiedLines || !(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
                int first = 0, last = 0, index = 0;
                lineIndexFromPosition(position, &first, &index);
                // An insert runs to the line where the inserted text ends; a delete stays on its
                // own line, so deleting whole lines marks just the line they were joined into.
                lineIndexFromPosition(type & SC_MOD_INSERTTEXT ? position + length : position, &last, &index);
                last = std::max(last, first + std::max(linesAdded, 0));
                for (int line = first; line <= last && line < QsciScintilla::lines(); ++line)
                    if (!hasMarker(line, m_modifiedMarker)) markerAdd(line, m_modifiedMarker);
            });
    // The number margin shows no markers; they all go to the symbol margin.
    setMarginMarkerMask(kLineNumberMargin, 0);

    connect(this, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
        if (margin == kMarkMargin || margin == kLineNumberMargin) emit gutterClicked(line);
    });
}

void ScriptEditor::putNewText(const std::function<void()>& put) {
    // A new text starts without modified-line marks.
    const bool marking = m_markModifiedLines;
    // The old flag is restored afterwards, so before enableModifiedLineMarks the marking stays
    // off.
    m_markModifiedLines = false;
    // setLines and replaceLines both go through here, so both count.
    ++m_textGeneration;
    put();
    markerDeleteAll(m_modifiedMarker);
    m_markModifiedLines = marking;
    m_activeLine = -1;
    m_errorLine = -1;
}

void ScriptEditor::setLines(const QStringList& lines) {
    putNewText([&] { setText(lines.join(QStringLiteral("\r\n"))); });
}

void ScriptEditor::replaceLines(const QStringList& lines) {
    // setText would empty the undo history: the text the command replaced,
    // perhaps never saved, could not be had back.
    putNewText([&] {
        beginUndoAction();
        selectAll();
        replaceSelectedText(lines.join(QStringLiteral("\r\n")));
        endUndoAction();
        // The caret goes back to the start of the new text.
        setCursorPosition(0, 0);
    });
}

QStringList ScriptEditor::lines() const {
    QStringList result;
    const int count = QsciScintilla::lines();
    result.reserve(count);
    for (int line = 0; line < count; ++line) {
        QString lineText = text(line);
        // text(line) keeps the line's end characters; the last line has none and is kept as it is.
        while (lineText.endsWith(u'\n') || lineText.endsWith(u'\r'))
            lineText.chop(1);
        result << lineText;
    }
    return result;
}

int ScriptEditor::caretLine() const {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line;
}

void ScriptEditor::keyPressEvent(QKeyEvent* event) {
    // A character with Alt held is a menu or command key, which the editor
    // would type as text. Ctrl with Alt may be AltGr, which types characters.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString text = event->text();
    // Ignoring the event lets it reach the window's menus and shortcuts. Ctrl+Alt is let through,
    // as AltGr types characters.
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !text.isEmpty() &&
        text.front().isPrint()) {
        event->ignore();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void ScriptEditor::enableFolding() {
    setFolding(BoxedTreeFoldStyle, kFoldMargin);
}

void ScriptEditor::enableModifiedLineMarks() {
    m_markModifiedLines = true;
}

bool ScriptEditor::hasMarker(int line, int marker) const {
    // markersAtLine gives a mask with bit n set for marker n. A line outside the text has no
    // marks.
    return line >= 0 && line < QsciScintilla::lines() && (markersAtLine(line) & (1u << marker)) != 0;
}

void ScriptEditor::clearExecutableMarks() {
    markerDeleteAll(m_executableMarker);
}

void ScriptEditor::setExecutableMark(int line) {
    // Checking first keeps each line to at most one executable mark.
    if (line >= 0 && line < QsciScintilla::lines() && !hasMarker(line, m_executableMarker))
        markerAdd(line, m_executableMarker);
}

bool ScriptEditor::hasExecutableMark(int line) const {
    return hasMarker(line, m_executableMarker);
}

bool ScriptEditor::hasBreakpointMark(int line) const {
    return hasMarker(line, m_breakpointMarker);
}

void ScriptEditor::setBreakpointMark(int line, bool on) {
    if (line < 0 || line >= QsciScintilla::lines()) return;
    // Adding only when absent keeps at most one breakpoint mark per line, so one markerDelete
    // turns it off.
    if (on && !hasMarker(line, m_breakpointMarker))
        markerAdd(line, m_breakpointMarker);
    else if (!on)
        markerDelete(line, m_breakpointMarker);
}

void ScriptEditor::setActiveLine(int line) {
    // The arrow and background are cleared from every line first, so at most one line is the
    // execution point. An out-of-range line leaves none, and activeLine returns -1.
    markerDeleteAll(m_activeMarker);
    markerDeleteAll(m_activeBackground);
    m_activeLine = line >= 0 && line < QsciScintilla::lines() ? line : -1;
    if (m_activeLine < 0) return;
    markerAdd(m_activeLine, m_activeMarker);
    markerAdd(m_activeLine, m_activeBackground);
    ensureLineVisible(m_activeLine);
}

void ScriptEditor::setErrorLine(int line) {
    // As with the execution point, at most one error line is marked, and an out-of-range line
    // clears it to -1.
    markerDeleteAll(m_errorMarker);
    m_errorLine = line >= 0 && line < QsciScintilla::lines() ? line : -1;
    if (m_errorLine < 0) return;
    markerAdd(m_errorLine, m_errorMarker);
    ensureLineVisible(m_errorLine);
}

} // namespace vorn::ide

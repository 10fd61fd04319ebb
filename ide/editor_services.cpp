#include "ide/editor_services.h"

#include "engine/model/classes.h"
#include "engine/scripting/code_insight.h"
#include "engine/scripting/scripter.h"
#include "ide/script_editor.h"
#include "platform/rtl/scope_exit.h"

#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QShortcut>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace vorn::ide {

namespace {

constexpr int kCompletionList = 1;

struct KindLook {
    int kind;
    const char* prefix;
    int image;
};
constexpr KindLook kKinds[] = {
    {0, "property ", 2}, {1, "procedure ", 4},  {2, "function ", 4},  {3, "event ", 3},
    {16, "var ", 1},     {17, "procedure ", 6}, {18, "function ", 5}, {19, "event ", 3},
};

// The seven list images: a small coloured square per kind.
const QColor kImageColours[] = {QColor(160, 160, 160), QColor(0, 128, 128), QColor(0, 90, 200),
                                QColor(200, 120, 0),   QColor(120, 0, 160), QColor(0, 140, 0),
                                QColor(0, 100, 60)};

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The line without its comments and outer blanks, in lower case: "//" to
// the end, "{ }" and "(* *)" (an unclosed one to the end); comment marks
// inside strings are text.
QString codeOf(const QString& line) {
    QString code;
    for (qsizetype pos = 0; pos < line.size();) {
        const QChar c = line[pos];
        const QChar next = pos + 1 < line.size() ? line[pos + 1] : QChar();
        if (c == u'/' && next == u'/') break;
        if (c == u'{' || (c == u'(' && next == u'*')) {
            const QString closing = c == u'{' ? QStringLiteral("}") : QStringLiteral("*)");
            const qsizetype close = line.indexOf(closing, pos + closing.size());
            if (close < 0) break;
            pos = close + closing.size();
            code += u' ';
            continue;
        }
        if (c == u'\'' || c == u'"') {
            const qsizetype close = line.indexOf(c, pos + 1);
            const qsizetype end = close < 0 ? line.size() : close + 1;
            code += line.mid(pos, end - pos);
            pos = end;
            continue;
        }
        code += c;
        ++pos;
    }
    return code.trimmed().toLower();
}

// The editor's own parameter hints, for a text that has no script to ask.
constexpr const char* kEditorHints[] = {
    "ShowMessage(const Msg: string);",
    "MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): "
    "Integer);",
};

// The call whose argument list the end of `text` stands in, as the editor
// finds it on the caret's line: the name before the innermost open bracket
// that has one, and the index of the argument. Strings and comments are
// passed over; a ";" ends every call.
bool CallAtEnd(const QString& text, QString& name, int& argument) {
    struct Open {
        qsizetype pos;
        int outerCount;
        bool call; // "(", not "["
    };
    std::vector<Open> open;
    int count = 0;
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        const QChar next = pos + 1 < text.size() ? text[pos + 1] : QChar();
        if (c == u'/' && next == u'/') break;
        if (c == u'\'' || c == u'"' || c == u'{' || (c == u'(' && next == u'*')) {
            const QString closing = c == u'{'   ? QStringLiteral("}")
                                    : c == u'(' ? QStringLiteral("*)")
                                                : QString(c);
            const qsizetype close = text.indexOf(closing, pos + (c == u'(' ? 2 : 1));
            if (close < 0) break; // the caret is inside it, in the argument it belongs to
            pos = close + closing.size() - 1;
        } else if (c == u'(' || c == u'[') {
            open.push_back({pos, count, c == u'('});
            count = 0;
        } else if ((c == u')' || c == u']') && !open.empty()) {
            count = open.back().outerCount;
            open.pop_back();
        } else if (c == u',') {
            ++count;
        } else if (c == u';') {
            open.clear();
            count = 0;
        }
    }
    for (; !open.empty(); open.pop_back()) {
        qsizetype end = open.back().pos;
        while (end > 0 && text[end - 1].isSpace())
            --end;
        qsizetype start = end;
        while (start > 0 && isIdentifierChar(text[start - 1]))
            --start;
        if (open.back().call && start < end) {
            // A member ("Form.ShowMessage") is not the routine of the hint.
            name = start > 0 && text[start - 1] == u'.' ? QString() : text.mid(start, end - start);
            argument = count;
            return true;
        }
        // A bracket without a name ("Foo((a, b), |") or a set ("[a, b") is
        // an argument of the call outside it.
        count = open.back().outerCount;
    }
    return false;
}

QString indentOf(const QString& line) {
    qsizetype n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return line.left(n);
}

} // namespace

QStringList CompletionWordList(const TatClasses& classes) {
    QStringList words;
    for (int c = 0; c < classes.Count(); ++c) {
        const TatClass* cls = classes.Items(c);
        const TatMethods& methods = cls->Methods();
        for (int m = 0; m < methods.Count(); ++m) {
            const TatMethod* method = methods.Items(m);
            const QString name = method->Name();
            if (name.compare(QStringLiteral("Create"), Qt::CaseInsensitive) == 0) continue;
            if ((name.compare(QStringLiteral("Free"), Qt::CaseInsensitive) == 0 ||
                 name.compare(QStringLiteral("Destroy"), Qt::CaseInsensitive) == 0) &&
                method->ArgCount() == 0)
                continue;
            if (method->GetReturnsLibrary()) continue;
            words << name;
        }
    }
    std::stable_sort(words.begin(), words.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return words;
}

CompletionEntry CompletionEntryOf(const QString& insightText, int kind) {
    for (const KindLook& look : kKinds)
        if (look.kind == kind) return {QString::fromLatin1(look.prefix) + insightText, look.image};
    return {insightText, 0};
}

QString InsertedName(const QString& entry) {
    QString name = entry;
    if (const qsizetype blank = name.indexOf(u' '); blank >= 0) name.remove(0, blank + 1);
    for (QChar stop : {u'(', u'[', u':'})
        if (const qsizetype at = name.indexOf(stop); at >= 0) name.truncate(at);
    return name.trimmed();
}

std::pair<qsizetype, qsizetype> HintParameterSpan(const QString& hint, int index) {
    if (index < 0 || hint == QLatin1String(NoParametersExpectedHint)) return {0, 0};
    // A hint that names its routine ("ShowMessage(const Msg: string);") has
    // its parameters between the brackets after the name.
    static const QRegularExpression named(QStringLiteral("^\\w+\\(([^)]*)\\)"));
    if (const QRegularExpressionMatch call = named.match(hint); call.hasMatch()) {
        const auto [start, end] = HintParameterSpan(call.captured(1), index);
        return start == end ? std::pair<qsizetype, qsizetype>{0, 0}
                            : std::pair{start + call.capturedStart(1), end + call.capturedStart(1)};
    }
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        start = hint.indexOf(u';', start);
        if (start < 0) return {0, 0};
        ++start;
    }
    while (start < hint.size() && hint[start] == u' ')
        ++start;
    qsizetype end = hint.indexOf(u';', start);
    if (end < 0) end = hint.size();
    return {start, end};
}

EditorServices::EditorServices(TraDizedier& scripter, ScriptEditor& editor)
    : QObject(&editor), m_scripter(scripter), m_editor(editor),
      m_context(std::make_unique<TCodeInsightContext>()), m_words(CompletionWordList(scripter.Classes())) {
    for (int i = 0; i < int(std::size(kImageColours)); ++i) {
        QPixmap image(12, 12);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.fillRect(2, 2, 8, 8, kImageColours[i]);
        painter.end();
        m_editor.registerImage(i, image);
    }
    // The list stays open while the author types on, and single entries are shown too.
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 0L);
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1L);
    // The entries go by name behind the kind's prefix: the list keeps their
    // order but finds the entry to preselect in a sorted copy of its own.
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, long(QsciScintillaBase::SC_ORDER_CUSTOM));
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 12L);
    m_editor.SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 600L);

    connect(&m_editor, &QsciScintillaBase::SCN_CHARADDED, this, &EditorServices::charAdded);
    connect(&m_editor, &QsciScintilla::userListActivated, this, [this](int id, const QString& entry) {
        if (id == kCompletionList) acceptCompletion(entry);
    });
    connect(&m_editor, &QsciScintilla::cursorPositionChanged, this,
            [this](int line, int) { caretMoved(line); });
    connect(&m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, &EditorServices::showHover);
    connect(&m_editor, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    auto* complete = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Space")), &m_editor);
    complete->setContext(Qt::WidgetShortcut);
    connect(complete, &QShortcut::activated, this, &EditorServices::showCompletion);
}

EditorServices::~EditorServices() = default;

int EditorServices::caretOffset() const {
    // Characters before the caret in the text as code insight reads it:
    // every line ended by CR LF.
    int line = 0, index = 0;
    m_editor.getCursorPosition(&line, &index);
    const QStringList lines = m_editor.lines();
    int offset = 0;
    for (int i = 0; i < line && i < lines.size(); ++i)
        offset += int(lines[i].size()) + 2;
    const QString current = lines.value(line);
    // QScintilla's index counts UTF-8 bytes.
    return offset + int(QString::fromUtf8(current.toUtf8().left(index)).size());
}

QString EditorServices::identifierBeforeCaret() const {
    int line = 0, index = 0;
    m_editor.getCursorPosition(&line, &index);
    const QString before = QString::fromUtf8(m_editor.lines().value(line).toUtf8().left(index));
    qsizetype start = before.size();
    while (start > 0 && isIdentifierChar(before[start - 1]))
        --start;
    return before.mid(start);
}

QStringList EditorServices::completionAtCaret(int& defaultIndex) {
    defaultIndex = -1;
    QStringList shown;
    TraDizedi* script = m_scripter.CurrentScript();
    if (running() || !script) {
        // While a script runs its compiler state is in use: the word list only.
        const QString token = identifierBeforeCaret();
        for (const QString& word : m_words)
            if (word.startsWith(token, Qt::CaseInsensitive)) shown << word + QStringLiteral("?0");
        return shown;
    }
    const QString text = m_editor.lines().join(QStringLiteral("\r\n"));
    TScripterCodeInsight insight(script, text);
    insight.SetContext(m_context.get());
    // The script holds the editor text's code from the silent compile on,
    // however the request ends.
    const ScopeExit compiled([this] { recompiled(); });
    const TCodeCompletionList list = insight.CreateCodeCompletionList(caretOffset() + 1, defaultIndex);
    for (int i = 0; i < list.Count(); ++i) {
        const CompletionEntry entry = CompletionEntryOf(list.Strings(i), list.KindCode(i));
        shown << entry.text + u'?' + QString::number(entry.image);
    }
    return shown;
}

void EditorServices::showCompletion() {
    int defaultIndex = -1;
    const QStringList entries = completionAtCaret(defaultIndex);
    if (entries.isEmpty()) {
        // Nothing fits the name typed: an open list closes.
        if (m_editor.isListActive()) m_editor.cancelList();
        return;
    }
    m_editor.showUserList(kCompletionList, entries);
    if (defaultIndex >= 0 && defaultIndex < entries.size()) {
        // The list puts its first entry current as it shows itself: the
        // entry to preselect is chosen after that.
        const QByteArray preselect = entries[defaultIndex].section(u'?', 0, 0).toUtf8();
        QMetaObject::invokeMethod(
            this,
            [this, preselect] {
                if (m_editor.isListActive())
                    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSELECT, preselect.constData());
            },
            Qt::QueuedConnection);
    }
}

void EditorServices::acceptCompletion(const QString& entry) {
    const QString name = InsertedName(entry.section(u'?', 0, 0));
    const QString typed = identifierBeforeCaret();
    int line = 0, index = 0;
    m_editor.getCursorPosition(&line, &index);
    const int from = index - int(typed.toUtf8().size());
    // The list was made for the whole name around the caret (code insight
    // reads on past it): the rest of the name goes too.
    const QString after = QString::fromUtf8(m_editor.lines().value(line).toUtf8().mid(index));
    qsizetype rest = 0;
    while (rest < after.size() && isIdentifierChar(after[rest]))
        ++rest;
    m_editor.setSelection(line, from, line, index + int(after.left(rest).toUtf8().size()));
    m_editor.replaceSelectedText(name);
    // Remembered, so the next list for the same token preselects it.
    m_context->LastEntries().Add(m_context->LastUsedToken, name);
    m_context->LastUsedToken.clear();
}

QString EditorServices::parameterHintAtCaret() {
    int parameter = 0;
    return parameterHintAtCaret(parameter);
}

QString EditorServices::parameterHintAtCaret(int& parameter) {
    parameter = -1;
    TraDizedi* script = m_scripter.CurrentScript();
    if (!script) return editorHintAtCaret(parameter);
    const QString text = m_editor.lines().join(QStringLiteral("\r\n"));
    TScripterCodeInsight insight(script, text);
    insight.SetContext(m_context.get());
    insight.SetAvoidRecompilation(running());
    QString token;
    const int position = caretOffset() + 1;
    const bool found = insight.GetParameterHintInfo(position, token, parameter);
    if (!found) return QString();
    // During a run nothing is compiled; else as for the completion list.
    const ScopeExit compiled([this, compiles = !running()] {
        if (compiles) recompiled();
    });
    return insight.GetParameterHint(token, position);
}

QString EditorServices::editorHintAtCaret(int& parameter) const {
    int line = 0, index = 0;
    m_editor.getCursorPosition(&line, &index);
    const QString before = QString::fromUtf8(m_editor.lines().value(line).toUtf8().left(index));
    QString name;
    int argument = 0;
    if (!CallAtEnd(before, name, argument) || name.isEmpty()) return QString();
    for (const char* hint : kEditorHints) {
        const QString text = QString::fromLatin1(hint);
        if (text.section(u'(', 0, 0).compare(name, Qt::CaseInsensitive) != 0) continue;
        parameter = argument;
        return text;
    }
    return QString();
}

QString EditorServices::markedParameter() const {
    return m_editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) ? m_markedParameter : QString();
}

bool EditorServices::showParameterHint() {
    int parameter = -1;
    const QString hint = parameterHintAtCaret(parameter);
    m_markedParameter.clear();
    if (hint.isEmpty()) return false;
    const long position = m_editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    m_editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPSHOW, position, hint.toUtf8().constData());
    // The editor marks the span in UTF-8 bytes of the hint.
    const auto [start, end] = HintParameterSpan(hint, parameter);
    m_markedParameter = hint.mid(start, end - start);
    const long from = long(hint.left(start).toUtf8().size());
    m_editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPSETHLT, from,
                           from + long(m_markedParameter.toUtf8().size()));
    return true;
}

void EditorServices::charAdded(int character) {
    // A character that cannot be part of a name ends the name the open list
    // follows: the list closes, or it would keep the next Enter to itself.
    if (character != '.' && !isIdentifierChar(QChar(character)) && m_editor.isListActive())
        m_editor.cancelList();
    if (character == '.') {
        showCompletion();
    } else if (character == '(') {
        // The editor shows a parameter hint or a list, never both: opening
        // one closes the other. The call's parameters come first; a bracket
        // that opens no call offers the list.
        if (!showParameterHint()) showCompletion();
    } else if (m_editor.isListActive() && isIdentifierChar(QChar(character))) {
        // The open list follows the name being typed: its entries carry the
        // kind's prefix, which the editor's own matching cannot see past. It
        // is built anew once the editor has done with the character, so its
        // own matching does not move the entry chosen to preselect.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_editor.isListActive()) showCompletion();
            },
            Qt::QueuedConnection);
    } else if ((character == ',' || character == ')') &&
               m_editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE)) {
        // The shown hint follows the argument being written; once its call
        // is closed it is the hint of the call around it, if any.
        if (!showParameterHint()) {
            m_editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPCANCEL);
            m_markedParameter.clear();
        }
    } else if (character == '\n') {
        completeBlockEnd();
    }
}

bool EditorServices::completeBlockEnd() {
    int line = 0, index = 0;
    m_editor.getCursorPosition(&line, &index);
    if (line == 0) return false;
    const QStringList lines = m_editor.lines();
    const QString opener = lines.value(line - 1);
    const QString code = codeOf(opener);
    static const QRegularExpression opens(
        QStringLiteral("(^|\\W)(begin|try|record|class|interface)$|^case\\W.*\\Wof$"));
    const QRegularExpressionMatch opening = opens.match(code);
    if (!opening.hasMatch()) return false;
    // A member after a dot ("Obj.Try") opens nothing.
    if (opening.capturedStart(2) >= 0 && code.left(opening.capturedStart(2)).trimmed().endsWith(u'.'))
        return false;
    // Text the line break carried down stays where it is: the block gets its
    // end only from a line break at the end of the opening line.
    if (!lines.value(line).trimmed().isEmpty()) return false;
    // The block is there already when the next line with text is its body,
    // indented deeper than the opener, or an "end" at the opener's indent.
    const QString indent = indentOf(opener);
    for (int next = line + 1; next < lines.size(); ++next) {
        if (lines[next].trimmed().isEmpty()) continue;
        const QString nextIndent = indentOf(lines[next]);
        if (nextIndent.size() > indent.size() && nextIndent.startsWith(indent)) return false;
        if (nextIndent == indent && codeOf(lines[next]).startsWith(QStringLiteral("end"))) return false;
        break;
    }
    const QString body = indent + QStringLiteral("    ");
    m_editor.setSelection(line, 0, line, int(lines.value(line).toUtf8().size()));
    m_editor.replaceSelectedText(body + QStringLiteral("\r\n") + indent + QStringLiteral("end;"));
    m_editor.setCursorPosition(line, int(body.toUtf8().size()));
    return true;
}

void EditorServices::caretMoved(int line) {
    const int left = m_caretLine;
    m_caretLine = line;
    // A replaced text (a loaded project, a generated skeleton) keeps its blanks.
    const bool replaced = m_textGeneration != m_editor.textGeneration();
    m_textGeneration = m_editor.textGeneration();
    if (replaced || m_trimming || left == line || left < 0 || left >= m_editor.lineCount()) return;
    // Trimming is an edit of its own: it would drop a selection being made
    // and the steps an Undo left to redo, and during a run it would count as
    // a change of the source and ask to start again.
    if (m_editor.hasSelectedText() || m_editor.isRedoAvailable() || running()) return;
    // Trailing blanks go from the line the caret leaves.
    const QString text = m_editor.lines().value(left);
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    if (end == text.size()) return;
    m_trimming = true;
    int caretLine = 0, caretIndex = 0;
    m_editor.getCursorPosition(&caretLine, &caretIndex);
    const int from = int(text.left(end).toUtf8().size());
    m_editor.setSelection(left, from, left, int(text.toUtf8().size()));
    m_editor.removeSelectedText();
    m_editor.setCursorPosition(caretLine, caretIndex);
    m_trimming = false;
}

void EditorServices::showHover(int position, int x, int y) {
    if (position < 0 || running()) return;
    TraDizedi* script = m_scripter.CurrentScript();
    if (!script) return;
    int line = 0, index = 0;
    m_editor.lineIndexFromPosition(position, &line, &index);
    const QString lineText = m_editor.lines().value(line);
    const int at = int(QString::fromUtf8(lineText.toUtf8().left(index)).size());
    qsizetype start = at, end = at;
    while (start > 0 && isIdentifierChar(lineText[start - 1]))
        --start;
    while (end < lineText.size() && isIdentifierChar(lineText[end]))
        ++end;
    const QString word = lineText.mid(start, end - start);
    if (word.isEmpty()) return;
    // A member is looked up through the names it is reached by (vorn.GetProperty).
    qsizetype qualified = start;
    while (qualified > 1 && lineText[qualified - 1] == u'.' && isIdentifierChar(lineText[qualified - 2])) {
        --qualified;
        while (qualified > 0 && isIdentifierChar(lineText[qualified - 1]))
            --qualified;
    }
    const QString token = lineText.mid(qualified, end - qualified);
    int offset = 0;
    const QStringList lines = m_editor.lines();
    for (int i = 0; i < line; ++i)
        offset += int(lines[i].size()) + 2;
    // Without the context: the name the mouse rests on is not the one an
    // open list was asked for, whose pick the context is waiting to record.
    TScripterCodeInsight insight(script, lines.join(QStringLiteral("\r\n")));
    const ScopeExit compiled([this] { recompiled(); });
    const QString hint = insight.GetParameterHint(token, offset + int(end) + 1);
    if (hint.isEmpty()) return;
    QToolTip::showText(m_editor.viewport()->mapToGlobal(QPoint(x, y)), word + QStringLiteral(": ") + hint,
                       &m_editor);
}

} // namespace vorn::ide

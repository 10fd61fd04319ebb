#pragma once

// The script editor's services: the completion word list, code-insight
// completion with kinds and images, parameter hints, hover hints, the
// automatic "end" of a block and the trimming of trailing blanks. The
// lists come from the engine's code insight over the editor's whole text.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace vorn {
class TatClasses;
class TCodeInsightContext;
class TraDizedier;
} // namespace vorn

namespace vorn::ide {

class ScriptEditor;

// The word list: the method names of every registered class, leaving out
// "Create", a parameterless "Free" or "Destroy", and methods whose result is
// a library object; sorted without regard to case, repeats kept.
QStringList CompletionWordList(const TatClasses& classes);

// One entry as the list shows it: the kind's prefix ("function ", ...) and
// the image of the kind.
struct CompletionEntry {
    QString text;
    int image = 0;
};
CompletionEntry CompletionEntryOf(const QString& insightText, int kind);
// What accepting an entry inserts: the bare name, without the kind's prefix,
// parameters, index or type.
QString InsertedName(const QString& entry);
// Where the parameter at `index` (0-based) stands in a parameter hint, whose
// parameters are separated by ";" (in a hint that names its routine, between
// the brackets after the name): [start, end), an empty span for none.
std::pair<qsizetype, qsizetype> HintParameterSpan(const QString& hint, int index);

class EditorServices : public QObject {
    Q_OBJECT
public:
    EditorServices(TraDizedier& scripter, ScriptEditor& editor);
    ~EditorServices() override;

    // Whether a run is under way: then completion falls back to the word list.
    void setRunning(std::function<bool()> running) { m_running = std::move(running); }
    // Code insight compiles the text into the script's own compiler state:
    // called after it did, so the next run compiles the editor text afresh.
    void setRecompiled(std::function<void()> recompiled) { m_recompiled = std::move(recompiled); }

    const QStringList& wordList() const { return m_words; }
    TCodeInsightContext& context() { return *m_context; }

    // The completion list at the caret (as shown), and the entry to preselect.
    QStringList completionAtCaret(int& defaultIndex);
    // Shows the completion list at the caret.
    void showCompletion();
    // Inserts the bare name of `entry` in place of the identifier before the caret.
    void acceptCompletion(const QString& entry);
    // The parameter hint of the call around the caret; empty when none.
    QString parameterHintAtCaret();
    // The parameter the shown hint marks as the one the caret is in; empty when none.
    QString markedParameter() const;
    // Adds "end;" below a block opened on the line above the caret, when the
    // caret's line is empty and the block has neither body nor end yet; true when it did.
    bool completeBlockEnd();

private:
    int caretOffset() const;
    QString identifierBeforeCaret() const;
    // The hint and the index of the argument the caret is in.
    QString parameterHintAtCaret(int& parameter);
    // Without a script to ask: the editor's own hint for the call at the
    // caret, ShowMessage's or MessageDlg's.
    QString editorHintAtCaret(int& parameter) const;
    // Shows the parameter hint at the caret, its current parameter marked;
    // false when there is none.
    bool showParameterHint();
    void charAdded(int character);
    void caretMoved(int line);
    void showHover(int position, int x, int y);
    bool running() const { return m_running && m_running(); }
    void recompiled() const {
        if (m_recompiled) m_recompiled();
    }

    TraDizedier& m_scripter;
    ScriptEditor& m_editor;
    std::unique_ptr<TCodeInsightContext> m_context;
    QStringList m_words;
    std::function<bool()> m_running;
    std::function<void()> m_recompiled;
    QString m_markedParameter;
    int m_caretLine = 0;
    int m_textGeneration = 0;
    bool m_trimming = false;
};

} // namespace vorn::ide

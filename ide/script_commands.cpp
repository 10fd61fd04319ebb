#include "ide/script_commands.h"

#include "engine/scripting/scripter.h"
#include "ide/bulk_row_dialogs.h"
#include "ide/script_editor.h"
#include "platform/rtl/exception.h"
#include "project/expression_conversion.h"
#include "project/project.h"
#include "project/script_generators.h"

#include <QApplication>
#include <QClipboard>

namespace vorn::ide {

ScriptTextCommands::ScriptTextCommands(ScriptEditor& editor, TatCustomScripter& scripter,
                                       UserQuestions& questions, std::function<TProject&()> project)
    : m_editor(editor), m_scripter(scripter), m_questions(questions), m_project(std::move(project)) {}

QString ScriptTextCommands::clipboardText() const {
    return QApplication::clipboard()->text();
}

void ScriptTextCommands::insertAtCaret(const QString& text) {
    QApplication::clipboard()->setText(text);
    m_editor.paste();
}

void ScriptTextCommands::replaceScript(const QStringList& lines) {
    m_editor.setUpdatesEnabled(false);
    m_editor.replaceLines(lines);
    m_editor.setUpdatesEnabled(true);
    // Nothing is compiled here: the next run or step compiles the new text.
    // A run that has not ended keeps its source (the engine refuses a change
    // then); the next command asks whether to start again with the new text.
    if (!m_scripter.Running()) m_scripter.SetSourceCode(m_editor.lines());
}

void ScriptTextCommands::createAuditScriptInterface() {
    replaceScript(AuditScriptInterfaceLines());
}

void ScriptTextCommands::createExpressionScriptInterface() {
    replaceScript(ExpressionScriptInterfaceLines());
}

void ScriptTextCommands::copyScriptToClipboard() {
    QApplication::clipboard()->setText(ExpressionsClipboardText(m_project(), m_editor.text()));
}

void ScriptTextCommands::copyAuditStepScriptToClipboard() {
    QApplication::clipboard()->setText(AuditScriptClipboardText(m_editor.text()));
}

bool ScriptTextCommands::reportingErrors(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const Exception& e) {
        m_questions.showMessage(e.message());
        return false;
    }
}

void ScriptTextCommands::getScriptFromClipboard() {
    const QString text = clipboardText();
    if (text.isEmpty()) return;
    std::optional<QString> script;
    if (!reportingErrors([&] { script = ReadExpressionsClipboardText(m_project(), text); })) return;
    // Taken line by line, a script copied elsewhere with bare line feeds gets
    // the editor's own line breaks instead of a mix of both.
    if (script) replaceScript(ScriptTextLines(*script));
    if (flagsChanged) flagsChanged();
}

void ScriptTextCommands::getAuditScriptFromClipboard() {
    const QString text = clipboardText();
    if (text.isEmpty()) return;
    QString script;
    if (!reportingErrors([&] { script = ReadAuditScriptClipboardText(text); })) return;
    m_project().currentScript = script;
    replaceScript(ScriptTextLines(script));
}

void ScriptTextCommands::insertStringListAsArray() {
    insertAtCaret(StringListAsArray(clipboardText()));
}

void ScriptTextCommands::useAsGet(const QString& key, const QString& value) {
    if (!IsSExpressionsKey(key)) {
        insertAtCaret(GetPropertySnippet(key));
        return;
    }
    SExpressionsScript found;
    if (!reportingErrors([&] { found = ReadSExpressionsScript(value); })) return;
    if (!found.problem.isEmpty()) {
        m_questions.showMessage(found.problem);
        return;
    }
    if (m_editor.isModified() &&
        m_questions.askYesCancel(QStringLiteral(
            "The current script is modified.\r\nDo you want to overwrite it with the sexpression script?")) !=
            Answer::Yes)
        return;
    // A whole new text: the caret leaving a line of the old text trims nothing in it.
    m_editor.replaceLines(ScriptTextLines(found.script));
    TProject& project = m_project();
    // Flags taken over are a change to save even once the editor's change is undone.
    if (project.importBasicFileData != found.importBasicFileData ||
        project.importCompleteFileData != found.importCompleteFileData)
        project.isChanged = true;
    project.importBasicFileData = found.importBasicFileData;
    project.importCompleteFileData = found.importCompleteFileData;
    // The check marks follow the flags: a later tick writes every mark back.
    if (flagsChanged) flagsChanged();
    if (refillDebugPanes) refillDebugPanes();
}

void ScriptTextCommands::useAsSet(const QString& key) {
    if (IsSExpressionsKey(key)) {
        m_questions.showMessage(QStringLiteral("SExpressions cannot be set."));
        return;
    }
    insertAtCaret(SetPropertySnippet(key));
}

void ScriptTextCommands::createBulkRow(BulkRowDialogBase& dialog, const QString& key) {
    dialog.propertyName = key;
    if (dialog.exec() == QDialog::Accepted) insertAtCaret(dialog.line);
}

void ScriptTextCommands::useValueList(const QString& name) {
    insertAtCaret(name);
}

} // namespace vorn::ide

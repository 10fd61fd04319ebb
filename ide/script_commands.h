#pragma once

// The main window's commands that write script text: the two skeletons, the
// clipboard exchange of expression and audit-step scripts, "Insert
// StringList as Array", the property snippets ("Use as Get", "Use as Set",
// "Create Validator...", "Create Vorn Message...") and inserting a list or
// library entry. Text is inserted by putting it on the clipboard and pasting
// it at the caret, so the clipboard keeps it.

#include <QString>

#include <functional>

namespace vorn {
class TProject;
class TatCustomScripter;
} // namespace vorn

namespace vorn::ide {

class ScriptEditor;
class UserQuestions;
class BulkRowDialogBase;

class ScriptTextCommands {
public:
    ScriptTextCommands(ScriptEditor& editor, TatCustomScripter& scripter, UserQuestions& questions,
                       std::function<TProject&()> project);

    // Called after "Get Script From Clipboard" or "Use as Get" changed the project's flags.
    std::function<void()> flagsChanged;
    // Called after "Use as Get" put an S-expression script into the editor.
    std::function<void()> refillDebugPanes;

    void createAuditScriptInterface();
    void createExpressionScriptInterface();
    void copyScriptToClipboard();
    void copyAuditStepScriptToClipboard();
    void getScriptFromClipboard();
    void getAuditScriptFromClipboard();
    void insertStringListAsArray();

    // The property grid's selected row (key and value as text).
    void useAsGet(const QString& key, const QString& value);
    void useAsSet(const QString& key);
    // Shows the dialog modally for `key`; on OK inserts its row.
    void createBulkRow(BulkRowDialogBase& dialog, const QString& key);

    // A value list's name, as the list shows it.
    void useValueList(const QString& name);
    // Puts `text` on the clipboard and pastes it at the caret (replacing any selection).
    void insertAtCaret(const QString& text);

private:
    // Replaces the editor text and the engine's current source.
    void replaceScript(const QStringList& lines);
    QString clipboardText() const;
    // Runs a step that reads outside text; its error goes to the error box
    // (false) and the command ends there.
    bool reportingErrors(const std::function<void()>& command);

    ScriptEditor& m_editor;
    TatCustomScripter& m_scripter;
    UserQuestions& m_questions;
    std::function<TProject&()> m_project;
};

} // namespace vorn::ide

#pragma once

// "Content of <id>": one set of expressions of an item class, shown with its
// flags, the JSON text of each expression, the parse tree of the selected one
// and the script converted from them. The window only binds its controls to
// TExpressionConversion; putting the script into the main editor goes
// through a callback the main window sets.

#include "project/expression_conversion.h"

#include <QWidget>

#include <functional>

class QListWidget;
class QTreeWidget;

namespace vorn {
class TProject;
}

namespace vorn::ide {

class ScriptEditor;

class TFormViewExpressions : public QWidget {
    Q_OBJECT
public:
    explicit TFormViewExpressions(QWidget* parent = nullptr);

    // Set by the caller before Present; both stay the caller's.
    const shapes::Expressions* item = nullptr;
    QString id;

    // "Convert all Expressions and put into script" reaches the main window
    // here: the project to change and what to do with the script (empty:
    // nothing to put) once the project's flags are set.
    std::function<TProject*()> project;
    std::function<void(const QString& script)> putIntoScript;

    void Present();
    void ProcessParseTree(int index);

    QListWidget& flagList() { return *m_flags; }
    QListWidget& expressionList() { return *m_expressions; }
    QTreeWidget& parseTree() { return *m_tree; }
    ScriptEditor& scriptEditor() { return *m_editor; }

    void copyScriptToClipboard();
    void convertAll();
    void convertAllAndPutIntoScript();

private:
    // Shows what the conversion holds.
    void showTree();
    void showEditor();
    void readFlagMarks();

    TExpressionConversion m_conversion;
    QListWidget* m_flags;
    QListWidget* m_expressions;
    QTreeWidget* m_tree;
    ScriptEditor* m_editor;
};

} // namespace vorn::ide

#pragma once

// The script text the main window's generator and clipboard commands write:
// the two script skeletons, the clipboard forms of expression and audit-step
// scripts, a list of lines as an array literal, the property snippets and
// what "Use as Get" takes from an S-expression row. No widgets: the window
// moves these texts between editor, clipboard and project.

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

class TProject;

// "Create Audit Script Interface": 35 lines.
const QStringList& AuditScriptInterfaceLines();
// "Create Expression Script Interface": 26 lines.
const QStringList& ExpressionScriptInterfaceLines();

// "Copy Script To Clipboard": an expression set carrying the project's
// evaluation flags and `script` as its one script expression, as JSON text.
QString ExpressionsClipboardText(const TProject& project, const QString& script);
// "Get Script From Clipboard": reads `text` as an expression set (the JSON
// errors, and an object without the set's expression lists, raise, leaving
// the project unchanged), sets the project's carried flags (marking the
// project changed when one differs) and, when the set has a script
// expression, makes its script the project's current script and answers it.
std::optional<QString> ReadExpressionsClipboardText(TProject& project, const QString& text);

// "Copy Audit Step Script To Clipboard": an audit-step script holding `script`.
QString AuditScriptClipboardText(const QString& script);
// "Get Audit Script From Clipboard": the script of an audit-step script text
// (the JSON errors raise).
QString ReadAuditScriptClipboardText(const QString& text);

// "Insert StringList as Array": the lines of `text` as "   Arr := [", one
// "'line'," each (apostrophes turned into double quotes) and "   ];", each
// ended by a line break.
QString StringListAsArray(const QString& text);

// Whether a property key names an S-expression slot ("Internal.SExpressions..." in any case).
bool IsSExpressionsKey(const QString& key);
// "VORN.GetProperty('key')" and "VORN.SetProperty('key', newValue)".
QString GetPropertySnippet(const QString& key);
QString SetPropertySnippet(const QString& key);

// What "Use as Get" finds in an S-expression row's value.
struct SExpressionsScript {
    // Empty when there is a script; else the message to show.
    QString problem;
    QString script;
    bool importBasicFileData = false;
    bool importCompleteFileData = false;
};
// Reads the value; JSON errors raise.
SExpressionsScript ReadSExpressionsScript(const QString& value);

} // namespace vorn

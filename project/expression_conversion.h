#pragma once

// Turns the expression parse trees of an item class into Pascal script text
// that computes the same result through the host object VORN, and holds what
// the view-expressions window shows (flags, the expressions' JSON texts, the
// parse tree of one expression and the converted script). The window itself
// only binds its controls to TExpressionConversion.

#include "domain/json/expression_shapes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vorn {

class TProject;

// The lines of a script text, as an editor holds them: split at any line
// break; no last empty line for a closing line break, none at all for an
// empty text.
QStringList ScriptTextLines(const QString& script);

// Whether `text` is a number the script compiler reads as it is written:
// digits within the unsigned 64-bit range, or a real within the range of a
// double. Longer digits or a larger exponent would stop a script compiling.
bool IsScriptNumber(const QString& text);

// A Pascal string literal for `text`: in single quotes with quotes doubled
// and control characters written as #n, so the literal always compiles.
QString PascalStringLiteral(const QString& text);

// How a literal operand is written: quoted as text, or as it stands.
enum class TTargetType { ttString, ttNumber, ttDontCare };

// The text of one operand; nothing for no operand or an unknown type.
QString ProcessOperand(const shapes::Operand* operand, bool addBrackets, TTargetType targetType);
// The text of one expression, by its operator (compared case-sensitively).
QString ProcessExpression(const shapes::Expression* expression);

// One node of the parse-tree view.
struct TParseTreeNode {
    QString text;
    std::vector<TParseTreeNode> children;
};

// One of the flags the window lists, with its check mark.
struct TExpressionFlag {
    QString name;
    bool checked = false;
};

class TExpressionConversion {
public:
    // Set by the caller before Present; the expressions stay the caller's.
    const shapes::Expressions* item = nullptr;
    QString id;

    // What the window shows.
    QString caption;
    std::vector<TExpressionFlag> flags;
    QStringList expressionTexts;
    int selectedExpression = -1;
    QStringList treeColumns;
    std::vector<TParseTreeNode> tree;
    QStringList editorLines;

    // Rebuilds caption, flags, expression list, tree and editor from item and
    // id; without an item all but the caption are left empty.
    void Present();
    // The script line of expression `index` of item: the expression stored
    // with vorn.SetProperty, or else assigned to the function's result.
    QString ConvertExpression(int index) const;
    // Rebuilds the tree and the editor for expression `index`.
    void ProcessParseTree(int index);
    // "Convert all Expressions to one script".
    void ConvertAllExpressionsToOneScript();
    // "Convert all Expressions and put into script": converts, marks the
    // project changed when there is a script, copies the check marks into the
    // project's flags (marking it changed when one differs) and answers the
    // script for the main editor and the engine (empty: leave them as they are).
    QString ConvertAllExpressionsAndPutIntoScript(TProject& project);

    QString EditorText() const { return editorLines.join(QLatin1Char('\n')); }

    // The flag names in list order.
    static const QStringList& FlagNames();
};

} // namespace vorn

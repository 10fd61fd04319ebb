/*
 * Converts the expression trees of an expression set into Pascal script text and fills the view
 * state of TExpressionConversion. ProcessExpression writes an expression by its operator and calls
 * ProcessOperand for each operand, which calls back into ProcessExpression for nested expressions.
 * addExpressionNode and addOperandNode build the tree view over the same operands in the same way.
 * Present needs item and id set first: it resets every view field and then calls
 * ProcessParseTree(0). ConvertAllExpressionsAndPutIntoScript copies the check marks into the
 * project by index, so flags must stay in FlagNames order, which is the order Present fills it in.
 */
#include "project/expression_conversion.h"

#include "domain/json/json_mapping.h"
#include "project/project.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vorn {

namespace {

using shapes::Expression;
using shapes::Expressions;
using shapes::Operand;

// Whether a literal may stand unquoted in the script: a number the compiler
// takes as written, or a Boolean constant. Anything else is text and is
// written as a string, so no literal can add code of its own to the script.
bool isPlainValue(const QString& literal) {
    // The Boolean words match in any case, so "TRUE" also stays unquoted. A number outside
    // IsScriptNumber's range, such as "1e999", is treated as text.
    return IsScriptNumber(literal) || literal.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           literal.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// For example, "42" with ttDontCare is written as 42, and with ttString as '42'. "abc" is written
// as 'abc' for either target type.
QString literalText(const QString& literal, TTargetType targetType) {
    if (targetType == TTargetType::ttString || !isPlainValue(literal)) return PascalStringLiteral(literal);
    return literal;
}

// How an operator's operands are written: count, brackets and target types.
struct OperatorForm {
    // The operator text, compared case-sensitively with the expression's operator.
    const char* op;
    int operands;
    // Whether an operand that is a nested expression is wrapped in parentheses rather than padded
    // with spaces.
    bool brackets;
    // The target type of the first operand; rest is the target type of the second.
    TTargetType first;
    TTargetType rest;
};

// Comparisons use S on both sides, so literal operands are compared as text: "<" over variable x
// and literal 5 gives vorn.GetProperty('x') < '5'.
constexpr TTargetType S = TTargetType::ttString;
constexpr TTargetType D = TTargetType::ttDontCare;

// Binary operators written as "op1 <op> op2".
constexpr OperatorForm kInfix[] = {
    {"and", 2, true, D, D}, {"or", 2, true, D, D}, {"==", 2, true, S, S}, {"<", 2, true, S, S},
    {">", 2, true, S, S},   {"<=", 2, true, S, S}, {">=", 2, true, S, S}, {"<>", 2, true, S, S},
    {"+", 2, true, D, D},   {"-", 2, true, D, D},  {"*", 2, true, D, D},  {"/", 2, true, D, D},
    {"^", 2, true, D, D},
};

// The model's "==" is written as Pascal's "=". A bare "=" operator is handled elsewhere, where it
// passes its single operand through.
QString infixSymbol(const QString& op) {
    return op == QLatin1String("==") ? QStringLiteral("=") : op;
}

// The number of operands the tree view shows for an operator; 0 for none.
int treeOperandCount(const QString& op) {
    // Every infix operator shows two children. An unknown operator gets 0, so it adds no node to
    // the tree.
    for (const OperatorForm& form : kInfix)
        if (op == QLatin1String(form.op)) return 2;
    if (op == QLatin1String("tl1")) return 2;
    if (op == QLatin1String("not") || op == QLatin1String("=") || op == QLatin1String("sqrt")) return 1;
    if (op == QLatin1String("?") || op == QLatin1String("tl2")) return 3;
    return 0;
}

// Any index other than 0 or 1 gives the third operand; callers pass only 0 to 2.
const Operand* operandAt(const Expression& expression, int i) {
    switch (i) {
    case 0:
        return expression._operand1.get();
    case 1:
        return expression._operand2.get();
    default:
        return expression._operand3.get();
    }
}

// Declared ahead because operand and expression nodes recurse into each other.
void addExpressionNode(const Expression* expression, std::vector<TParseTreeNode>& into);

// A missing operand is shown as an error node, while an operand of an unknown type adds nothing.
void addOperandNode(const Operand* operand, std::vector<TParseTreeNode>& into) {
    if (!operand) {
        into.push_back({QStringLiteral("Error: operand not assigned"), {}});
    } else if (operand->_type == QLatin1String("variable")) {
        into.push_back({QStringLiteral("Variable: ") + operand->_variable, {}});
    } else if (operand->_type == QLatin1String("literal")) {
        into.push_back({QStringLiteral("Value: ") + operand->_literal, {}});
    } else if (operand->_type == QLatin1String("expression")) {
        addExpressionNode(operand->_expression.get(), into);
    }
}

void addExpressionNode(const Expression* expression, std::vector<TParseTreeNode>& into) {
    if (!expression) {
        into.push_back({QStringLiteral("Error: expression not asigned"), {}});
        return;
    }
    const int count = treeOperandCount(expression->_operator);
    // An expression with an unknown operator is left out of the tree together with all of its
    // operands.
    if (count == 0) return;
    TParseTreeNode node{expression->_operator, {}};
    // Children are gathered before the node is appended, so the finished node can be moved in
    // whole.
    for (int i = 0; i < count; ++i)
        addOperandNode(operandAt(*expression, i), node.children);
    into.push_back(std::move(node));
}

// The indent of each statement line inside a generated function body.
const QString kIndent = QStringLiteral("  ");

} // namespace

QStringList ScriptTextLines(const QString& script) {
    if (script.isEmpty()) return {};
    QString text = script;
    // "\r\n" is replaced before a lone '\r', or each Windows line break would split twice. For
    // example, "a\r\nb\rc\n" becomes "a\nb\nc\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Continuing the example, the split gives a, b, c and a trailing empty entry, which is dropped
    // here.
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

bool IsScriptNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) return false;
    // The text matched, so it is not empty and front() is valid. The sign is cut off, so
    // "-18446744073709551615" passes because its digits fit 64 bits.
    const QStringView magnitude = QStringView(text).sliced(text.front().isDigit() ? 0 : 1);
    bool ok = false;
    // Group 1 is the fraction and group 2 the exponent. With neither, the number is an integer,
    // and "18446744073709551616" fails here.
    if (!match.hasCaptured(1) && !match.hasCaptured(2)) {
        static_cast<void>(magnitude.toULongLong(&ok)); // only whether the digits fit
        return ok;
    }
    // The C locale always reads '.' as the decimal point. "1e400" converts to infinity and is
    // refused.
    const double value = QLocale::c().toDouble(magnitude, &ok);
    return ok && std::isfinite(value);
}

// For example, "it's\n" becomes 'it''s'#10: the quote is doubled, and the control character closes
// the quoted run and follows as #10.
QString PascalStringLiteral(const QString& text) {
    QString out;
    bool open = false;
    for (const QChar c : text) {
        if (c.unicode() < 32) {
            if (open) out += QLatin1Char('\'');
            open = false;
            out += QLatin1Char('#') + QString::number(c.unicode());
            continue;
        }
        if (!open) out += QLatin1Char('\'');
        open = true;
        if (c == QLatin1Char('\'')) out += QLatin1Char('\'');
        out += c;
    }
    if (open) out += QLatin1Char('\'');
    // An empty text produces no output, so it is written as ''.
    return out.isEmpty() ? QStringLiteral("''") : out;
}

// A variable is read through vorn.GetProperty with its name quoted, so a name cannot break out of
// the string.
QString ProcessOperand(const Operand* operand, bool addBrackets, TTargetType targetType) {
    if (!operand) return {};
    if (operand->_type == QLatin1String("variable"))
        return QStringLiteral("vorn.GetProperty(%1)").arg(PascalStringLiteral(operand->_variable));
    if (operand->_type == QLatin1String("literal")) return literalText(operand->_literal, targetType);
    if (operand->_type == QLatin1String("expression")) {
        const QString text = ProcessExpression(operand->_expression.get());
        // Without brackets a nested expression is padded with spaces, so its tokens do not run
        // into the surrounding text.
        return addBrackets ? QStringLiteral("(%1)").arg(text) : QStringLiteral(" %1 ").arg(text);
    }
    return {};
}

QString ProcessExpression(const Expression* expression) {
    if (!expression) return QStringLiteral("// expression not assigned");
    const QString& op = expression->_operator;
    const auto operand = [&](int i, bool brackets, TTargetType type) {
        return ProcessOperand(operandAt(*expression, i), brackets, type);
    };
    // For example, "+" over variable a and literal 1 gives vorn.GetProperty('a') + 1, and "=="
    // over literals 1 and 2 gives '1' = '2'.
    for (const OperatorForm& form : kInfix)
        if (op == QLatin1String(form.op))
            return operand(0, form.brackets, form.first) + QLatin1Char(' ') + infixSymbol(op) +
                   QLatin1Char(' ') + operand(1, form.brackets, form.rest);
    if (op == QLatin1String("not")) return QStringLiteral(" not (") + operand(0, false, D) + QLatin1Char(')');
    if (op == QLatin1String("=")) return operand(0, false, D);
    if (op == QLatin1String("sqrt")) return QStringLiteral("sqrt(") + operand(0, false, D) + QLatin1Char(')');
    // The condition keeps ttDontCare, so true stays unquoted, while literal branches are quoted as
    // text.
    if (op == QLatin1String("?"))
        return QStringLiteral("IfThen2(%1, %2, %3)")
            .arg(operand(0, true, D), operand(1, true, S), operand(2, true, S));
    if (op == QLatin1String("tl1"))
        return QStringLiteral("vorn.TableLookup(%1, %2)").arg(operand(0, true, S), operand(1, true, S));
    if (op == QLatin1String("tl2"))
        return QStringLiteral("vorn.TableLookupDual(%1, %2, %3)")
            .arg(operand(0, true, S), operand(1, true, S), operand(2, true, S));
    // An unknown operator converts to no text.
    return {};
}

// This order matches flagFields and flagValues, which pair names with fields by index.
const QStringList& TExpressionConversion::FlagNames() {
    static const QStringList names = {
        QStringLiteral("importBasicFileData"),
        QStringLiteral("importCompleteFileData"),
        QStringLiteral("isJSONResult"),
        QStringLiteral("evaluateOnAddToArea"),
        QStringLiteral("evaluateOnItemInfoButton"),
        QStringLiteral("evaluateOnItemInfoClose"),
        QStringLiteral("evaluateOnProposalCalculation"),
        QStringLiteral("evaluateOnItemInfoPropertyChange"),
    };
    return names;
}

namespace {

// The eight listed flags of an expression set and of a project, in list order.
template <class T> std::vector<bool*> flagFields(T& o) {
    // Pointers let the project's fields be written by list index. The template serves both an
    // expression set and a project.
    return {&o.importBasicFileData,           &o.importCompleteFileData,          &o.isJSONResult,
            &o.evaluateOnAddToArea,           &o.evaluateOnItemInfoButton,        &o.evaluateOnItemInfoClose,
            &o.evaluateOnProposalCalculation, &o.evaluateOnItemInfoPropertyChange};
}
template <class T> std::vector<bool> flagValues(const T& o) {
    return {o.importBasicFileData,           o.importCompleteFileData,          o.isJSONResult,
            o.evaluateOnAddToArea,           o.evaluateOnItemInfoButton,        o.evaluateOnItemInfoClose,
            o.evaluateOnProposalCalculation, o.evaluateOnItemInfoPropertyChange};
}

} // namespace

void TExpressionConversion::Present() {
    caption = QStringLiteral("Content of %1").arg(id);
    flags.clear();
    expressionTexts.clear();
    selectedExpression = -1;
    // Without an expression set (a slot holding "null") the window shows
    // nothing: contents left from the set shown before would stand under
    // this slot's caption, and their check marks would reach the project.
    if (!item) {
        treeColumns = QStringList{QStringLiteral("Parse Tree")};
        tree.clear();
        editorLines.clear();
        return;
    }
    // Flag i takes value i, since both lists are in FlagNames order.
    const std::vector<bool> values = flagValues(*item);
    for (qsizetype i = 0; i < FlagNames().size(); ++i)
        flags.push_back({FlagNames()[i], values[size_t(i)]});
    for (const Expression& expression : item->_expressions)
        expressionTexts << shapes::toJsonText(expression);
    // An empty expression list is handled inside ProcessParseTree, which then builds no expression
    // node.
    ProcessParseTree(0);
    selectedExpression = item->_expressions.empty() ? -1 : 0;
    // The first script expression replaces the converted lines that ProcessParseTree just wrote to
    // the editor.
    if (!item->_scriptExpressions.empty())
        editorLines = ScriptTextLines(item->_scriptExpressions.front().script);
}

QString TExpressionConversion::ConvertExpression(int index) const {
    // An index out of range, or a missing item, gives a script comment instead of a statement.
    if (!item || index < 0 || size_t(index) >= item->_expressions.size())
        return QStringLiteral("// parse tree is empty");
    const Expression& expression = item->_expressions[size_t(index)];
    const QString text = ProcessExpression(&expression);
    // A bare expression is no statement in the Pascal dialect: without result
    // storage the line makes the expression the function's result.
    if (!item->isStoreResultInItem) return QStringLiteral("Result := %1;").arg(text);
    // For example, storage property Total gives vorn.SetProperty('Total', …);.
    return QStringLiteral("vorn.SetProperty(%1, %2);")
        .arg(PascalStringLiteral(expression.resultStoragePropertyName), text);
}

void TExpressionConversion::ProcessParseTree(int index) {
    tree.clear();
    treeColumns = QStringList{QStringLiteral("Parse Tree")};
    // The storage node hangs under the tree's root. It stands alone when there is no root, either
    // because the index is out of range or because the operator is unknown.
    const bool within = item && index >= 0 && size_t(index) < item->_expressions.size();
    if (within) addExpressionNode(&item->_expressions[size_t(index)], tree);
    if (item && item->isStoreResultInItem) {
        const QString storage =
            within ? item->_expressions[size_t(index)].resultStoragePropertyName : QString();
        TParseTreeNode node{QStringLiteral("Result Storage Property: ") + storage, {}};
        if (tree.empty())
            tree.push_back(std::move(node));
        else
            tree.front().children.push_back(std::move(node));
    }
    // The single converted line is wrapped in a complete Calculate function.
    editorLines = QStringList{QStringLiteral("function Calculate;"), QStringLiteral("begin"),
                              kIndent + ConvertExpression(index), QStringLiteral("end;")};
}

void TExpressionConversion::ConvertAllExpressionsToOneScript() {
    editorLines.clear();
    if (!item) return;
    if (!item->_expressions.empty()) {
        // All conversions share one Calculate function. The first script expression's lines follow
        // it, and with neither present the editor stays empty.
        editorLines << QStringLiteral("function Calculate;") << QStringLiteral("begin");
        for (size_t i = 0; i < item->_expressions.size(); ++i)
            editorLines << kIndent + ConvertExpression(int(i));
        editorLines << QStringLiteral("end;");
    }
    if (!item->_scriptExpressions.empty())
        editorLines << ScriptTextLines(item->_scriptExpressions.front().script);
}

QString TExpressionConversion::ConvertAllExpressionsAndPutIntoScript(TProject& project) {
    ConvertAllExpressionsToOneScript();
    QString script;
    // An empty editor leaves the returned script empty and does not mark the project changed.
    if (!editorLines.isEmpty()) {
        script = EditorText();
        project.isChanged = true;
    }
    const std::vector<bool*> fields = flagFields(project);
    // The loop is bounded by both sizes, so with no item shown, flags is empty and no field is
    // copied.
    for (size_t i = 0; i < fields.size() && i < flags.size(); ++i) {
        // A flag taken over is a change to save, as a tick of its check mark is.
        if (*fields[i] != flags[i].checked) project.isChanged = true;
        *fields[i] = flags[i].checked;
    }
    return script;
}

} // namespace vorn

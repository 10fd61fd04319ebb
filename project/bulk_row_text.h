#pragma once

// The text of one bulk-validation or bulk-message row as the row dialogs
// write it into a script: the operations and colour and visibility choices
// they offer, which compare values each operation uses, the help text of an
// operation and the row itself. Every text the author types becomes either a
// constant name, a number or one string literal, so a row always compiles and
// cannot carry statements of its own.

#include <QString>
#include <QStringList>

namespace vorn {

// The rule operations, in list order ("valEquals" .. "valAlways").
const QStringList& BulkOperationNames();
// The colour choices ("valDefault", "valDontChange" and the named colours).
const QStringList& BulkColorNames();
// The visibility choices ("valTrue", "valFalse", "valDontChange").
const QStringList& BulkVisibilityNames();

// How an operation uses the two compare values, and its help text.
struct BulkOperationForm {
    bool value1Enabled = true;
    bool value2Enabled = false;
    QString information;
};
// The form of an operation by name; an unknown name gives the first one's.
BulkOperationForm BulkOperationFormOf(const QString& operation);

// The text that stands for a compare value in the row: "valIgnore" in any
// case unchanged, a number in the script's notation, anything else as a
// string literal.
QString GetValueText(const QString& text);
// A colour choice: a constant's name or a whole number unchanged, anything
// else as a string literal.
QString BulkColorText(const QString& text);

// The condition both kinds of row start with.
struct BulkRowCondition {
    QString propertyName;
    QString operation;
    QString value1;
    QString value2;
};

struct BulkValidationRowInput : BulkRowCondition {
    QString trueColor;
    QString falseColor;
    QString trueVisibility;
    QString falseVisibility;
};
// "['name', operation, value, value2, trueColor, falseColor, trueVisibility, falseVisibility],"
QString BulkValidationRow(const BulkValidationRowInput& input);

struct BulkVornMessageRowInput : BulkRowCondition {
    QString message;
};
// "['name', operation, value, value2, 'message', false],"; the name is empty for valAlways.
QString BulkVornMessageRow(const BulkVornMessageRowInput& input);

} // namespace vorn

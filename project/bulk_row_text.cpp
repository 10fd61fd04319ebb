/*
 * Builds the script text of bulk-validation and bulk-message rows from what the row dialogs
 * collect. Fixed choices (operation and visibility) are snapped to their listed names by listed.
 * Compare values go through GetValueText and colours through BulkColorText. Property names and
 * messages become string literals through PascalStringLiteral. BulkOperationFormOf supplies each
 * operation's enabled compare values and help text from one table.
 */
#include "project/bulk_row_text.h"

#include "platform/rtl/conversions.h"
#include "project/expression_conversion.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vorn {

namespace {

// Prefix of every help text, followed by a CR LF line break.
const QString kOperation = QStringLiteral("Operation:\r\n");

// A choice from a fixed list; anything else falls back to the list's first
// entry, so a row never carries a name the script does not know.
QString listed(const QStringList& names, const QString& text) {
    // Matching ignores case but returns the listed spelling: "VALLESS" gives "valLess", and "foo"
    // gives the first entry, which is "valEquals" for operations.
    for (const QString& name : names)
        if (name.compare(text, Qt::CaseInsensitive) == 0) return name;
    return names.front();
}

} // namespace

const QStringList& BulkOperationNames() {
    static const QStringList names = {
        QStringLiteral("valEquals"),        QStringLiteral("valLess"),
        QStringLiteral("valGreater"),       QStringLiteral("valNotEqual"),
        QStringLiteral("valLessOrEqual"),   QStringLiteral("valGreaterOrEqual"),
        QStringLiteral("valInRange"),       QStringLiteral("valNotInRange"),
        QStringLiteral("valIsNullOrEmpty"), QStringLiteral("valIsNotNullOrEmpty"),
        QStringLiteral("valAlways"),
    };
    return names;
}

const QStringList& BulkColorNames() {
    static const QStringList names = {
        QStringLiteral("valDefault"),         QStringLiteral("valDontChange"),
        QStringLiteral("TarvickBrandGreen"),  QStringLiteral("TarvickLightGreen"),
        QStringLiteral("TarvickPrimaryBlue"), QStringLiteral("TarvickLightBlue"),
        QStringLiteral("TarvickDarkGray"),    QStringLiteral("TarvickMediumGray"),
        QStringLiteral("TarvickLightGray"),   QStringLiteral("TarvickVeryLightGray"),
        QStringLiteral("TarvickDangerRed"),   QStringLiteral("TarvickActiveYellow"),
    };
    return names;
}

const QStringList& BulkVisibilityNames() {
    static const QStringList names = {QStringLiteral("valTrue"), QStringLiteral("valFalse"),
                                      QStringLiteral("valDontChange")};
    return names;
}

BulkOperationForm BulkOperationFormOf(const QString& operation) {
    struct Entry {
        const char* name;
        bool value1;
        bool value2;
        const char* text;
    };
    // value1 and value2 say which compare values an operation reads: both for the range
    // operations, none for the null checks and valAlways. Help texts put "\n\r" between the
    // expression and its explanation.
    static const Entry entries[] = {
        {"valEquals", true, false, "propertyValue == value"},
        {"valLess", true, false, "propertyValue < value"},
        {"valGreater", true, false, "propertyValue > value"},
        {"valNotEqual", true, false, "propertyValue != value"},
        {"valLessOrEqual", true, false, "propertyValue <= value"},
        {"valGreaterOrEqual", true, false, "propertyValue >= value"},
        {"valInRange", true, true, "propertyValue in [value, value2]"},
        {"valNotInRange", true, true, "propertyValue not in [value, value2]"},
        {"valIsNullOrEmpty", false, false,
         "propertyValue == Null or propertyValue == '\n\rTrue if the value is null or an empty string"},
        {"valIsNotNullOrEmpty", false, false,
         "propertyValue != Null or propertyValue != '\n\rTrue if the value is NOT null or NOT an empty "
         "string"},
        {"valAlways", false, false, "True\n\rAlways true, the true case will always be used."},
    };
    const Entry* found = &entries[0];
    // Unlike listed, this match is case-sensitive; an unknown name keeps entries[0], the valEquals
    // form.
    for (const Entry& e : entries)
        if (operation == QLatin1String(e.name)) found = &e;
    return {found->value1, found->value2, kOperation + QString::fromLatin1(found->text)};
}

QString GetValueText(const QString& text) {
    // The sentinel keeps the case the author typed, since only the lowered text is compared.
    if (text.toLower() == QLatin1String("valignore")) return text;
    if (IsScriptNumber(text)) return text;
    // A number in the author's own notation ("12,5"), or one with more
    // digits than the compiler takes, is written as the script reads
    // numbers; unchanged it would split the row in two or not compile.
    double value = 0;
    // Output uses the shortest round-trip 'g' form: if TryStrToFloat reads the text as 12.5 the
    // row gets 12.5, and 1e20 gives 1e+20. Infinities and NaN fall through to a string literal.
    if (TryStrToFloat(text, value) && std::isfinite(value))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    return PascalStringLiteral(text);
}

QString BulkColorText(const QString& text) {
    // A constant's name (listed or typed, such as valIgnore) or a whole
    // number is one operand whatever it is, so it stays as typed.
    static const QRegularExpression operand(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*|\\$[0-9A-Fa-f]{1,16}|[+-]?[0-9]{1,19})$"));
    // The pattern matches a whole identifier, a $ hex number of up to 16 digits, or a signed
    // decimal of up to 19 digits. So "valIgnore" and "$FF00" stay as typed, while "light blue"
    // becomes a string literal.
    if (operand.match(text).hasMatch()) return text;
    return PascalStringLiteral(text);
}

QString BulkValidationRow(const BulkValidationRowInput& input) {
    // The multi-argument arg fills %1..%8 in one pass, so a value whose own text contains %2 is
    // not substituted again.
    return QStringLiteral("[%1, %2, %3, %4, %5, %6, %7, %8],")
        .arg(PascalStringLiteral(input.propertyName), listed(BulkOperationNames(), input.operation),
             GetValueText(input.value1), GetValueText(input.value2), BulkColorText(input.trueColor),
             BulkColorText(input.falseColor), listed(BulkVisibilityNames(), input.trueVisibility),
             listed(BulkVisibilityNames(), input.falseVisibility));
}

QString BulkVornMessageRow(const BulkVornMessageRowInput& input) {
    const QString operation = listed(BulkOperationNames(), input.operation);
    // valAlways ignores the property, so its row carries an empty name literal; the final false is
    // written the same way in every message row.
    const QString name = operation == QLatin1String("valAlways") ? QString() : input.propertyName;
    return QStringLiteral("[%1, %2, %3, %4, %5, false],")
        .arg(PascalStringLiteral(name), operation, GetValueText(input.value1), GetValueText(input.value2),
             PascalStringLiteral(input.message));
}

} // namespace vorn

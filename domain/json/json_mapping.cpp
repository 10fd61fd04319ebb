/*
 * Implements the non-template helpers that the JSON mapping templates call: error reporting with
 * dotted member paths, conversion of each scalar kind from a json::Value, the date-time encoding,
 * and forwarders to the platform JSON reader and writer. Every readScalar checks the value's kind
 * first and throws EJsonConversionError through conversionError, which names the member path and
 * the kind found. Callers pass paths built by memberPath and indexed array paths, so a nested
 * failure names a path such as "items[0].filter.areaItemType".
 */
#include "domain/json/json_mapping.h"

#include "platform/json/json_helpers.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_writer.h"

#include <cmath>
#include <limits>

namespace vorn::shapes {

namespace detail {

namespace {

// Gives the article-prefixed kind name used in the "found ..." half of error messages; the
// trailing return covers a kind outside the listed enumerators.
const char* kindName(const json::Value& value) {
    switch (value.kind()) {
    case json::Kind::Null:
        return "null";
    case json::Kind::Boolean:
        return "a Boolean";
    case json::Kind::Number:
        return "a number";
    case json::Kind::String:
        return "a string";
    case json::Kind::Array:
        return "an array";
    case json::Kind::Object:
        return "an object";
    }
    return "a value";
}

} // namespace

// Joins a parent path and a member name with a dot, with no leading dot at the top level: "" and
// "items" give "items", while "items[2]" and "id" give "items[2].id".
QString memberPath(const QString& path, const char* name) {
    const QString member = QString::fromLatin1(name);
    return path.isEmpty() ? member : path + u'.' + member;
}

// Always throws. An empty path means the failing value is the document itself. For path
// "filter.filterMode", expected "a string" and a number found, the message reads: JSON member
// "filter.filterMode": expected a string, found a number.
void conversionError(const QString& path, const char* expected, const json::Value& found) {
    const QString where =
        path.isEmpty() ? QStringLiteral("The JSON document") : QStringLiteral("JSON member \"%1\"").arg(path);
    throw EJsonConversionError(
        QStringLiteral("%1: expected %2, found %3")
            .arg(where, QLatin1StringView(expected), QLatin1StringView(kindName(found))));
}

json::Value dateToJson(const QDateTime& value) {
    // An invalid date-time is written as kZeroDateText, which the QDateTime readScalar turns back
    // into an invalid value, so the pair round-trips.
    if (!value.isValid()) return json::Value::string(QString::fromLatin1(kZeroDateText));
    return json::Value::string(json::formatIsoDateTime(value));
}

void readScalar(const json::Value& value, QString& out, const QString& path) {
    if (!value.isString()) conversionError(path, "a string", value);
    out = value.stringValue();
}

void readScalar(const json::Value& value, bool& out, const QString& path) {
    if (!value.isBool()) conversionError(path, "a Boolean", value);
    out = value.toBool();
}

void readScalar(const json::Value& value, qint32& out, const QString& path) {
    if (!value.isNumber()) conversionError(path, "a 32-bit integer", value);
    // "7.0" is accepted: writers that emit every number as a double spell integers that way.
    const double number = value.toDouble();
    // The negated form also rejects NaN, because every comparison with NaN is false. Traced: 7.0
    // passes both tests and stores 7; 7.5 fails the truncation test; 3000000000 exceeds the 32-bit
    // maximum; each failure throws with the number's text.
    if (!(number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max()) ||
        number != std::trunc(number))
        throw EJsonConversionError(
            QStringLiteral("JSON member \"%1\": %2 is not a 32-bit integer").arg(path, value.numberText()));
    out = static_cast<qint32>(number);
}

void readScalar(const json::Value& value, double& out, const QString& path) {
    if (!value.isNumber()) conversionError(path, "a number", value);
    out = value.toDouble();
}

void readScalar(const json::Value& value, QDateTime& out, const QString& path) {
    if (!value.isString()) conversionError(path, "a date-time string", value);
    const QString& text = value.stringValue();
    // An empty string and kZeroDateText both read as an invalid QDateTime without being parsed.
    if (text.isEmpty() || text == QLatin1StringView(kZeroDateText)) {
        out = QDateTime();
        return;
    }
    const auto parsed = json::parseIsoDateTime(text);
    if (!parsed)
        throw EJsonConversionError(
            QStringLiteral("JSON member \"%1\": \"%2\" is not an ISO 8601 date-time").arg(path, text));
    out = *parsed;
}

void readScalar(const json::Value& value, QStringList& out, const QString& path) {
    if (!value.isArray()) conversionError(path, "an array of strings", value);
    // The list is built locally and moved into out only after every element has been checked, so a
    // failure leaves out unchanged.
    QStringList list;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const json::Value& element = value.at(i);
        if (!element.isString())
            conversionError(QStringLiteral("%1[%2]").arg(path).arg(i), "a string", element);
        list.append(element.stringValue());
    }
    out = std::move(list);
}

} // namespace detail

// Forwards to the platform writer; the platform reader and writer headers are included only in
// this file.
QString toJsonText(const json::Value& value) {
    return json::toJsonString(value);
}

// Forwards to json::parse; whatever it throws for text that is not JSON passes through to callers
// such as fromJsonText.
json::Value parseJsonText(const QString& text) {
    return json::parse(text);
}

} // namespace vorn::shapes

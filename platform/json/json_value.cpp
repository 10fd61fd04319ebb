#include "platform/json/json_value.h"

#include "platform/json/json_error.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vorn::json {

namespace {

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return "a Boolean";
    case Kind::Number:
        return "a number";
    case Kind::String:
        return "a string";
    case Kind::Array:
        return "an array";
    case Kind::Object:
        return "an object";
    }
    // Reached only for a value outside the enumerators, which the switch does not name.
    return "a value";
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Scans the JSON number grammar; tells whether a fraction or exponent was present.
bool scanNumber(QStringView text, bool* integral) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'-') ++i;
    if (i >= n || !isDigit(text[i])) return false;
    // A leading zero stands alone: for "01" the scan stops after the zero and the final i == n
    // check fails.
    if (text[i] == u'0') {
        ++i;
    } else {
        while (i < n && isDigit(text[i]))
            ++i;
    }
    bool plain = true;
    if (i < n && text[i] == u'.') {
        plain = false;
        ++i;
        // A point needs at least one digit after it, so "1." and "1.e5" are rejected.
        if (i >= n || !isDigit(text[i])) return false;
        while (i < n && isDigit(text[i]))
            ++i;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        plain = false;
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        // The exponent, after an optional sign, also needs a digit: "1e" and "1e+" fail.
        if (i >= n || !isDigit(text[i])) return false;
        while (i < n && isDigit(text[i]))
            ++i;
    }
    if (integral) *integral = plain;
    // Any trailing text fails here, e.g. "1 " or "1x".
    return i == n;
}

// Digits17 style: round to 17 significant digits, drop trailing zeros, fixed notation for
// decimal exponents -3..17, scientific ("1.5E-5") otherwise, ".0" when neither point nor "E".
QString formatDigits17(double value) {
    // This also catches -0.0, which compares equal to 0, so no sign is written for it.
    if (value == 0) return QStringLiteral("0.0");
    // to_chars, unlike printf, writes a point whatever LC_NUMERIC says.
    char buffer[64];
    // Precision 16 after the point gives 17 significant digits, and one byte is kept back for the
    // terminator written next; 0.1 gives "1.0000000000000001e-01".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value),
                                       std::chars_format::scientific, 16);
    *written.ptr = '\0';
    // buffer: "d.dddddddddddddddde[+-]xx"
    std::string digits;
    digits += buffer[0];
    const char* p = buffer + 2;
    while (*p != 'e')
        digits += *p++;
    const int exponent10 = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // For 0.1, digits "10000000000000001" and exponent10 -1 give e = 0, so the first branch yields
    // "0.10000000000000001"; for 12.0, digits "12" and e = 2 take the second branch and give "12",
    // to which ".0" is added below.
    const int e = exponent10 + 1; // digits before the decimal point
    std::string out = value < 0 ? "-" : "";
    // Fixed notation for e from -3 to 17, i.e. decimal exponents -4..16: 0.0001 (e = -3) stays
    // "0.0001", while 1.5e-5 (e = -4) becomes "1.5E-5" and 1e20 (e = 21) becomes "1E20".
    if (e >= -3 && e <= 17) {
        const int len = static_cast<int>(digits.size());
        if (e <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-e), '0');
            out += digits;
        } else if (e >= len) {
            out += digits;
            out.append(static_cast<size_t>(e - len), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(e));
            out += '.';
            out += digits.substr(static_cast<size_t>(e));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(e - 1);
    }
    if (out.find_first_of(".E") == std::string::npos) out += ".0";
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace

bool isNumberText(QStringView text) {
    return scanNumber(text, nullptr);
}

bool isInt64Text(QStringView text) {
    bool integral = false;
    if (!scanNumber(text, &integral) || !integral) return false;
    bool ok = false;
    (void)text.toLongLong(&ok);
    return ok;
}

QString formatNumber(double value, NumberStyle style) {
    // Checked before either style runs, so neither formatter ever sees NaN or an infinity.
    if (!std::isfinite(value))
        throw EJsonWriteError(QStringLiteral("JSON cannot hold the number %1").arg(value));
    if (style == NumberStyle::Digits17) return formatDigits17(value);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

Value Value::boolean(bool value) {
    Value v;
    v.m_kind = Kind::Boolean;
    v.m_bool = value;
    return v;
}

Value Value::string(QString text) {
    Value v;
    v.m_kind = Kind::String;
    v.m_text = std::move(text);
    return v;
}

Value Value::number(qint64 value) {
    Value v;
    v.m_kind = Kind::Number;
    v.m_text = QString::number(value);
    return v;
}

Value Value::number(double value, NumberStyle style) {
    Value v;
    v.m_kind = Kind::Number;
    v.m_text = formatNumber(value, style);
    return v;
}

Value Value::numberFromText(QString text) {
    if (!isNumberText(text)) throw EJsonTypeError(QStringLiteral("\"%1\" is not a JSON number").arg(text));
    Value v;
    v.m_kind = Kind::Number;
    v.m_text = std::move(text);
    return v;
}

Value Value::array() {
    Value v;
    v.m_kind = Kind::Array;
    return v;
}

Value Value::object() {
    Value v;
    v.m_kind = Kind::Object;
    return v;
}

void Value::require(Kind kind, const char* what) const {
    if (m_kind != kind)
        throw EJsonTypeError(QStringLiteral("Expected %1, found %2")
                                 .arg(QLatin1StringView(what), QLatin1StringView(kindName(m_kind))));
}

bool Value::toBool() const {
    require(Kind::Boolean, kindName(Kind::Boolean));
    return m_bool;
}

const QString& Value::stringValue() const {
    require(Kind::String, kindName(Kind::String));
    return m_text;
}

const QString& Value::numberText() const {
    require(Kind::Number, kindName(Kind::Number));
    return m_text;
}

bool Value::isIntegerNumber() const {
    return m_kind == Kind::Number && isInt64Text(m_text);
}

qint64 Value::toInt64() const {
    if (!isIntegerNumber()) {
        // Throws a kind error for non-numbers; only a number whose text is not a 64-bit integer,
        // such as "1.5" or "1E3", reaches the next line.
        require(Kind::Number, kindName(Kind::Number));
        throw EJsonTypeError(QStringLiteral("Expected a 64-bit integer, found %1").arg(m_text));
    }
    return m_text.toLongLong();
}

double Value::toDouble() const {
    require(Kind::Number, kindName(Kind::Number));
    // QString::toDouble reads the point whatever LC_NUMERIC says (strtod would
    // stop at it under a decimal-comma locale); like strtod, a magnitude beyond
    // the largest double gives infinity and one below the smallest gives 0.
    return m_text.toDouble();
}

qsizetype Value::size() const {
    require(Kind::Array, kindName(Kind::Array));
    return static_cast<qsizetype>(m_elements.size());
}

const Value& Value::at(qsizetype index) const {
    // size() requires an array, so a non-array throws the kind error before the range is checked.
    if (index < 0 || index >= size())
        throw EJsonTypeError(
            QStringLiteral("Array index %1 out of range (%2 elements)").arg(index).arg(size()));
    return m_elements[static_cast<size_t>(index)];
}

Value& Value::at(qsizetype index) {
    // Reuses the const overload's checks; the cast only removes the const added on the line
    // itself.
    return const_cast<Value&>(static_cast<const Value&>(*this).at(index));
}

void Value::append(Value value) {
    require(Kind::Array, kindName(Kind::Array));
    m_elements.push_back(std::move(value));
}

const std::vector<Value>& Value::elements() const {
    require(Kind::Array, kindName(Kind::Array));
    return m_elements;
}

qsizetype Value::memberCount() const {
    require(Kind::Object, kindName(Kind::Object));
    return static_cast<qsizetype>(m_members.size());
}

const Member& Value::member(qsizetype index) const {
    // memberCount() requires an object, so a non-object throws the kind error before the range is
    // checked.
    if (index < 0 || index >= memberCount())
        throw EJsonTypeError(
            QStringLiteral("Member index %1 out of range (%2 members)").arg(index).arg(memberCount()));
    return m_members[static_cast<size_t>(index)];
}

Member& Value::member(qsizetype index) {
    return const_cast<Member&>(static_cast<const Value&>(*this).member(index));
}

const Value* Value::find(QStringView name) const {
    require(Kind::Object, kindName(Kind::Object));
    // Linear scan in member order with exact comparison, so with duplicate names the first one
    // wins.
    for (const Member& m : m_members)
        if (m.name == name) return &m.value;
    return nullptr;
}

Value* Value::find(QStringView name) {
    return const_cast<Value*>(static_cast<const Value&>(*this).find(name));
}

void Value::add(QString name, Value value) {
    require(Kind::Object, kindName(Kind::Object));
    // No lookup is done, so a repeated name becomes a second member.
    m_members.push_back(Member{std::move(name), std::move(value)});
}

const std::vector<Member>& Value::members() const {
    require(Kind::Object, kindName(Kind::Object));
    return m_members;
}

bool operator==(const Value& a, const Value& b) {
    if (a.m_kind != b.m_kind) return false;
    switch (a.m_kind) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return a.m_bool == b.m_bool;
    case Kind::Number:
    case Kind::String:
        // Number texts are compared as written, so "1e2" and "100" are unequal.
        return a.m_text == b.m_text;
    case Kind::Array:
        return a.m_elements == b.m_elements;
    case Kind::Object:
        // Members compare pairwise in order, names included, so the same members in another order
        // are unequal.
        return a.m_members == b.m_members;
    }
    return false;
}

} // namespace vorn::json

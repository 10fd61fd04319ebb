#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace vorn::json {

// Nesting bound of parsed and written documents; deeper input is an error, not a stack overflow.
inline constexpr int kDefaultMaxDepth = 512;

enum class Kind { Null, Boolean, Number, String, Array, Object };

// How a double becomes number text.
enum class NumberStyle {
    // The shortest text that reads back to the same double ("0.1", "12", "1e+20").
    Shortest,
    // At most 17 significant digits, "E" notation outside 1E-4..1E17, and ".0" appended when the
    // text has neither point nor exponent ("12.0", "0.10000000000000001", "1E20").
    Digits17,
};

struct Member;

// One JSON value. Objects keep their members in document order and may carry a name twice
// (lookups find the first); numbers keep their text exactly as written, so an integer and a
// float of the same value ("7" and "7.0") stay distinguishable.
class Value {
public:
    Value() = default; // null

    static Value null() { return Value(); }
    static Value boolean(bool value);
    static Value string(QString text);
    static Value number(qint64 value);
    static Value number(double value, NumberStyle style = NumberStyle::Shortest);
    // A number from its text; throws EJsonTypeError when the text is not a JSON number.
    static Value numberFromText(QString text);
    static Value array();
    static Value object();

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isBool() const { return m_kind == Kind::Boolean; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isString() const { return m_kind == Kind::String; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isObject() const { return m_kind == Kind::Object; }

    // Typed access; each throws EJsonTypeError on a value of another kind.
    bool toBool() const;
    const QString& stringValue() const;
    const QString& numberText() const;
    // True when the number's text is a 64-bit decimal integer ("42", "-3"; not "1.0", "1E3").
    bool isIntegerNumber() const;
    // Requires an integer number (see isIntegerNumber).
    qint64 toInt64() const;
    double toDouble() const;

    // Arrays.
    qsizetype size() const;
    const Value& at(qsizetype index) const;
    Value& at(qsizetype index);
    void append(Value value);
    const std::vector<Value>& elements() const;

    // Objects.
    qsizetype memberCount() const;
    const Member& member(qsizetype index) const;
    Member& member(qsizetype index);
    // The first member of that name (compared exactly), or nullptr.
    const Value* find(QStringView name) const;
    Value* find(QStringView name);
    // Appends a member; an existing member of the same name is kept.
    void add(QString name, Value value);
    const std::vector<Member>& members() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    void require(Kind kind, const char* what) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    QString m_text; // string content or number text
    std::vector<Value> m_elements;
    std::vector<Member> m_members;
};

struct Member {
    QString name;
    Value value;

    friend bool operator==(const Member& a, const Member& b) = default;
};

// Whether `text` is a JSON number ("-0.5e3" yes; "+1", "01", ".5", "NaN" no).
bool isNumberText(QStringView text);
// Whether `text` is a 64-bit decimal integer without fraction or exponent.
bool isInt64Text(QStringView text);
// `value` as number text in the given style; throws EJsonWriteError for NaN and infinities.
QString formatNumber(double value, NumberStyle style = NumberStyle::Shortest);

} // namespace vorn::json

#pragma once

// The object-to-JSON mapping of the JSON shapes kept in entities and files.
//
// A shape is a plain struct with a static `mapJson(self, visitor)` that lists its fields in
// declaration order under their JSON names:
//
//     template <class Self, class V> static void mapJson(Self& self, V& v) {
//         v.field("name", self.name);
//         v.field("value", self.value);
//     }
//
// Writing emits every field in that order: texts as strings, integers and doubles as numbers,
// Booleans, date-times as ISO 8601 UTC text, string lists and object vectors as arrays, and a
// nested object member as an object or null when it holds none. Reading starts from the plain
// new object (empty texts, zeros, false, no nested objects, empty arrays): absent members and
// null values keep those, members the shape does not declare are ignored, a name given twice
// counts once (the first), and a value of the wrong kind is an EJsonConversionError naming the
// member.

#include "platform/json/json_error.h"
#include "platform/json/json_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>
#include <vector>

namespace vorn::shapes {

using json::EJsonError; // the macro needs an unqualified base
VORN_DECLARE_EXCEPTION(EJsonConversionError, EJsonError);

// A date-time that holds no value stands for the zero of the day count, written as this text
// (and this text reads back as no value).
inline constexpr char kZeroDateText[] = "1899-12-30T00:00:00.000Z";

template <class T> json::Value toJsonValue(const T& object);
template <class T> void readJsonObject(const json::Value& value, T& out, const QString& path = {});

namespace detail {

json::Value dateToJson(const QDateTime& value);
[[noreturn]] void conversionError(const QString& path, const char* expected, const json::Value& found);
void readScalar(const json::Value& value, QString& out, const QString& path);
void readScalar(const json::Value& value, bool& out, const QString& path);
void readScalar(const json::Value& value, qint32& out, const QString& path);
void readScalar(const json::Value& value, double& out, const QString& path);
void readScalar(const json::Value& value, QDateTime& out, const QString& path);
void readScalar(const json::Value& value, QStringList& out, const QString& path);
QString memberPath(const QString& path, const char* name);

class ObjectWriter {
public:
    json::Value result = json::Value::object();

    void field(const char* name, const QString& v) { add(name, json::Value::string(v)); }
    void field(const char* name, bool v) { add(name, json::Value::boolean(v)); }
    void field(const char* name, qint32 v) { add(name, json::Value::number(qint64(v))); }
    void field(const char* name, double v) { add(name, json::Value::number(v)); }
    void field(const char* name, const QDateTime& v) { add(name, dateToJson(v)); }
    void field(const char* name, const QStringList& v) {
        json::Value array = json::Value::array();
        for (const QString& s : v)
            array.append(json::Value::string(s));
        add(name, std::move(array));
    }
    template <class T> void field(const char* name, const std::unique_ptr<T>& v) {
        add(name, v ? toJsonValue(*v) : json::Value::null());
    }
    template <class T> void field(const char* name, const std::vector<T>& v) {
        json::Value array = json::Value::array();
        for (const T& item : v)
            array.append(toJsonValue(item));
        add(name, std::move(array));
    }
    // A nested object held by value (always present).
    template <class T> void field(const char* name, const T& v) { add(name, toJsonValue(v)); }

private:
    void add(const char* name, json::Value value) { result.add(QString::fromLatin1(name), std::move(value)); }
};

class ObjectReader {
public:
    ObjectReader(const json::Value& object, const QString& path) : m_object(object), m_path(path) {}
    // The object being read, for a member that needs a lookup of its own.
    const json::Value& object() const { return m_object; }

    void field(const char* name, QString& v) { scalar(name, v); }
    void field(const char* name, bool& v) { scalar(name, v); }
    void field(const char* name, qint32& v) { scalar(name, v); }
    void field(const char* name, double& v) { scalar(name, v); }
    void field(const char* name, QDateTime& v) { scalar(name, v); }
    void field(const char* name, QStringList& v) { scalar(name, v); }
    template <class T> void field(const char* name, std::unique_ptr<T>& v) {
        const json::Value* value = find(name);
        if (!value || value->isNull()) return;
        auto object = std::make_unique<T>();
        readJsonObject(*value, *object, memberPath(m_path, name));
        v = std::move(object);
    }
    template <class T> void field(const char* name, std::vector<T>& v) {
        const json::Value* value = find(name);
        if (!value || value->isNull()) return;
        const QString path = memberPath(m_path, name);
        if (!value->isArray()) conversionError(path, "an array", *value);
        v.clear();
        for (qsizetype i = 0; i < value->size(); ++i) {
            const json::Value& element = value->at(i);
            if (element.isNull()) continue; // an empty slot holds no object
            T item{};
            readJsonObject(element, item, QStringLiteral("%1[%2]").arg(path).arg(i));
            v.push_back(std::move(item));
        }
    }
    template <class T> void field(const char* name, T& v) {
        const json::Value* value = find(name);
        if (!value || value->isNull()) return;
        readJsonObject(*value, v, memberPath(m_path, name));
    }

private:
    const json::Value* find(const char* name) const { return m_object.find(QString::fromLatin1(name)); }
    template <class S> void scalar(const char* name, S& v) {
        const json::Value* value = find(name);
        if (!value || value->isNull()) return;
        readScalar(*value, v, memberPath(m_path, name));
    }

    const json::Value& m_object;
    const QString& m_path;
};

} // namespace detail

// The object as a JSON object value.
template <class T> json::Value toJsonValue(const T& object) {
    detail::ObjectWriter writer;
    T::mapJson(object, writer);
    return std::move(writer.result);
}

// Reads a JSON object into `out` (normally a new object); `path` names the value in errors.
template <class T> void readJsonObject(const json::Value& value, T& out, const QString& path) {
    if (!value.isObject()) detail::conversionError(path, "an object", value);
    detail::ObjectReader reader(value, path);
    T::mapJson(out, reader);
}

// A new object read from a JSON value; nullptr for null.
template <class T> std::unique_ptr<T> fromJsonValue(const json::Value& value) {
    if (value.isNull()) return nullptr;
    auto object = std::make_unique<T>();
    readJsonObject(value, *object);
    return object;
}

// JSON text of the object; "null" for nullptr.
QString toJsonText(const json::Value& value);
template <class T>
requires(!std::is_pointer_v<T>) QString toJsonText(const T& object) {
    return toJsonText(toJsonValue(object));
}
template <class T> QString toJsonText(T* object) {
    return object ? toJsonText(*object) : QStringLiteral("null");
}
template <class T> QString toJsonText(const std::unique_ptr<T>& object) {
    return toJsonText(object.get());
}

// Parses `text` (EJsonParseError when it is not JSON) into a new object; nullptr for "null";
// EJsonConversionError when it is some other non-object value or a member has the wrong kind.
json::Value parseJsonText(const QString& text);
template <class T> std::unique_ptr<T> fromJsonText(const QString& text) {
    return fromJsonValue<T>(parseJsonText(text));
}

} // namespace vorn::shapes

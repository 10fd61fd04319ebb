#pragma once

#include "platform/orm/exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

namespace vorn::orm {

// JSON support of the mapping layer, shared by the entity-graph reader and
// writer: reserved member names, the value interfaces their document adapters
// implement, text helpers for dates and Base64, and their exception classes.

// A JSON value that does not convert to the member's type; the message begins
// "Incompatible json value. Cannot serialize to the proper type." + CR LF.
VORN_DECLARE_EXCEPTION(EIncompatibleJsonValueType, EOrmException);
// A member whose type has no JSON form.
VORN_DECLARE_EXCEPTION(EMemberTypeNotSupported, EOrmException);
// A variant of a type that has no JSON form.
VORN_DECLARE_EXCEPTION(EVariantTypeNotSupported, EOrmException);
// A dynamic property that the class does not have.
VORN_DECLARE_EXCEPTION(EDynamicPropertyNotFound, EOrmException);

enum class TJsonEnumMode { Ordinal, Text };

// Reserved member names of entity-graph JSON, with their defaults.
struct TJsonSettings {
    QString RefProperty = QStringLiteral("$ref");
    QString RefIdProperty = QStringLiteral("$id");
    QString TypeProperty = QStringLiteral("$typename");
    QString TypeSeparator = QStringLiteral(".");
    QString ProxyProperty = QStringLiteral("$proxy");
    QString ProxyKeyProperty = QStringLiteral("key");
    QString ProxyClassProperty = QStringLiteral("class");
    QString ProxyMemberProperty = QStringLiteral("member");
    QString ProxyListIndicator = QStringLiteral("list");
    QString ProxySingleIndicator = QStringLiteral("single");
    QString BlobProperty = QStringLiteral("$lazyblob");
    QString BlobKeyProperty = QStringLiteral("key");
    QString BlobClassProperty = QStringLiteral("class");
    QString BlobMemberProperty = QStringLiteral("member");
    TJsonEnumMode EnumMode = TJsonEnumMode::Text;
};

// Kinds of JSON values, in this order.
enum class TJsonValueType { String, Integer, Float, Object, Array, Boolean, Null };

class IJsonObject;
class IJsonArray;
class IJsonValue;
using IJsonValuePtr = std::shared_ptr<IJsonValue>;
using IJsonObjectPtr = std::shared_ptr<IJsonObject>;
using IJsonArrayPtr = std::shared_ptr<IJsonArray>;

// A view of one document node. Accessors that require a kind raise
// EIncompatibleJsonValueType when called on another kind.
class IJsonValue {
public:
    virtual ~IJsonValue() = default;
    virtual TJsonValueType ValueType() const = 0;
    virtual QString StringValue() const = 0;
    virtual bool BoolValue() const = 0;
    virtual IJsonObjectPtr ObjectValue() const = 0;
    virtual IJsonArrayPtr ArrayValue() const = 0;
    virtual qint64 IntValue() const = 0;
    virtual double FloatValue() const = 0;
    // The adapter's document node (its type is the adapter's).
    virtual void* Wrapped() const = 0;
    virtual QString JsonString() const = 0;
    // Frees the node; the view is empty afterwards.
    virtual void Release() = 0;
};

class IJsonObject : public virtual IJsonValue {
public:
    // Appends a pair; the object takes the value's node over.
    virtual void AddProp(const QString& name, const IJsonValuePtr& value) = 0;
    // The first pair of that exact name, or none.
    virtual IJsonValuePtr FindProp(const QString& name) const = 0;
    virtual QString PropName(int index) const = 0;
    virtual IJsonValuePtr PropValue(int index) const = 0;
    virtual int PropCount() const = 0;
};

class IJsonArray : public virtual IJsonValue {
public:
    virtual void Add(const IJsonValuePtr& value) = 0;
    virtual IJsonValuePtr Get(int index) const = 0;
    virtual int Count() const = 0;
};

class IJsonFactory {
public:
    virtual ~IJsonFactory() = default;
    virtual IJsonValuePtr CreateTrue() = 0;
    virtual IJsonValuePtr CreateFalse() = 0;
    virtual IJsonValuePtr CreateNull() = 0;
    virtual IJsonObjectPtr CreateObject() = 0;
    virtual IJsonArrayPtr CreateArray() = 0;
    virtual IJsonValuePtr CreateNumber(double value) = 0;
    virtual IJsonValuePtr CreateString(const QString& value) = 0;
};

namespace json {

// Raises EIncompatibleJsonValueType with its fixed message prefix.
[[noreturn]] void raiseIncompatible(const QString& text);

// Date text of a stored date-time, without zone conversion: the empty text for
// no value (an invalid date-time or the day-count origin 1899-12-30 00:00),
// "yyyy-mm-dd" for whole days, "hh:nn:ss.zzz" for a time of day on the origin
// date, "yyyy-mm-dd hh:nn:ss.zzz" otherwise.
QString DateTimeToJsonText(const QDateTime& value);
// Reads a date text: with "T" (either case) as ISO 8601, an offset converting
// to UTC and "Z" or no zone keeping the time as written; otherwise
// year-month-day, optionally a blank and hours:minutes[:seconds[.millis]].
// The result carries Qt::UTC as its spec. False for empty or unreadable text.
bool TryJsonTextToDateTime(const QString& text, QDateTime& result);
// The day-count origin, 30 December 1899 00:00, as a date-time.
QDateTime DateTimeOrigin();

// Standard Base64 of the text's UTF-8 bytes in lines of 76 characters joined by CR LF.
QString TextToBase64(const QString& text);
// Skips every character outside the standard alphabet, decodes, reads UTF-8.
QString Base64ToText(const QString& base64);

// Byte Base64 with the alphabet "0-9A-Za-z+/" (digits first), "=" padding, no line breaks.
QString BytesToByteBase64(const QByteArray& bytes);
// Decodes up to the first character outside that alphabet.
QByteArray ByteBase64ToBytes(const QString& text);

} // namespace json
} // namespace vorn::orm

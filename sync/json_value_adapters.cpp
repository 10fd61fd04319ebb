/*
 * Adapts platform json::Value nodes to the orm IJsonValue interfaces. A wrapper either owns its
 * node (made by Own and deleted with it) or views a node inside a document (made by View or by
 * navigating). Views of a const document are read-only, and writableNode checks every change.
 * Adding an owned value to a container moves its node in and leaves the wrapper empty, while
 * adding a view copies the node. requireNode does the kind checks and raises an incompatible-value
 * error that names the operation. The factory produces owned values, and AdapterNode with
 * EntityGraphJsonText turns a finished value into text.
 */
#include "sync/json_value_adapters.h"

#include "platform/json/json_writer.h"

namespace vorn::sync {

using orm::TJsonValueType;

namespace {

const char* kindName(TJsonValueType kind) {
    switch (kind) {
    case TJsonValueType::String:
        return "String";
    case TJsonValueType::Integer:
        return "Integer";
    case TJsonValueType::Float:
        return "Float";
    case TJsonValueType::Object:
        return "Object";
    case TJsonValueType::Array:
        return "Array";
    case TJsonValueType::Boolean:
        return "Boolean";
    case TJsonValueType::Null:
        return "Null";
    }
    // Reached only for a value outside the enumeration; used in error messages only.
    return "?";
}

TJsonValueType kindOf(const json::Value* node) {
    // A released wrapper (null node) reports Null. Numbers split into Integer and Float according
    // to how the node holds them.
    if (!node) return TJsonValueType::Null;
    switch (node->kind()) {
    case json::Kind::Null:
        return TJsonValueType::Null;
    case json::Kind::Boolean:
        return TJsonValueType::Boolean;
    case json::Kind::Number:
        return node->isIntegerNumber() ? TJsonValueType::Integer : TJsonValueType::Float;
    case json::Kind::String:
        return TJsonValueType::String;
    case json::Kind::Array:
        return TJsonValueType::Array;
    case json::Kind::Object:
        return TJsonValueType::Object;
    }
    return TJsonValueType::Null;
}

[[noreturn]] void outOfRange(int index, qsizetype count) {
    throw EArgumentOutOfRangeException(
        QStringLiteral("Argument out of range: index %1, count %2").arg(index).arg(count));
}

} // namespace

TJsonValueWrapper::~TJsonValueWrapper() {
    if (m_owned) delete FValue;
}

// Objects and arrays get their own wrapper classes so that dynamic_pointer_cast to IJsonObject or
// IJsonArray succeeds. The result never owns the node, and the node must not be null.
orm::IJsonValuePtr TJsonValueWrapper::wrap(json::Value* node, bool readOnly) {
    switch (node->kind()) {
    case json::Kind::Object:
        return std::make_shared<TJsonObjectWrapper>(node, false, readOnly);
    case json::Kind::Array:
        return std::make_shared<TJsonArrayWrapper>(node, false, readOnly);
    default:
        return orm::IJsonValuePtr(new TJsonValueWrapper(node, false, readOnly));
    }
}

orm::IJsonValuePtr TJsonValueWrapper::View(json::Value& node) {
    return wrap(&node, false);
}

orm::IJsonValuePtr TJsonValueWrapper::View(const json::Value& node) {
    // Never written through: every changing operation checks m_readOnly first.
    return wrap(const_cast<json::Value*>(&node), true);
}

// The node is moved to the heap, so the wrapper is its only owner.
orm::IJsonValuePtr TJsonValueWrapper::Own(json::Value node) {
    auto* owned = new json::Value(std::move(node));
    switch (owned->kind()) {
    case json::Kind::Object:
        return std::make_shared<TJsonObjectWrapper>(owned, true, false);
    case json::Kind::Array:
        return std::make_shared<TJsonArrayWrapper>(owned, true, false);
    default:
        return orm::IJsonValuePtr(new TJsonValueWrapper(owned, true, false));
    }
}

// Kinds are matched exactly. For example, IntValue on 1.5 raises "(IntValue): Expected a JSON
// Integer, found Float", and after a release the message says "no value".
json::Value& TJsonValueWrapper::requireNode(TJsonValueType kind, const char* operation) const {
    const TJsonValueType actual = kindOf(FValue);
    if (!FValue || actual != kind)
        orm::json::raiseIncompatible(QStringLiteral("(%1): Expected a JSON %2, found %3")
                                         .arg(QLatin1String(operation), QLatin1String(kindName(kind)),
                                              QLatin1String(FValue ? kindName(actual) : "no value")));
    return *FValue;
}

json::Value& TJsonValueWrapper::writableNode(const char* operation) const {
    if (!FValue || m_readOnly)
        orm::json::raiseIncompatible(
            QStringLiteral("(%1): The JSON value cannot be changed").arg(QLatin1String(operation)));
    return *FValue;
}

// A null pointer becomes a default JSON value. An owned node is moved out and the wrapper is
// emptied, so any later use of that wrapper raises as released.
json::Value TJsonValueWrapper::takeNode(const orm::IJsonValuePtr& value) {
    if (!value) return json::Value();
    auto* wrapper = dynamic_cast<TJsonValueWrapper*>(value.get());
    if (!wrapper) orm::json::raiseIncompatible(QStringLiteral("(Add): Not a value of this JSON family"));
    if (!wrapper->FValue) orm::json::raiseIncompatible(QStringLiteral("(Add): The JSON value was released"));
    if (!wrapper->m_owned) return *wrapper->FValue; // a view: the document keeps its node
    json::Value node = std::move(*wrapper->FValue);
    delete wrapper->FValue;
    wrapper->FValue = nullptr;
    wrapper->m_owned = false;
    return node;
}

TJsonValueType TJsonValueWrapper::ValueType() const {
    return kindOf(FValue);
}

// Never raises: numbers give their stored text, and arrays, objects and released wrappers give an
// empty string.
QString TJsonValueWrapper::StringValue() const {
    if (!FValue) return QString();
    switch (FValue->kind()) {
    case json::Kind::String:
        return FValue->stringValue();
    case json::Kind::Number:
        return FValue->numberText();
    case json::Kind::Boolean:
        return FValue->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::Kind::Null:
        return QStringLiteral("null");
    default:
        return QString();
    }
}

bool TJsonValueWrapper::BoolValue() const {
    return requireNode(TJsonValueType::Boolean, "BoolValue").toBool();
}

orm::IJsonObjectPtr TJsonValueWrapper::ObjectValue() const {
    json::Value& node = requireNode(TJsonValueType::Object, "ObjectValue");
    // Child wrappers never own their node and keep the parent's read-only flag, so a read-only
    // document stays read-only at every depth.
    return std::make_shared<TJsonObjectWrapper>(&node, false, m_readOnly);
}

orm::IJsonArrayPtr TJsonValueWrapper::ArrayValue() const {
    json::Value& node = requireNode(TJsonValueType::Array, "ArrayValue");
    return std::make_shared<TJsonArrayWrapper>(&node, false, m_readOnly);
}

qint64 TJsonValueWrapper::IntValue() const {
    return requireNode(TJsonValueType::Integer, "IntValue").toInt64();
}

double TJsonValueWrapper::FloatValue() const {
    return requireNode(TJsonValueType::Float, "FloatValue").toDouble();
}

QString TJsonValueWrapper::JsonString() const {
    if (!FValue) return QString();
    return EntityGraphJsonText(*FValue);
}

// An owned node is deleted. A writable view resets its node inside the document, while a read-only
// view only detaches. Afterwards every kind check raises.
void TJsonValueWrapper::Release() {
    if (!FValue) return;
    if (m_owned)
        delete FValue;
    else if (!m_readOnly)
        *FValue = json::Value();
    FValue = nullptr;
    m_owned = false;
}

void TJsonArrayWrapper::Add(const orm::IJsonValuePtr& value) {
    // Only direct self-insertion is caught here. A read-only or released array is reported before
    // a wrong kind.
    if (value.get() == static_cast<const orm::IJsonValue*>(this))
        orm::json::raiseIncompatible(QStringLiteral("(Add): An array cannot contain itself"));
    json::Value& array = writableNode("Add");
    requireNode(TJsonValueType::Array, "Add");
    array.append(takeNode(value));
}

orm::IJsonValuePtr TJsonArrayWrapper::Get(int index) const {
    json::Value& array = requireNode(TJsonValueType::Array, "Get");
    // Elements come back as views that share the array's read-only flag.
    if (index < 0 || index >= array.size()) outOfRange(index, array.size());
    return wrap(&array.at(index), m_readOnly);
}

int TJsonArrayWrapper::Count() const {
    return static_cast<int>(requireNode(TJsonValueType::Array, "Count").size());
}

void TJsonObjectWrapper::AddProp(const QString& name, const orm::IJsonValuePtr& value) {
    if (value.get() == static_cast<const orm::IJsonValue*>(this))
        orm::json::raiseIncompatible(QStringLiteral("(AddProp): An object cannot contain itself"));
    json::Value& object = writableNode("AddProp");
    requireNode(TJsonValueType::Object, "AddProp");
    object.add(name, takeNode(value));
}

orm::IJsonValuePtr TJsonObjectWrapper::FindProp(const QString& name) const {
    json::Value& object = requireNode(TJsonValueType::Object, "FindProp");
    json::Value* found = object.find(name);
    // A missing name gives a null pointer rather than a JSON null.
    return found ? wrap(found, m_readOnly) : nullptr;
}

QString TJsonObjectWrapper::PropName(int index) const {
    json::Value& object = requireNode(TJsonValueType::Object, "PropName");
    // Indexes follow the object's member order, from 0 to PropCount() - 1.
    if (index < 0 || index >= object.memberCount()) outOfRange(index, object.memberCount());
    return object.member(index).name;
}

orm::IJsonValuePtr TJsonObjectWrapper::PropValue(int index) const {
    json::Value& object = requireNode(TJsonValueType::Object, "PropValue");
    if (index < 0 || index >= object.memberCount()) outOfRange(index, object.memberCount());
    return wrap(&object.member(index).value, m_readOnly);
}

int TJsonObjectWrapper::PropCount() const {
    return static_cast<int>(requireNode(TJsonValueType::Object, "PropCount").memberCount());
}

orm::IJsonValuePtr TTarvickJsonFactory::CreateTrue() {
    return TJsonValueWrapper::Own(json::Value::boolean(true));
}

orm::IJsonValuePtr TTarvickJsonFactory::CreateFalse() {
    return TJsonValueWrapper::Own(json::Value::boolean(false));
}

orm::IJsonValuePtr TTarvickJsonFactory::CreateNull() {
    return TJsonValueWrapper::Own(json::Value::null());
}

orm::IJsonObjectPtr TTarvickJsonFactory::CreateObject() {
    // Own makes a TJsonObjectWrapper for an object node, so this cast does not come back empty;
    // the same holds for CreateArray.
    return std::dynamic_pointer_cast<orm::IJsonObject>(TJsonValueWrapper::Own(json::Value::object()));
}

orm::IJsonArrayPtr TTarvickJsonFactory::CreateArray() {
    return std::dynamic_pointer_cast<orm::IJsonArray>(TJsonValueWrapper::Own(json::Value::array()));
}

orm::IJsonValuePtr TTarvickJsonFactory::CreateNumber(double value) {
    // Numbers are written with up to 17 significant digits.
    return TJsonValueWrapper::Own(json::Value::number(value, json::NumberStyle::Digits17));
}

orm::IJsonValuePtr TTarvickJsonFactory::CreateString(const QString& value) {
    return TJsonValueWrapper::Own(json::Value::string(value));
}

const json::Value& AdapterNode(const orm::IJsonValuePtr& value) {
    auto* wrapper = dynamic_cast<const TJsonValueWrapper*>(value.get());
    // Raises for values from another factory and for released wrappers.
    if (!wrapper || !wrapper->node())
        orm::json::raiseIncompatible(QStringLiteral("(Unwrap): Not a JSON value of this document model"));
    return *wrapper->node();
}

QString EntityGraphJsonText(const json::Value& node) {
    json::WriteOptions options;
    // Each "/" in a string is written escaped as "\/".
    options.escapeSolidus = true;
    return json::toJsonString(node, options);
}

} // namespace vorn::sync

#pragma once

// Adapters that present nodes of the JSON document model (json::Value) through
// the mapping layer's JSON interfaces, and the factory that makes new nodes.
// The entity-graph reader and writer see JSON only through these.

#include "platform/json/json_value.h"
#include "platform/orm/json_support.h"
#include "platform/rtl/exception.h"

#include <memory>

namespace vorn::sync {

// An index at or beyond the end of an array or object.
VORN_DECLARE_EXCEPTION(EArgumentOutOfRangeException, Exception);

// Presents one node. A view does not own its node (the document belongs to
// whoever parsed or built it); a node made by the factory belongs to its
// wrapper until it is added to an object or array, which then takes it over.
// Accessors that require a kind raise orm::EIncompatibleJsonValueType on
// another kind.
class TJsonValueWrapper : public virtual orm::IJsonValue {
public:
    ~TJsonValueWrapper() override;
    TJsonValueWrapper(const TJsonValueWrapper&) = delete;
    TJsonValueWrapper& operator=(const TJsonValueWrapper&) = delete;

    // A view of a node of a document. A view of a const document refuses
    // every change.
    static orm::IJsonValuePtr View(json::Value& node);
    static orm::IJsonValuePtr View(const json::Value& node);
    // Takes a new node over (used by the factory).
    static orm::IJsonValuePtr Own(json::Value node);

    orm::TJsonValueType ValueType() const override;
    QString StringValue() const override;
    bool BoolValue() const override;
    orm::IJsonObjectPtr ObjectValue() const override;
    orm::IJsonArrayPtr ArrayValue() const override;
    qint64 IntValue() const override;
    double FloatValue() const override;
    // The json::Value presented, or none after Release or a hand-over.
    void* Wrapped() const override { return FValue; }
    QString JsonString() const override;
    // Frees the node: an owned node is deleted; a viewed node is emptied to
    // null inside its document. The wrapper presents nothing afterwards.
    void Release() override;

    const json::Value* node() const { return FValue; }

protected:
    TJsonValueWrapper(json::Value* node, bool owned, bool readOnly)
        : FValue(node), m_owned(owned), m_readOnly(readOnly) {}

    json::Value& requireNode(orm::TJsonValueType kind, const char* operation) const;
    json::Value& writableNode(const char* operation) const;
    // The node of `value`, moved out of its owning wrapper, or copied from a view.
    static json::Value takeNode(const orm::IJsonValuePtr& value);
    static orm::IJsonValuePtr wrap(json::Value* node, bool readOnly);

    json::Value* FValue;
    bool m_owned;
    bool m_readOnly;
};

class TJsonArrayWrapper final : public TJsonValueWrapper, public orm::IJsonArray {
public:
    TJsonArrayWrapper(json::Value* node, bool owned, bool readOnly)
        : TJsonValueWrapper(node, owned, readOnly) {}

    // Appends the value's node; a null pointer appends JSON null.
    void Add(const orm::IJsonValuePtr& value) override;
    orm::IJsonValuePtr Get(int index) const override;
    int Count() const override;
};

class TJsonObjectWrapper final : public TJsonValueWrapper, public orm::IJsonObject {
public:
    TJsonObjectWrapper(json::Value* node, bool owned, bool readOnly)
        : TJsonValueWrapper(node, owned, readOnly) {}

    // Appends a pair at the end; a name given twice is kept twice.
    void AddProp(const QString& name, const orm::IJsonValuePtr& value) override;
    orm::IJsonValuePtr FindProp(const QString& name) const override;
    QString PropName(int index) const override;
    orm::IJsonValuePtr PropValue(int index) const override;
    int PropCount() const override;
};

// Makes new nodes, each owned by the wrapper returned. Numbers get the
// 17-digit text of entity-graph JSON ("1.0", "0.10000000000000001", "1E20").
class TTarvickJsonFactory final : public orm::IJsonFactory {
public:
    orm::IJsonValuePtr CreateTrue() override;
    orm::IJsonValuePtr CreateFalse() override;
    orm::IJsonValuePtr CreateNull() override;
    orm::IJsonObjectPtr CreateObject() override;
    orm::IJsonArrayPtr CreateArray() override;
    // Raises json::EJsonWriteError for NaN and infinities, which JSON cannot hold.
    orm::IJsonValuePtr CreateNumber(double value) override;
    orm::IJsonValuePtr CreateString(const QString& value) override;
};

// The node presented by an adapter of this family; raises
// orm::EIncompatibleJsonValueType for anything else.
const json::Value& AdapterNode(const orm::IJsonValuePtr& value);

// Compact text of a node with the string escapes of entity-graph JSON ("/" as
// "\/"; control characters are always escaped so the text stays valid JSON).
QString EntityGraphJsonText(const json::Value& node);

} // namespace vorn::sync

#pragma once

#include "platform/orm/entity_builder.h"
#include "platform/orm/nullable.h"
#include "platform/orm/proxy.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vorn {

using orm::ListProxy;
using orm::Nullable;
using orm::Proxy;

class JSONDynamicVisibilities;

// Base of every entity. It holds no data; its virtual operations are empty.
// Entity classes describe their members once (see orm::EntityBuilder) and
// follow the setter convention through SetField/SetReference.
class TBOBaseObject : public orm::Entity {
public:
    TBOBaseObject() = default;
    ~TBOBaseObject() override = default;

    virtual void UpdateAdapter(const QString& propertyName, bool changed);
    virtual void OnSaving();
    virtual void OnSaved();
    virtual void OnLoaded();
    virtual QString GetClassIdentifier();
    virtual QStringList GetSExpressions();
    // A new record owned by the caller, or none.
    virtual std::unique_ptr<JSONDynamicVisibilities> GetDynamicVisibilities();
    // The caller keeps ownership of `value`.
    virtual void SetDynamicVisibilities(const JSONDynamicVisibilities* value);

protected:
    // Value setter convention: report whether the value changes, then store it.
    template <class T, class V> void SetField(T& field, V&& value, const QString& propertyName) {
        T newValue(std::forward<V>(value));
        UpdateAdapter(propertyName, !(field == newValue));
        field = std::move(newValue);
    }
    // Reference setter convention: read the current target (loading it), report
    // whether the new one differs, then store it.
    template <class T> void SetReference(Proxy<T>& proxy, T* value, const QString& propertyName) {
        T* current = proxy.get();
        UpdateAdapter(propertyName, value != current);
        proxy.set(value);
    }
};

} // namespace vorn

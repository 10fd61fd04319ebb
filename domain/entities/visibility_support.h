#pragma once

// Helpers behind the expression and visibility hooks of the entities that
// carry generic slots.

#include "domain/dynamic_visibilities.h"
#include "platform/orm/nullable.h"

#include <QStringList>
#include <initializer_list>
#include <memory>

namespace vorn {

// The texts of the given slots in order, leaving out null and empty ones.
inline QStringList presentTexts(std::initializer_list<const orm::Nullable<QString>*> members) {
    QStringList result;
    for (const orm::Nullable<QString>* s : members)
        if (s->HasValue() && !s->Value().isEmpty()) result.append(s->Value());
    return result;
}

// The record parsed from `text`; a new empty one when the text is null or
// empty, none for the JSON text "null". Malformed text raises.
inline std::unique_ptr<JSONDynamicVisibilities> parseDynamicVisibilities(const orm::Nullable<QString>& text) {
    if (text.IsNull() || text.Value().isEmpty()) return std::make_unique<JSONDynamicVisibilities>();
    return JSONDynamicVisibilities::FromJson(text.Value());
}

// The JSON text of a record; for none, an empty text that counts as a value.
inline orm::Nullable<QString> dynamicVisibilitiesText(const JSONDynamicVisibilities* value) {
    return orm::Nullable<QString>(value ? value->ToJson() : QString());
}

} // namespace vorn

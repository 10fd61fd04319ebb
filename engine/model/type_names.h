#pragma once

// Names and kinds of host type information as the script engine sees them.

#include "engine/model/classes.h"
#include "platform/rtti/class_info.h"

#include <QString>

namespace vorn {

// The name of a host type or of a host property (empty for none).
QString TypeInfoName(const rtti::TypeInfo* type);
QString PropInfoName(const rtti::PropertyInfo* property);
// The host kinds 0 to 18 are the script data kinds of the same number.
inline constexpr TatTypeKind MapTatTypeKind(rtti::TypeKind kind) {
    return TatTypeKind(std::uint8_t(kind));
}
// The two numberings must not drift apart.
static_assert(MapTatTypeKind(rtti::TypeKind::Class) == tkClass &&
              MapTatTypeKind(rtti::TypeKind::Method) == tkMethod &&
              MapTatTypeKind(rtti::TypeKind::Variant) == tkVariant &&
              MapTatTypeKind(rtti::TypeKind::Int64) == tkInt64 &&
              MapTatTypeKind(rtti::TypeKind::UString) == tkUString);

} // namespace vorn

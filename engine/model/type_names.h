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
inline TatTypeKind MapTatTypeKind(rtti::TypeKind kind) {
    return TatTypeKind(std::uint8_t(kind));
}

} // namespace vorn

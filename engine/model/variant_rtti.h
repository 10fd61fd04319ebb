#pragma once

#include "engine/model/variant.h"
#include "platform/rtti/builders.h"

namespace vorn {

// Host members that take or return script values show them to scripts as
// `Variant`; the value passes unchanged.
inline const rtti::TypeInfo& rttiTypeOf(Variant*) {
    static const rtti::TypeInfo type = rtti::makeScalarType<Variant>("Variant", rtti::TypeKind::Variant);
    return type;
}

} // namespace vorn

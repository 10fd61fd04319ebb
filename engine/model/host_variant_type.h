#pragma once

// Describes the script value type itself for the reflection layer, so host
// members can take and return `Variant` (any script value) and scripts pass
// their values through unchanged.

#include "engine/model/variant.h"
#include "platform/rtti/builders.h"

namespace vorn::rtti {

template <> struct TypeTraits<vorn::Variant> {
    static const TypeInfo* get() {
        static const TypeInfo t = [] {
            TypeInfo r;
            r.ownName = QStringLiteral("Variant");
            r.kind = TypeKind::Variant;
            r.ops = valueOpsOf<vorn::Variant>();
            return r;
        }();
        return &t;
    }
};

} // namespace vorn::rtti

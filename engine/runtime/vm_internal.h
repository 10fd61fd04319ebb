#pragma once

// Small helpers shared by the machine's source files; not part of its API.

#include "engine/model/instruction.h"
#include "engine/model/script_values.h"
#include "engine/model/variant.h"
#include "platform/rtl/text_routines.h"
#include "platform/rtti/ascii_name.h"

#include <QString>
#include <cstdint>

namespace vorn::vm_detail {

inline void decodeDebugInfo(std::int32_t info, int& row, int& col) {
    row = LineNumberFromDebugInfo(info) + 1;
    col = ColNumberFromDebugInfo(info) + 1;
}

inline QString hex32(std::int64_t value) {
    return QString::number(std::uint32_t(value), 16).toUpper();
}

inline const Variant& nullVariant() {
    static const Variant null = Variant::null();
    return null;
}

// Names that scripts use compare without regard to the case of ASCII letters.
inline bool sameName(const QString& a, const QString& b) {
    return rtti::sameName(a, b);
}

// The key under which names compare without regard to ASCII case.
inline QString foldedName(const QString& name) {
    return UpperCase(name);
}

inline TSimplifiedCode* target(const TSimplifiedCode& code) {
    return static_cast<TSimplifiedCode*>(code.vPointer);
}
inline TSimplifiedCode* target2(const TSimplifiedCode& code) {
    return static_cast<TSimplifiedCode*>(code.vPointer2);
}

// The platform's conversion of a value to Boolean, as jumps and tests use it:
// Booleans as they are, numbers non-zero, texts "True"/"False" or a number.
inline bool conditionValue(const Variant& valueOrRef) {
    const Variant& value = valueOrRef.followed();
    if (value.kind() == varBoolean) return value.rawBool();
    return value.toBool();
}

} // namespace vorn::vm_detail

/*
 * Maps enumeration ordinals to names and back, names types, and reads and writes ordinals of each
 * width at possibly unaligned addresses through memcpy.
 */
#include "platform/rtti/type_info.h"

#include "platform/rtti/ascii_name.h"
#include "platform/rtti/class_info.h"

#include <cstring>

namespace vorn::rtti {

QString EnumInfo::nameOf(std::int64_t ordinal) const {
    // Ordinals outside the range, or inside it but past the end of names, give an empty string.
    // With minValue -1, ordinal 1 reads names[2].
    if (ordinal < minValue || ordinal > maxValue) return QString();
    const std::int64_t i = ordinal - minValue;
    return i < names.size() ? names.at(qsizetype(i)) : QString();
}

bool EnumInfo::valueOf(QStringView name, std::int64_t& ordinal) const {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (sameName(names.at(i), name)) {
            // The first match wins; ordinal is left untouched when nothing matches.
            ordinal = minValue + i;
            return true;
        }
    }
    return false;
}

QString TypeInfo::name() const {
    // A class type takes its name from its ClassInfo when one is attached; otherwise ownName is
    // used.
    if (kind == TypeKind::Class) {
        if (const ClassInfo* c = classInfo()) return c->name();
    }
    return ownName;
}

std::size_t ordinalSize(OrdinalType type) noexcept {
    switch (type) {
    case OrdinalType::S8:
    case OrdinalType::U8:
        return 1;
    case OrdinalType::S16:
    case OrdinalType::U16:
        return 2;
    case OrdinalType::S32:
    case OrdinalType::U32:
        return 4;
    // Every other ordinal type is taken as 8 bytes wide.
    default:
        return 8;
    }
}

std::int64_t readOrdinal(OrdinalType type, const void* from) noexcept {
    switch (type) {
    // Signed widths sign-extend and unsigned ones zero-extend, so a byte 0xFF reads as -1 for S8
    // and as 255 for U8.
    case OrdinalType::S8: {
        std::int8_t v;
        std::memcpy(&v, from, 1);
        return v;
    }
    case OrdinalType::U8: {
        std::uint8_t v;
        std::memcpy(&v, from, 1);
        return v;
    }
    case OrdinalType::S16: {
        std::int16_t v;
        std::memcpy(&v, from, 2);
        return v;
    }
    case OrdinalType::U16: {
        std::uint16_t v;
        std::memcpy(&v, from, 2);
        return v;
    }
    case OrdinalType::S32: {
        std::int32_t v;
        std::memcpy(&v, from, 4);
        return v;
    }
    case OrdinalType::U32: {
        std::uint32_t v;
        std::memcpy(&v, from, 4);
        return v;
    }
    default: {
        std::int64_t v;
        std::memcpy(&v, from, 8);
        return v;
    }
    }
}

void writeOrdinal(OrdinalType type, void* to, std::int64_t value) noexcept {
    // Narrowing keeps the low bytes (two's complement), as an ordinal store does.
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    // Dispatches on width only, so signed and unsigned types are stored alike. Writing 300 as one
    // byte stores 44, and writing -1 as two bytes stores 0xFFFF.
    switch (ordinalSize(type)) {
    case 1: {
        const std::uint8_t v = std::uint8_t(bits);
        std::memcpy(to, &v, 1);
        break;
    }
    case 2: {
        const std::uint16_t v = std::uint16_t(bits);
        std::memcpy(to, &v, 2);
        break;
    }
    case 4: {
        const std::uint32_t v = std::uint32_t(bits);
        std::memcpy(to, &v, 4);
        break;
    }
    default:
        std::memcpy(to, &bits, 8);
    }
}

} // namespace vorn::rtti

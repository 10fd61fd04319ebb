#pragma once

#include "platform/rtl/ascii_case.h"

#include <QString>
#include <QStringView>

#include <cstddef>

namespace vorn::rtti {

// Script names compare without regard to the case of the ASCII letters A to Z;
// every other character compares exactly. These helpers do that without
// allocating, so lookups on the compile and run paths stay cheap. Names fold
// to lower case (asciiLower), which also fixes the order of compareNames.

inline bool sameName(QStringView a, QStringView b) noexcept {
    const qsizetype n = a.size();
    if (n != b.size()) return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (pa[i] != pb[i] && asciiLower(pa[i]) != asciiLower(pb[i])) return false;
    return true;
}

// Compares `folded` (already folded) with `name` (any case).
inline bool sameFoldedName(QStringView folded, QStringView name) noexcept {
    const qsizetype n = folded.size();
    if (n != name.size()) return false;
    const char16_t* pf = folded.utf16();
    const char16_t* pn = name.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (pf[i] != asciiLower(pn[i])) return false;
    return true;
}

// FNV-1a over the folded code units.
inline std::size_t nameHash(QStringView name) noexcept {
    std::size_t h = 1469598103934665603ull;
    for (QChar c : name) {
        h ^= asciiLower(c.unicode());
        h *= 1099511628211ull;
    }
    return h;
}

// Ordering for sorted name lists (ASCII case folded, then code unit order).
inline int compareNames(QStringView a, QStringView b) noexcept {
    const qsizetype n = a.size() < b.size() ? a.size() : b.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = asciiLower(a.utf16()[i]);
        const char16_t y = asciiLower(b.utf16()[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Hash/equality for unordered containers keyed by name, with heterogeneous
// lookup so a QStringView query needs no QString.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(QStringView s) const noexcept { return nameHash(s); }
    std::size_t operator()(const QString& s) const noexcept { return nameHash(s); }
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return sameName(a, b); }
};

} // namespace vorn::rtti

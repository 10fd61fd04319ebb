#pragma once

namespace vorn {

// Case mapping of the ASCII letters A to Z alone. Script names, keywords and
// the UpperCase, LowerCase and CompareText routines ignore the case of these
// letters and of no other character, whatever the locale; every place that
// folds a name goes through these two.

constexpr char16_t asciiUpper(char16_t c) noexcept {
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

constexpr char16_t asciiLower(char16_t c) noexcept {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace vorn

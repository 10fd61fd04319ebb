#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

namespace vorn {

// Text routines of the script library. Lengths and positions are UTF-16
// code units.

// Only "a".."z" (respectively "A".."Z") change case; every other unit is kept.
QString UpperCase(QStringView text);
QString LowerCase(QStringView text);

// Case mapping of every character by the Unicode simple mapping, one code point
// to one code point, so the length never changes (as the operating system's
// mapping of the user's locale does).
QString AnsiUpperCase(QStringView text);
QString AnsiLowerCase(QStringView text);

// Ordinal comparison: the difference of the first differing UTF-16 units, else
// the difference of the lengths; 0 for equal texts.
int CompareStr(QStringView a, QStringView b);
// As CompareStr after mapping "a".."z" to upper case in both texts.
int CompareText(QStringView a, QStringView b);

// Comparison by the collation of `locale` (the user's locale by default): -1, 0
// or 1. The C locale compares code points. AnsiCompareText ignores letter case.
int AnsiCompareStr(QStringView a, QStringView b, const QLocale& locale = QLocale::system());
int AnsiCompareText(QStringView a, QStringView b, const QLocale& locale = QLocale::system());

// Removes the units at or below U+0020 from both ends, the start, the end.
QString Trim(QStringView text);
QString TrimLeft(QStringView text);
QString TrimRight(QStringView text);

// Not empty; first a letter or "_", then letters, digits or "_" (no dots).
bool IsValidIdent(QStringView text);

} // namespace vorn

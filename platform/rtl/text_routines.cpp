/*
 * Implements the text routines with two case mappers, one unit by unit for the ASCII routines and
 * one by code point for the Ansi routines, both keeping the text's length. Ordinal comparisons
 * walk both texts unit by unit; locale comparisons go through a cached QCollator, except in the C
 * locale, and are reduced to -1, 0 or 1 by sign.
 */
#include "platform/rtl/text_routines.h"
#include "platform/rtl/ascii_case.h"

#include <QChar>
#include <QCollator>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace vorn {

namespace {

template <class Map> QString mapUnits(QStringView text, Map map) {
    // The output is allocated at the input's length and filled unit by unit.
    QString out(text.size(), Qt::Uninitialized);
    QChar* dest = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        dest[i] = QChar(map(text[i].unicode()));
    return out;
}

// Maps code points one to one; surrogate pairs stay pairs, and a lone
// surrogate is kept as it is.
template <class Map> QString mapCodePoints(QStringView text, Map map) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* dest = out.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t mapped = map(QChar::surrogateToUcs4(c, text[i + 1]));
            if (QChar::requiresSurrogates(mapped)) {
                dest[i] = QChar(QChar::highSurrogate(mapped));
                dest[i + 1] = QChar(QChar::lowSurrogate(mapped));
            } else {
                // A supplementary letter never maps into the basic plane; keep it.
                dest[i] = c;
                dest[i + 1] = text[i + 1];
            }
            ++i;
        } else if (c.isSurrogate()) {
            dest[i] = c;
        } else {
            const char32_t mapped = map(c.unicode());
            // A basic-plane character whose mapping would need a surrogate pair is kept, so the
            // length stays fixed.
            dest[i] = QChar::requiresSurrogates(mapped) ? c : QChar(char16_t(mapped));
        }
    }
    return out;
}

int sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Collators are costly to make; keep one per locale and case mode. Only the
// script thread compares texts.
const QCollator& collatorFor(const QLocale& locale, bool ignoreCase) {
    // Entries are never removed; each unique_ptr keeps its collator at one address, so returned
    // references stay valid as the map grows.
    static std::map<std::pair<QString, bool>, std::unique_ptr<QCollator>> cache;
    // Keyed by locale name: locales that share a name share one collator.
    auto& slot = cache[{locale.name(), ignoreCase}];
    if (!slot) {
        slot = std::make_unique<QCollator>(locale);
        slot->setCaseSensitivity(ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    return *slot;
}

int collate(QStringView a, QStringView b, const QLocale& locale, bool ignoreCase) {
    // In the C locale the ordinal CompareStr decides, on texts lowered by AnsiLowerCase when case
    // is ignored.
    if (locale.language() == QLocale::C) {
        if (!ignoreCase) return sign(CompareStr(a, b));
        return sign(CompareStr(AnsiLowerCase(a), AnsiLowerCase(b)));
    }
    return sign(collatorFor(locale, ignoreCase).compare(a, b));
}

bool isBlank(QChar c) {
    // Every control unit counts as blank, not only the space: tab, CR, LF and NUL too.
    return c.unicode() <= 0x20;
}

} // namespace

QString UpperCase(QStringView text) {
    return mapUnits(text, asciiUpper);
}

QString LowerCase(QStringView text) {
    return mapUnits(text, asciiLower);
}

QString AnsiUpperCase(QStringView text) {
    return mapCodePoints(text, [](char32_t c) { return QChar::toUpper(c); });
}

QString AnsiLowerCase(QStringView text) {
    return mapCodePoints(text, [](char32_t c) { return QChar::toLower(c); });
}

int CompareStr(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // For example "ab" against "ac" gives 'b' - 'c' = -1; "abc" against "ab" falls through to
        // the lengths and gives 1.
        if (a[i] != b[i]) return int(a[i].unicode()) - int(b[i].unicode());
    }
    // Lengths are at most 2^31 units in practice; clamp so the difference fits.
    const qsizetype diff = a.size() - b.size();
    return diff < INT_MIN ? INT_MIN : (diff > INT_MAX ? INT_MAX : int(diff));
}

int CompareText(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = asciiUpper(a[i].unicode());
        const char16_t y = asciiUpper(b[i].unicode());
        // Both units are upper-cased before the difference, so "abc" against "ABD" gives 'C' - 'D'
        // = -1.
        if (x != y) return int(x) - int(y);
    }
    const qsizetype diff = a.size() - b.size();
    return diff < INT_MIN ? INT_MIN : (diff > INT_MAX ? INT_MAX : int(diff));
}

int AnsiCompareStr(QStringView a, QStringView b, const QLocale& locale) {
    return collate(a, b, locale, false);
}

int AnsiCompareText(QStringView a, QStringView b, const QLocale& locale) {
    return collate(a, b, locale, true);
}

QString Trim(QStringView text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    // This loop stops at start, so an all-blank text gives an empty result; " \tab\n" trims to
    // "ab".
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

QString TrimLeft(QStringView text) {
    qsizetype start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    return text.mid(start).toString();
}

QString TrimRight(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    return text.left(end).toString();
}

bool IsValidIdent(QStringView text) {
    if (text.isEmpty()) return false;
    // QChar::isLetter and isDigit accept non-ASCII letters and digits too; "_x1" passes, "1a" and
    // "a.b" fail.
    if (!(text[0].isLetter() || text[0] == u'_')) return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!(c.isLetter() || c.isDigit() || c == u'_')) return false;
    }
    return true;
}

} // namespace vorn

/*
 * Formats a double by a picture of up to three sections. FormatFloat splits the picture outside
 * quotes, picks a section by sign and parses it into tokens and placeholder counts; digitsFor
 * rounds the digits to what that section shows, and render walks the tokens to place digits,
 * separators, point and exponent. A value that rounds to zero is shown by the zero section when
 * one is given.
 */
#include "platform/rtl/format_float.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/decimal_digits.h"
#include "platform/rtl/format.h"

#include <algorithm>
#include <vector>

namespace vorn {

using detail::DecimalDigits;
using detail::digitAt;

namespace {

struct Token {
    enum Kind { IntegerDigit, DecimalDigit, Point, Exponent, Literal } kind;
    QString text; // literal text, or the exponent letter
};

// What one section of a picture asks for.
struct Section {
    std::vector<Token> tokens;
    int integerPlaces = 0;    // placeholders before the point
    int integerMinDigits = 0; // from the first "0" before the point to the point
    int decimals = 0;         // placeholders after the point
    int decimalMinDigits = 0; // up to the last "0" after the point
    bool thousands = false;
    bool scientific = false;
    bool exponentAlwaysSigned = false;
    int exponentDigits = 0;
};

// Semicolons inside quotes do not split, an unclosed quote runs to the end, and at least one
// section is returned, even for an empty picture.
std::vector<QStringView> splitSections(QStringView picture) {
    std::vector<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.push_back(picture.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(picture.mid(start));
    return sections;
}

Section parseSection(QStringView text) {
    Section s;
    bool afterPoint = false;
    int firstIntegerZero = -1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            qsizetype end = text.indexOf(c, i + 1);
            if (end < 0) end = n;
            s.tokens.push_back({Token::Literal, text.mid(i + 1, end - i - 1).toString()});
            i = end;
        } else if ((c == u'0' || c == u'#') && !s.scientific) {
            if (afterPoint) {
                ++s.decimals;
                // decimalMinDigits follows the last "0": ".0#0#" gives four decimals, three of
                // them required.
                if (c == u'0') s.decimalMinDigits = s.decimals;
                s.tokens.push_back({Token::DecimalDigit, {}});
            } else {
                if (c == u'0' && firstIntegerZero < 0) firstIntegerZero = s.integerPlaces;
                ++s.integerPlaces;
                s.tokens.push_back({Token::IntegerDigit, {}});
            }
        } else if (c == u'.' && !afterPoint && !s.scientific) {
            afterPoint = true;
            s.tokens.push_back({Token::Point, {}});
        } else if (c == u',' && !s.scientific) {
            if (!afterPoint) s.thousands = true;
        } else if ((c == u'E' || c == u'e') && !s.scientific && i + 1 < n &&
                   (text[i + 1] == u'+' || text[i + 1] == u'-')) {
            // An "E" not followed by a sign stays a literal letter.
            s.scientific = true;
            s.exponentAlwaysSigned = text[i + 1] == u'+';
            i += 2;
            while (i < n && text[i] == u'0') {
                ++s.exponentDigits;
                ++i;
            }
            // Steps back so the loop's increment lands after the zeros; the clamp makes "E+" alone
            // show one exponent digit and more than four zeros show four.
            --i;
            s.exponentDigits = std::clamp(s.exponentDigits, 1, 4);
            s.tokens.push_back({Token::Exponent, QString(c)});
        } else {
            s.tokens.push_back({Token::Literal, QString(c)});
        }
    }
    // "#,#00.##" has four integer places whose first "0" is the third, so integerMinDigits = 4 - 2
    // = 2.
    if (firstIntegerZero >= 0) s.integerMinDigits = s.integerPlaces - firstIntegerZero;
    return s;
}

// The digits of one section for a value already known to be finite.
struct Digits {
    QString integer;
    QString decimal;
    int exponent = 0;
    bool zero = false;
};

// Rounds its copy of d: scientific sections to as many significant digits as they have
// placeholders, fixed ones to their decimals.
Digits digitsFor(const Section& s, DecimalDigits d) {
    Digits out;
    int integerCount = 0;
    int start = 0;
    if (s.scientific) {
        detail::roundToSignificant(d, std::max(1, s.integerPlaces + s.decimals));
        integerCount = s.integerPlaces;
        // The exponent leaves integerPlaces digits before the point: 1234.5 in "00.00E+0" rounds
        // to "1235", exponent 4, shown as "12.35E+2".
        out.exponent = d.isZero() ? 0 : d.exponent - s.integerPlaces;
    } else {
        detail::roundToDecimals(d, s.decimals);
        integerCount = d.isZero() ? 0 : std::max(d.exponent, 0);
        // Below one start is negative and digitAt yields the leading zeros: 0.05 in "0.00" reads
        // indexes -1 and 0 for decimals "05".
        start = d.exponent - integerCount;
    }
    out.zero = d.isZero();
    for (int i = 0; i < integerCount; ++i)
        out.integer += QChar(char16_t(out.zero ? '0' : digitAt(d, start + i)));
    // A zero value keeps only its required integer zeros, so "#" places show nothing.
    if (out.zero) out.integer.clear();
    // Scientific notation always shows its first mantissa digit, zero included.
    if (s.scientific && out.integer.isEmpty() && s.integerPlaces > 0) out.integer = QStringLiteral("0");
    if (out.integer.size() < s.integerMinDigits)
        out.integer.prepend(QString(s.integerMinDigits - out.integer.size(), u'0'));
    for (int j = 0; j < s.decimals; ++j)
        out.decimal += QChar(char16_t(out.zero ? '0' : digitAt(d, start + integerCount + j)));
    // Zeros beyond the last required place are dropped: 1.5 in "0.0#" shows "1.5".
    while (out.decimal.size() > s.decimalMinDigits && out.decimal.endsWith(u'0'))
        out.decimal.chop(1);
    return out;
}

// Integer digits are right-aligned to the placeholders, and the first one also writes digits
// beyond their count: "12345" in "#,##0" writes "12," at the first and one digit at each other,
// giving "12,345".
QString render(const Section& s, const Digits& digits, bool negative, const FormatSettings& settings) {
    QString out;
    if (negative) out += u'-';
    const int length = int(digits.integer.size());
    int place = 0;       // integer placeholders seen
    int nextDecimal = 0; // decimal digits emitted
    bool integerDone = false;
    auto emitInteger = [&](int from, int to) {
        for (int j = from; j <= to; ++j) {
            out += digits.integer[j];
            const int remaining = length - 1 - j;
            if (s.thousands && remaining > 0 && remaining % 3 == 0) out += settings.thousandSeparator;
        }
    };
    // Without integer placeholders the integer digits stand before the point.
    auto flushInteger = [&] {
        // Runs at the point, the exponent and the end; only the first call, and only without
        // integer placeholders, writes the digits.
        if (!integerDone && s.integerPlaces == 0) emitInteger(0, length - 1);
        integerDone = true;
    };
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case Token::IntegerDigit: {
            const int j = length - s.integerPlaces + place;
            if (place == 0)
                emitInteger(0, j);
            else if (j >= 0)
                emitInteger(j, j);
            ++place;
            integerDone = true;
            break;
        }
        case Token::Point:
            flushInteger();
            // The separator appears only when decimals remain after trimming: 3 in "0.##" gives
            // "3".
            if (!digits.decimal.isEmpty()) out += settings.decimalSeparator;
            break;
        case Token::DecimalDigit:
            if (nextDecimal < digits.decimal.size()) out += digits.decimal[nextDecimal++];
            break;
        case Token::Exponent: {
            flushInteger();
            out += t.text;
            const int e = digits.exponent;
            if (e < 0)
                out += u'-';
            else if (s.exponentAlwaysSigned)
                out += u'+';
            QString number = QString::number(std::abs(e));
            if (number.size() < s.exponentDigits)
                number.prepend(QString(s.exponentDigits - number.size(), u'0'));
            out += number;
            break;
        }
        case Token::Literal:
            out += t.text;
            break;
        }
    }
    // In a picture without integer placeholders, point or exponent, the digits follow all
    // literals.
    flushInteger();
    return out;
}

} // namespace

QString FormatFloat(QStringView picture, double value, const FormatSettings& settings) {
    DecimalDigits d = detail::decimalFromDouble(value);
    if (d.nan) return QStringLiteral("NAN");
    if (d.infinite) return d.negative ? QStringLiteral("-INF") : QStringLiteral("INF");
    const std::vector<QStringView> sections = splitSections(picture);
    const bool negative = d.negative && !d.isZero();
    QStringView chosen = sections[0];
    bool showSign = negative;
    // An empty negative section falls back to the first one, which then shows the minus sign.
    if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        chosen = sections[1];
        showSign = false;
    }
    if (chosen.isEmpty()) return FormatGeneral(value, 15, 0, settings);
    Section section = parseSection(chosen);
    if (!section.scientific && d.exponent > 18) return FormatGeneral(value, 15, 0, settings);
    // Rounding works on the magnitude; showSign alone decides the minus.
    d.negative = false;
    Digits digits = digitsFor(section, d);
    if (digits.zero) {
        // A value that shows as zero takes the zero section, and never a sign.
        showSign = false;
        // The zero section renders an exact zero, so its own placeholders decide how the zero
        // looks.
        if (sections.size() >= 3 && !sections[2].isEmpty()) {
            section = parseSection(sections[2]);
            digits = digitsFor(section, DecimalDigits{});
        }
    }
    return render(section, digits, showSign, settings);
}

} // namespace vorn

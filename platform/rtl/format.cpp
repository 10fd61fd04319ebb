/*
 * Formats typed arguments by a printf-like format text. run() copies literal text and hands each
 * directive to directive(), which reads index, "-", width and precision, renders one argument
 * through convert() and pads it. Floats and currency values become DecimalDigits, are rounded half
 * away from zero and laid out by the free helpers, which FormatFixed and FormatGeneral reuse. The
 * read position m_pos and argument cursor m_next are shared by all steps of one run.
 */
#include "platform/rtl/format.h"

#include "platform/rtl/decimal_digits.h"
#include "platform/rtl/sys_errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorn {

using detail::DecimalDigits;
using detail::digitAt;

namespace {

// Widths and precisions above this are refused: they would only ask for
// texts of gigabytes.
constexpr int kMaxFieldSize = 1000000;

QString specialText(const DecimalDigits& d) {
    if (d.nan) return QStringLiteral("NAN");
    return d.negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Example: exponent 5 with minDigits 3 and forceSign gives "E+005", and -12 gives "E-012"; without
// forceSign a positive exponent has no sign.
QString exponentText(int exponent, int minDigits, bool forceSign) {
    QString out(u'E');
    if (exponent < 0)
        out += u'-';
    else if (forceSign)
        out += u'+';
    QString digits = QString::number(std::abs(exponent));
    if (digits.size() < minDigits) digits.prepend(QString(minDigits - digits.size(), u'0'));
    return out + digits;
}

// The unsigned fixed text of already rounded digits.
QString fixedDigits(const DecimalDigits& d, int decimals, bool thousands, const FormatSettings& s) {
    QString out;
    // d.exponent counts the digits before the point, so an exponent of zero or below is a value
    // under one, written as a single "0".
    if (d.exponent <= 0 || d.isZero()) {
        out += u'0';
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            out += QChar(char16_t(digitAt(d, i)));
            const int remaining = d.exponent - 1 - i;
            // A separator follows a digit when a positive multiple of three digits remains: digits
            // "1234" with exponent 4 give "1,234".
            if (thousands && remaining > 0 && remaining % 3 == 0) out += s.thousandSeparator;
        }
    }
    if (decimals > 0) {
        out += s.decimalSeparator;
        // Decimals start at digit index d.exponent; below one that index is negative and digitAt
        // yields '0'. Example: 0.05 is digits "5", exponent -1, so two decimals read indexes -1
        // and 0 and give "05".
        const int start = d.isZero() ? 0 : d.exponent;
        for (int j = 0; j < decimals; ++j)
            out += QChar(char16_t(d.isZero() ? '0' : digitAt(d, start + j)));
    }
    return out;
}

QString scientificText(DecimalDigits d, int precision, const FormatSettings& s) {
    if (!d.isFinite()) return specialText(d);
    precision = std::clamp(precision, 1, 18);
    detail::roundToSignificant(d, precision);
    QString out;
    // Rounding to zero keeps the sign flag, so the sign is tested against the rounded digits.
    if (d.negative && !d.isZero()) out += u'-';
    out += QChar(char16_t(d.isZero() ? '0' : digitAt(d, 0)));
    if (precision > 1) {
        out += s.decimalSeparator;
        for (int i = 1; i < precision; ++i)
            out += QChar(char16_t(digitAt(d, i)));
    }
    // One digit stands before the point, hence d.exponent - 1: 1234.5 at precision 3 rounds to
    // digits "123", exponent 4, giving "1.23E+003".
    return out + exponentText(d.isZero() ? 0 : d.exponent - 1, 3, true);
}

QString fixedText(DecimalDigits d, int decimals, bool thousands, const FormatSettings& s) {
    if (!d.isFinite()) return specialText(d);
    // Beyond 18 integer digits the fixed form would show invented digits.
    if (d.exponent > 18) return scientificText(d, 15, s);
    decimals = std::clamp(decimals, 0, 18);
    // Rounding comes before layout so a carry can add an integer digit: 9.996 to two decimals
    // becomes digits "1", exponent 2, printed "10.00".
    detail::roundToDecimals(d, decimals);
    const QString digits = fixedDigits(d, decimals, thousands, s);
    // -0.004 with two decimals rounds to zero and prints "0.00" without a sign.
    return d.negative && !d.isZero() ? u'-' + digits : digits;
}

// Uses the plain form when the rounded exponent lies from -3 up to the precision, scientific
// otherwise; no zeros are added after the last significant decimal digit.
QString generalText(DecimalDigits d, int precision, int exponentDigits, const FormatSettings& s) {
    if (!d.isFinite()) return specialText(d);
    precision = std::clamp(precision, 1, 18);
    detail::roundToSignificant(d, precision);
    if (d.isZero()) return QStringLiteral("0");
    QString out;
    if (d.negative) out += u'-';
    const int count = int(d.digits.size());
    // Example: 0.0001234 (exponent -3) stays "0.0001234"; 0.00001234 (exponent -4) with
    // exponentDigits 3 becomes "1.234E-005"; 123456 at precision 5 rounds to "12346", exponent 6,
    // giving "1.2346E+005".
    if (d.exponent >= -3 && d.exponent <= precision) {
        if (d.exponent <= 0) {
            out += u'0';
            out += s.decimalSeparator;
            out += QString(-d.exponent, u'0');
            out += QString::fromLatin1(d.digits.data(), count);
        } else {
            for (int i = 0; i < d.exponent; ++i)
                out += QChar(char16_t(digitAt(d, i)));
            if (count > d.exponent) {
                out += s.decimalSeparator;
                out += QString::fromLatin1(d.digits.data() + d.exponent, count - d.exponent);
            }
        }
        return out;
    }
    out += QChar(char16_t(d.digits[0]));
    if (count > 1) {
        out += s.decimalSeparator;
        out += QString::fromLatin1(d.digits.data() + 1, count - 1);
    }
    return out + exponentText(d.exponent - 1, exponentDigits, false);
}

// The sixteen placements of negative amounts; "$" stands for the currency
// string and "1" for the digits.
constexpr std::array<const char16_t*, 16> kNegativeCurrency = {
    u"($1)", u"-$1",  u"$-1",  u"$1-",  u"(1$)", u"-1$",  u"1-$",   u"1$-",
    u"-1 $", u"-$ 1", u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)"};
// The tables are indexed by the settings' negCurrFormat and currencyFormat, in the order
// FormatSettings::readRest matches a locale's amounts against.
constexpr std::array<const char16_t*, 4> kPositiveCurrency = {u"$1", u"1$", u"$ 1", u"1 $"};

// Lays out the amount as fixedText does but always with thousand separators, then places it by the
// settings' pattern; out-of-range pattern numbers are clamped to the tables.
QString moneyText(DecimalDigits d, int decimals, const FormatSettings& s) {
    if (!d.isFinite()) return specialText(d);
    if (d.exponent > 18) return scientificText(d, 15, s);
    decimals = std::clamp(decimals, 0, 18);
    detail::roundToDecimals(d, decimals);
    const QString digits = fixedDigits(d, decimals, true, s);
    const bool negative = d.negative && !d.isZero();
    const char16_t* pattern = negative ? kNegativeCurrency[std::size_t(std::clamp(s.negCurrFormat, 0, 15))]
                                       : kPositiveCurrency[std::size_t(std::clamp(s.currencyFormat, 0, 3))];
    QString out;
    // Each "$" becomes the currency string and each "1" the digits: pattern "-1 $" with digits
    // "12.50" and currency string "€" gives "-12.50 €".
    for (const char16_t* p = pattern; *p; ++p) {
        if (*p == u'$')
            out += s.currencyString;
        else if (*p == u'1')
            out += digits;
        else
            out += QChar(*p);
    }
    return out;
}

// run() advances m_pos and m_next without resetting them, so Format and FormatAtMost build a new
// Formatter per call.
class Formatter {
public:
    Formatter(QStringView format, std::span<const FormatArg> args, const FormatSettings& settings,
              qsizetype maxLength = std::numeric_limits<qsizetype>::max())
        : m_format(format), m_args(args), m_settings(settings), m_maxLength(maxLength) {}

    // The text, or nothing as soon as it grows beyond the longest one asked for.
    std::optional<QString> run() {
        QString out;
        const qsizetype n = m_format.size();
        qsizetype i = 0;
        while (i < n) {
            const qsizetype percent = m_format.indexOf(u'%', i);
            if (percent < 0) {
                out += m_format.mid(i);
                break;
            }
            out += m_format.mid(i, percent - i);
            m_pos = percent + 1;
            // A "%" at the very end is not "%%" and reaches directive(), which rejects it for
            // lacking a type letter.
            if (m_pos < n && m_format[m_pos] == u'%') {
                out += u'%';
                i = m_pos + 1;
                continue;
            }
            out += directive();
            // Checking after each directive stops before many wide fields accumulate; the final
            // check covers literal text after the last directive.
            if (out.size() > m_maxLength) return std::nullopt;
            i = m_pos;
        }
        if (out.size() > m_maxLength) return std::nullopt;
        return out;
    }

private:
    [[noreturn]] void invalid() const {
        throw EConvertError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(m_format));
    }
    [[noreturn]] void missing() const {
        throw EConvertError(QStringLiteral("No argument for format '%1'").arg(m_format));
    }

    // At the end of the format a null QChar matches no digit, "*", ":", "-" or ".", so each
    // parsing step stops there.
    QChar peek() const { return m_pos < m_format.size() ? m_format[m_pos] : QChar(); }

    const FormatArg& nextArg() {
        if (m_next >= m_args.size()) missing();
        return m_args[m_next++];
    }

    // A decimal number or "*"; -1 when there is none.
    int number() {
        if (peek() == u'*') {
            ++m_pos;
            // Either integer: scripts hand in their integer literals as 64-bit values.
            const FormatArg& arg = nextArg();
            if (arg.type != FormatArg::Type::Integer && arg.type != FormatArg::Type::Int64) invalid();
            if (arg.integer > kMaxFieldSize) invalid();
            // A negative count from an argument counts as none wide.
            return int(std::max<std::int64_t>(arg.integer, 0));
        }
        if (peek() < u'0' || peek() > u'9') return -1;
        std::int64_t value = 0;
        while (peek() >= u'0' && peek() <= u'9') {
            value = value * 10 + (peek().unicode() - u'0');
            if (value > kMaxFieldSize) invalid();
            ++m_pos;
        }
        return int(value);
    }

    // The first number is an index when ":" follows and a width otherwise: "%1:-8d" takes the
    // second argument (indexes count from zero) left-aligned in 8 places, while "%-8d" reads its
    // width after the "-".
    QString directive() {
        bool left = false;
        int width = number();
        if (peek() == u':') {
            ++m_pos;
            if (width < 0) invalid();
            // The index sets the cursor absolutely; later directives continue from that argument
            // onwards.
            m_next = std::size_t(width);
            width = -1;
        }
        if (peek() == u'-') {
            left = true;
            ++m_pos;
        }
        if (width < 0) width = number();
        int precision = -1;
        if (peek() == u'.') {
            ++m_pos;
            precision = number();
            if (precision < 0) precision = 0;
        }
        if (m_pos >= m_format.size()) invalid();
        const char16_t type = QChar::toUpper(m_format[m_pos].unicode());
        ++m_pos;
        QString text = convert(type, precision);
        if (width > text.size()) {
            const QString pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    static QString withMinDigits(QString digits, int precision) {
        if (precision > digits.size()) digits.prepend(QString(precision - digits.size(), u'0'));
        return digits;
    }

    // Each type checks its own argument types, so a Boolean argument is rejected by all of them.
    QString convert(char16_t type, int precision) {
        switch (type) {
        case u'D':
        case u'U':
        case u'X':
            return integerText(type, precision);
        case u'E':
        case u'F':
        case u'G':
        case u'N':
        case u'M':
            return floatText(type, precision);
        case u'S': {
            const FormatArg& arg = nextArg();
            if (arg.type != FormatArg::Type::Text) invalid();
            return precision >= 0 && precision < arg.text.size() ? arg.text.left(precision) : arg.text;
        }
        default:
            invalid();
        }
    }

    QString integerText(char16_t type, int precision) {
        const FormatArg& arg = nextArg();
        const bool is32 = arg.type == FormatArg::Type::Integer;
        if (!is32 && arg.type != FormatArg::Type::Int64) invalid();
        if (type == u'X') {
            // X and U read a 32-bit Integer as unsigned 32 bits: -1 gives "FFFFFFFF" as Integer
            // and "FFFFFFFFFFFFFFFF" as Int64.
            const std::uint64_t bits = is32 ? std::uint32_t(arg.integer) : std::uint64_t(arg.integer);
            return withMinDigits(QString::number(bits, 16).toUpper(), precision);
        }
        if (type == u'U') {
            const std::uint64_t bits = is32 ? std::uint32_t(arg.integer) : std::uint64_t(arg.integer);
            return withMinDigits(QString::number(bits), precision);
        }
        const bool negative = arg.integer < 0;
        const std::uint64_t magnitude =
            negative ? ~std::uint64_t(arg.integer) + 1 : std::uint64_t(arg.integer);
        QString digits = withMinDigits(QString::number(magnitude), precision);
        // The sign goes before the zero padding: -5 with precision 3 gives "-005".
        return negative ? u'-' + digits : digits;
    }

    QString floatText(char16_t type, int precision) {
        const FormatArg& arg = nextArg();
        DecimalDigits d;
        if (arg.type == FormatArg::Type::Float)
            d = detail::decimalFromDouble(arg.real);
        else if (arg.type == FormatArg::Type::Currency)
            d = detail::decimalFromCurrency(arg.integer);
        else
            invalid();
        switch (type) {
        case u'E':
            return scientificText(d, precision < 0 ? 15 : precision, m_settings);
        case u'F':
            return fixedText(d, precision < 0 ? 2 : precision, false, m_settings);
        case u'G':
            return generalText(d, precision < 0 ? 15 : precision, 3, m_settings);
        case u'N':
            return fixedText(d, precision < 0 ? 2 : precision, true, m_settings);
        // Only "M" reaches here, as convert passes only E, F, G, N and M; its precision defaults
        // to the settings' currency decimals.
        default:
            return moneyText(d, precision < 0 ? m_settings.currencyDecimals : precision, m_settings);
        }
    }

    QStringView m_format;
    std::span<const FormatArg> m_args;
    const FormatSettings& m_settings;
    qsizetype m_maxLength;
    qsizetype m_pos = 0;
    std::size_t m_next = 0;
};

} // namespace

QString Format(QStringView format, std::span<const FormatArg> args, const FormatSettings& settings) {
    // With the default maxLength the limit is never exceeded, so run() always holds a value here.
    return *Formatter(format, args, settings).run();
}

std::optional<QString> FormatAtMost(QStringView format, std::span<const FormatArg> args, qsizetype maxLength,
                                    const FormatSettings& settings) {
    return Formatter(format, args, settings, maxLength).run();
}

// Shares fixedText, so values over 18 integer digits turn scientific and decimals are clamped to
// 18.
QString FormatFixed(double value, int decimals, bool thousands, const FormatSettings& settings) {
    return fixedText(detail::decimalFromDouble(value), decimals, thousands, settings);
}

QString FormatGeneral(double value, int precision, int exponentDigits, const FormatSettings& settings) {
    return generalText(detail::decimalFromDouble(value), precision, exponentDigits, settings);
}

} // namespace vorn

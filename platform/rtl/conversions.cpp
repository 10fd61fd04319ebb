#include "platform/rtl/conversions.h"

#include <QByteArray>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace vorn {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int hexValue(QChar c) {
    if (isDigit(c)) return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// Shared integer reader. `bits` is the target width; hexadecimal texts may use
// all bits of the unsigned range, decimal texts must fit the signed (or, with
// `isUnsigned`, the unsigned) range. The result is the two's-complement bits.
bool parseInteger(QStringView text, int bits, bool isUnsigned, std::uint64_t& result) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (negative && isUnsigned) return false;
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    }
    if (i >= n) return false;
    const std::uint64_t unsignedMax =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << bits) - 1;
    std::uint64_t magnitude = 0;
    const unsigned base = hex ? 16 : 10;
    for (; i < n; ++i) {
        const int digit = hex ? hexValue(text[i]) : (isDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (digit < 0) return false;
        if (magnitude > (unsignedMax - unsigned(digit)) / base) return false;
        magnitude = magnitude * base + unsigned(digit);
    }
    if (!hex && !isUnsigned) {
        const std::uint64_t signedMax = (std::uint64_t(1) << (bits - 1)) - 1;
        if (magnitude > signedMax + (negative ? 1 : 0)) return false;
    }
    result = negative ? (~magnitude + 1) & unsignedMax : magnitude;
    return true;
}

[[noreturn]] void raiseNotInteger(QStringView text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QString withSign(bool negative, QString text) {
    return negative ? u'-' + text : text;
}

} // namespace

QString FloatToStrPrecision(double value, int precision, const FormatSettings& settings) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;

    // Round to `precision` significant digits in scientific form: "d.ddde+xx".
    // For a normal double, the shortest digits that read back as the same value
    // lie within half a unit in the last place of it, which is less than half
    // a step at 15 or fewer significant digits: when there are no more of them
    // than the precision, they are the correctly rounded digits. Qt Core's
    // shortest conversion is used for them because its code is mostly paged in
    // already; the fixed-precision conversion of the C++ library pages in about
    // 250 KB of code and tables, a quarter of a small script's added memory,
    // so it is kept for the values that need it.
    char buffer[48];
    const double magnitude = std::fabs(value);
    const char* end = nullptr;
    if (precision <= 15 && magnitude >= std::numeric_limits<double>::min()) {
        const QByteArray shortest = QByteArray::number(magnitude, 'e', QLocale::FloatingPointShortest);
        const qsizetype mantissa = shortest.indexOf('e');
        // "d" or "d.ddd": one character more than the digits from two digits on.
        if (mantissa > 0 && mantissa <= precision + 1 && shortest.size() <= qsizetype(sizeof buffer)) {
            std::memcpy(buffer, shortest.constData(), std::size_t(shortest.size()));
            end = buffer + shortest.size();
        }
    }
    if (!end)
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                            precision - 1)
                  .ptr;
    char digits[24];
    int digitCount = 0;
    const char* p = buffer;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[digitCount++] = *p;
    ++p; // 'e'
    const bool negativeExponent = p < end && *p == '-';
    ++p; // sign
    int exponent = 0;
    for (; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    if (negativeExponent) exponent = -exponent;
    while (digitCount > 1 && digits[digitCount - 1] == '0')
        --digitCount;

    // Longest result: sign, "0.", four zeros and 17 digits, or a mantissa with "E-308".
    char16_t out[48];
    int n = 0;
    if (value < 0) out[n++] = u'-';
    const char16_t dec = settings.decimalSeparator.unicode();
    if (exponent >= -4 && exponent < precision) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i)
                out[n++] = i < digitCount ? char16_t(digits[i]) : u'0';
            if (digitCount > exponent + 1) {
                out[n++] = dec;
                for (int i = exponent + 1; i < digitCount; ++i)
                    out[n++] = char16_t(digits[i]);
            }
        } else {
            out[n++] = u'0';
            out[n++] = dec;
            for (int i = 0; i < -exponent - 1; ++i)
                out[n++] = u'0';
            for (int i = 0; i < digitCount; ++i)
                out[n++] = char16_t(digits[i]);
        }
    } else {
        out[n++] = char16_t(digits[0]);
        if (digitCount > 1) {
            out[n++] = dec;
            for (int i = 1; i < digitCount; ++i)
                out[n++] = char16_t(digits[i]);
        }
        out[n++] = u'E';
        if (exponent < 0) out[n++] = u'-';
        char exponentText[8];
        const auto e = std::to_chars(exponentText, exponentText + sizeof exponentText, std::abs(exponent));
        for (const char* c = exponentText; c < e.ptr; ++c)
            out[n++] = char16_t(*c);
    }
    return QString(reinterpret_cast<const QChar*>(out), n);
}

QString FloatToStr(double value, const FormatSettings& settings) {
    return FloatToStrPrecision(value, 15, settings);
}

QString CurrToStr(std::int64_t scaled, const FormatSettings& settings) {
    const bool negative = scaled < 0;
    const std::uint64_t magnitude = negative ? ~std::uint64_t(scaled) + 1 : std::uint64_t(scaled);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    if (!fraction.isEmpty()) text += settings.decimalSeparator + fraction;
    return withSign(negative, text);
}

bool TryStrToFloat(QStringView text, double& value, const FormatSettings& settings) {
    qsizetype i = 0;
    qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    while (n > i && text[n - 1] == u' ')
        --n;

    std::string ascii;
    ascii.reserve(std::size_t(n - i) + 2);
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int intDigits = 0;    // significant digits before the separator
    int leadingZeros = 0; // zeros after the separator before the first other digit
    bool anyDigit = false;
    bool seenNonZero = false;
    for (; i < n && isDigit(text[i]); ++i) {
        anyDigit = true;
        if (text[i] != u'0') seenNonZero = true;
        if (seenNonZero) ++intDigits;
        ascii += char(text[i].unicode());
    }
    if (i < n && text[i] == settings.decimalSeparator) {
        ascii += '.';
        ++i;
        for (; i < n && isDigit(text[i]); ++i) {
            anyDigit = true;
            if (text[i] != u'0')
                seenNonZero = true;
            else if (!seenNonZero)
                ++leadingZeros;
            ascii += char(text[i].unicode());
        }
    }
    if (!anyDigit) return false;
    long long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ascii += char(text[i].unicode());
            ++i;
        }
        bool expDigit = false;
        for (; i < n && isDigit(text[i]); ++i) {
            expDigit = true;
            if (exponent < 100000) exponent = exponent * 10 + (text[i].unicode() - u'0');
            ascii += char(text[i].unicode());
        }
        if (!expDigit) return false;
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return false;

    double parsed = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    if (result.ptr != ascii.data() + ascii.size()) return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Tiny values underflow to zero; huge ones are no valid number.
        const long long magnitude = intDigits > 0 ? intDigits - 1 + exponent : -(leadingZeros + 1) + exponent;
        if (magnitude >= 0) return false;
        parsed = 0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    if (std::isinf(parsed)) return false;
    value = negative ? -parsed : parsed;
    return true;
}

double StrToFloat(QStringView text, const FormatSettings& settings) {
    double value = 0;
    if (!TryStrToFloat(text, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

bool TryStrToInt(QStringView text, std::int32_t& value) {
    std::uint64_t bits = 0;
    if (!parseInteger(text, 32, false, bits)) return false;
    value = std::int32_t(std::uint32_t(bits));
    return true;
}

bool TryStrToInt64(QStringView text, std::int64_t& value) {
    std::uint64_t bits = 0;
    if (!parseInteger(text, 64, false, bits)) return false;
    value = std::int64_t(bits);
    return true;
}

bool TryStrToUInt64(QStringView text, std::uint64_t& value) {
    return parseInteger(text, 64, true, value);
}

std::int32_t StrToInt(QStringView text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) raiseNotInteger(text);
    return value;
}

std::int64_t StrToInt64(QStringView text) {
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value)) raiseNotInteger(text);
    return value;
}

bool TryStrToBool(QStringView text, bool& value) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.compare(u"True", Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (trimmed.compare(u"False", Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    double number = 0;
    if (!TryStrToFloat(text, number)) return false;
    value = number != 0;
    return true;
}

} // namespace vorn

/*
 * Converts integers, doubles and scaled currency to and from text. Integer parsing goes through
 * one shared reader, and the Try forms return false on bad input while the throwing forms wrap
 * them and raise EConvertError. Doubles are written from their exact decimal expansion and read
 * with std::from_chars on an ASCII copy of the text. The public formatting functions forward to
 * floatText or currencyText, where a null settings pointer means the settings in force. Those
 * settings are consulted only when a decimal separator is actually written.
 */
#include "platform/rtl/conversions.h"

#include <algorithm>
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

// Gives 0 to 15 for a hexadecimal digit in either case, or -1 for any other character, which the
// caller treats as a parse failure.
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
    // Only spaces are skipped, and only before the number; a trailing blank is not a digit and
    // fails the parse.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A minus sign is refused by the unsigned reader, even in "-0".
    if (negative && isUnsigned) return false;
    bool hex = false;
    // Either "$" or "0x"/"0X" selects base 16, and the prefix comes after any sign, so "-$10"
    // reads as minus sixteen.
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Nothing left after sign and prefix, as in "", "-" or "$", is no number.
    if (i >= n) return false;
    // A shift by 64 would be undefined, so the 64-bit mask comes from numeric_limits instead.
    const std::uint64_t unsignedMax =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << bits) - 1;
    std::uint64_t magnitude = 0;
    const unsigned base = hex ? 16 : 10;
    for (; i < n; ++i) {
        const int digit = hex ? hexValue(text[i]) : (isDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (digit < 0) return false;
        // Overflow is tested before the multiply so the accumulator never wraps: with 32 bits,
        // 429496729 followed by 6 fails because 429496729 > (4294967295 - 6) / 10 = 429496728.
        if (magnitude > (unsignedMax - unsigned(digit)) / base) return false;
        magnitude = magnitude * base + unsigned(digit);
    }
    // Only signed decimal texts are held to the signed limit, and the negative side allows one
    // more, so "-2147483648" passes for 32 bits while "2147483648" fails.
    if (!hex && !isUnsigned) {
        const std::uint64_t signedMax = (std::uint64_t(1) << (bits - 1)) - 1;
        if (magnitude > signedMax + (negative ? 1 : 0)) return false;
    }
    // Negates in two's complement within the mask: "-1" with 32 bits gives 0xFFFFFFFF, which the
    // callers reinterpret as signed.
    result = negative ? (~magnitude + 1) & unsignedMax : magnitude;
    return true;
}

[[noreturn]] void raiseNotInteger(QStringView text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QString withSign(bool negative, QString text) {
    return negative ? u'-' + text : text;
}

// The decimal separator of `settings`, or, when null, of the settings in
// force. These are read from the locale on first need only: a text without a
// separator (an integral value, one digit before an exponent) then pages in
// none of the locale code.
QChar decimalSeparatorOf(const FormatSettings* settings) {
    return (settings ? *settings : numberFormatSettings()).decimalSeparator;
}

// A non-negative integer of up to 800 decimal digits, in base-10^9 limbs from
// the lowest: enough for any double's significand times a power of two or five.
class DecimalInteger {
public:
    // Splits the value into base-10^9 limbs. Zero gives no limbs at all, which writeDigits cannot
    // print, so callers pass a non-zero value.
    explicit DecimalInteger(std::uint64_t value) {
        while (value != 0) {
            m_limbs[m_count++] = std::uint32_t(value % kBase);
            value /= kBase;
        }
    }

    // Multiplies by `factor` to the power `count`, `step` factors at a time.
    void multiplyByPower(std::uint32_t factor, int count, int step) {
        // Larger steps mean fewer passes over the limbs, but the step factor must stay below 2^32
        // for multiply. That is why 2 is applied 31 at a time and 5 only 13 at a time (5^13 =
        // 1220703125).
        std::uint32_t stepFactor = 1;
        for (int i = 0; i < step; ++i)
            stepFactor *= factor;
        for (; count >= step; count -= step)
            multiply(stepFactor);
        // The fewer than `step` factors left over are applied as one last multiply.
        std::uint32_t rest = 1;
        for (; count > 0; --count)
            rest *= factor;
        if (rest != 1) multiply(rest);
    }

    // The decimal digits, most significant first, without leading zeros.
    int writeDigits(char* out) const {
        int n = 0;
        // The top limb is printed without padding and every lower limb as exactly nine zero-filled
        // digits: limbs 5 (lowest) and 3 give "3000000005".
        std::uint32_t top = m_limbs[m_count - 1];
        char topDigits[9];
        int topCount = 0;
        for (; top != 0; top /= 10)
            topDigits[topCount++] = char('0' + top % 10);
        while (topCount > 0)
            out[n++] = topDigits[--topCount];
        for (int i = m_count - 2; i >= 0; --i) {
            std::uint32_t limb = m_limbs[i];
            for (int d = 8; d >= 0; --d, limb /= 10)
                out[n + d] = char('0' + limb % 10);
            n += 9;
        }
        return n;
    }

    static constexpr int kMaxDigits = 800;

private:
    static constexpr std::uint32_t kBase = 1000000000;

    // factor < 2^32: a limb times it plus the carry stays below 2^64.
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < m_count; ++i) {
            const std::uint64_t product = std::uint64_t(m_limbs[i]) * factor + carry;
            m_limbs[i] = std::uint32_t(product % kBase);
            carry = product / kBase;
        }
        // The carry can exceed one limb, so it is spread over as many new top limbs as needed.
        for (; carry != 0; carry /= kBase)
            m_limbs[m_count++] = std::uint32_t(carry % kBase);
    }

    // Holds 89 limbs; the value must stay within kMaxDigits digits to fit.
    std::uint32_t m_limbs[kMaxDigits / 9 + 1] = {};
    int m_count = 0;
};

// The digits of a finite `magnitude` > 0 correctly rounded to `precision`
// significant digits (ties to even, as printf's "%.*e"), trailing zeros
// removed, and the power of ten of the first digit. The exact decimal value is
// worked out first (a double is its significand times a power of two), so the
// rounding needs no floating-point arithmetic and no conversion tables.
int roundedDigits(double magnitude, int precision, char* digits, int& exponent) {
    // Reads the IEEE-754 fields directly: 11 exponent bits above 52 fraction bits. The sign bit is
    // zero because the caller passes a positive magnitude.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = int(bits >> 52);
    std::uint64_t significand = bits & ((std::uint64_t(1) << 52) - 1);
    // Subnormals (biased exponent 0) have no implicit leading bit and the fixed scale 2^-1074;
    // normal numbers add bit 52 and use biased - 1075.
    int binaryExponent = -1074;
    if (biased != 0) {
        significand |= std::uint64_t(1) << 52;
        binaryExponent = biased - 1075;
    }
    // Dropping factors of two while the exponent is negative keeps the value and shortens the
    // power of five needed. For example, 0.5 is 2^52 * 2^-53, which reduces to 1 * 2^-1, hence 5 /
    // 10^1.
    while ((significand & 1) == 0 && binaryExponent < 0) {
        significand >>= 1;
        ++binaryExponent;
    }
    // magnitude = significand * 2^e = significand * 5^-e / 10^-e for e < 0.
    DecimalInteger exact(significand);
    if (binaryExponent >= 0)
        exact.multiplyByPower(2, binaryExponent, 31);
    else
        exact.multiplyByPower(5, -binaryExponent, 13);
    char all[DecimalInteger::kMaxDigits];
    const int count = exact.writeDigits(all);
    // The digits of significand * 5^-e sit -e places right of the point. For 0.5 the digits are
    // "5", count is 1 and e is -1, so exponent = 1 - 1 - 1 = -1.
    exponent = count - 1 + std::min(binaryExponent, 0);

    int n = std::min(count, precision);
    std::memcpy(digits, all, std::size_t(n));
    // Looks at the first dropped digit: above 5 rounds up and below 5 truncates. Exactly 5 rounds
    // up when any later digit is non-zero, or, on a true tie, when the kept digit is odd.
    if (count > precision) {
        bool up = all[precision] > '5';
        if (all[precision] == '5') {
            up = (all[precision - 1] - '0') % 2 != 0; // a tie goes to the even digit
            for (int i = precision + 1; i < count && !up; ++i)
                up = all[i] != '0';
        }
        if (up) {
            // Carries through trailing nines. If every kept digit was 9, the result is 1 and the
            // exponent grows: 9.99 at precision 2 becomes "1" with exponent 1, printed as 10.
            int i = n - 1;
            for (; i >= 0 && digits[i] == '9'; --i)
                digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';
                ++exponent;
            }
        }
    }
    // At least one digit remains, so callers can always read digits[0].
    while (n > 1 && digits[n - 1] == '0')
        --n;
    return n;
}

QString floatText(double value, int precision, const FormatSettings* settings) {
    // Special values and zero return before the digit work, since roundedDigits needs a finite
    // value above zero.
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");
    // Precision is clamped to 1..17, matching the 17-character digits buffer and keeping
    // all[precision - 1] readable in the tie check.
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;

    char digits[17];
    int exponent = 0;
    const int digitCount = roundedDigits(std::fabs(value), precision, digits, exponent);

    // Longest result: sign, "0.", four zeros and 17 digits, or a mantissa with "E-308".
    char16_t out[48];
    int n = 0;
    if (value < 0) out[n++] = u'-';
    // Uses fixed notation while the exponent runs from -4 to precision - 1. With 15 digits, 1E14
    // prints as 100000000000000 and 1E15 as 1E15, while 0.0001 stays fixed and 0.00001 becomes
    // 1E-5.
    if (exponent >= -4 && exponent < precision) {
        if (exponent >= 0) {
            // Places up to the units digit that rounding left without digits are filled with
            // zeros, and a separator appears only when digits remain for the fraction.
            for (int i = 0; i <= exponent; ++i)
                out[n++] = i < digitCount ? char16_t(digits[i]) : u'0';
            if (digitCount > exponent + 1) {
                out[n++] = decimalSeparatorOf(settings).unicode();
                for (int i = exponent + 1; i < digitCount; ++i)
                    out[n++] = char16_t(digits[i]);
            }
        } else {
            out[n++] = u'0';
            out[n++] = decimalSeparatorOf(settings).unicode();
            // Writes -exponent - 1 zeros after the separator: exponent -3 gives "0.00" and then
            // the digits, as in 0.00123.
            for (int i = 0; i < -exponent - 1; ++i)
                out[n++] = u'0';
            for (int i = 0; i < digitCount; ++i)
                out[n++] = char16_t(digits[i]);
        }
    } else {
        out[n++] = char16_t(digits[0]);
        if (digitCount > 1) {
            out[n++] = decimalSeparatorOf(settings).unicode();
            for (int i = 1; i < digitCount; ++i)
                out[n++] = char16_t(digits[i]);
        }
        out[n++] = u'E';
        // The exponent has no plus sign and no leading zeros, as in 1.5E-7 or 2E300.
        if (exponent < 0) out[n++] = u'-';
        char exponentText[8];
        const auto e = std::to_chars(exponentText, exponentText + sizeof exponentText, std::abs(exponent));
        for (const char* c = exponentText; c < e.ptr; ++c)
            out[n++] = char16_t(*c);
    }
    return QString(reinterpret_cast<const QChar*>(out), n);
}

QString currencyText(std::int64_t scaled, const FormatSettings* settings) {
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic gives the most negative value its magnitude without signed
    // overflow.
    const std::uint64_t magnitude = negative ? ~std::uint64_t(scaled) + 1 : std::uint64_t(scaled);
    QString text = QString::number(magnitude / 10000);
    // The four fraction digits are zero-padded, then stripped of trailing zeros: 12345 gives
    // 1.2345, 15000 gives 1.5, and 10000 gives 1 with no separator.
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    if (!fraction.isEmpty()) text += decimalSeparatorOf(settings) + fraction;
    return withSign(negative, text);
}

} // namespace

QString FloatToStrPrecision(double value, int precision) {
    return floatText(value, precision, nullptr);
}

QString FloatToStrPrecision(double value, int precision, const FormatSettings& settings) {
    return floatText(value, precision, &settings);
}

QString FloatToStr(double value) {
    return floatText(value, 15, nullptr);
}

QString FloatToStr(double value, const FormatSettings& settings) {
    return floatText(value, 15, &settings);
}

QString CurrToStr(std::int64_t scaled) {
    return currencyText(scaled, nullptr);
}

QString CurrToStr(std::int64_t scaled, const FormatSettings& settings) {
    return currencyText(scaled, &settings);
}

bool TryStrToFloat(QStringView text, double& value, const FormatSettings& settings) {
    // Only spaces are trimmed, but at both ends, whereas the integer reader skips leading spaces
    // only.
    qsizetype i = 0;
    qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    while (n > i && text[n - 1] == u' ')
        --n;

    // Builds an ASCII copy for std::from_chars, with the settings' separator replaced by '.', so
    // the parse does not depend on the C locale.
    std::string ascii;
    ascii.reserve(std::size_t(n - i) + 2);
    bool negative = false;
    // The sign is kept out of the copy and applied at the end, since std::from_chars does not
    // accept a leading '+'.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int intDigits = 0;    // significant digits before the separator
    int leadingZeros = 0; // zeros after the separator before the first other digit
    bool anyDigit = false;
    bool seenNonZero = false;
    // intDigits counts from the first non-zero digit: "0070" gives 2.
    for (; i < n && isDigit(text[i]); ++i) {
        anyDigit = true;
        if (text[i] != u'0') seenNonZero = true;
        if (seenNonZero) ++intDigits;
        ascii += char(text[i].unicode());
    }
    if (i < n && text[i] == settings.decimalSeparator) {
        ascii += '.';
        ++i;
        // Zeros after the separator count as leading only until a non-zero digit appears anywhere:
        // "0.0012" gives 2, but "12.05" gives 0.
        for (; i < n && isDigit(text[i]); ++i) {
            anyDigit = true;
            if (text[i] != u'0')
                seenNonZero = true;
            else if (!seenNonZero)
                ++leadingZeros;
            ascii += char(text[i].unicode());
        }
    }
    // An empty text, or a lone sign or separator, fails here.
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
            // The exponent value is tracked only for the underflow estimate and stops growing once
            // it reaches 100000, which keeps it far from overflow. All its digits still go into
            // the copy.
            if (exponent < 100000) exponent = exponent * 10 + (text[i].unicode() - u'0');
            ascii += char(text[i].unicode());
        }
        if (!expDigit) return false;
        if (expNegative) exponent = -exponent;
    }
    // Anything after the number other than the trimmed blanks fails the parse.
    if (i != n) return false;

    double parsed = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    if (result.ptr != ascii.data() + ascii.size()) return false;
    // std::from_chars reports both underflow and overflow as result_out_of_range, so the power of
    // ten of the first significant digit decides. "1e-400" gives 1 - 1 - 400 = -400 and yields
    // zero, "0.001e-330" gives -(2 + 1) - 330 = -333 and also yields zero, and "1e400" gives 400
    // and fails.
    if (result.ec == std::errc::result_out_of_range) {
        // Tiny values underflow to zero; huge ones are no valid number.
        const long long magnitude = intDigits > 0 ? intDigits - 1 + exponent : -(leadingZeros + 1) + exponent;
        if (magnitude >= 0) return false;
        parsed = 0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    // An infinite value is never returned, whatever produced it.
    if (std::isinf(parsed)) return false;
    // Negating after the parse turns "-0" into -0.0.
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
    // The 32 bits are reinterpreted as signed, so both "$FFFFFFFF" and "-1" yield -1.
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
    // The word forms are matched after trimming any whitespace. The numeric fallback gets the
    // untrimmed text, which TryStrToFloat trims of spaces only.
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
    // Any number the settings in force accept counts: "0" and "0.0" give false, while "2" or
    // "-0.5" give true.
    if (!TryStrToFloat(text, number)) return false;
    value = number != 0;
    return true;
}

} // namespace vorn

/*
 * Implements the engine's shared script value helpers: text reads, kind tests, the lenient number
 * parser StrVal, the lenient conversions built on it, set packing, live-object lookup, debugging
 * text and conversion of typed argument elements. Each lenient conversion tests the value's own
 * kind against the same groups (small integers, real kinds, texts, Dispatch/Unknown, Boolean, Null
 * behind references) and hands every other kind to the Variant's strict conversion. Real and text
 * inputs are rounded through helpers that report failure, so out-of-range numbers raise an
 * overflow error. VarToBoolean, VarToEnumInteger and VariantToSet reuse VarToInteger, and
 * VarToObject reuses VarToInt64, so changing one of those changes them all.
 */
#include "engine/model/script_values.h"

#include "engine/model/engine_errors.h"
#include "engine/model/float_rounding.h"
#include "platform/rtl/windows1252.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include <QList>

namespace vorn {

namespace {

// The kinds whose payload rawInt already holds as an integer, so they convert without rounding;
// varError is among them, so an error code converts as its number.
bool isSmallIntegerKind(VarKind kind) {
    switch (kind) {
    case varSmallint:
    case varInteger:
    case varError:
    case varByte:
    case varWord:
    case varLongWord:
        return true;
    default:
        return false;
    }
}

// Kinds 4..7: Single, Double, Currency and Date, the lenient rules' "rounded" kinds.
bool isRealKind(VarKind kind) {
    // Relies on Single, Double, Currency and Date having consecutive kind codes.
    return kind >= varSingle && kind <= varDate;
}

bool isStringKind(VarKind kind) {
    return kind == varOleStr || kind == varString || kind == varUString;
}

// The Double of kinds 4..7 (currency as its decimal value, a date as its day count).
double floatOf(const Variant& v) {
    // Currency is kept scaled by 10,000: a raw 12345 gives 1.2345.
    return v.kind() == varCurrency ? double(v.rawInt()) / 10000.0 : v.rawDouble();
}

// Rounded to nearest, ties to even, as a 64-bit integer; out of range raises.
std::int64_t rounded(double value, VarKind from, VarKind to) {
    std::int64_t result = 0;
    // The source and target kinds are passed only so the overflow error can name them.
    if (!RoundToInt64(value, result)) RaiseVariantOverflow(from, to);
    return result;
}

// Null, also behind references, gives 0; everything else the strict conversion.
bool isNullBehindRefs(const Variant& v) {
    // followed() resolves references, so a reference to Null also gives 0, although the earlier
    // branches looked only at the value's own kind.
    return v.followed().isNull();
}

} // namespace

QString VarToStr(const Variant& value) {
    // Following first means a reference to Null also reads as the empty text.
    const Variant& v = value.followed();
    if (v.isNull()) return QString();
    return v.toString();
}

std::int64_t ScriptValueAsInt64(const Variant& value) {
    return value.toInt64();
}

bool ScriptValueIsString(const Variant& value) {
    return isStringKind(value.followed().kind());
}

bool ScriptValueIsOrdinal(const Variant& value) {
    const VarKind k = value.followed().kind();
    // The range from Shortint to UInt64 relies on those kind codes being consecutive.
    return k == varSmallint || k == varInteger || k == varBoolean || (k >= varShortInt && k <= varUInt64);
}

std::int32_t ScriptValueLength(const Variant& value) {
    const Variant& v = value.followed();
    // Arrays count elements and texts count UTF-16 units; any other value is measured by its text,
    // so Integer 123 gives 3.
    if (v.isArray()) return v.arrayBound(1).count;
    if (v.isString()) return std::int32_t(v.rawString().size());
    return std::int32_t(VarToStr(v).size());
}

std::int32_t ScriptArrayLow(const Variant& value) {
    return value.followed().arrayLow(1);
}

std::int32_t ScriptArrayHigh(const Variant& value) {
    return value.followed().arrayHigh(1);
}

double StrVal(QStringView input) {
    // Only the first comma is treated as a point: "1,234,5" reads 1.234, because the second comma
    // stops the fraction.
    const qsizetype comma = input.indexOf(u',');
    const auto at = [&](qsizetype i) -> char16_t {
        // Reading past the end yields character 0, which no test below matches, so every loop
        // stops at the end without its own bounds check.
        if (i >= input.size()) return 0;
        return i == comma ? u'.' : input[i].unicode();
    };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // Exponents are capped: far beyond the Double range the result is 0 or infinity anyway.
    constexpr long long kExponentCap = 100000;

    qsizetype i = 0;
    while (at(i) == u' ')
        ++i;
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-') {
        negative = at(i) == u'-';
        ++i;
    }
    double mantissa = 0;
    long long exponent = 0;
    // All digits, fraction included, go into one mantissa while the exponent counts the fraction
    // digits: "3.25" gives mantissa 325 and exponent -2, so 325 / 100 = 3.25.
    for (; isDigit(at(i)); ++i)
        mantissa = mantissa * 10 + (at(i) - u'0');
    if (at(i) == u'.') {
        ++i;
        for (; isDigit(at(i)); ++i) {
            mantissa = mantissa * 10 + (at(i) - u'0');
            if (exponent > -kExponentCap) --exponent;
        }
    }
    if (at(i) == u'e' || at(i) == u'E') {
        ++i;
        bool expNegative = false;
        if (at(i) == u'+' || at(i) == u'-') {
            expNegative = at(i) == u'-';
            ++i;
        }
        long long written = 0;
        for (; isDigit(at(i)); ++i)
            if (written < kExponentCap) written = written * 10 + (at(i) - u'0');
        exponent += expNegative ? -written : written;
    }
    // "1.5e3" traces as mantissa 15 and exponent -1 + 3 = 2, so 15 * 100 = 1500.
    double result = mantissa;
    if (mantissa != 0 && exponent != 0) {
        // Dividing by an exact power of ten keeps results like 3.5 and 1.234 exact.
        result = exponent > 0 ? mantissa * std::pow(10.0, double(exponent))
                              : mantissa / std::pow(10.0, double(-exponent));
    }
    // A zero result drops the sign, so "-0" gives plus zero, and so does a text with no digits
    // such as "abc".
    if (result == 0) return 0.0;
    return negative ? -result : result;
}

std::int32_t VarToInteger(const Variant& value) {
    const VarKind k = value.kind();
    if (isSmallIntegerKind(k)) return std::int32_t(value.rawInt());
    if (isRealKind(k)) return std::int32_t(rounded(floatOf(value), k, varInteger));
    if (isStringKind(k)) return std::int32_t(rounded(StrVal(value.rawString()), k, varInteger));
    // Interface values convert to 0 instead of raising.
    if (k == varDispatch || k == varUnknown) return 0;
    if (k == varBoolean) return value.rawBool() ? 1 : 0;
    if (isNullBehindRefs(value)) return 0;
    // Every kind not matched above, including a reference to a non-Null value, goes to the strict
    // conversion.
    return value.toInt32();
}

std::int64_t VarToInt64(const Variant& value) {
    const VarKind k = value.kind();
    // Int64 is read directly here; VarToInteger has no such branch, so there Int64 takes the
    // strict conversion.
    if (isSmallIntegerKind(k) || k == varInt64) return value.rawInt();
    if (isRealKind(k)) return rounded(floatOf(value), k, varInt64);
    // Texts and Booleans as in VarToInteger, but all 64 bits (a text may hold an address).
    if (isStringKind(k)) return rounded(StrVal(value.rawString()), k, varInt64);
    if (k == varBoolean) return value.rawBool() ? 1 : 0;
    if (k == varDispatch || k == varUnknown) return 0;
    if (isNullBehindRefs(value)) return 0;
    return value.toInt64();
}

std::uint64_t VarToUInt64(const Variant& value) {
    const VarKind k = value.kind();
    // The cast keeps two's complement: Integer -1 gives 18446744073709551615.
    if (isSmallIntegerKind(k)) return std::uint64_t(value.rawInt());
    if (k == varUInt64) return value.rawUInt();
    if (isRealKind(k)) {
        std::uint64_t bits = 0;
        // A failed rounding raises with the real kind as the source of the overflow.
        if (!RoundToUInt64Bits(floatOf(value), bits)) RaiseVariantOverflow(k, varUInt64);
        return bits;
    }
    if (isStringKind(k)) {
        std::uint64_t bits = 0;
        if (!RoundToUInt64Bits(StrVal(value.rawString()), bits)) RaiseVariantOverflow(k, varUInt64);
        return bits;
    }
    if (k == varBoolean) return value.rawBool() ? 1 : 0;
    if (k == varDispatch || k == varUnknown) return 0;
    if (isNullBehindRefs(value)) return 0;
    return value.toUInt64();
}

double VarToFloat(const Variant& value) {
    const VarKind k = value.kind();
    if (isSmallIntegerKind(k)) return double(value.rawInt());
    if (isRealKind(k)) return floatOf(value);
    if (isStringKind(k)) return StrVal(value.rawString());
    if (k == varDispatch || k == varUnknown) return 0;
    if (k == varBoolean) return value.rawBool() ? 1.0 : 0.0;
    if (isNullBehindRefs(value)) return 0;
    return value.toDouble();
}

bool VarToBoolean(const Variant& value) {
    // Numbers are rounded first, so Double 0.4 gives false and 0.6 gives true.
    return VarToInteger(value) != 0;
}

namespace {

char16_t characterOf(const Variant& value, std::uint32_t mask) {
    const VarKind k = value.kind();
    // The mask cuts the number: Integer 321 (0x141) gives 65 with mask 0xFF but 321 with mask
    // 0xFFFF.
    if (isSmallIntegerKind(k)) return char16_t(std::uint64_t(value.rawInt()) & mask);
    if (isRealKind(k)) {
        std::int64_t r = 0;
        // A failed rounding gives character 0 here instead of raising, so these never throw.
        return RoundToInt64(floatOf(value), r) ? char16_t(std::uint64_t(r) & mask) : char16_t(0);
    }
    if (isStringKind(k)) {
        const QString& text = value.rawString();
        // Only the first UTF-16 unit is taken; an empty text gives 0.
        return text.isEmpty() ? char16_t(0) : text.front().unicode();
    }
    if (k == varBoolean) return value.rawBool() ? 1 : 0;
    return 0;
}

} // namespace

char16_t VarToChar(const Variant& value) {
    return characterOf(value, 0xFF);
}

char16_t VarToWideChar(const Variant& value) {
    return characterOf(value, 0xFFFF);
}

std::int32_t VarToEnumInteger(const Variant& value, const EnumNames& enumeration) {
    // The text is matched by name and never read as a number, so an unknown name gives -1 rather
    // than 0.
    if (isStringKind(value.kind())) return enumeration.ordinalOf(value.rawString());
    return VarToInteger(value);
}

std::int32_t VariantToSet(const Variant& value, const EnumNames* elementType) {
    const Variant& v = value.followed();
    // Only one-dimensional arrays are read as element lists; other arrays fall through to
    // VarToInteger.
    if (v.isArray() && v.arrayDimCount() == 1) {
        std::uint32_t bits = 0;
        for (const Variant& element : v.arrayElements()) {
            const std::int32_t ordinal =
                elementType ? VarToEnumInteger(element, *elementType) : VarToInteger(element);
            // Masking with 31 keeps the shift in range: ordinal 33 sets bit 1, and -1 (an unknown
            // name) sets bit 31.
            bits |= std::uint32_t(1) << (std::uint32_t(ordinal) & 31);
        }
        return std::int32_t(bits);
    }
    if (elementType && isStringKind(v.kind())) {
        // A list of element names; anything else is read as a number below.
        QStringView text = QStringView(v.rawString()).trimmed();
        // Brackets are stripped only when both are present.
        if (text.startsWith(u'[') && text.endsWith(u']')) text = text.mid(1, text.size() - 2);
        std::uint32_t bits = 0;
        bool allNames = true;
        for (QStringView part : text.split(u',')) {
            part = part.trimmed();
            // Empty parts are skipped, so "[]" gives 0 and "a,,b" reads as "a,b".
            if (part.isEmpty()) continue;
            const std::int32_t ordinal = elementType->ordinalOf(part);
            // One name that matches nothing abandons list reading, and the whole text is read by
            // VarToInteger instead: "3" gives 3 and "a, nosuch" gives 0.
            if (ordinal < 0) {
                allNames = false;
                break;
            }
            bits |= std::uint32_t(1) << (std::uint32_t(ordinal) & 31);
        }
        if (allNames) return std::int32_t(bits);
    }
    return VarToInteger(value);
}

void IntToSet(void* address, std::int32_t value, int size) noexcept {
    // memcpy writes without any alignment demand and keeps only the low bytes: 0x1FF stored in one
    // byte becomes 0xFF.
    if (size == 1) {
        const auto b = std::uint8_t(value);
        std::memcpy(address, &b, 1);
    } else if (size == 2) {
        const auto w = std::uint16_t(value);
        std::memcpy(address, &w, 2);
    } else {
        std::memcpy(address, &value, 4);
    }
}

std::int32_t IntFromSet(const void* address, int size) noexcept {
    // Reads are zero-extended: a stored byte 0xFF reads as 255, not -1.
    if (size == 1) {
        std::uint8_t b = 0;
        std::memcpy(&b, address, 1);
        return b;
    }
    if (size == 2) {
        std::uint16_t w = 0;
        std::memcpy(&w, address, 2);
        return w;
    }
    std::int32_t d = 0;
    std::memcpy(&d, address, 4);
    return d;
}

void* VarToObject(const Variant& value) {
    // Because the lenient VarToInt64 is used, a digit text or a rounded Double is also looked up
    // as an address.
    return LiveObjects::lookup(std::uint64_t(VarToInt64(value)));
}

QString VarContent(const Variant& value) {
    // Kinds without a case keep a null label, and the result is then the text alone.
    const char* label = nullptr;
    switch (value.kind()) {
    case varEmpty:
        return QStringLiteral("Empty");
    case varNull:
        return QStringLiteral("Null");
    case varSmallint:
        label = "Smallint:";
        break;
    case varInteger:
        label = "Integer:";
        break;
    case varSingle:
        label = "Single:";
        break;
    case varDouble:
        label = "Double:";
        break;
    case varCurrency:
        label = "Currency:";
        break;
    case varDate:
        label = "Date:";
        break;
    case varOleStr:
        label = "OleStr:";
        break;
    case varDispatch:
        label = "Dispatch:";
        break;
    case varError:
        label = "Error:";
        break;
    case varBoolean:
        label = "Boolean:";
        break;
    case varUnknown:
        label = "Unknown:";
        break;
    case varByte:
        label = "Byte:";
        break;
    case varWord:
        label = "Word:";
        break;
    case varLongWord:
        label = "Longword:";
        break;
    case varString:
        label = "String:";
        break;
    case varUString:
        label = "UnicodeString:";
        break;
    default:
        break;
    }
    // VarToStr may raise (an array, for one), so every exception is caught to keep this function
    // from raising.
    try {
        const QString text = VarToStr(value);
        return label ? QString::fromLatin1(label) + text : text;
    } catch (...) {
        return QStringLiteral("(unknown)");
    }
}

std::ostream& operator<<(std::ostream& out, const Variant& value) {
    // The kind is written as its number.
    return out << VarContent(value).toStdString() << " (kind " << value.kind() << ")";
}

Variant VariantFromVarRec(const TVarRec& element) {
    switch (element.VType) {
    case vtInteger:
        return Variant::fromInt(element.VInteger, varInteger);
    case vtBoolean:
        return Variant(element.VBoolean);
    case vtChar:
        // The single byte is decoded as Windows-1252 into a one-character text.
        return Variant::fromString(QString(FromWindows1252(element.VChar)), varString);
    case vtExtended:
        return Variant(element.VExtended ? *element.VExtended : 0.0);
    case vtString: {
        if (!element.VString) return Variant::fromString(QString(), varString);
        // The first byte is the length (0 to 255), and that many characters follow it.
        const auto length = element.VString[0];
        return Variant::fromString(
            FromWindows1252(QByteArrayView(reinterpret_cast<const char*>(element.VString + 1), length)),
            varString);
    }
    case vtObject:
        return Variant::fromObject(element.VObject);
    case vtWideChar:
        return Variant::fromString(QString(QChar(element.VWideChar)), varUString);
    case vtAnsiString:
        return Variant::fromString(
            element.VAnsiString ? FromWindows1252(QByteArrayView(element.VAnsiString,
                                                                 qsizetype(std::strlen(element.VAnsiString))))
                                : QString(),
            varString);
    case vtCurrency:
        return Variant::fromCurrency(element.VCurrency ? *element.VCurrency : 0);
    case vtVariant:
        // The pointed-to Variant is returned by value, not as a reference to it.
        return element.VVariant ? *element.VVariant : Variant();
    case vtInt64:
        return Variant::fromInt(element.VInt64 ? *element.VInt64 : 0, varInt64);
    case vtUnicodeString:
        return Variant::fromString(element.VUnicodeString ? *element.VUnicodeString : QString(), varUString);
    default:
        // Pointer, PChar, Class, PWideChar, Interface and WideString elements have no case and end
        // here.
        FatalError(
            QStringLiteral("Unsupported parameter type in array of const: %1").arg(int(element.VType)));
    }
}

} // namespace vorn

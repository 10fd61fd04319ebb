#pragma once

#include "engine/model/variant.h"
#include "platform/rtti/live_objects.h"

#include <QString>
#include <QStringView>
#include <cstdint>

namespace vorn {

// Free functions over script values shared by the whole engine and its host.
// None keeps state. A value argument is never changed.

// --- Text ---
// References followed; Null gives the empty text; otherwise the strict text
// conversion (an array raises the variant conversion error).
QString VarToStr(const Variant& value);
inline QString ScriptValueAsString(const Variant& value) {
    return VarToStr(value);
}
// The strict conversion to a 64-bit integer (no lenient text rule).
std::int64_t ScriptValueAsInt64(const Variant& value);
// Kinds 8, 256, 258, references followed.
bool ScriptValueIsString(const Variant& value);
// Kinds 2, 3, 11, 16..21, references followed.
bool ScriptValueIsOrdinal(const Variant& value);
// Element count of dimension 1 of an array, else the length of the value's text.
std::int32_t ScriptValueLength(const Variant& value);
// Bounds of dimension 1; a value that is no array raises EVariantInvalidArgError.
std::int32_t ScriptArrayLow(const Variant& value);
std::int32_t ScriptArrayHigh(const Variant& value);

// --- Lenient conversions ---
// The lenient number rule: the first comma becomes a point, then as much of
// "[spaces][sign]digits[.digits][(E|e)[sign]digits]" as fits is read; nothing
// read gives 0. Never raises.
double StrVal(QStringView text);
// These branch on the value's own kind (a reference is not followed first);
// kinds they do not handle go to the strict conversion, Null giving 0. Numbers
// round to nearest, ties to even. A NaN, an infinity or a number beyond the
// 64-bit range raises EVariantOverflowError instead of wrapping.
std::int32_t VarToInteger(const Variant& value);
std::int64_t VarToInt64(const Variant& value);
std::uint64_t VarToUInt64(const Variant& value);
double VarToFloat(const Variant& value);
// VarToInteger of the value is not 0 (so the text "True" gives false).
bool VarToBoolean(const Variant& value);
// Never raise: numbers cut to 8 bits (VarToChar) or 16 bits, first unit of a
// text, 1/0 for Booleans, character 0 for everything else.
char16_t VarToChar(const Variant& value);
char16_t VarToWideChar(const Variant& value);

// What the enumeration and set conversions need from the host's type information.
class EnumNames {
public:
    virtual ~EnumNames() = default;
    // Ordinal of the value named `name` (letter case ignored); -1 when none.
    virtual std::int32_t ordinalOf(QStringView name) const = 0;
};

// As VarToInteger, except that a text is the ordinal of the value it names (-1 when none).
std::int32_t VarToEnumInteger(const Variant& value, const EnumNames& enumeration);
// The bits of a set: a one-dimensional array sets bit (ordinal mod 32) for each
// element (names allowed when the element type is given); any other value is
// the bits themselves, as VarToInteger reads them. A text with an element type
// may also list element names ("a, b" or "[a, b]").
std::int32_t VariantToSet(const Variant& value, const EnumNames* elementType = nullptr);
inline std::int32_t VarToSet(const Variant& value, const EnumNames* elementType = nullptr) {
    return VariantToSet(value, elementType);
}
// A set in host memory of 1, 2 or 4 bytes (any other size means 4).
void IntToSet(void* address, std::int32_t value, int size) noexcept;
std::int32_t IntFromSet(const void* address, int size) noexcept;

// --- Objects and references ---
// An object or pointer as a 64-bit integer value (nil is 0).
inline Variant ObjectToVar(const void* object) noexcept {
    return Variant::fromObject(object);
}
inline Variant PointerToVar(const void* pointer) noexcept {
    return Variant::fromObject(pointer);
}
// The live object whose address is VarToInt64 of the value; nullptr for nil and
// for any address that is not registered as a live script-visible object.
void* VarToObject(const Variant& value);
inline void* VarToIntObject(const Variant& value) {
    return VarToObject(value);
}
inline void* VarToPointer(const Variant& value) {
    return VarToObject(value);
}
// As VarToObject, and only when the object was registered as exactly T.
template <class T> T* VarToObjectAs(const Variant& value) {
    return LiveObjects::lookupAs<T>(std::uint64_t(VarToInt64(value)));
}
// A reference (kind 0x400C) to the last target of the chain that starts at `target`.
inline Variant CreateReferenceValue(Variant* target) noexcept {
    return Variant::reference(target);
}

// --- Debugging text ---
// The kind's label ("Integer:", "UnicodeString:", ...) followed by the text of
// the value; "(unknown)" when the text cannot be made. Never raises.
QString VarContent(const Variant& value);
inline QString ScriptValueContent(const Variant& value) {
    return VarContent(value);
}

// --- Typed argument lists ---
enum TVarRecKind : std::uint8_t {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtString = 4,
    vtPointer = 5,
    vtPChar = 6,
    vtObject = 7,
    vtClass = 8,
    vtWideChar = 9,
    vtPWideChar = 10,
    vtAnsiString = 11,
    vtCurrency = 12,
    vtVariant = 13,
    vtInterface = 14,
    vtWideString = 15,
    vtInt64 = 16,
    vtUnicodeString = 17,
};

// One element of a list of typed argument values: a kind and a word holding the
// value or a pointer to it.
struct TVarRec {
    std::uint8_t VType = vtInteger;
    union {
        std::int32_t VInteger;
        bool VBoolean;
        char VChar; // a Windows-1252 byte
        char16_t VWideChar;
        const double* VExtended;
        const unsigned char* VString; // length byte, then the characters
        void* VPointer;
        const void* VObject;
        const char* VAnsiString;       // NUL-terminated Windows-1252 text
        const std::int64_t* VCurrency; // scaled by 10,000
        const Variant* VVariant;
        const std::int64_t* VInt64;
        const QString* VUnicodeString;
        std::uint64_t VWord;
    };
    TVarRec() : VWord(0) {}
};

// The script value of one element; unsupported kinds raise EraDizedierFatal
// "Unsupported parameter type in array of const: %d". A nil pointer gives the
// empty text (texts), Empty (a script value) or 0 (numbers).
Variant VariantFromVarRec(const TVarRec& element);

} // namespace vorn

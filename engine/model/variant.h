#pragma once

#include "platform/rtl/exception.h"

#include <QString>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <type_traits>
#include <vector>

namespace vorn {

// Kind numbers of script values (OLE Automation numbering plus two string
// kinds of our own, 256 and 258). They are part of the compiled-code stream and
// of what hosts see, so they never change.
using VarKind = std::uint16_t;

constexpr VarKind varEmpty = 0;
constexpr VarKind varNull = 1;
constexpr VarKind varSmallint = 2; // 16-bit signed
constexpr VarKind varInteger = 3;  // 32-bit signed
constexpr VarKind varSingle = 4;   // 32-bit floating point
constexpr VarKind varDouble = 5;   // 64-bit floating point
constexpr VarKind varCurrency = 6; // 64-bit integer scaled by 10,000
constexpr VarKind varDate = 7;     // days since 30 December 1899
constexpr VarKind varOleStr = 8;   // automation string (UTF-16)
constexpr VarKind varDispatch = 9; // automation object
constexpr VarKind varError = 10;   // 32-bit error code
constexpr VarKind varBoolean = 11;
constexpr VarKind varVariant = 12;   // element kind "any value"
constexpr VarKind varUnknown = 13;   // interface reference
constexpr VarKind varDecimal = 14;   // kept as a Double here
constexpr VarKind varShortInt = 16;  // 8-bit signed
constexpr VarKind varByte = 17;      // 8-bit unsigned
constexpr VarKind varWord = 18;      // 16-bit unsigned
constexpr VarKind varLongWord = 19;  // 32-bit unsigned
constexpr VarKind varInt64 = 20;     // 64-bit signed; also objects, classes and pointers
constexpr VarKind varUInt64 = 21;    // 64-bit unsigned
constexpr VarKind varString = 0x100; // 8-bit string (kept as UTF-16 text)
constexpr VarKind varUString = 0x102;
constexpr VarKind varTypeMask = 0x0FFF;
constexpr VarKind varArray = 0x2000;
constexpr VarKind varByRef = 0x4000;
constexpr VarKind varVariantArray = varArray | varVariant; // 0x200C, the engine's arrays
constexpr VarKind varVariantRef = varByRef | varVariant;   // 0x400C, references

// Errors of the value type itself: conversions and operations a value
// refuses, under the class names scripts see.
VORN_DECLARE_EXCEPTION(EVariantError, Exception);
// "Could not convert variant of type (%s) into type (%s)"
VORN_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);
// "Overflow while converting variant of type (%s) into type (%s)": NaN, infinity
// or a number outside the target's range where no wrap is defined.
VORN_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError);
// "Invalid argument": an array operation on a value that is no array, or a missing dimension.
VORN_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError);
// "Variant or safe array index out of bounds"
VORN_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError);
// "Error creating variant or safe array"
VORN_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError);
// "Invalid variant operation"
VORN_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError);

// Kind classes the conversions and operators branch on (plain kinds, no flags).
constexpr bool VarIsIntegerKind(VarKind kind) {
    return kind == varSmallint || kind == varInteger || kind == varError ||
           (kind >= varShortInt && kind <= varUInt64);
}
constexpr bool VarIsFloatKind(VarKind kind) {
    return kind == varSingle || kind == varDouble || kind == varDate || kind == varDecimal;
}
constexpr bool VarIsStringKind(VarKind kind) {
    return kind == varOleStr || kind == varString || kind == varUString;
}

// Name of a kind in error texts: "Null", "Integer", "Double", "UnicodeString", "Array Variant", ...
QString VarTypeName(VarKind kind);
[[noreturn]] void RaiseVariantTypeCast(VarKind from, VarKind to);
[[noreturn]] void RaiseVariantOverflow(VarKind from, VarKind to);

// Bounds of one array dimension.
struct ArrayBound {
    std::int32_t low = 0;
    std::int32_t count = 0;
    std::int32_t high() const { return std::int32_t(std::int64_t(low) + count - 1); }
};

class Variant;

namespace detail {
// Values stay on the thread that runs scripts (no value is shared between
// threads), so the count is a plain integer: copying or releasing a text or
// an array costs no locked instruction.
struct SharedBox {
    int refs = 1;
};
struct StringBox : SharedBox {
    QString text;
};
struct ArrayBox;
} // namespace detail

// A script value: a kind number and an 8-byte payload (16 bytes in all).
// Integers, floating-point values and Booleans live inline; strings and arrays
// live in shared, reference-counted boxes, so a copy never allocates. Arrays are
// copy-on-write: writing an element of a shared array first copies it. A
// reference (kind 0x400C) points at another value and never at a reference; it
// does not own its target.
class Variant {
public:
    Variant() noexcept { m_value.i = 0; }
    Variant(const Variant& other) noexcept
        : m_kind(other.m_kind), m_box(other.m_box), m_value(other.m_value) {
        retain();
    }
    Variant(Variant&& other) noexcept : m_kind(other.m_kind), m_box(other.m_box), m_value(other.m_value) {
        other.m_kind = varEmpty;
        other.m_box = Box::None;
    }
    // `other` may live inside the array this value releases (v := v[0]), so it
    // is read completely before anything is released.
    Variant& operator=(const Variant& other) noexcept {
        if (m_box == Box::None && other.m_box == Box::None) [[likely]] {
            // Neither holds a box: nothing to count, a plain copy.
            m_kind = other.m_kind;
            m_value = other.m_value;
            return *this;
        }
        const VarKind kind = other.m_kind;
        const Box box = other.m_box;
        const Payload value = other.m_value;
        other.retain();
        release();
        m_kind = kind;
        m_box = box;
        m_value = value;
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (m_box == Box::None && other.m_box == Box::None) [[likely]] {
            const VarKind kind = other.m_kind;
            m_value = other.m_value;
            other.m_kind = varEmpty;
            m_kind = kind;
            return *this;
        }
        if (this != &other) {
            const VarKind kind = other.m_kind;
            const Box box = other.m_box;
            const Payload value = other.m_value;
            other.m_kind = varEmpty;
            other.m_box = Box::None;
            release();
            m_kind = kind;
            m_box = box;
            m_value = value;
        }
        return *this;
    }
    ~Variant() { release(); }

    // Booleans, numbers and texts. An integer type picks the kind of its width
    // and signedness (int: Integer, qint64: Int64, unsigned: LongWord, ...).
    // One 8-byte store (the Boolean is its low byte): a narrower store after a
    // wider one would stall the store forwarding of the next full read.
    Variant(bool value) noexcept : m_kind(varBoolean) { m_value.u = value ? 1u : 0u; }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Variant(T value)
    noexcept : m_kind(integerKind<T>()) {
        if constexpr (std::is_signed_v<T>)
            m_value.i = value;
        else
            m_value.u = value;
    }
    Variant(double value) noexcept : m_kind(varDouble) { m_value.d = value; }
    Variant(float value) noexcept : m_kind(varSingle) { m_value.d = value; }
    Variant(const QString& text) : Variant(fromString(text)) {}
    Variant(QString&& text) : Variant(fromString(std::move(text))) {}
    Variant(const char* utf8) : Variant(fromString(QString::fromUtf8(utf8))) {}
    // A pointer is no value: objects go through fromObject, so a pointer never turns into a Boolean.
    template <class T> Variant(T*) = delete;
    Variant(std::nullptr_t) = delete;

    static Variant null() noexcept { return withBits(varNull, 0); }

    // In-place stores of values without a box, for the machine's hot paths:
    // a plain overwrite unless this value holds a box to release first.
    void setInteger(std::int32_t value) noexcept { setBits(varInteger, std::uint64_t(std::int64_t(value))); }
    void setInt64(std::int64_t value) noexcept { setBits(varInt64, std::uint64_t(value)); }
    void setDouble(double value) noexcept {
        if (m_box != Box::None) [[unlikely]]
            clear();
        m_kind = varDouble;
        m_value.d = value;
    }
    void setBoolean(bool value) noexcept { setBits(varBoolean, value ? 1u : 0u); }
    void setNull() noexcept { setBits(varNull, 0); }
    // A number of kind `kind` (Integer, Int64 or Double) given by its payload
    // bits: an Integer's sign-extended, a Double's as the double's bits.
    void setNumberBits(VarKind kind, std::uint64_t bits) noexcept { setBits(kind, bits); }
    // An integer of kind 2, 3, 10, 16..21, cut to the kind's width.
    static Variant fromInt(std::int64_t value, VarKind kind);
    static Variant fromUInt64(std::uint64_t value) noexcept { return withBits(varUInt64, value); }
    static Variant fromSingle(float value) noexcept { return Variant(value); }
    static Variant fromCurrency(std::int64_t scaled) noexcept {
        return withBits(varCurrency, std::uint64_t(scaled));
    }
    static Variant fromDate(double days) noexcept;
    static Variant fromDecimal(double value) noexcept;
    // A text of kind 8 (OleStr), 256 (String) or 258 (UnicodeString).
    static Variant fromString(QString text, VarKind kind = varUString);
    // `tail` appended to this value's text when this value holds a text that
    // no other value shares; the value is then a UnicodeString, as every
    // joined text is. False, and nothing changed, otherwise.
    bool appendToOwnText(const QString& tail);
    // An object, class or other address as a 64-bit integer (0 is nil).
    static Variant fromObject(const void* address) noexcept {
        return withBits(varInt64, std::uint64_t(reinterpret_cast<std::uintptr_t>(address)));
    }
    // Opaque automation or interface references; never dereferenced here.
    static Variant fromDispatch(void* dispatch) noexcept;
    static Variant fromUnknown(void* unknown) noexcept;
    // A reference to the last target of the chain that starts at `target`.
    static Variant reference(Variant* target) noexcept;
    // This value made such a reference in place; `target` is no reference.
    void setReference(Variant* target) noexcept {
        if (m_box != Box::None) [[unlikely]]
            clear();
        m_kind = varVariantRef;
        m_value.ref = target;
    }

    // Arrays. `lowHighPairs` holds one low and one high bound per dimension
    // (1 to 64 dimensions); the element kind must be one arrays may hold.
    // Elements start as Empty (element kind Variant) or the kind's zero.
    // Failures raise EVariantArrayCreateError.
    static Variant createArray(std::span<const std::int32_t> lowHighPairs, VarKind elementKind = varVariant);
    // A one-dimensional array of values indexed low .. high.
    static Variant createVector(std::int32_t low, std::int32_t high);
    // A one-dimensional array of the given values indexed from 0.
    static Variant fromElements(std::vector<Variant> elements);

    // --- Inspection (of this value itself, references not followed) ---
    VarKind kind() const noexcept { return m_kind; }
    bool isEmpty() const noexcept { return m_kind == varEmpty; }
    bool isNull() const noexcept { return m_kind == varNull; }
    bool isRef() const noexcept { return (m_kind & varByRef) != 0; }
    bool isArray() const noexcept { return m_box == Box::Array; }
    bool isString() const noexcept { return m_box == Box::String; }

    // This value, or the value a reference points at.
    const Variant& followed() const noexcept { return isRef() ? *m_value.ref : *this; }
    Variant& followed() noexcept { return isRef() ? *m_value.ref : *this; }

    // Payload access without checks; only for the matching kinds.
    std::int64_t rawInt() const noexcept { return m_value.i; }   // integer kinds, currency (scaled)
    std::uint64_t rawUInt() const noexcept { return m_value.u; } // varUInt64
    double rawDouble() const noexcept { return m_value.d; }      // Single, Double, Date, Decimal
    bool rawBool() const noexcept { return m_value.b; }          // Boolean
    const QString& rawString() const noexcept {                  // string kinds
        return isString() ? static_cast<detail::StringBox*>(m_value.shared)->text : emptyText();
    }
    Variant* refTarget() const noexcept { return isRef() ? m_value.ref : nullptr; }
    void* rawPointer() const noexcept { return m_value.p; } // Dispatch, Unknown

    // --- Strict conversions (references followed) ---
    // Empty converts to 0, False or the empty text; Null and values without the
    // target form raise EVariantTypeCastError. Booleans convert to -1/0. Texts are
    // parsed strictly (TryStrToFloat and its kin: the whole text, blanks
    // around it aside) with the current format settings.
    // Floating-point values round to nearest, ties to even; NaN, infinities and
    // values beyond the 64-bit range raise EVariantOverflowError; integer results
    // are then cut to the target's width, keeping its low bits: scripts rely on
    // a 64-bit value wrapping into 32 bits rather than failing.
    std::int32_t toInt32() const;
    std::int64_t toInt64() const;
    std::uint64_t toUInt64() const;
    double toDouble() const;
    bool toBool() const;
    QString toString() const;
    // This value as kind `kind` (a plain kind, no array or reference).
    Variant castTo(VarKind kind) const;

    // --- Arrays (this value itself must be an array) ---
    // Errors: EVariantInvalidArgError when no array or no such dimension,
    // EVariantBadIndexError for a wrong index count or an index out of bounds.
    int arrayDimCount() const noexcept;
    VarKind arrayElementKind() const noexcept;
    ArrayBound arrayBound(int dimension) const; // dimension from 1
    std::int32_t arrayLow(int dimension = 1) const { return arrayBound(dimension).low; }
    std::int32_t arrayHigh(int dimension = 1) const { return arrayBound(dimension).high(); }
    std::size_t arrayElementCount() const noexcept;
    const Variant& arrayGet(std::span<const std::int32_t> indexes) const;
    const Variant& arrayGet(std::int32_t index) const {
        return arrayGet(std::span<const std::int32_t>(&index, 1));
    }
    // Stores `value` (converted to the element kind of a typed array); copies a shared array first.
    void arrayPut(std::span<const std::int32_t> indexes, Variant value);
    void arrayPut(std::int32_t index, Variant value) {
        arrayPut(std::span<const std::int32_t>(&index, 1), std::move(value));
    }
    // The machine's fast element access of a one-dimensional array: the element
    // at `index`, or null where arrayGet must decide (no such array, index out
    // of bounds), so that the errors stay those of arrayGet.
    const Variant* vectorElement(std::int32_t index) const noexcept;
    // The element at `index` of a one-dimensional array that no other value
    // shares, to overwrite in place with a value of kind `valueKind`: an
    // array of element kind Variant, or of that very kind (the value then
    // stored as it is); null where arrayPut must decide or would copy the
    // array first.
    Variant* vectorElementInPlace(std::int32_t index, VarKind valueKind) noexcept;
    // The element that arrayPut(index, value) would overwrite in a
    // one-dimensional array of element kind Variant (a shared array copied
    // first); null where arrayPut must decide.
    Variant* vectorElementForWrite(std::int32_t index);
    // The elements of a one-dimensional array for reading many of them: the
    // element at index i is items[i - low] when 0 <= i - low < count, as
    // vectorElement finds it; count 0 for anything else. Valid while the
    // array is neither written nor released.
    struct VectorView {
        const Variant* items = nullptr;
        std::int64_t low = 0;
        std::int64_t count = 0;
    };
    VectorView vectorView() const noexcept;
    // The element that arrayPut(indexes, value) would overwrite in an array of
    // element kind Variant (a shared array copied first); null for a typed
    // array. Raises as arrayGet for wrong indexes.
    Variant* arrayElementForWrite(std::span<const std::int32_t> indexes);
    // Elements in storage order (last index varies fastest); read only.
    std::span<const Variant> arrayElements() const noexcept;

    void clear() noexcept {
        release();
        m_kind = varEmpty;
        m_box = Box::None;
        m_value.i = 0;
    }
    void swap(Variant& other) noexcept {
        std::swap(m_kind, other.m_kind);
        std::swap(m_box, other.m_box);
        std::swap(m_value, other.m_value);
    }

    // Same kind and same payload (texts by content, arrays by identity). For
    // tests and caches; script comparisons are the machine's operators.
    bool isSameAs(const Variant& other) const noexcept;

private:
    static const QString& emptyText() noexcept; // rawString of a value holding no text
    enum class Box : std::uint8_t { None, String, Array };
    union Payload {
        std::int64_t i;
        std::uint64_t u;
        double d;
        bool b;
        void* p;
        Variant* ref;
        detail::SharedBox* shared;
    };

    template <class T> static constexpr VarKind integerKind() {
        if constexpr (std::is_signed_v<T>) {
            if constexpr (sizeof(T) == 1)
                return varShortInt;
            else if constexpr (sizeof(T) == 2)
                return varSmallint;
            else if constexpr (sizeof(T) == 4)
                return varInteger;
            else
                return varInt64;
        } else {
            if constexpr (sizeof(T) == 1)
                return varByte;
            else if constexpr (sizeof(T) == 2)
                return varWord;
            else if constexpr (sizeof(T) == 4)
                return varLongWord;
            else
                return varUInt64;
        }
    }
    void setBits(VarKind kind, std::uint64_t bits) noexcept {
        if (m_box != Box::None) [[unlikely]]
            clear();
        m_kind = kind;
        m_value.u = bits;
    }
    static Variant withBits(VarKind kind, std::uint64_t bits) noexcept {
        Variant v;
        v.m_kind = kind;
        v.m_value.u = bits;
        return v;
    }
    void retain() const noexcept {
        if (m_box != Box::None) ++m_value.shared->refs;
    }
    void release() noexcept {
        if (m_box != Box::None && --m_value.shared->refs == 0) destroyBox();
    }
    void destroyBox() noexcept;
    static Variant castFollowed(const Variant& v, VarKind kind);
    detail::ArrayBox& arrayBox() const;
    detail::ArrayBox& arrayBoxForWrite();
    std::size_t elementOffset(const detail::ArrayBox& box, std::span<const std::int32_t> indexes) const;

    VarKind m_kind = varEmpty;
    Box m_box = Box::None;
    Payload m_value;
};

static_assert(sizeof(Variant) == 16, "Variant must stay 16 bytes");

namespace detail {
// An array's storage, shared by the values that hold it.
struct ArrayBox : SharedBox {
    VarKind elementKind = varVariant;
    std::vector<ArrayBound> bounds;
    std::vector<Variant> items;
};
} // namespace detail

// Element access of one-dimensional arrays inline: the machine's hottest array paths.
inline const Variant* Variant::vectorElement(std::int32_t index) const noexcept {
    if (m_box != Box::Array) return nullptr;
    const auto& box = *static_cast<const detail::ArrayBox*>(m_value.shared);
    if (box.bounds.size() != 1) return nullptr;
    const std::int64_t position = std::int64_t(index) - box.bounds[0].low;
    if (position < 0 || position >= box.bounds[0].count) return nullptr;
    return &box.items[std::size_t(position)];
}

inline Variant Variant::reference(Variant* target) noexcept {
    while (target && target->isRef())
        target = target->m_value.ref;
    Variant v;
    if (!target) return v;
    v.m_kind = varVariantRef;
    v.m_value.ref = target;
    return v;
}

inline Variant::VectorView Variant::vectorView() const noexcept {
    if (m_box != Box::Array) return {};
    const auto& box = *static_cast<const detail::ArrayBox*>(m_value.shared);
    if (box.bounds.size() != 1) return {};
    return {box.items.data(), box.bounds[0].low, box.bounds[0].count};
}

inline Variant* Variant::vectorElementInPlace(std::int32_t index, VarKind valueKind) noexcept {
    if (m_box != Box::Array) return nullptr;
    auto& box = *static_cast<detail::ArrayBox*>(m_value.shared);
    if ((box.elementKind != varVariant && box.elementKind != valueKind) || box.bounds.size() != 1 ||
        box.refs != 1)
        return nullptr;
    const std::int64_t position = std::int64_t(index) - box.bounds[0].low;
    if (position < 0 || position >= box.bounds[0].count) return nullptr;
    return &box.items[std::size_t(position)];
}

inline void swap(Variant& a, Variant& b) noexcept {
    a.swap(b);
}

// The debugging text of a value (VarContent) with its kind number, for test
// failures and diagnostics: "Integer:5 (kind 3)".
std::ostream& operator<<(std::ostream& out, const Variant& value);

} // namespace vorn

/*
 * Implements the script value: construction of each kind, the strict conversions and castTo, and
 * arrays with copy-on-write. Conversions into integer kinds go through integerBits, which yields
 * 64 raw bits that fromInt then cuts to the target width. castTo catches the errors of that path
 * so that they name the requested kind. Text and array payloads live in reference-counted boxes.
 * Text boxes are recycled through a per-thread spare list, and array boxes are freed through a
 * queue that keeps nested arrays from recursing.
 */
#include "engine/model/variant.h"

#include "engine/model/float_rounding.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_routines.h"
#include "platform/rtl/date_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vorn {

namespace {

// Limit enforced by createArray: a pair list of 130 numbers (65 dimensions) is refused.
constexpr int kMaxArrayDimensions = 64;

// Kinds an array may hold are 2 to 14 and 16 to 21, so Empty, Null, 15 and the text kinds 256 and
// 258 are refused.
bool isElementKind(VarKind kind) {
    return (kind >= varSmallint && kind <= varDecimal) || (kind >= varShortInt && kind <= varUInt64);
}

// Text boxes released lately, kept for the next texts: scripts make and drop
// texts at a high rate, and a box from here costs less than one from the
// allocator. Each thread keeps its own (values stay on their thread); the few
// kept when a thread ends stay allocated. A sanitizer build keeps none, so
// that a use of a released box is still reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpareTextBoxes = false;
#else
constexpr bool kKeepSpareTextBoxes = true;
#endif
// Per-thread stack of kept boxes: the first count entries of boxes are filled, and the rest of the
// array is unused.
struct SpareTextBoxes {
    static constexpr int kCapacity = 32;
    detail::StringBox* boxes[kCapacity];
    int count;
};
// Zero-initialized by constinit, so count starts at 0 with no dynamic initialization for the
// thread.
constinit thread_local SpareTextBoxes t_spareTextBoxes{};

detail::StringBox* newTextBox() {
    SpareTextBoxes& spare = t_spareTextBoxes;
    // An empty list falls back to the allocator; a new box starts with refs 1 from SharedBox.
    if (spare.count == 0) return new detail::StringBox;
    detail::StringBox* box = spare.boxes[--spare.count];
    // A kept box came back with refs at 0, so the count is set again for its new owner.
    box->refs = 1;
    return box;
}

void releaseTextBox(detail::StringBox* box) noexcept {
    SpareTextBoxes& spare = t_spareTextBoxes;
    // With the list full (32 kept) or keeping switched off, the box goes back to the allocator.
    if (!kKeepSpareTextBoxes || spare.count == SpareTextBoxes::kCapacity) {
        delete box;
        return;
    }
    // The text is dropped now, so a kept box holds no text memory until it is reused.
    box->text = QString();
    spare.boxes[spare.count++] = box;
}

// Value of a finite Double rounded to nearest (ties to even) as a 64-bit
// integer; anything else is an overflow of the conversion.
std::int64_t roundedInt64(double value, VarKind from, VarKind to) {
    std::int64_t result = 0;
    // RoundToInt64 reports failure instead of raising, so the error raised here names the two
    // kinds the caller passed.
    if (!RoundToInt64(value, result)) RaiseVariantOverflow(from, to);
    return result;
}

std::uint64_t roundedUInt64Bits(double value, VarKind from, VarKind to) {
    std::uint64_t result = 0;
    if (!RoundToUInt64Bits(value, result)) RaiseVariantOverflow(from, to);
    return result;
}

// 64-bit two's-complement bits of any numeric or textual value.
std::uint64_t integerBits(const Variant& v, VarKind target) {
    // Empty gives 0; Boolean True gives all ones, which is -1 read as signed.
    switch (v.kind()) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        // Integer payloads are stored already sign-extended (signed kinds) or zero-extended
        // (unsigned kinds) to 64 bits, so the raw bits are the value.
        return v.rawUInt();
    case varBoolean:
        return v.rawBool() ? ~std::uint64_t(0) : 0;
    case varSingle:
    case varDouble:
    case varDate:
    case varDecimal:
        // A UInt64 target rounds into the unsigned range, so 1.8e19 fits there while it would
        // overflow the signed path.
        return target == varUInt64 ? roundedUInt64Bits(v.rawDouble(), v.kind(), target)
                                   : std::uint64_t(roundedInt64(v.rawDouble(), v.kind(), target));
    case varCurrency: {
        // Round the scaled value to whole units, ties to even, without leaving integers.
        const std::int64_t scaled = v.rawInt();
        // Division truncates toward zero, so rest keeps the sign of scaled, and ties go to the
        // even unit: 25000 (2.5) stays 2, 35000 (3.5) becomes 4, and -35000 becomes -4.
        std::int64_t units = scaled / 10000;
        const std::int64_t rest = scaled % 10000;
        if (rest > 5000 || (rest == 5000 && (units & 1)))
            ++units;
        else if (rest < -5000 || (rest == -5000 && (units & 1)))
            --units;
        return std::uint64_t(units);
    }
    case varOleStr:
    case varString:
    case varUString: {
        const QString& text = v.rawString();
        // An unsigned target tries the unsigned parse first, so texts above the Int64 maximum
        // still read; "-1" then falls to the signed parse and gives all ones.
        if (target == varUInt64) {
            std::uint64_t u = 0;
            if (TryStrToUInt64(text, u)) return u;
        }
        std::int64_t i = 0;
        if (TryStrToInt64(text, i)) return std::uint64_t(i);
        double d = 0;
        // A text such as "2.5" parses only as a number and rounds like a Double, giving 2.
        if (TryStrToFloat(text, d))
            return target == varUInt64 ? roundedUInt64Bits(d, v.kind(), target)
                                       : std::uint64_t(roundedInt64(d, v.kind(), target));
        RaiseVariantTypeCast(v.kind(), target);
    }
    default:
        RaiseVariantTypeCast(v.kind(), target);
    }
}

} // namespace

QString VarTypeName(VarKind kind) {
    // An array kind is named by its element kind after "Array ": varVariantArray gives "Array
    // Variant".
    if (kind & varArray) return QStringLiteral("Array ") + VarTypeName(kind & varTypeMask);
    switch (kind & varTypeMask) {
    case varEmpty:
        return QStringLiteral("Empty");
    case varNull:
        return QStringLiteral("Null");
    case varSmallint:
        return QStringLiteral("Smallint");
    case varInteger:
        return QStringLiteral("Integer");
    case varSingle:
        return QStringLiteral("Single");
    case varDouble:
        return QStringLiteral("Double");
    case varCurrency:
        return QStringLiteral("Currency");
    case varDate:
        return QStringLiteral("Date");
    case varOleStr:
        return QStringLiteral("OleStr");
    case varDispatch:
        return QStringLiteral("Dispatch");
    case varError:
        return QStringLiteral("Error");
    case varBoolean:
        return QStringLiteral("Boolean");
    case varVariant:
        return QStringLiteral("Variant");
    case varUnknown:
        return QStringLiteral("Unknown");
    case varDecimal:
        return QStringLiteral("Decimal");
    case varShortInt:
        return QStringLiteral("ShortInt");
    case varByte:
        return QStringLiteral("Byte");
    case varWord:
        return QStringLiteral("Word");
    case varLongWord:
        return QStringLiteral("LongWord");
    case varInt64:
        return QStringLiteral("Int64");
    case varUInt64:
        return QStringLiteral("UInt64");
    case varString:
        return QStringLiteral("String");
    case varUString:
        return QStringLiteral("UnicodeString");
    default:
        // Kinds without a name show as four uppercase hex digits: kind 15 gives "$000F".
        return QStringLiteral("$%1").arg(kind & varTypeMask, 4, 16, QChar(u'0')).toUpper();
    }
}

void RaiseVariantTypeCast(VarKind from, VarKind to) {
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeName(from), VarTypeName(to)));
}

void RaiseVariantOverflow(VarKind from, VarKind to) {
    throw EVariantOverflowError(
        QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
            .arg(VarTypeName(from), VarTypeName(to)));
}

// --- Construction ---

Variant Variant::fromInt(std::int64_t value, VarKind kind) {
    // Signed kinds keep the payload sign-extended and unsigned kinds keep it zero-extended, as the
    // raw readers expect: Smallint 40000 becomes -25536, and Byte 300 becomes 44.
    const auto bits = std::uint64_t(value);
    switch (kind) {
    case varSmallint:
        return withBits(kind, std::uint64_t(std::int64_t(std::int16_t(bits))));
    case varInteger:
    case varError:
        return withBits(kind, std::uint64_t(std::int64_t(std::int32_t(bits))));
    case varShortInt:
        return withBits(kind, std::uint64_t(std::int64_t(std::int8_t(bits))));
    case varByte:
        return withBits(kind, bits & 0xFF);
    case varWord:
        return withBits(kind, bits & 0xFFFF);
    case varLongWord:
        return withBits(kind, bits & 0xFFFFFFFF);
    case varInt64:
    case varUInt64:
        return withBits(kind, bits);
    default:
        // Any other kind, such as a floating one, is refused with Int64 named as the source.
        RaiseVariantTypeCast(varInt64, kind);
    }
}

// A date is a day count held as a double; no range check is made.
Variant Variant::fromDate(double days) noexcept {
    Variant v;
    v.m_kind = varDate;
    v.m_value.d = days;
    return v;
}

Variant Variant::fromDecimal(double value) noexcept {
    Variant v;
    v.m_kind = varDecimal;
    v.m_value.d = value;
    return v;
}

Variant Variant::fromString(QString text, VarKind kind) {
    // Only the three text kinds are accepted; the box comes from the thread's spare list when one
    // is kept.
    if (kind != varOleStr && kind != varString && kind != varUString) RaiseVariantTypeCast(varUString, kind);
    detail::StringBox* box = newTextBox();
    box->text = std::move(text);
    Variant v;
    v.m_kind = kind;
    v.m_box = Box::String;
    v.m_value.shared = box;
    return v;
}

// The address is stored without retaining anything: m_box stays None, so copies count nothing.
Variant Variant::fromDispatch(void* dispatch) noexcept {
    Variant v;
    v.m_kind = varDispatch;
    v.m_value.p = dispatch;
    return v;
}

Variant Variant::fromUnknown(void* unknown) noexcept {
    Variant v;
    v.m_kind = varUnknown;
    v.m_value.p = unknown;
    return v;
}

Variant Variant::createArray(std::span<const std::int32_t> lowHighPairs, VarKind elementKind) {
    const auto raise = [] {
        throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array"));
    };
    // Refused cases: no pair, an odd count of numbers, more than 64 dimensions, or a kind that
    // arrays may not hold.
    if (lowHighPairs.empty() || lowHighPairs.size() % 2 != 0 ||
        lowHighPairs.size() / 2 > kMaxArrayDimensions || !isElementKind(elementKind))
        raise();
    auto* box = new detail::ArrayBox;
    // The box belongs to v before the loop's checks, so a raise there frees it through v's
    // destructor.
    Variant v;
    v.m_kind = varArray | elementKind;
    v.m_box = Box::Array;
    v.m_value.shared = box;
    box->elementKind = elementKind;
    std::size_t total = 1;
    // 32 Mi elements (512 MB): beyond that a script's array is a mistake, not data.
    constexpr std::size_t kMaxElements = std::size_t(1) << 25;
    for (std::size_t i = 0; i < lowHighPairs.size(); i += 2) {
        // Computed in 64 bits: low -2147483648 and high 2147483647 give 4294967296 without
        // wrapping, and high = low - 1 gives an empty dimension.
        const std::int64_t count = std::int64_t(lowHighPairs[i + 1]) - lowHighPairs[i] + 1;
        // Dividing instead of multiplying keeps total at or below kMaxElements without overflow;
        // pairs {0,9, 1,5} give counts 10 and 5, for a total of 50.
        if (count < 0 || (count > 0 && total > kMaxElements / std::size_t(count))) raise();
        box->bounds.push_back({lowHighPairs[i], std::int32_t(count)});
        total *= std::size_t(count);
    }
    // Casting Empty yields the kind's zero (0, False, date 0, empty text), and every element
    // starts as a copy of it.
    const Variant zero = elementKind == varVariant ? Variant() : Variant().castTo(elementKind);
    try {
        // An allocation failure becomes the array-creation error; v still owns the box and frees
        // it.
        box->items.assign(total, zero);
    } catch (const std::bad_alloc&) {
        raise();
    }
    return v;
}

Variant Variant::createVector(std::int32_t low, std::int32_t high) {
    const std::int32_t bounds[] = {low, high};
    // One dimension with the default element kind Variant.
    return createArray(bounds);
}

Variant Variant::fromElements(std::vector<Variant> elements) {
    auto* box = new detail::ArrayBox;
    Variant v;
    v.m_kind = varVariantArray;
    v.m_box = Box::Array;
    v.m_value.shared = box;
    // With bounds {0, size}, the given elements are indexed from 0 and moved in without copying.
    box->bounds.push_back({0, std::int32_t(elements.size())});
    box->items = std::move(elements);
    return v;
}

bool Variant::appendToOwnText(const QString& tail) {
    // A count of 1 means only this value sees the text, so changing it in place cannot show
    // through another copy.
    if (m_box != Box::String || m_value.shared->refs != 1) return false;
    // Resized (a text out of room gets room to grow), then copied: less work
    // than QString::append does for a short tail.
    QString& text = static_cast<detail::StringBox*>(m_value.shared)->text;
    const qsizetype at = text.size();
    text.resize(at + tail.size());
    std::copy(tail.cbegin(), tail.cend(), text.begin() + at);
    // Any text kind becomes UnicodeString once appended to.
    m_kind = varUString;
    return true;
}

void Variant::destroyBox() noexcept {
    // String boxes hold no values, so they are released at once with no risk of recursion.
    if (m_box == Box::String) {
        releaseTextBox(static_cast<detail::StringBox*>(m_value.shared));
        return;
    }
    // Arrays may nest arrays to any depth (a script can wrap a value in a new
    // array a million times). Freeing them recursively could exhaust the stack,
    // so boxes released while one is being freed are queued and freed here in turn.
    thread_local std::vector<detail::ArrayBox*>* pending = nullptr;
    auto* box = static_cast<detail::ArrayBox*>(m_value.shared);
    // While an outer call is draining its queue, a nested box is only queued, because deleting it
    // here would recurse.
    if (pending) {
        pending->push_back(box);
        return;
    }
    // Deleting a box destroys its items, and their releases push their own boxes onto this queue;
    // the loop runs until no nested box remains.
    std::vector<detail::ArrayBox*> queue{box};
    pending = &queue;
    while (!queue.empty()) {
        detail::ArrayBox* next = queue.back();
        queue.pop_back();
        delete next;
    }
    // Reset so that the next top-level release starts its own queue.
    pending = nullptr;
}

const QString& Variant::emptyText() noexcept {
    // A static empty text lets rawString return a reference for values that hold no text.
    static const QString empty;
    return empty;
}

bool Variant::isSameAs(const Variant& other) const noexcept {
    if (m_kind != other.m_kind) return false;
    // Texts compare by content and Booleans by the flag alone; everything else compares by the 64
    // payload bits, which for arrays and references means the same address.
    if (m_box == Box::String) return rawString() == other.rawString();
    if (m_kind == varBoolean) return m_value.b == other.m_value.b;
    return m_value.u == other.m_value.u;
}

// --- Strict conversions ---

std::int32_t Variant::toInt32() const {
    const Variant& v = followed();
    // Fast path for Integer. Other kinds give 64 bits cut to the low 32, so an Int64 of 4294967301
    // gives 5.
    if (v.m_kind == varInteger) return std::int32_t(v.m_value.i);
    return std::int32_t(std::uint32_t(integerBits(v, varInteger)));
}

std::int64_t Variant::toInt64() const {
    const Variant& v = followed();
    if (v.m_kind == varInt64) return v.m_value.i;
    return std::int64_t(integerBits(v, varInt64));
}

std::uint64_t Variant::toUInt64() const {
    // The UInt64 target makes floats round within the unsigned range and makes texts try the
    // unsigned parse first.
    return integerBits(followed(), varUInt64);
}

double Variant::toDouble() const {
    const Variant& v = followed();
    switch (v.m_kind) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // Payloads of these kinds are already sign- or zero-extended, so the signed read is exact
        // for all kinds except UInt64.
        return double(v.m_value.i);
    case varUInt64:
        return double(v.m_value.u);
    case varSingle:
    case varDouble:
    case varDate:
    case varDecimal:
        return v.m_value.d;
    case varCurrency:
        // Currency holds ten-thousandths: 12345 gives 1.2345.
        return double(v.m_value.i) / 10000.0;
    case varBoolean:
        // True is -1, as in the integer conversions.
        return v.m_value.b ? -1.0 : 0.0;
    case varOleStr:
    case varString:
    case varUString: {
        double d = 0;
        if (TryStrToFloat(v.rawString(), d)) return d;
        RaiseVariantTypeCast(v.m_kind, varDouble);
    }
    default:
        RaiseVariantTypeCast(v.m_kind, varDouble);
    }
}

bool Variant::toBool() const {
    const Variant& v = followed();
    switch (v.m_kind) {
    case varEmpty:
        return false;
    case varBoolean:
        return v.m_value.b;
    case varSingle:
    case varDouble:
    case varDate:
    case varDecimal:
        // NaN counts as True, since it compares unequal to 0.
        return v.m_value.d != 0;
    case varOleStr:
    case varString:
    case varUString: {
        bool b = false;
        if (TryStrToBool(v.rawString(), b)) return b;
        RaiseVariantTypeCast(v.m_kind, varBoolean);
    }
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varCurrency:
        // Currency is tested on its scaled payload, so any nonzero bit pattern is True.
        return v.m_value.u != 0;
    default:
        RaiseVariantTypeCast(v.m_kind, varBoolean);
    }
}

QString Variant::toString() const {
    const Variant& v = followed();
    switch (v.m_kind) {
    case varEmpty:
        return QString();
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return QString::number(v.m_value.i);
    case varUInt64:
        return QString::number(v.m_value.u);
    case varSingle:
        // A Single prints with 7 significant digits, so the Double it is held in shows no extra
        // digits.
        return FloatToStrPrecision(v.m_value.d, 7);
    case varDouble:
    case varDecimal:
        return FloatToStr(v.m_value.d);
    case varCurrency:
        // Currency formats from its scaled integer, with no rounding through a double.
        return CurrToStr(v.m_value.i);
    case varDate:
        return DateTimeToStr(v.m_value.d);
    case varBoolean:
        return v.m_value.b ? QStringLiteral("True") : QStringLiteral("False");
    case varOleStr:
    case varString:
    case varUString:
        return v.rawString();
    default:
        RaiseVariantTypeCast(v.m_kind, varUString);
    }
}

Variant Variant::castTo(VarKind kind) const {
    try {
        return castFollowed(followed(), kind);
    } catch (const EVariantTypeCastError&) {
        // Name the requested kind, not the intermediate one a conversion went through.
        RaiseVariantTypeCast(followed().m_kind, kind);
    } catch (const EVariantOverflowError&) {
        RaiseVariantOverflow(followed().m_kind, kind);
    }
}

Variant Variant::castFollowed(const Variant& v, VarKind kind) {
    // The same kind gives the value itself, sharing any box.
    if (v.m_kind == kind && !v.isRef()) return v;
    switch (kind) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::null();
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // integerBits gives 64 bits and fromInt cuts them, so Integer 300 cast to Byte gives 44
        // rather than overflowing.
        return fromInt(std::int64_t(integerBits(v, kind)), kind);
    case varUInt64:
        return fromUInt64(integerBits(v, kind));
    case varSingle:
        return Variant(float(v.toDouble()));
    case varDouble:
        return Variant(v.toDouble());
    case varDate: {
        // A text is a date and time by the format settings, as StrToDateTime
        // reads it; a number written as text is still its day count.
        double date = 0;
        if (v.isString() && TryStrToDateTime(v.rawString(), date)) return fromDate(date);
        return fromDate(v.toDouble());
    }
    case varDecimal:
        return fromDecimal(v.toDouble());
    case varCurrency: {
        if (v.m_kind == varEmpty) return fromCurrency(0);
        // The value is scaled, then rounded ties to even: 1.23456 gives 12345.6 and so 12346, and
        // results beyond Int64 overflow.
        const double scaled = v.toDouble() * 10000.0;
        std::int64_t result = 0;
        if (!RoundToInt64(scaled, result)) RaiseVariantOverflow(v.m_kind, kind);
        return fromCurrency(result);
    }
    case varBoolean:
        return Variant(v.toBool());
    case varOleStr:
    case varString:
    case varUString:
        // The text form from toString is boxed under the requested text kind.
        return fromString(v.toString(), kind);
    default:
        RaiseVariantTypeCast(v.m_kind, kind);
    }
}

// --- Arrays ---

detail::ArrayBox& Variant::arrayBox() const {
    // Only values holding an array box pass; anything else is an invalid argument.
    if (m_box != Box::Array) throw EVariantInvalidArgError(QStringLiteral("Invalid argument"));
    return *static_cast<detail::ArrayBox*>(m_value.shared);
}

detail::ArrayBox& Variant::arrayBoxForWrite() {
    detail::ArrayBox& box = arrayBox();
    if (box.refs == 1) return box;
    // Copying items retains each element's box. release then drops this value's count on the old
    // box, which other values still hold; kind and box tag stay as they were.
    auto* copy = new detail::ArrayBox;
    copy->elementKind = box.elementKind;
    copy->bounds = box.bounds;
    copy->items = box.items;
    release();
    m_value.shared = copy;
    return *copy;
}

// Non-arrays read as 0 dimensions, element kind Empty and 0 elements instead of raising.
int Variant::arrayDimCount() const noexcept {
    return m_box == Box::Array ? int(static_cast<detail::ArrayBox*>(m_value.shared)->bounds.size()) : 0;
}

VarKind Variant::arrayElementKind() const noexcept {
    return m_box == Box::Array ? static_cast<detail::ArrayBox*>(m_value.shared)->elementKind : varEmpty;
}

ArrayBound Variant::arrayBound(int dimension) const {
    const detail::ArrayBox& box = arrayBox();
    // Dimensions count from 1.
    if (dimension < 1 || dimension > int(box.bounds.size()))
        throw EVariantInvalidArgError(QStringLiteral("Invalid argument"));
    return box.bounds[std::size_t(dimension - 1)];
}

std::size_t Variant::arrayElementCount() const noexcept {
    return m_box == Box::Array ? static_cast<detail::ArrayBox*>(m_value.shared)->items.size() : 0;
}

// Storage is row-major: for bounds {0,10},{1,5} the indexes (2,3) give 2*5 + (3-1) = 12. Positions
// are taken in 64 bits, so extreme indexes cannot wrap.
std::size_t Variant::elementOffset(const detail::ArrayBox& box, std::span<const std::int32_t> indexes) const {
    const auto raise = [] {
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    };
    // The index count must equal the dimension count.
    if (indexes.size() != box.bounds.size()) raise();
    std::size_t offset = 0;
    for (std::size_t d = 0; d < indexes.size(); ++d) {
        const std::int64_t position = std::int64_t(indexes[d]) - box.bounds[d].low;
        if (position < 0 || position >= box.bounds[d].count) raise();
        offset = offset * std::size_t(box.bounds[d].count) + std::size_t(position);
    }
    return offset;
}

const Variant& Variant::arrayGet(std::span<const std::int32_t> indexes) const {
    const detail::ArrayBox& box = arrayBox();
    return box.items[elementOffset(box, indexes)];
}

void Variant::arrayPut(std::span<const std::int32_t> indexes, Variant value) {
    const detail::ArrayBox& shared = arrayBox();
    // Indexes are checked against the shared box first, so a bad index raises before any
    // conversion or copy.
    const std::size_t offset = elementOffset(shared, indexes);
    // Convert before copying the array, so a failed conversion changes nothing.
    if (shared.elementKind != varVariant) value = value.castTo(shared.elementKind);
    // A shared array is copied only now, once the value is ready.
    arrayBoxForWrite().items[offset] = std::move(value);
}

Variant* Variant::vectorElementForWrite(std::int32_t index) {
    if (m_box != Box::Array) return nullptr;
    const auto& shared = *static_cast<const detail::ArrayBox*>(m_value.shared);
    // Typed arrays need conversion and other shapes need arrayPut's checks, so both give null.
    if (shared.elementKind != varVariant || shared.bounds.size() != 1) return nullptr;
    const std::int64_t position = std::int64_t(index) - shared.bounds[0].low;
    if (position < 0 || position >= shared.bounds[0].count) return nullptr;
    // All checks run on the shared box first, so a null return never copies the array.
    return &arrayBoxForWrite().items[std::size_t(position)];
}

Variant* Variant::arrayElementForWrite(std::span<const std::int32_t> indexes) {
    const detail::ArrayBox& shared = arrayBox();
    const std::size_t offset = elementOffset(shared, indexes);
    // elementOffset has already raised for bad indexes; a typed array gives null before any copy
    // is made.
    if (shared.elementKind != varVariant) return nullptr;
    return &arrayBoxForWrite().items[offset];
}

std::span<const Variant> Variant::arrayElements() const noexcept {
    // An empty span for a non-array; otherwise the span stays valid until the array is written or
    // released.
    if (m_box != Box::Array) return {};
    return static_cast<detail::ArrayBox*>(m_value.shared)->items;
}

} // namespace vorn

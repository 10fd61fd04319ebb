#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace vorn::rtti {

class ClassInfo;
class RecordInfo;

// Data kinds of host types. The numbering is the one scripts and the class
// registry use for the kinds of properties, results and arguments; 19 is a
// class reference (a class used as a value).
enum class TypeKind : std::uint8_t {
    None = 0,
    Integer = 1,
    Char = 2,
    Enumeration = 3,
    Float = 4,
    String = 5,
    Set = 6,
    Class = 7,
    Method = 8,
    WChar = 9,
    LString = 10,
    WString = 11,
    Variant = 12,
    Array = 13,
    Record = 14,
    Interface = 15,
    Int64 = 16,
    DynArray = 17,
    UString = 18,
    ClassRef = 19,
};

// How an ordinal value (integers, characters, enumerations, sets) is stored.
enum class OrdinalType : std::uint8_t { S8, U8, S16, U16, S32, U32, S64, U64 };
enum class FloatType : std::uint8_t { Single, Double };

// Construction, copy and destruction of a value of one C++ type, so values can
// be held and copied without knowing the type statically.
struct ValueOps {
    std::size_t size = 0;
    std::size_t align = 1;
    void (*construct)(void* where) = nullptr;
    void (*copyConstruct)(void* where, const void* from) = nullptr;
    void (*assign)(void* to, const void* from) = nullptr;
    void (*destroy)(void* what) = nullptr;
};

// Element access of a dynamic array type.
struct ArrayOps {
    std::size_t (*length)(const void* array) = nullptr;
    void* (*element)(void* array, std::size_t index) = nullptr;
    void (*resize)(void* array, std::size_t length) = nullptr;
};

// Names and range of an enumeration. `isBoolean` marks the Boolean types,
// which scripts see as Booleans rather than as ordinals.
struct EnumInfo {
    std::int64_t minValue = 0;
    std::int64_t maxValue = -1;
    QStringList names; // names[i] is the name of ordinal minValue + i
    bool isBoolean = false;

    QString nameOf(std::int64_t ordinal) const;
    // The ordinal of a name (ASCII case ignored); false when there is none.
    bool valueOf(QStringView name, std::int64_t& ordinal) const;
};

// Description of one host type: its name as scripts see it, its kind, how its
// values are stored and, for structured kinds, what it is made of. Instances
// are created once per type (see builders.h) and live for the whole process.
// Links to classes, records and element types are resolved lazily so that a
// type may refer to itself (a method of a class returning that class).
struct TypeInfo {
    QString ownName;
    TypeKind kind = TypeKind::None;
    ValueOps ops;
    OrdinalType ordinalType = OrdinalType::S32;
    FloatType floatType = FloatType::Double;
    const EnumInfo* enumInfo = nullptr;        // Enumeration
    const TypeInfo* (*elementFn)() = nullptr;  // Set (its enumeration), DynArray
    const ClassInfo* (*classFn)() = nullptr;   // Class, ClassRef (the base class)
    const RecordInfo* (*recordFn)() = nullptr; // Record
    ArrayOps arrayOps;                         // DynArray

    // The name scripts see: class types show their class's name.
    QString name() const;
    std::size_t size() const { return ops.size; }
    bool isOrdinal() const {
        switch (kind) {
        case TypeKind::Integer:
        case TypeKind::Char:
        case TypeKind::Enumeration:
        case TypeKind::Set:
        case TypeKind::WChar:
        case TypeKind::Int64:
            return true;
        default:
            return false;
        }
    }
    bool isRecord() const { return kind == TypeKind::Record; }
    const ClassInfo* classInfo() const { return classFn ? classFn() : nullptr; }
    const RecordInfo* recordInfo() const { return recordFn ? recordFn() : nullptr; }
    const TypeInfo* elementType() const { return elementFn ? elementFn() : nullptr; }
};

// Reads and writes an ordinal stored as `type`.
std::int64_t readOrdinal(OrdinalType type, const void* from) noexcept;
void writeOrdinal(OrdinalType type, void* to, std::int64_t value) noexcept;
std::size_t ordinalSize(OrdinalType type) noexcept;

} // namespace vorn::rtti

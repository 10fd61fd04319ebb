// Results and by-reference arguments given as typed host values.

#include "engine/model/variant_rtti.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtti/typed_value.h"

namespace vorn {

namespace {

RecordResultConverter g_recordConverter = nullptr;

bool isBooleanType(const rtti::TypeInfo* type) {
    return type && type->kind == rtti::TypeKind::Enumeration && type->enumInfo && type->enumInfo->isBoolean;
}

// The value as the platform converts a typed value that is no ordinal, object
// or record: numbers, texts and script values.
Variant plainConversion(const rtti::TypedValue& value) {
    using rtti::TypeKind;
    switch (value.kind()) {
    case TypeKind::None:
        return Variant();
    case TypeKind::Float:
        return Variant(value.asFloat());
    case TypeKind::UString:
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::WString:
        return Variant(value.as<QString>());
    case TypeKind::Variant:
        return value.as<Variant>();
    case TypeKind::ClassRef:
        return Variant::fromObject(value.asClass());
    default:
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    }
}

} // namespace

void SetRecordResultConverter(RecordResultConverter converter) {
    g_recordConverter = converter;
}

Variant TypedResultToVariant(const rtti::TypedValue& value) {
    using rtti::TypeKind;
    const rtti::TypeInfo* type = value.type();
    if (value.kind() == TypeKind::Record) {
        if (!g_recordConverter) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        return g_recordConverter(value);
    }
    if (value.kind() == TypeKind::Class) return Variant::fromObject(value.asObject());
    if (isBooleanType(type)) return Variant(value.ordinal() != 0);
    if (value.kind() == TypeKind::Set) return Variant(std::int32_t(value.ordinal()));
    if (type && type->isOrdinal()) return Variant(std::int64_t(value.ordinal()));
    return plainConversion(value);
}

Variant TypedArgumentToVariant(const rtti::TypedValue& value) {
    using rtti::TypeKind;
    const rtti::TypeInfo* type = value.type();
    if (value.kind() == TypeKind::Class) return Variant::fromObject(value.asObject());
    if (value.kind() == TypeKind::Integer && type->ordinalType == rtti::OrdinalType::S32)
        return Variant(std::int32_t(value.ordinal()));
    if (type && type->isOrdinal()) return Variant(std::int64_t(value.ordinal()));
    return plainConversion(value);
}

void TatVirtualMachine::ReturnOutputArgValue(const rtti::TypedValue& value) {
    ReturnOutputArg(TypedResultToVariant(value));
}

void TatVirtualMachine::SetInputArgValue(int i, const rtti::TypedValue& value) {
    SetInputArg(i, TypedArgumentToVariant(value));
}

} // namespace vorn

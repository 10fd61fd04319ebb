#pragma once

// Record values inside scripts: a wrapper object holding a private copy of a
// host record. Scripts see the wrapper's address like any object. Every
// wrapper is a live script-visible object owned by one pool (the scripter's):
// `Free` destroys it, clearing the pool destroys all that remain, and a freed
// wrapper's address is unknown from then on.

#include "platform/rtti/builders.h"
#include "platform/rtti/class_info.h"
#include "platform/rtti/typed_value.h"

#include <QString>
#include <cstddef>

namespace vorn {

class RecordWrapperPool;

// The engine's interface of objects scripts may hold through an interface
// reference; it answers the object behind it.
class IatInterfacedObject {
public:
    virtual void* GetObjectReference() = 0;

protected:
    ~IatInterfacedObject() = default;
};

// Base of record wrappers. Scripts hold wrappers by address, so a wrapper
// lives until it is freed explicitly.
class TatRecordWrapper : public IatInterfacedObject {
public:
    void* GetObjectReference() override { return this; }

protected:
    TatRecordWrapper() = default;
    virtual ~TatRecordWrapper() = default;
};

class TGenericRecordWrapper : public TatRecordWrapper {
public:
    TGenericRecordWrapper(const TGenericRecordWrapper&) = delete;
    TGenericRecordWrapper& operator=(const TGenericRecordWrapper&) = delete;

    const rtti::TypeInfo* FRecordType = nullptr;
    rtti::TypedValue FRecordValue;

    const rtti::TypedValue& RecordValue() const { return FRecordValue; }
    const rtti::RecordInfo* Record() const { return FRecordType ? FRecordType->recordInfo() : nullptr; }
    // The value of the field of that name from the private copy; empty when
    // the record has no such field.
    rtti::TypedValue GetFieldValue(QStringView name) const;
    QString RecordName() const { return FRecordType ? FRecordType->name() : QString(); }
    // The private copy's bytes.
    void* Rec() { return FRecordValue.data(); }

private:
    friend class RecordWrapperPool;
    explicit TGenericRecordWrapper(rtti::TypedValue value);
    ~TGenericRecordWrapper() override = default;
    static void Destroy(void* wrapper);

    RecordWrapperPool* m_pool = nullptr;
    TGenericRecordWrapper* m_prev = nullptr;
    TGenericRecordWrapper* m_next = nullptr;
};

VORN_RTTI_DECLARE_CLASS(TatRecordWrapper);
VORN_RTTI_DECLARE_CLASS(TGenericRecordWrapper);

// Owns record wrappers and registers each one as a live object that scripts
// may free. Not copyable; destroying the pool destroys its wrappers.
class RecordWrapperPool {
public:
    RecordWrapperPool() = default;
    ~RecordWrapperPool() { Clear(); }
    RecordWrapperPool(const RecordWrapperPool&) = delete;
    RecordWrapperPool& operator=(const RecordWrapperPool&) = delete;

    // A new wrapper holding `value` (a record value; EInvalidCast otherwise).
    TGenericRecordWrapper* Create(rtti::TypedValue value);
    // A new wrapper holding a copy of the record at `data`.
    TGenericRecordWrapper* Create(const rtti::TypeInfo* recordType, const void* data);
    // Destroys every wrapper of the pool.
    void Clear();
    std::size_t Count() const { return m_count; }

private:
    friend class TGenericRecordWrapper;
    void Unlink(TGenericRecordWrapper* wrapper);

    TGenericRecordWrapper* m_first = nullptr;
    std::size_t m_count = 0;
};

// The pool of wrappers made without a scripter (destroyed at process exit).
RecordWrapperPool& ProcessRecordWrappers();

// The live record wrapper at `object`, or null when it is no live wrapper.
TGenericRecordWrapper* AsRecordWrapper(const void* object);

// The described class of a live object; null when it is not live or was
// registered without a class.
const rtti::ClassInfo* LiveObjectClass(const void* object);

// The class a wrapper of `recordType` is registered with as a live object: a
// class named after the record type that descends from TGenericRecordWrapper,
// so that binding a member late finds the record's registry class by name.
// Made once per record type.
const rtti::ClassInfo* RecordWrapperClass(const rtti::TypeInfo* recordType);

} // namespace vorn

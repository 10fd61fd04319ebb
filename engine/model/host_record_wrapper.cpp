/*
 * Creates and tracks record wrappers. A pool keeps its wrappers in an intrusive doubly linked list
 * with the newest at the head, and registers each with the live-object registry under a class made
 * once per record type. A wrapper leaves the pool in one of two ways: through the registry's
 * destroy callback, which unlinks it, or through Clear, which unregisters, unlinks and deletes
 * each one in turn. Address lookups go through the registry, so only registered wrappers are
 * found.
 */
#include "engine/model/host_record_wrapper.h"

#include "platform/rtti/live_objects.h"

#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

namespace vorn {

VORN_RTTI_CLASS(TatRecordWrapper, rtti::ClassBuilder<TatRecordWrapper>("TatRecordWrapper"))
VORN_RTTI_CLASS(TGenericRecordWrapper,
                rtti::ClassBuilder<TGenericRecordWrapper, TatRecordWrapper>("TGenericRecordWrapper"))

TGenericRecordWrapper::TGenericRecordWrapper(rtti::TypedValue value)
    : FRecordType(value.type()), FRecordValue(std::move(value)) {}

rtti::TypedValue TGenericRecordWrapper::GetFieldValue(QStringView name) const {
    const rtti::RecordInfo* record = Record();
    const rtti::FieldInfo* field = record ? record->findField(name) : nullptr;
    if (!field) return {};
    return field->get(FRecordValue.data());
}

// The live-object registry's destructor for wrappers: leaves the pool first.
void TGenericRecordWrapper::Destroy(void* wrapper) {
    auto* w = static_cast<TGenericRecordWrapper*>(wrapper);
    // Unlink sets m_pool to null, so a wrapper that is already detached is only deleted here.
    if (w->m_pool) w->m_pool->Unlink(w);
    delete w;
}

TGenericRecordWrapper* RecordWrapperPool::Create(rtti::TypedValue value) {
    if (!value.type() || !value.type()->isRecord()) rtti::throwInvalidCast();
    auto* wrapper = new TGenericRecordWrapper(std::move(value));
    // The wrapper is pushed at the head, so Clear later destroys wrappers newest first.
    wrapper->m_pool = this;
    wrapper->m_next = m_first;
    if (m_first) m_first->m_prev = wrapper;
    m_first = wrapper;
    ++m_count;

    LiveObjectEntry entry;
    entry.address = wrapper;
    entry.type = &typeid(TGenericRecordWrapper);
    entry.classInfo = RecordWrapperClass(wrapper->FRecordType);
    entry.owner = LiveObjectOwner::RecordWrapper;
    entry.destroy = &TGenericRecordWrapper::Destroy;
    // If registration throws, the wrapper is unlinked and deleted before the exception is
    // rethrown, leaving the list and m_count as they were before the call.
    try {
        LiveObjects::add(entry);
    } catch (...) {
        Unlink(wrapper);
        delete wrapper;
        throw;
    }
    return wrapper;
}

TGenericRecordWrapper* RecordWrapperPool::Create(const rtti::TypeInfo* recordType, const void* data) {
    if (!recordType || !recordType->isRecord()) rtti::throwInvalidCast();
    // A null data pointer builds the value from the record type alone, with no host bytes to copy.
    return Create(data ? rtti::TypedValue(recordType, data) : rtti::TypedValue(recordType));
}

void RecordWrapperPool::Unlink(TGenericRecordWrapper* wrapper) {
    if (wrapper->m_prev)
        wrapper->m_prev->m_next = wrapper->m_next;
    else
        m_first = wrapper->m_next;
    if (wrapper->m_next) wrapper->m_next->m_prev = wrapper->m_prev;
    // Clearing the links and m_pool marks the wrapper as detached, which Destroy checks before
    // unlinking.
    wrapper->m_prev = wrapper->m_next = nullptr;
    wrapper->m_pool = nullptr;
    --m_count;
}

void RecordWrapperPool::Clear() {
    while (TGenericRecordWrapper* wrapper = m_first) {
        // Each wrapper is unregistered before it is deleted, so the registry never holds a freed
        // wrapper's address; the loop ends when Unlink leaves m_first null.
        LiveObjects::remove(wrapper);
        Unlink(wrapper);
        delete wrapper;
    }
}

RecordWrapperPool& ProcessRecordWrappers() {
    // The live-object registry must outlive this pool, whose destructor
    // unregisters the wrappers: touching it first makes it destroyed later.
    static const bool registryFirst = (LiveObjects::count(), true);
    (void)registryFirst;
    static RecordWrapperPool pool;
    return pool;
}

TGenericRecordWrapper* AsRecordWrapper(const void* object) {
    if (!object) return nullptr;
    return LiveObjects::lookupAs<TGenericRecordWrapper>(
        std::uint64_t(reinterpret_cast<std::uintptr_t>(object)));
}

const rtti::ClassInfo* LiveObjectClass(const void* object) {
    LiveObjectEntry entry;
    if (!object || !LiveObjects::find(std::uint64_t(reinterpret_cast<std::uintptr_t>(object)), entry))
        return nullptr;
    return entry.classInfo;
}

const rtti::ClassInfo* RecordWrapperClass(const rtti::TypeInfo* recordType) {
    static std::mutex mutex;
    static std::unordered_map<const rtti::TypeInfo*, std::unique_ptr<rtti::ClassInfo>> classes;
    std::lock_guard lock(mutex);
    // operator[] inserts an empty slot the first time a type is seen, a null type included; the
    // check below fills it once, and later calls return the same pointer.
    std::unique_ptr<rtti::ClassInfo>& cls = classes[recordType];
    if (!cls) {
        const rtti::ClassInfo* generic = rtti::classOf<TGenericRecordWrapper>();
        rtti::ClassParts parts;
        // A null record type falls back to the generic wrapper class's name.
        parts.name = recordType ? recordType->name() : generic->name();
        parts.parent = generic;
        // Identity conversion: a wrapper's address is also the address of its
        // TGenericRecordWrapper part.
        parts.toParent = [](void* p) { return p; };
        parts.type = generic->type();
        cls = std::make_unique<rtti::ClassInfo>(std::move(parts));
    }
    return cls.get();
}

} // namespace vorn

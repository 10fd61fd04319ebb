#pragma once

// The root of the host classes that scripts may create and free: the script
// class "TObject". Its Create and Free (General library) are copied to every
// registered class that descends from it.

#include "platform/rtti/builders.h"
#include "platform/rtti/live_objects.h"

#include <typeinfo>

namespace vorn {

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    static const rtti::ClassInfo& ClassInfo();
};
VORN_RTTI_DECLARE_CLASS(TObject);

// Registers an object a script created, with its described class, as one
// that Free may destroy.
template <class T> void AddScriptObject(T* object) {
    LiveObjectEntry entry;
    entry.address = object;
    entry.type = &typeid(T);
    entry.classInfo = &T::ClassInfo();
    entry.owner = LiveObjectOwner::Script;
    entry.destroy = [](void* p) { delete static_cast<T*>(p); };
    LiveObjects::add(entry);
}

} // namespace vorn

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace vorn {

namespace rtti {
class ClassInfo;
}

// Who may destroy a registered object.
enum class LiveObjectOwner : std::uint8_t {
    Host,            // owned by the host (main window, project, registry); scripts never free it
    DefaultInstance, // a named default instance; scripts never free it
    Script,          // created by a script; `Free` may destroy it
    RecordWrapper,   // a record value boxed for a script; `Free` destroys it
};

// One registered object: its address, the C++ type it was registered as (when
// known), its described class (when known), its owner and, for objects
// scripts may free, how to destroy it.
struct LiveObjectEntry {
    void* address = nullptr;
    const std::type_info* type = nullptr;
    const rtti::ClassInfo* classInfo = nullptr;
    LiveObjectOwner owner = LiveObjectOwner::Host;
    void (*destroy)(void* address) = nullptr;

    bool scriptMayFree() const {
        return (owner == LiveObjectOwner::Script || owner == LiveObjectOwner::RecordWrapper) && destroy;
    }
};

// One object's registry answer kept by its user (one machine, one thread at a
// time) together with the registry generation it was given in: it holds while
// nothing was registered or removed since (LiveObjects::findRemembered).
struct RememberedLiveObject {
    std::uint64_t address = 0;
    std::uint64_t generation = 0;
    LiveObjectEntry entry;
};

namespace live_objects_detail {
// Counts every registration and removal (LiveObjects::generation).
extern std::atomic<std::uint64_t> generation;
} // namespace live_objects_detail

enum class FreeResult : std::uint8_t {
    Freed,    // unregistered and destroyed
    NotLive,  // no such live object (nil, forged or already freed): nothing done
    NotOwned, // host-owned or default instance: refused, nothing done
};

// The set of addresses that are live script-visible objects. Scripts carry
// objects as plain 64-bit numbers; every conversion of such a number back to an
// object asks this registry, so a forged or stale number is never dereferenced.
// Safe to use from any thread.
class LiveObjects {
public:
    // Registers `address` (replacing an earlier entry at the same address).
    static void add(const LiveObjectEntry& entry);
    // Unregisters; unknown addresses are ignored.
    static void remove(const void* address);

    // The entry for `address` when it is a live object, else nothing (false).
    static bool find(std::uint64_t address, LiveObjectEntry& entry);
    static bool contains(std::uint64_t address);
    // The address itself when live, else nullptr.
    static void* lookup(std::uint64_t address);
    static std::size_t count();

    // Changes with every registration and removal, on any thread (after the
    // change is made): an answer given in one generation holds while it is
    // still the current one.
    static std::uint64_t generation() {
        return live_objects_detail::generation.load(std::memory_order_acquire);
    }
    // find, answered from `memo` when it holds the entry of `address` and
    // nothing changed since; otherwise asks the registry and keeps a live
    // answer in `memo`. Null when `address` is not a live object.
    static const LiveObjectEntry* findRemembered(std::uint64_t address, RememberedLiveObject& memo) {
        if (address != 0 && memo.address == address && memo.generation == generation()) return &memo.entry;
        return findAndRemember(address, memo);
    }

    // Destroys a script-owned object and unregisters it; refuses anything else.
    static FreeResult freeScriptObject(std::uint64_t address);

    template <class T> static void add(T* object, LiveObjectOwner owner) {
        LiveObjectEntry entry;
        entry.address = const_cast<void*>(static_cast<const void*>(object));
        entry.type = &typeid(T);
        entry.owner = owner;
        if (owner == LiveObjectOwner::Script || owner == LiveObjectOwner::RecordWrapper)
            entry.destroy = [](void* p) { delete static_cast<T*>(p); };
        add(entry);
    }

    // The object at `address` when it is live and was registered as exactly T.
    template <class T> static T* lookupAs(std::uint64_t address) {
        LiveObjectEntry entry;
        if (!find(address, entry) || !entry.type || *entry.type != typeid(T)) return nullptr;
        return static_cast<T*>(entry.address);
    }

private:
    static const LiveObjectEntry* findAndRemember(std::uint64_t address, RememberedLiveObject& memo);
};

// Keeps a host-owned object registered for the guard's lifetime.
class LiveObjectRegistration {
public:
    template <class T>
    explicit LiveObjectRegistration(T* object, LiveObjectOwner owner = LiveObjectOwner::Host)
        : m_address(object) {
        LiveObjects::add(object, owner);
    }
    ~LiveObjectRegistration() { LiveObjects::remove(m_address); }
    LiveObjectRegistration(const LiveObjectRegistration&) = delete;
    LiveObjectRegistration& operator=(const LiveObjectRegistration&) = delete;

private:
    const void* m_address;
};

} // namespace vorn

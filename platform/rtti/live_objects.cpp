#include "platform/rtti/live_objects.h"

#include <mutex>
#include <unordered_map>

namespace vorn {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, LiveObjectEntry> entries;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

void LiveObjects::add(const LiveObjectEntry& entry) {
    if (!entry.address) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries[reinterpret_cast<std::uintptr_t>(entry.address)] = entry;
}

void LiveObjects::remove(const void* address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.erase(reinterpret_cast<std::uintptr_t>(address));
}

bool LiveObjects::find(std::uint64_t address, LiveObjectEntry& entry) {
    if (address == 0) return false;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(std::uintptr_t(address));
    if (it == r.entries.end()) return false;
    entry = it->second;
    return true;
}

bool LiveObjects::contains(std::uint64_t address) {
    LiveObjectEntry entry;
    return find(address, entry);
}

void* LiveObjects::lookup(std::uint64_t address) {
    LiveObjectEntry entry;
    return find(address, entry) ? entry.address : nullptr;
}

std::size_t LiveObjects::count() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.entries.size();
}

FreeResult LiveObjects::freeScriptObject(std::uint64_t address) {
    LiveObjectEntry entry;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.entries.find(std::uintptr_t(address));
        if (address == 0 || it == r.entries.end()) return FreeResult::NotLive;
        if (!it->second.scriptMayFree()) return FreeResult::NotOwned;
        entry = it->second;
        r.entries.erase(it);
    }
    // Destroyed outside the lock: a destructor may unregister objects it owns.
    entry.destroy(entry.address);
    return FreeResult::Freed;
}

} // namespace vorn

#include "platform/rtti/live_objects.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace vorn {

// Counts every change of the registry's entries; changed only under its
// mutex, after the change. Remembered answers hold while it stays the same.
constinit std::atomic<std::uint64_t> live_objects_detail::generation{1};

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, LiveObjectEntry> entries;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// The last few objects a thread found, with the generation they were found
// in: a repeated look-up (the same object called in a loop) is answered
// without the lock. Any registration or removal, on any thread, changes the
// generation and so voids them all; an address that is not live is never
// remembered, so a freed or forged number always goes to the registry.
struct RememberedEntry {
    std::uint64_t address = 0;
    std::uint64_t generation = 0;
    LiveObjectEntry entry;
};
constexpr std::size_t RememberedCount = 4;
thread_local RememberedEntry t_remembered[RememberedCount];

RememberedEntry& rememberedSlot(std::uint64_t address) {
    return t_remembered[(address >> 4) & (RememberedCount - 1)];
}

void changed() {
    live_objects_detail::generation.fetch_add(1, std::memory_order_release);
}

} // namespace

void LiveObjects::add(const LiveObjectEntry& entry) {
    if (!entry.address) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries[reinterpret_cast<std::uintptr_t>(entry.address)] = entry;
    changed();
}

void LiveObjects::remove(const void* address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.entries.erase(reinterpret_cast<std::uintptr_t>(address))) changed();
}

namespace {

// The registry's answer under the lock, remembered in `slot` when live.
[[gnu::noinline]] bool findLocked(Registry& r, std::uint64_t address, RememberedEntry& slot,
                                  LiveObjectEntry& entry) {
    std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(std::uintptr_t(address));
    if (it == r.entries.end()) return false;
    entry = it->second;
    slot.address = address;
    slot.generation = live_objects_detail::generation.load(std::memory_order_relaxed);
    slot.entry = entry;
    return true;
}

} // namespace

bool LiveObjects::find(std::uint64_t address, LiveObjectEntry& entry) {
    if (address == 0) return false;
    RememberedEntry& slot = rememberedSlot(address);
    if (slot.address == address && slot.generation == generation()) {
        entry = slot.entry;
        return true;
    }
    return findLocked(registry(), address, slot, entry);
}

const LiveObjectEntry* LiveObjects::findAndRemember(std::uint64_t address, RememberedLiveObject& memo) {
    LiveObjectEntry entry;
    if (!find(address, entry)) return nullptr;
    // A live answer is in this thread's slot with the generation it was given in.
    const RememberedEntry& slot = rememberedSlot(address);
    memo.address = slot.address;
    memo.generation = slot.generation;
    memo.entry = slot.entry;
    return &memo.entry;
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
        changed();
    }
    // Destroyed outside the lock: a destructor may unregister objects it owns.
    entry.destroy(entry.address);
    return FreeResult::Freed;
}

} // namespace vorn

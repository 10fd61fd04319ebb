/*
 * Tests the LiveObjects registry, which maps a 64-bit address number back to a registered object
 * pointer together with its owner. Objects are registered for a scope with LiveObjectRegistration
 * or by calling add and remove. Lookup answers only exact registered addresses, and
 * freeScriptObject destroys only objects owned by the script. The tests also check that changes
 * made on another thread are seen at once, and that a RememberedLiveObject memo passed to
 * findRemembered never returns a stale answer.
 */
#include "platform/rtti/live_objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vorn {
namespace {

// Counts its destructions through a shared counter, to show which frees really delete.
struct Counted {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

// Turns a pointer into the address number that the registry is asked with.
std::uint64_t addressOf(const void* p) {
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(p));
}

TEST(LiveObjects, AnswersOnlyRegisteredAddresses) {
    int host = 0;
    // Nothing is registered yet, and 0 is never an object.
    EXPECT_EQ(LiveObjects::lookup(addressOf(&host)), nullptr);
    EXPECT_EQ(LiveObjects::lookup(0), nullptr);
    {
        LiveObjectRegistration registration(&host);
        EXPECT_EQ(LiveObjects::lookup(addressOf(&host)), &host);
        EXPECT_EQ(LiveObjects::lookupAs<int>(addressOf(&host)), &host);
        // lookupAs checks the registered type, so the same address asked for as double gives null.
        EXPECT_EQ(LiveObjects::lookupAs<double>(addressOf(&host)), nullptr);
        // An address inside the object, or next to it, is no object.
        EXPECT_EQ(LiveObjects::lookup(addressOf(&host) + 1), nullptr);
    }
    // The registration ended with its scope, so the address is gone.
    EXPECT_EQ(LiveObjects::lookup(addressOf(&host)), nullptr);
}

TEST(LiveObjects, FreeDestroysOnlyScriptObjects) {
    int destroyed = 0;
    // Allocated with new because freeScriptObject deletes it.
    auto* scriptObject = new Counted(&destroyed);
    LiveObjects::add(scriptObject, LiveObjectOwner::Script);
    Counted hostObject(&destroyed);
    LiveObjectRegistration host(&hostObject);
    Counted defaultInstance(&destroyed);
    LiveObjectRegistration instance(&defaultInstance, LiveObjectOwner::DefaultInstance);

    // Host and default-instance objects are reported as not owned and are left alive.
    EXPECT_EQ(LiveObjects::freeScriptObject(addressOf(&hostObject)), FreeResult::NotOwned);
    EXPECT_EQ(LiveObjects::freeScriptObject(addressOf(&defaultInstance)), FreeResult::NotOwned);
    EXPECT_EQ(destroyed, 0);

    const std::uint64_t address = addressOf(scriptObject);
    EXPECT_EQ(LiveObjects::freeScriptObject(address), FreeResult::Freed);
    EXPECT_EQ(destroyed, 1);
    // The stale number is no longer an object; freeing it again does nothing.
    EXPECT_EQ(LiveObjects::lookup(address), nullptr);
    EXPECT_EQ(LiveObjects::freeScriptObject(address), FreeResult::NotLive);
    // Address 0 also reports NotLive.
    EXPECT_EQ(LiveObjects::freeScriptObject(0), FreeResult::NotLive);
    EXPECT_EQ(destroyed, 1);
}

TEST(LiveObjects, ChangesOnAnotherThreadAreSeenAtOnce) {
    int first = 0;
    int second = 0;
    LiveObjects::add(&first, LiveObjectOwner::Host);
    // Found twice here (the second time from what this thread remembers)...
    EXPECT_EQ(LiveObjects::lookup(addressOf(&first)), &first);
    EXPECT_EQ(LiveObjects::lookup(addressOf(&first)), &first);
    // ... and gone once another thread removed it; what another thread added is found.
    std::thread([&] {
        LiveObjects::remove(&first);
        LiveObjects::add(&second, LiveObjectOwner::Host);
    }).join();
    // What the earlier lookups on this thread remembered must not hide the removal made by the
    // other thread.
    EXPECT_EQ(LiveObjects::lookup(addressOf(&first)), nullptr);
    EXPECT_EQ(LiveObjects::lookup(addressOf(&second)), &second);
    LiveObjects::remove(&second);
    EXPECT_EQ(LiveObjects::lookup(addressOf(&second)), nullptr);
}

TEST(LiveObjects, RememberedAnswerHoldsOnlyWhileNothingChanged) {
    int object = 0;
    int unrelated = 0;
    const std::uint64_t address = addressOf(&object);
    // One memo is reused across all steps, so any answer could come from what an earlier step
    // remembered.
    RememberedLiveObject memo;
    const auto ownerFound = [&](std::uint64_t at) -> int {
        const LiveObjectEntry* entry = LiveObjects::findRemembered(at, memo);
        return entry ? int(entry->owner) : -1;
    };
    // A separate entry for the same address with another owner, used to register a different
    // object where the old one was.
    LiveObjectEntry defaultInstance;
    defaultInstance.address = &object;
    defaultInstance.owner = LiveObjectOwner::DefaultInstance;

    // Each step changes the registry (or not) and asks again with the same memo.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::uint64_t asked;
        int owner; // -1: not live
    };
    const Step steps[] = {
        {"not registered yet", [] {}, address, -1},
        {"registered", [&] { LiveObjects::add(&object, LiveObjectOwner::Host); }, address,
         int(LiveObjectOwner::Host)},
        {"asked again", [] {}, address, int(LiveObjectOwner::Host)},
        {"another object registered", [&] { LiveObjects::add(&unrelated, LiveObjectOwner::Host); }, address,
         int(LiveObjectOwner::Host)},
        {"nil", [] {}, 0, -1},
        {"an address inside the object", [] {}, address + 1, -1},
        {"freed", [&] { LiveObjects::remove(&object); }, address, -1},
        {"another object at the same address", [&] { LiveObjects::add(defaultInstance); }, address,
         int(LiveObjectOwner::DefaultInstance)},
        {"registered again in place", [&] { LiveObjects::add(&object, LiveObjectOwner::Host); }, address,
         int(LiveObjectOwner::Host)},
        {"freed on another thread", [&] { std::thread([&] { LiveObjects::remove(&object); }).join(); },
         address, -1},
    };
    // Steps run in order and build on one another, since the registry keeps every change made by
    // earlier steps.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(ownerFound(step.asked), step.owner);
    }
    // The last step removed object; unrelated is still registered and must go, so that later tests
    // start with a clean registry.
    LiveObjects::remove(&unrelated);
}

} // namespace
} // namespace vorn

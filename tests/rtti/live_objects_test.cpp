#include "platform/rtti/live_objects.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

struct Counted {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

std::uint64_t addressOf(const void* p) {
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(p));
}

TEST(LiveObjects, AnswersOnlyRegisteredAddresses) {
    int host = 0;
    EXPECT_EQ(LiveObjects::lookup(addressOf(&host)), nullptr);
    EXPECT_EQ(LiveObjects::lookup(0), nullptr);
    {
        LiveObjectRegistration registration(&host);
        EXPECT_EQ(LiveObjects::lookup(addressOf(&host)), &host);
        EXPECT_EQ(LiveObjects::lookupAs<int>(addressOf(&host)), &host);
        EXPECT_EQ(LiveObjects::lookupAs<double>(addressOf(&host)), nullptr);
        // An address inside the object, or next to it, is no object.
        EXPECT_EQ(LiveObjects::lookup(addressOf(&host) + 1), nullptr);
    }
    EXPECT_EQ(LiveObjects::lookup(addressOf(&host)), nullptr);
}

TEST(LiveObjects, FreeDestroysOnlyScriptObjects) {
    int destroyed = 0;
    auto* scriptObject = new Counted(&destroyed);
    LiveObjects::add(scriptObject, LiveObjectOwner::Script);
    Counted hostObject(&destroyed);
    LiveObjectRegistration host(&hostObject);
    Counted defaultInstance(&destroyed);
    LiveObjectRegistration instance(&defaultInstance, LiveObjectOwner::DefaultInstance);

    EXPECT_EQ(LiveObjects::freeScriptObject(addressOf(&hostObject)), FreeResult::NotOwned);
    EXPECT_EQ(LiveObjects::freeScriptObject(addressOf(&defaultInstance)), FreeResult::NotOwned);
    EXPECT_EQ(destroyed, 0);

    const std::uint64_t address = addressOf(scriptObject);
    EXPECT_EQ(LiveObjects::freeScriptObject(address), FreeResult::Freed);
    EXPECT_EQ(destroyed, 1);
    // The stale number is no longer an object; freeing it again does nothing.
    EXPECT_EQ(LiveObjects::lookup(address), nullptr);
    EXPECT_EQ(LiveObjects::freeScriptObject(address), FreeResult::NotLive);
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
    EXPECT_EQ(LiveObjects::lookup(addressOf(&first)), nullptr);
    EXPECT_EQ(LiveObjects::lookup(addressOf(&second)), &second);
    LiveObjects::remove(&second);
    EXPECT_EQ(LiveObjects::lookup(addressOf(&second)), nullptr);
}

} // namespace
} // namespace vorn

// Components: names, owners and the components an owner holds and destroys.

#include "engine/model/component.h"

#include "platform/rtti/live_objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::test {
namespace {

// Notes its name in a shared list when it is destroyed.
class Noting : public TComponent {
public:
    // The base constructor is given the owner, which the first test shows appends the component to
    // the owner's list, so list order is creation order.
    Noting(TComponent* owner, const char* name, std::vector<QString>& log) : TComponent(owner), m_log(log) {
        SetName(QString::fromLatin1(name));
    }
    // Runs before the base destructor, so a component logs its own name before the components it
    // owns are destroyed: Middle is logged before Inner.
    ~Noting() override { m_log.push_back(Name()); }

private:
    std::vector<QString>& m_log;
};

TEST(Component, OwnerListsItsComponentsInOrderAndFindsThemByName) {
    // Declared before the owner so it outlives the owner's destructor, which destroys the Noting
    // components that write into it.
    std::vector<QString> destroyed;
    TComponent form;
    auto* a = new Noting(&form, "Edit1", destroyed);
    auto* unnamed = new Noting(&form, "", destroyed);
    auto* b = new Noting(&form, "Button1", destroyed);
    EXPECT_EQ(form.ComponentCount(), 3);
    EXPECT_EQ(form.Components(0), a);
    EXPECT_EQ(form.Components(1), unnamed);
    EXPECT_EQ(form.Components(2), b);
    for (int outside : {-1, 3})
        EXPECT_EQ(form.Components(outside), nullptr) << outside;
    EXPECT_EQ(a->Owner(), &form);
    EXPECT_EQ(form.Owner(), nullptr);
    EXPECT_EQ(form.FindComponent(u"BUTTON1"), b);
    EXPECT_EQ(form.FindComponent(u"edit1"), a);
    EXPECT_EQ(form.FindComponent(u""), nullptr) << "an empty name finds no unnamed component";
    EXPECT_EQ(form.FindComponent(u"Missing"), nullptr);
}

TEST(Component, OwnerDestroysItsComponentsLastFirstAndADestroyedOneLeavesItsOwner) {
    std::vector<QString> destroyed;
    {
        Noting form(nullptr, "Form", destroyed);
        new Noting(&form, "First", destroyed);
        auto* middle = new Noting(&form, "Middle", destroyed);
        new Noting(middle, "Inner", destroyed);
        new Noting(&form, "Last", destroyed);
        // Removes the first component from its owner: the count drops from 3 to 2 and Middle moves
        // to index 0.
        delete form.Components(0);
        EXPECT_EQ(form.ComponentCount(), 2);
        EXPECT_EQ(form.Components(0), middle);
        EXPECT_EQ(destroyed, std::vector<QString>{"First"});
    }
    // Form logs itself first, then its base destroys the rest last to first: Last, then Middle,
    // which logs before destroying Inner.
    EXPECT_EQ(destroyed, (std::vector<QString>{"First", "Form", "Last", "Middle", "Inner"}));
}

// A script may hold a component's address: once destroyed it is no live object.
TEST(Component, ADestroyedComponentIsNoLongerALiveObject) {
    TComponent form;
    auto* edit = new TComponent(&form);
    LiveObjects::add(edit, LiveObjectOwner::Host);
    // Kept as a number so it can still be looked up once the object is gone.
    const auto address = std::uint64_t(reinterpret_cast<std::uintptr_t>(edit));
    ASSERT_TRUE(LiveObjects::contains(address));
    delete edit;
    EXPECT_FALSE(LiveObjects::contains(address));
}

} // namespace
} // namespace vorn::test

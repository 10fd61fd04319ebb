/*
 * Implements component ownership: constructing with an owner appends the new component to that
 * owner's list. Destroying a component first destroys what it owns, newest first, then removes
 * itself from its owner's list and from the live-object registry. Lookups by index and by
 * case-insensitive name both read that same list.
 */
#include "engine/model/component.h"

#include "platform/rtti/ascii_name.h"

#include <algorithm>

namespace vorn {

VORN_RTTI_CLASS(TComponent, rtti::ClassBuilder<TComponent, TObject>("TComponent")
                                .ownerConstructor<TComponent>()
                                .section(rtti::Visibility::Published)
                                .property<&TComponent::Name, &TComponent::SetName>("Name"))

const rtti::ClassInfo& TComponent::ClassInfo() {
    return rttiClassInfo(static_cast<const TComponent*>(nullptr));
}

TComponent::TComponent(TComponent* AOwner) : m_owner(AOwner) {
    if (m_owner) m_owner->m_components.push_back(this);
}

TComponent::~TComponent() {
    // Each child's owner pointer is cleared before it is deleted, so its own destructor skips
    // erasing itself from this list, which pop_back is already emptying.
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        last->m_owner = nullptr;
        m_components.pop_back();
        delete last;
    }
    if (m_owner) std::erase(m_owner->m_components, this);
    // A script may still hold this object's address: it is nil from now on.
    LiveObjects::remove(this);
}

TComponent* TComponent::Components(int index) const {
    // An index of -1 or one equal to ComponentCount() gives null instead of reading past the
    // vector.
    return index >= 0 && index < ComponentCount() ? m_components[std::size_t(index)] : nullptr;
}

TComponent* TComponent::FindComponent(QStringView name) const {
    if (name.isEmpty()) return nullptr;
    const auto found = std::find_if(m_components.begin(), m_components.end(),
                                    [name](const TComponent* c) { return rtti::sameName(c->Name(), name); });
    return found == m_components.end() ? nullptr : *found;
}

} // namespace vorn

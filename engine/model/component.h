#pragma once

// The component: an object with a name, an owner and the components it owns,
// in the order they were given to it. An owner destroys what it owns (the
// last first); a component leaves its owner's list when it is destroyed.
// Forms, data modules and the scripter are components; scripts create them
// with an owner (TComponent.Create(AOwner)) and reach the named components of
// a form or data module as its properties.

#include "engine/model/root_object.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace vorn {

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TComponent* Owner() const { return m_owner; }
    int ComponentCount() const { return int(m_components.size()); }
    // The owned component at `index` (0-based, in order); null outside the list.
    TComponent* Components(int index) const;
    // The first owned component of that name, compared without regard to
    // case; null for an empty name or none.
    TComponent* FindComponent(QStringView name) const;
    // The described class of this object (a descendant answers its own).
    virtual const rtti::ClassInfo& ClassType() const { return ClassInfo(); }
    // Called when the component is set up completely (after its owner's
    // set-up has given it its properties).
    virtual void Loaded() {}

    static const rtti::ClassInfo& ClassInfo();

private:
    QString m_name;
    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;
};
VORN_RTTI_DECLARE_CLASS(TComponent);

} // namespace vorn

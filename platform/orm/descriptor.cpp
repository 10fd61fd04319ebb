/*
 * Completes an EntityDescriptor once the builder has filled its own members, properties and
 * methods. seal() stamps owners and indexes, derives missing column names, flattens inherited
 * members and builds name indexes that hash and compare through the rtti name helpers. Look-ups
 * walk from the class up through parent() to the root, so a class's own declarations come before
 * its ancestors'. seal() reads the parent's members(), so a parent has to be sealed before its
 * children.
 */
#include "platform/orm/descriptor.h"

#include "platform/orm/naming.h"
#include "platform/rtti/ascii_name.h"

namespace vorn::orm {

QString MemberDescriptor::fullTypeName() const {
    // A list with a target names its element class in full: element TIBF_Area in unit U gives
    // "TList<U.TIBF_Area>". Any other member returns its stored typeName.
    if (kind == MemberKind::List && target) return QStringLiteral("TList<%1>").arg(target().qualifiedName());
    return typeName;
}

void EntityDescriptor::seal() {
    int index = 0;
    for (auto& m : ownMembers) {
        m->declaringClass = this;
        // The index counts only this class's own members, from 0.
        m->index = index++;
        // Only identity and value members without a declared column get a name derived by sqlName.
        if (m->isValue() && m->columnName.isEmpty()) m->columnName = sqlName(m->name);
    }
    for (auto& p : ownProperties)
        p->declaringClass = this;
    for (auto& m : ownMethods)
        m->declaringClass = this;

    // The order is the own identity, then the parent's flattened list, then the own non-identity
    // members. For example, a parent with ID and A and a child adding B give [ID, A, B].
    m_members.clear();
    const MemberDescriptor* ownId = nullptr;
    for (auto& m : ownMembers)
        if (m->kind == MemberKind::Id) ownId = m.get();
    if (ownId) m_members.push_back(ownId);
    if (const EntityDescriptor* p = parent())
        for (const MemberDescriptor* m : p->members())
            m_members.push_back(m);
    for (auto& m : ownMembers)
        if (m.get() != ownId) m_members.push_back(m.get());

    m_membersByName.clear();
    m_membersByField.clear();
    m_propertiesByName.clear();
    // try_emplace keeps the first entry for a name, so own names shadow those of ancestors.
    for (const EntityDescriptor* d = this; d; d = d->parent()) {
        for (auto& m : d->ownMembers) {
            m_membersByName.try_emplace(m->name, m.get());
            m_membersByField.try_emplace(m->fieldName, m.get());
        }
        for (auto& p : d->ownProperties)
            m_propertiesByName.try_emplace(p->name, p.get());
    }
}

std::size_t EntityDescriptor::FoldedHash::operator()(QStringView name) const noexcept {
    return rtti::nameHash(name);
}

bool EntityDescriptor::FoldedEqual::operator()(QStringView a, QStringView b) const noexcept {
    return rtti::sameName(a, b);
}

const std::vector<const MemberDescriptor*>& EntityDescriptor::members() const {
    return m_members;
}

const MemberDescriptor* EntityDescriptor::idMember() const {
    // Returns the first identity in the flattened list, which is the class's own identity when it
    // declares one.
    for (const MemberDescriptor* m : m_members)
        if (m->kind == MemberKind::Id) return m;
    return nullptr;
}

namespace {

template <class Index> auto findIn(const Index& index, const QString& name) {
    const auto it = index.find(QStringView(name));
    // Returns null for an unknown name. The QStringView of the argument is used only for this
    // look-up.
    return it == index.end() ? nullptr : it->second;
}

} // namespace

const MemberDescriptor* EntityDescriptor::findMember(const QString& name) const {
    return findIn(m_membersByName, name);
}

const MemberDescriptor* EntityDescriptor::findField(const QString& fieldName) const {
    return findIn(m_membersByField, fieldName);
}

const PropertyDescriptor* EntityDescriptor::findProperty(const QString& name) const {
    return findIn(m_propertiesByName, name);
}

// This is a linear search without a prebuilt index, comparing names case-insensitively from the
// own class up to the root.
const MethodDescriptor* EntityDescriptor::findMethod(const QString& name) const {
    for (const EntityDescriptor* d = this; d; d = d->parent())
        for (auto& m : d->ownMethods)
            if (m->name.compare(name, Qt::CaseInsensitive) == 0) return m.get();
    return nullptr;
}

std::vector<const PropertyDescriptor*> EntityDescriptor::allProperties() const {
    std::vector<const PropertyDescriptor*> result;
    for (const EntityDescriptor* d = this; d; d = d->parent())
        for (auto& p : d->ownProperties)
            result.push_back(p.get());
    return result;
}

std::vector<const MemberDescriptor*> EntityDescriptor::allFields() const {
    std::vector<const MemberDescriptor*> result;
    for (const EntityDescriptor* d = this; d; d = d->parent())
        for (auto& m : d->ownMembers)
            result.push_back(m.get());
    return result;
}

std::vector<const MethodDescriptor*> EntityDescriptor::allMethods() const {
    std::vector<const MethodDescriptor*> result;
    for (const EntityDescriptor* d = this; d; d = d->parent())
        for (auto& m : d->ownMethods)
            result.push_back(m.get());
    return result;
}

AttributeList EntityDescriptor::allAttributes() const {
    AttributeList result;
    for (const EntityDescriptor* d = this; d; d = d->parent())
        result.insert(result.end(), d->attributes.begin(), d->attributes.end());
    return result;
}

bool EntityDescriptor::inheritsFrom(const EntityDescriptor& other) const {
    // The class itself counts, so a class inherits from itself.
    for (const EntityDescriptor* d = this; d; d = d->parent())
        if (d == &other) return true;
    return false;
}

} // namespace vorn::orm

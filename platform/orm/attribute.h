#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace vorn::orm {

// Base of every metadata attribute attached to a class, a field or a property.
// Queries find attributes by C++ type, derived classes included (dynamic_cast).
class Attribute {
public:
    virtual ~Attribute() = default;
    // Class name of the attribute as stored files and peers spell it ("DisplayNameAttribute").
    virtual QString className() const = 0;
    // True for attributes that belong on the stored field rather than on the
    // property (synchronisation markers); the entity builder routes them.
    virtual bool appliesToField() const { return false; }
};

using AttributePtr = std::shared_ptr<const Attribute>;
using AttributeList = std::vector<AttributePtr>;

template <class A> std::vector<const A*> attributesOfType(const AttributeList& list) {
    std::vector<const A*> result;
    for (const AttributePtr& a : list)
        if (auto typed = dynamic_cast<const A*>(a.get())) result.push_back(typed);
    return result;
}

template <class A> const A* firstAttributeOfType(const AttributeList& list) {
    for (const AttributePtr& a : list)
        if (auto typed = dynamic_cast<const A*>(a.get())) return typed;
    return nullptr;
}

// Class markers of the mapping layer, attached by the entity builder so that
// reflection queries see them like any other attribute.
class EntityAttribute : public Attribute {
public:
    QString className() const override { return QStringLiteral("EntityAttribute"); }
};

class AutomappingAttribute : public Attribute {
public:
    QString className() const override { return QStringLiteral("AutomappingAttribute"); }
};

class IdAttribute : public Attribute {
public:
    IdAttribute(QString memberName, QString generator)
        : memberName(std::move(memberName)), generator(std::move(generator)) {}
    QString className() const override { return QStringLiteral("IdAttribute"); }
    QString memberName;
    QString generator; // "Guid"
};

enum class TInheritanceStrategy { SingleTable, JoinedTables };

class InheritanceAttribute : public Attribute {
public:
    explicit InheritanceAttribute(TInheritanceStrategy strategy) : strategy(strategy) {}
    QString className() const override { return QStringLiteral("InheritanceAttribute"); }
    TInheritanceStrategy strategy;
};

} // namespace vorn::orm

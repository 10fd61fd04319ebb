/*
 * Defines the attribute classes that entity descriptions attach through the mapping layer, plus
 * short aliases for them. Each class derives from orm::Attribute and overrides className to return
 * its own name as text; the parameterised ones keep their constructor arguments in public members.
 * The marker macro stamps out argument-less classes, stringizing the class name for className and
 * fixing appliesToField, and is undefined afterwards so it does not leak into includers.
 */
#pragma once

#include "platform/orm/attribute.h"

#include <QString>

namespace vorn {

using orm::Attribute;
using orm::AutomappingAttribute;
using orm::EntityAttribute;
using orm::IdAttribute;
using orm::InheritanceAttribute;

// Severity of a rule outcome; RuleRequiredFieldAttribute defaults to rrtError.
enum class TRuleResultType { rrtError, rrtWarning, rrtInformation };

// Declares an attribute class without arguments.
#define VORN_MARKER_ATTRIBUTE(Name, OnField)                                                                 \
    class Name : public Attribute {                                                                          \
    public:                                                                                                  \
        QString className() const override { return QStringLiteral(#Name); }                                 \
        bool appliesToField() const override { return OnField; }                                             \
    }

class DisplayNameAttribute : public Attribute {
public:
    explicit DisplayNameAttribute(QString name) : name(std::move(name)) {}
    // The returned text repeats the class name by hand, so renaming the class means updating this
    // literal too; the same holds for each hand-written attribute below.
    QString className() const override { return QStringLiteral("DisplayNameAttribute"); }
    QString name;
};

class DisplayGroupAttribute : public Attribute {
public:
    // The image defaults to an empty string, so a group can be declared by name alone.
    explicit DisplayGroupAttribute(QString name, QString image = QString())
        : name(std::move(name)), image(std::move(image)) {}
    QString className() const override { return QStringLiteral("DisplayGroupAttribute"); }
    QString name;
    QString image;
};

class VisibleInDetailViewAttribute : public Attribute {
public:
    // No default: each use states whether the member is shown.
    explicit VisibleInDetailViewAttribute(bool visible) : visible(visible) {}
    QString className() const override { return QStringLiteral("VisibleInDetailViewAttribute"); }
    bool visible;
};

class VisibleInListViewAttribute : public Attribute {
public:
    explicit VisibleInListViewAttribute(bool visible) : visible(visible) {}
    QString className() const override { return QStringLiteral("VisibleInListViewAttribute"); }
    bool visible;
};

// `order`: the group names joined by "~~##~~".
class DisplayGroupOrderAttribute : public Attribute {
public:
    // Holds the joined text as given; splitting it on the separator is left to its readers.
    explicit DisplayGroupOrderAttribute(QString order) : order(std::move(order)) {}
    QString className() const override { return QStringLiteral("DisplayGroupOrderAttribute"); }
    QString order;
};

class RuleRequiredFieldAttribute : public Attribute {
public:
    // Every argument has a default, so the bare attribute means a default message, an error result
    // and no analysis function.
    RuleRequiredFieldAttribute(QString customMessageTemplate = QString(),
                               TRuleResultType resultType = TRuleResultType::rrtError,
                               QString analysisFunctionName = QString())
        : customMessageTemplate(std::move(customMessageTemplate)), resultType(resultType),
          analysisFunctionName(std::move(analysisFunctionName)) {}
    QString className() const override { return QStringLiteral("RuleRequiredFieldAttribute"); }
    QString customMessageTemplate;
    TRuleResultType resultType;
    QString analysisFunctionName;
};

class ValueListAttribute : public Attribute {
public:
    // Manual entries default to off; typeName selects the value list by name.
    explicit ValueListAttribute(QString typeName, bool allowManualEntries = false)
        : typeName(std::move(typeName)), allowManualEntries(allowManualEntries) {}
    QString className() const override { return QStringLiteral("ValueListAttribute"); }
    QString typeName;
    bool allowManualEntries;
};

// A nominal size; the column width does not come from it.
class StringSizeAttribute : public Attribute {
public:
    explicit StringSizeAttribute(int size) : size(size) {}
    QString className() const override { return QStringLiteral("StringSizeAttribute"); }
    int size;
};

// Markers with appliesToField false; the stringized name gives className, so this one answers
// "AnchorAttribute".
VORN_MARKER_ATTRIBUTE(AnchorAttribute, false);
VORN_MARKER_ATTRIBUTE(PasswordAttribute, false);
VORN_MARKER_ATTRIBUTE(StandAlonePersistenceAttribute, false);
VORN_MARKER_ATTRIBUTE(ExcludeFromHashAttribute, false);
// ValueListBO, MobileHide and MobileTreatAsPicklist get no short alias below, so entity
// descriptions must use their full names.
VORN_MARKER_ATTRIBUTE(ValueListBOAttribute, false);
VORN_MARKER_ATTRIBUTE(MobileHideAttribute, false);
VORN_MARKER_ATTRIBUTE(PortalSyncInAttribute, false);
VORN_MARKER_ATTRIBUTE(PortalSyncoutAttribute, false);
VORN_MARKER_ATTRIBUTE(MobileTreatAsPicklistAttribute, false);
// Field markers read by the entity-graph writer.
VORN_MARKER_ATTRIBUTE(MobileNoSyncAttribute, true);
// Like MobileNoSync, a field marker: the second macro argument true makes appliesToField return
// true.
VORN_MARKER_ATTRIBUTE(SyncOIDOnlyAttribute, true);

#undef VORN_MARKER_ATTRIBUTE

// Short names used in entity descriptions: b.column(...).attr<ExcludeFromHash>().
using DisplayName = DisplayNameAttribute;
using DisplayGroup = DisplayGroupAttribute;
using VisibleInDetailView = VisibleInDetailViewAttribute;
using VisibleInListView = VisibleInListViewAttribute;
using DisplayGroupOrder = DisplayGroupOrderAttribute;
using RuleRequiredField = RuleRequiredFieldAttribute;
using ValueList = ValueListAttribute;
using StringSize = StringSizeAttribute;
using Anchor = AnchorAttribute;
using Password = PasswordAttribute;
using StandAlonePersistence = StandAlonePersistenceAttribute;
using ExcludeFromHash = ExcludeFromHashAttribute;
using MobileNoSync = MobileNoSyncAttribute;
using SyncOIDOnly = SyncOIDOnlyAttribute;
using PortalSyncIn = PortalSyncInAttribute;
using PortalSyncout = PortalSyncoutAttribute;

} // namespace vorn

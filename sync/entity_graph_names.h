#pragma once

// Names shared by the entity-graph reader and writer: type names, member
// names and the nesting bound.

#include "platform/orm/mapping_explorer.h"

#include <QString>

namespace vorn::sync {

// Entities nested inside entities deeper than this end a read or a write with
// an error instead of exhausting the stack. Each level is at most two JSON
// levels (an object in an array), well inside the JSON layer's own bound.
inline constexpr int kMaxEntityNesting = 200;

// Member names fixed in the reader and writer themselves.
inline QString SelfContainedProperty() {
    return QStringLiteral("$selfcontained");
}
inline QString ReferenceProperty() {
    return QStringLiteral("$reference");
}
inline QString IdProperty() {
    return QStringLiteral("ID");
}

// The class name without one leading upper-case "T" ("TIBF_File" -> "IBF_File").
QString XAFEntityName(const QString& className);

// Puts "T" before the last dotted part when it begins with "I" or "i"
// ("IBF_File" -> "TIBF_File", "Namespace.IBF_Area" -> "Namespace.TIBF_Area").
QString XAFTypeNameToLocalTypeName(const QString& typeName);

// Resolves a type name as written in a document: mapped as above, then looked
// up as a qualified class name ("unit.class"), else its last dotted part as a
// simple class name (compared exactly). None when nothing matches.
const orm::EntityDescriptor* FindClassByTypeName(const orm::TMappingExplorer& explorer,
                                                 const QString& typeName);

// The name of a stored field in a document: one leading upper-case "F" removed.
QString JsonMemberName(const QString& fieldName);

} // namespace vorn::sync

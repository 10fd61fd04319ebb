/*
 * Maps names between entity-graph documents and local classes. Class names lose or gain a leading
 * "T", stored field names lose a leading "F", and document type names are resolved against the
 * mapping explorer's classes.
 */
#include "sync/entity_graph_names.h"

#include "domain/reflection.h"

#include <QStringList>

namespace vorn::sync {

QString XAFEntityName(const QString& className) {
    return className.startsWith(u'T') ? className.mid(1) : className;
}

QString XAFTypeNameToLocalTypeName(const QString& typeName) {
    if (typeName.isEmpty()) return typeName;
    QStringList parts = typeName.split(u'.');
    QString& last = parts.last();
    // A last part such as "Area" is unchanged, so "Ns.Area" stays "Ns.Area".
    if (last.startsWith(u'I') || last.startsWith(u'i')) last.prepend(u'T');
    return parts.join(u'.');
}

const orm::EntityDescriptor* FindClassByTypeName(const orm::TMappingExplorer& explorer,
                                                 const QString& typeName) {
    const QString mapped = XAFTypeNameToLocalTypeName(typeName);
    if (mapped.isEmpty()) return nullptr;
    for (const orm::EntityDescriptor* d : explorer.classes())
        if (d->qualifiedName() == mapped) return d;
    // section(-1) is the text after the last dot, or the whole name when it has no dot.
    const QString simple = mapped.section(u'.', -1);
    return TRttiContextHelper::FindTypeBySimpleName(simple, explorer);
}

QString JsonMemberName(const QString& fieldName) {
    return fieldName.startsWith(u'F') ? fieldName.mid(1) : fieldName;
}

} // namespace vorn::sync

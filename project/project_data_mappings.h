#pragma once

// The class-mapping registry as the project import reads it: the mapped
// properties of an object or class identifier, each bound to its entity
// property. Kept apart from the project headers because the registry's and
// the dictionaries' list errors are two classes of one name.

#include "domain/reflection.h"

#include <QString>
#include <vector>

namespace vorn {

class TBOBaseObject;

struct TMappedProperty {
    QString name;
    const TRttiProperty* property;
};

// The mapped properties in the mapping's order; false when the object has no
// valid mapping (none, or one for another entity class).
bool MappedPropertiesOfObject(TBOBaseObject* object, std::vector<TMappedProperty>& properties);
// The same for a class identifier; valid whenever the identifier has a mapping.
bool MappedPropertiesOfClass(const QString& classIdentifier, std::vector<TMappedProperty>& properties);

} // namespace vorn

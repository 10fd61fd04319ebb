// Kept apart from the engine's headers: the class-mapping registry's header
// and the engine's both declare an EListError of their own.

#include "ide/item_class_names.h"

#include "domain/store/class_mappings.h"

namespace vorn::ide {

QStringList ItemClassNames() {
    QStringList classes = areaItemClassMappings.GetMappings();
    classes.sort(Qt::CaseInsensitive);
    return classes;
}

} // namespace vorn::ide

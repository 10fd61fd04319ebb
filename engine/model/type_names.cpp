/*
 * Name lookups for host types and properties, giving an empty text when the pointer is null.
 */
#include "engine/model/type_names.h"

namespace vorn {

QString TypeInfoName(const rtti::TypeInfo* type) {
    return type ? type->name() : QString();
}

QString PropInfoName(const rtti::PropertyInfo* property) {
    return property ? property->name : QString();
}

} // namespace vorn

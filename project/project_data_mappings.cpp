/*
 * Reads the class-mapping registry either through an object or through a class identifier. Both
 * paths run one collector that turns the mapping's property accessors into name and property
 * pairs.
 */
#include "project/project_data_mappings.h"

#include "domain/store/class_mappings.h"

namespace vorn {

namespace {

bool collect(const TAreaItemClassMappingAccessor& mapping, std::vector<TMappedProperty>& properties) {
    // Cleared first, so an invalid mapping returns false with an empty vector.
    properties.clear();
    if (!mapping.IsValidMapping()) return false;
    for (int i = 0; i < mapping.PropertyCount(); ++i) {
        const TAreaItemPropertyMappingAccessor* accessor = mapping.GetPropertyAccessor(i);
        // Accessors without an entity property are skipped, so the result can hold fewer entries
        // than PropertyCount.
        if (accessor->RTTIProperty()) properties.push_back({accessor->Name(), accessor->RTTIProperty()});
    }
    return true;
}

} // namespace

bool MappedPropertiesOfObject(TBOBaseObject* object, std::vector<TMappedProperty>& properties) {
    return collect(TAreaItemClassMappingAccessor(object), properties);
}

bool MappedPropertiesOfClass(const QString& classIdentifier, std::vector<TMappedProperty>& properties) {
    return collect(TAreaItemClassMappingAccessor(classIdentifier), properties);
}

} // namespace vorn

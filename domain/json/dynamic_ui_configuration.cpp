/*
 * Supplies the default switches and the reader for the dynamic UI configuration.
 */
#include "domain/json/dynamic_ui_configuration.h"

namespace vorn::shapes {

JSONDynamicUIConfiguration JSONDynamicUIConfiguration::WithDefaults() {
    JSONDynamicUIConfiguration configuration;
    configuration.isEnabledPhotoButton = true;
    return configuration;
}

std::unique_ptr<JSONDynamicUIConfiguration> JSONDynamicUIConfiguration::FromJSONString(const QString& text) {
    // Here "null" also gives the defaults, whereas the step-state reader returns nullptr for it.
    if (text.isEmpty() || text == u"null")
        return std::make_unique<JSONDynamicUIConfiguration>(WithDefaults());
    return fromJsonText<JSONDynamicUIConfiguration>(text);
}

} // namespace vorn::shapes

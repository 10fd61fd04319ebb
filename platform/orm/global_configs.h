#pragma once

namespace vorn::orm {

// Process-wide settings of the mapping layer.
class TGlobalConfigs {
public:
    static TGlobalConfigs& GetInstance();

    // How deep eagerly fetched associations are followed when an object loads.
    int MaxEagerFetchDepth = 3;
    // Declared width of text columns without an explicit length.
    int DefaultStringColWidth = 255;
};

} // namespace vorn::orm

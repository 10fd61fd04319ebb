#pragma once

// A real local store in a temporary home for the project-import tests: item
// class mappings stored and loaded into the registry, and audit files saved
// and read back from disk. The store fixture of the domain tests is reached
// through its own source file, because the store's headers cannot meet the
// project's in one translation unit (exception classes of the same name).

#include <QUuid>
#include <initializer_list>
#include <memory>

namespace vorn {
class TIBF_File;
}

namespace vorn::projecttest {

// One mapped property: its name for scripts and the entity property it binds.
struct MappedSlot {
    const char* name;
    const char* column;
};

class AuditStore {
public:
    AuditStore();
    ~AuditStore();
    AuditStore(const AuditStore&) = delete;
    AuditStore& operator=(const AuditStore&) = delete;

    // Stores a class mapping (target type empty: an area item) and reloads
    // the registries from the store.
    void addClassMapping(const char* classIdentifier, const char* targetType,
                         std::initializer_list<MappedSlot> properties);
    // Saves the file with everything it owns, empties the object manager and
    // loads the file again, so what follows is read from disk.
    TIBF_File* storeAndReload(TIBF_File* file);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vorn::projecttest

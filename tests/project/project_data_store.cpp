/*
 * Wraps the domain tests' local store fixture so that a project test gets a real store for the
 * lifetime of one AuditStore. Construction runs the fixture's SetUp and opens the store, and
 * destruction runs TearDown.
 */
#include "tests/project/project_data_store.h"

#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "tests/domain/store_test_support.h"

namespace vorn::projecttest {

// The domain tests' store fixture, driven by hand instead of by a test run.
struct AuditStore::Impl : domaintest::LocalStoreTest {
    void start() {
        SetUp();
        openStore();
    }
    void stop() { TearDown(); }
    // gtest's TestBody is pure virtual, so an empty override lets the fixture exist outside a test
    // run.
    void TestBody() override {}
    using LocalStoreTest::manager;

    TIBF_AreaItemClassMappingModule* module = nullptr;
};

AuditStore::AuditStore() : m_impl(std::make_unique<Impl>()) {
    m_impl->start();
}

AuditStore::~AuditStore() {
    m_impl->stop();
}

void AuditStore::addClassMapping(const char* classIdentifier, const char* targetType,
                                 std::initializer_list<MappedSlot> properties) {
    // One "Lighting" module is made on first use and gets every later mapping, until
    // storeAndReload forgets it.
    if (!m_impl->module) {
        m_impl->module = new TIBF_AreaItemClassMappingModule;
        m_impl->module->SetMappingModule(QStringLiteral("Lighting"));
        m_impl->manager().Save(m_impl->module);
    }
    auto* mapping = new TIBF_AreaItemClassMapping;
    mapping->SetClassIdentifier(QString::fromUtf8(classIdentifier));
    // An empty targetType leaves the target type unset.
    if (*targetType) mapping->SetTargetType(QString::fromUtf8(targetType));
    for (const MappedSlot& slot : properties) {
        auto* p = new TIBF_MappingProperty;
        p->SetName(QString::fromUtf8(slot.name));
        p->SetColumnName(QString::fromUtf8(slot.column));
        p->SetDisplayGroup(QStringLiteral("General"));
        mapping->Properties().append(p);
    }
    m_impl->module->ClassMappings().append(mapping);
    m_impl->manager().SaveOrUpdate(m_impl->module);
    m_impl->manager().Flush();
    // Both registries reload after the flush, so they see the new mapping.
    valueListClassMappings.Initialize();
    areaItemClassMappings.Initialize();
}

TIBF_File* AuditStore::storeAndReload(TIBF_File* file) {
    m_impl->manager().Save(file);
    // The ID is taken before Clear so the file can be found again, and Find then reads it back
    // from the store.
    const QUuid id = file->ID;
    m_impl->manager().Flush();
    m_impl->manager().Clear();
    // Clear dropped the manager's objects, so the next addClassMapping makes a new module.
    m_impl->module = nullptr;
    return m_impl->manager().Find<TIBF_File>(id);
}

} // namespace vorn::projecttest

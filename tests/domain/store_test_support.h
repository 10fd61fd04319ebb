#pragma once

// A temporary home with the shared local store open in it, and helpers to
// look at the store file with plain SQL.

#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "tests/domain/temp_home.h"

#include <QDir>
#include <memory>

namespace vorn::domaintest {

class LocalStoreTest : public testing::TempHome {
protected:
    void TearDown() override {
        areaItemClassMappings.Clear();
        valueListClassMappings.Clear();
        closeStore();
        testing::TempHome::TearDown();
    }

    QString storeFile() const { return dataFolder() + QStringLiteral("/VORNIDE.sdb"); }

    // Opens the shared store (objectStore) in the temporary home.
    TLocalDatabase& openStore() {
        closeStore();
        m_store = std::make_unique<TLocalDatabase>();
        objectStore = m_store.get();
        return *m_store;
    }
    void closeStore() {
        if (objectStore == m_store.get()) objectStore = nullptr;
        m_store.reset();
    }
    TLocalDatabase& store() { return *m_store; }
    TTarvickObjectManager& manager() { return m_store->ObjectManager(); }

public:
    // Runs SQL on the store file through a connection of its own.
    static void execute(const QString& file, const QString& sql) {
        orm::TSQLiteNativeConnectionAdapter connection(file);
        connection.Execute(sql);
    }
    static qint64 count(const QString& file, const QString& table) {
        orm::TSQLiteNativeConnectionAdapter connection(file);
        orm::Statement stmt = connection.prepare(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
        return stmt.step() ? orm::sql::readInt(stmt.handle(), 0) : -1;
    }
    static bool hasColumn(const QString& file, const QString& table, const QString& column) {
        orm::TSQLiteNativeConnectionAdapter connection(file);
        orm::Statement stmt = connection.prepare(
            QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = ?").arg(table));
        stmt.bind(1, column);
        return stmt.step();
    }

private:
    std::unique_ptr<TLocalDatabase> m_store;
};

} // namespace vorn::domaintest

#pragma once

// Fixtures shared by the entity tests: a real SQLite file in a temporary folder
// with the audit schema built, and the test data folder.

#include "domain/entities/anchor.h"
#include "platform/orm/database_manager.h"
#include "platform/orm/global_configs.h"
#include "platform/orm/object_manager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vorn::domaintest {

inline QString testDataPath(const QString& name) {
    return qEnvironmentVariable("VORN_TEST_DATA") + u'/' + name;
}

// A schema manager without a connection of its own use, for statement text.
inline orm::TDatabaseManager& schemaManager() {
    static orm::TSQLiteNativeConnectionAdapter connection(QStringLiteral(":memory:"));
    static orm::TDatabaseManager manager(connection);
    return manager;
}

// A store file with the schema built; `reopen()` starts a fresh connection and
// object manager on the same file, so that what follows is read from disk.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBuildingFoundationEntities();
        orm::TGlobalConfigs::GetInstance().DefaultStringColWidth = 100;
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("VORNIDE.sdb"));
        open();
        orm::TDatabaseManager(*m_connection).BuildDatabase();
    }
    void TearDown() override { close(); }

    void open() {
        m_connection = std::make_unique<orm::TSQLiteNativeConnectionAdapter>(m_path);
        m_connection->EnableForeignKeys();
        m_manager = std::make_unique<orm::TObjectManager>(*m_connection);
    }
    void close() {
        m_manager.reset();
        m_connection.reset();
    }
    void reopen() {
        close();
        open();
    }

    // Number of stored rows of a class.
    qsizetype rowCount(const orm::EntityDescriptor& d) { return manager().FindAll(d).size(); }
    // One column of one stored row as text, read with plain SQL; a null
    // QString for NULL or a missing row.
    QString columnText(const QString& table, const QString& column, const QString& idColumn,
                       const QUuid& id) {
        orm::Statement stmt = m_connection->prepare(
            QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%3\" = ?").arg(column, table, idColumn));
        stmt.bind(1, id);
        if (!stmt.step() || orm::sql::isNull(stmt.handle(), 0)) return QString();
        return orm::sql::readText(stmt.handle(), 0);
    }

    orm::TObjectManager& manager() { return *m_manager; }
    orm::TSQLiteNativeConnectionAdapter& connection() { return *m_connection; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<orm::TSQLiteNativeConnectionAdapter> m_connection;
    std::unique_ptr<orm::TObjectManager> m_manager;
};

} // namespace vorn::domaintest

#pragma once

#include "platform/orm/connection.h"
#include "platform/orm/mapping_explorer.h"

#include <QStringList>

namespace vorn::orm {

// Creates, checks, updates and drops the schema of the mapped classes.
class TDatabaseManager {
public:
    explicit TDatabaseManager(TSQLiteNativeConnectionAdapter& connection,
                              TMappingExplorer& explorer = TMappingExplorer::Default());

    // Creates every table of the mapped classes (existing tables are kept).
    void BuildDatabase();
    // Whether every mapped table and column exists; the differences are kept in ValidationErrors().
    bool ValidateDatabase();
    const QStringList& ValidationErrors() const noexcept { return m_errors; }
    // Adds missing tables and columns. A missing NOT NULL column is added with a
    // default of its type, so existing rows are kept. Raises when a table lacks
    // its identity column (that cannot be added).
    void UpdateDatabase();
    // Drops every mapped table.
    void DestroyDatabase();

    // The CREATE TABLE statement of one class (foreign keys deferred to commit).
    QString createTableSql(const TableMapping& table) const;

private:
    QStringList existingColumns(const QString& table);
    bool tableExists(const QString& table);
    QString columnDefinition(const ColumnMapping& column, bool forAlter) const;

    TSQLiteNativeConnectionAdapter& m_connection;
    TMappingExplorer& m_explorer;
    QStringList m_errors;
};

} // namespace vorn::orm

#include "platform/orm/database_manager.h"

#include "platform/orm/exceptions.h"
#include "platform/orm/global_configs.h"
#include "platform/orm/value_traits.h"

#include <QSet>
#include <sqlite3.h>

namespace vorn::orm {

namespace {

QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

QString declaredType(const ColumnMapping& c) {
    switch (c.type) {
    case ColumnType::Text: {
        // A length of 0 takes the global default width, and a negative width gives unbounded TEXT.
        // For example, length 40 gives VARCHAR(40) and length -1 gives TEXT.
        const int width = c.length == 0 ? TGlobalConfigs::GetInstance().DefaultStringColWidth : c.length;
        return width < 0 ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(width);
    }
    case ColumnType::Boolean:
        return QStringLiteral("BOOLEAN");
    case ColumnType::Integer:
    case ColumnType::Enumeration:
        return QStringLiteral("INTEGER");
    case ColumnType::Int64:
        return QStringLiteral("BIGINT");
    case ColumnType::Double:
        return QStringLiteral("DOUBLE");
    case ColumnType::DateTime:
        return QStringLiteral("DATETIME");
    case ColumnType::Time:
        return QStringLiteral("TIME");
    case ColumnType::Guid:
        // 38 characters hold a braced GUID: 32 hex digits, 4 hyphens and 2 braces.
        return QStringLiteral("CHAR(38)");
    }
    // Reached only for a value outside the listed enumerators.
    return QStringLiteral("TEXT");
}

// Default that lets a NOT NULL column be added to a table with rows; it is
// what a new entity holds for the member.
QString defaultLiteral(ColumnType type) {
    switch (type) {
    case ColumnType::Text:
    case ColumnType::DateTime:
    case ColumnType::Time:
        return QStringLiteral("''");
    case ColumnType::Guid:
        // A Guid column defaults to the text of the null QUuid.
        return u'\'' + sql::guidText(QUuid()) + u'\'';
    default:
        return QStringLiteral("0");
    }
}

} // namespace

TGlobalConfigs& TGlobalConfigs::GetInstance() {
    static TGlobalConfigs configs;
    return configs;
}

TDatabaseManager::TDatabaseManager(TSQLiteNativeConnectionAdapter& connection, TMappingExplorer& explorer)
    : m_connection(connection), m_explorer(explorer) {}

QString TDatabaseManager::columnDefinition(const ColumnMapping& c, bool forAlter) const {
    QString def = quoted(c.name) + u' ' + declaredType(c);
    // An identity column gets NOT NULL PRIMARY KEY and never a default or a foreign key.
    if (c.role == ColumnRole::Id) {
        def += QStringLiteral(" NOT NULL PRIMARY KEY");
        return def;
    }
    if (c.notNull) {
        def += QStringLiteral(" NOT NULL");
        // SQLite refuses ALTER TABLE ADD COLUMN for a NOT NULL column without a default. A
        // not-null Integer column added by UpdateDatabase therefore becomes "X" INTEGER NOT NULL
        // DEFAULT 0.
        if (forAlter) def += QStringLiteral(" DEFAULT ") + defaultLiteral(c.type);
    }
    // The check is deferred to commit, so rows that refer to each other can be written in any
    // order within one transaction. Deleting the referenced row sets the column to NULL.
    if ((c.role == ColumnRole::Reference || c.role == ColumnRole::ListLink) && !c.referencedTable.isEmpty())
        def += QStringLiteral(" REFERENCES %1(%2) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED")
                   .arg(quoted(c.referencedTable), quoted(c.referencedColumn));
    return def;
}

QString TDatabaseManager::createTableSql(const TableMapping& table) const {
    QStringList defs;
    for (const ColumnMapping& c : table.columns)
        defs << columnDefinition(c, false);
    // IF NOT EXISTS leaves an existing table, and its columns, untouched.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(quoted(table.table), defs.join(QStringLiteral(", ")));
}

bool TDatabaseManager::tableExists(const QString& table) {
    Statement stmt =
        m_connection.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    stmt.bind(1, table);
    // A returned row means the table exists.
    return stmt.step();
}

QStringList TDatabaseManager::existingColumns(const QString& table) {
    QStringList result;
    Statement stmt = m_connection.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    stmt.bind(1, table);
    while (stmt.step())
        result << sql::readText(stmt.handle(), 0);
    return result;
}

void TDatabaseManager::BuildDatabase() {
    TSQLiteNativeConnectionAdapter::Transaction tx(m_connection);
    for (const EntityDescriptor* d : m_explorer.mappedClasses())
        m_connection.Execute(createTableSql(m_explorer.table(*d)));
    tx.Commit();
}

bool TDatabaseManager::ValidateDatabase() {
    // Errors from an earlier run are discarded. A missing table is reported once, and its columns
    // are not checked.
    m_errors.clear();
    for (const EntityDescriptor* d : m_explorer.mappedClasses()) {
        const TableMapping& t = m_explorer.table(*d);
        if (!tableExists(t.table)) {
            m_errors << QStringLiteral("Table %1 is missing").arg(t.table);
            continue;
        }
        const QStringList existing = existingColumns(t.table);
        for (const ColumnMapping& c : t.columns)
            if (!existing.contains(c.name, Qt::CaseInsensitive))
                m_errors << QStringLiteral("Column %1.%2 is missing").arg(t.table, c.name);
    }
    return m_errors.isEmpty();
}

void TDatabaseManager::UpdateDatabase() {
    TSQLiteNativeConnectionAdapter::Transaction tx(m_connection);
    for (const EntityDescriptor* d : m_explorer.mappedClasses()) {
        const TableMapping& t = m_explorer.table(*d);
        if (!tableExists(t.table)) {
            m_connection.Execute(createTableSql(t));
            continue;
        }
        const QStringList existing = existingColumns(t.table);
        for (const ColumnMapping& c : t.columns) {
            if (existing.contains(c.name, Qt::CaseInsensitive)) continue;
            // An identity column cannot be added to an existing table. Throwing here rolls back
            // the tables and columns already added in this run.
            if (c.role == ColumnRole::Id)
                throw EOrmException(
                    QStringLiteral("Table %1 has no identity column %2").arg(t.table, c.name));
            m_connection.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                     .arg(quoted(t.table), columnDefinition(c, true)));
        }
    }
    tx.Commit();
}

void TDatabaseManager::DestroyDatabase() {
    const bool foreignKeys = m_connection.ForeignKeysEnabled();
    if (foreignKeys) m_connection.DisableForeignKeys();
    try {
        TSQLiteNativeConnectionAdapter::Transaction tx(m_connection);
        for (const EntityDescriptor* d : m_explorer.mappedClasses())
            m_connection.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(d->tableName)));
        tx.Commit();
    } catch (...) {
        if (foreignKeys) m_connection.EnableForeignKeys();
        throw;
    }
    if (foreignKeys) m_connection.EnableForeignKeys();
}

} // namespace vorn::orm

#pragma once

// Fixtures shared by the entity tests: a real SQLite file in a temporary folder
// with the audit schema built, and the test data folder.

#include "domain/entities/anchor.h"
#include "platform/orm/database_manager.h"
#include "platform/orm/global_configs.h"
#include "platform/orm/object_manager.h"

#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vorn::domaintest {

inline QString testDataPath(const QString& name) {
    return qEnvironmentVariable("VORN_TEST_DATA") + u'/' + name;
}

// Text form of every stored member of an entity and of everything it reaches:
// "Class{id}.Member" -> value text, target id, or the sorted ids of a list.
// Walking it loads lazy members, so two dumps of the same graph taken before a
// save and after a reload compare member by member.
class GraphDump {
public:
    explicit GraphDump(orm::Entity* root) { visit(root); }
    const QMap<QString, QString>& lines() const { return m_lines; }

private:
    void visit(orm::Entity* entity) {
        if (!entity || m_seen.contains(entity)) return;
        m_seen.insert(entity);
        orm::TMappingExplorer& x = orm::TMappingExplorer::Default();
        const orm::EntityDescriptor& d = x.descriptorOf(*entity);
        const QString prefix = d.className + idText(x.GetIdValue(*entity)) + u'.';
        std::vector<orm::Entity*> next;
        for (const orm::MemberDescriptor* m : d.members()) {
            QString text;
            if (m->isValue()) {
                text = valueText(x.GetMemberValue(*entity, *m));
            } else if (m->kind == orm::MemberKind::Reference) {
                orm::Entity* target = x.GetReference(*entity, *m);
                text = target ? idText(x.GetIdValue(*target)) : QStringLiteral("<none>");
                next.push_back(target);
            } else {
                orm::ListProxyBase& list = x.GetList(*entity, *m);
                QStringList ids;
                for (qsizetype i = 0; i < list.entityCount(); ++i) {
                    ids << idText(x.GetIdValue(*list.entityAt(i)));
                    next.push_back(list.entityAt(i));
                }
                ids.sort();
                text = u'[' + ids.join(u',') + u']';
            }
            m_lines.insert(prefix + m->name, text);
        }
        for (orm::Entity* e : next)
            visit(e);
    }
    static QString idText(const QUuid& id) { return id.toString(QUuid::WithBraces).toUpper(); }
    static QString valueText(const QVariant& v) {
        if (!v.isValid()) return QStringLiteral("<null>");
        if (v.userType() == QMetaType::QDateTime) return v.toDateTime().toString(Qt::ISODateWithMs);
        if (v.userType() == QMetaType::QUuid) return idText(v.toUuid());
        return QString::fromLatin1(v.typeName()) + u':' + v.toString();
    }

    QSet<orm::Entity*> m_seen;
    QMap<QString, QString> m_lines;
};

// Compares two dumps line by line, reporting each difference.
inline void expectSameGraph(const GraphDump& before, const GraphDump& after) {
    EXPECT_EQ(before.lines().keys(), after.lines().keys());
    for (auto it = before.lines().cbegin(); it != before.lines().cend(); ++it)
        EXPECT_EQ(after.lines().value(it.key()).toStdString(), it.value().toStdString())
            << it.key().toStdString();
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

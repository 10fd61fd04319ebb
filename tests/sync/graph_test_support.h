#pragma once

// Fixtures of the entity-graph tests: an owner for entities built by hand or
// by the reader, the small audit graph the tests write and read, and a text
// dump that compares two graphs member by member.

#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/program.h"
#include "platform/orm/mapping_explorer.h"
#include "sync/entity_graph_reader.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

namespace vorn::synctest {

inline QUuid guid(int n) {
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

inline QString guidText(int n) {
    return guid(n).toString(QUuid::WithBraces).toUpper();
}

// Owns entities for the length of a test, as the object manager would.
class EntityPool {
public:
    template <class T> T* make(int id = 0) {
        auto entity = std::make_unique<T>();
        if (id) entity->ID = guid(id);
        T* raw = entity.get();
        m_entities.push_back(std::move(entity));
        return raw;
    }
    orm::Entity* adopt(orm::Entity* entity) {
        m_entities.emplace_back(entity);
        return entity;
    }
    std::size_t size() const { return m_entities.size(); }
    // Gives every entity up (a store that saved them owns them now).
    void releaseAll() {
        for (auto& e : m_entities)
            (void)e.release();
        m_entities.clear();
    }

private:
    std::vector<std::unique_ptr<orm::Entity>> m_entities;
};

// An OnFindObject handler that creates a fresh instance of the asked class
// (as the catalog decoder does) and records each call.
struct FreshInstances {
    EntityPool& pool;
    QStringList calls; // "TIBF_File {id}"

    sync::TFindObjectEvent handler() {
        return [this](sync::TCustomJsonDeserializer&, const orm::EntityDescriptor* cls, const QString& id,
                      orm::Entity*& result) {
            calls << (cls ? cls->className : QStringLiteral("<none>")) + u' ' + id;
            if (cls) result = pool.adopt(orm::TMappingExplorer::Default().CreateInstance(*cls));
        };
    }
};

// A building with one file; the file has a program, two areas (the first
// with two items), a utility with a tiered cost and an operating schedule.
struct SmallGraph {
    TIBF_Building* building;
    TIBF_File* file;
    TIBF_Program* program;
    TIBF_Area* office;
    TIBF_Area* store;
    TIBF_AreaItem* lamp;
    TIBF_AreaItem* heater;
    TIBF_Utility* utility;
};

inline SmallGraph buildSmallGraph(EntityPool& pool) {
    RegisterBuildingFoundationEntities();
    SmallGraph g{};
    g.building = pool.make<TIBF_Building>(1);
    g.building->SetGoogleAddress(QStringLiteral("1 Main St / Suite \"B\""));
    g.building->SetLatitude(47.6062);

    g.program = pool.make<TIBF_Program>(2);
    g.program->SetTitle(QStringLiteral("Efficiency 2024"));

    g.file = pool.make<TIBF_File>(3);
    g.file->SetFileID(QStringLiteral("F-100"));
    g.file->SetFileState(TEnumFileState::InProgress);
    g.file->SetFileType(TEnumFileType::ProposalData);
    g.file->SetLocked(true);
    g.file->SetFileMeasures(QStringLiteral("[{\"measure\":\"LED/T8\",\"note\":\"??? caf\u00e9 \u2013 ") +
                            QString(60, u'x') + QStringLiteral("\"}]"));
    g.file->SetDefault_Operating_Schedule(0.1);
    g.file->SetLastModifiedDate(QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30, 250), Qt::UTC));
    g.file->SetFileTypeIndex(2);
    g.file->SetFileNotes(QStringLiteral("line one\nline two\ttab \x01 control"));
    g.file->SetProgram(g.program);
    g.file->SetBuilding(g.building);
    g.building->Files().append(g.file);

    g.office = pool.make<TIBF_Area>(4);
    g.office->SetName(QStringLiteral("Office"));
    g.office->SetAreaCount(7);
    g.office->SetWidth(12.5);
    g.office->SetDepth(-3);
    g.office->SetCompareID(guid(99));
    g.office->SetF(3, 1e20);
    g.office->SetB(2, false);
    g.office->SetS100(1, QString());
    g.office->SetFile(g.file);
    g.store = pool.make<TIBF_Area>(5);
    g.store->SetName(QStringLiteral("Store"));
    g.store->SetCompareID(QUuid());
    g.store->SetFile(g.file);
    g.file->Areas() << g.office << g.store;

    g.lamp = pool.make<TIBF_AreaItem>(6);
    g.lamp->SetName(QStringLiteral("Lamp"));
    g.lamp->SetClassIdentifier(QStringLiteral("Lighting"));
    g.lamp->SetItemCount(12);
    g.lamp->SetI(20, -2147483647 - 1);
    g.lamp->SetF(1, 1.5e-5);
    g.lamp->SetArea(g.office);
    g.heater = pool.make<TIBF_AreaItem>(7);
    g.heater->SetName(QStringLiteral("Heater"));
    g.heater->SetIsRecommendationItem(true);
    g.heater->SetArea(g.office);
    g.office->AreaItems() << g.lamp << g.heater;

    g.utility = pool.make<TIBF_Utility>(8);
    g.utility->SetName(QStringLiteral("Power"));
    g.utility->SetCost(123456.75);
    g.utility->SetFile(g.file);
    g.file->Utilities().append(g.utility);
    auto* tier = pool.make<TIBF_TieredCost>(9);
    tier->SetName(QStringLiteral("Tier 1"));
    tier->SetUtility(g.utility);
    g.utility->TieredCosts().append(tier);

    auto* schedule = pool.make<TIBF_OperatingSchedule>(10);
    schedule->SetName(QStringLiteral("Night"));
    schedule->SetHoursPerYear(4380);
    schedule->SetFile(g.file);
    g.file->Operating_Schedules().append(schedule);
    return g;
}

// "Class{id}.Member" -> value, target id or list of ids, for every member the
// entity-graph JSON carries: members marked MobileNoSync are left out, and a
// member marked SyncOIDOnly shows only its target's id (not walked further).
class SyncedGraphDump {
public:
    explicit SyncedGraphDump(orm::Entity* root) { visit(root); }
    const QMap<QString, QString>& lines() const { return m_lines; }

private:
    void visit(orm::Entity* entity) {
        if (!entity || m_seen.contains(entity)) return;
        m_seen.insert(entity);
        const orm::TMappingExplorer& x = orm::TMappingExplorer::Default();
        const orm::EntityDescriptor& d = x.descriptorOf(*entity);
        const QString prefix = d.className + idText(x.GetIdValue(*entity)) + u'.';
        std::vector<orm::Entity*> next;
        for (const orm::MemberDescriptor* m : d.members()) {
            if (m->attribute<MobileNoSyncAttribute>()) continue;
            QString text;
            if (m->isValue()) {
                text = valueText(x.GetMemberValue(*entity, *m));
            } else if (m->kind == orm::MemberKind::Reference) {
                orm::Entity* target = x.GetReference(*entity, *m);
                text = target ? idText(x.GetIdValue(*target)) : QStringLiteral("<none>");
                if (!m->attribute<SyncOIDOnlyAttribute>()) next.push_back(target);
            } else {
                orm::ListProxyBase& list = x.GetList(*entity, *m);
                QStringList ids;
                for (qsizetype i = 0; i < list.entityCount(); ++i) {
                    ids << idText(x.GetIdValue(*list.entityAt(i)));
                    next.push_back(list.entityAt(i));
                }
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
        if (v.userType() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            return dt.isValid() ? dt.toString(Qt::ISODateWithMs) : QStringLiteral("<no date>");
        }
        if (v.userType() == QMetaType::QUuid) return idText(v.toUuid());
        if (v.userType() == QMetaType::Double)
            return QStringLiteral("double:") + QString::number(v.toDouble(), 'g', 17);
        return QString::fromLatin1(v.typeName()) + u':' + v.toString();
    }

    QSet<orm::Entity*> m_seen;
    QMap<QString, QString> m_lines;
};

} // namespace vorn::synctest

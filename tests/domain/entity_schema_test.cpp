// The schema the mapping layer builds for the audit entities and the metadata
// their classes, properties and fields carry, pinned by the committed snapshots
// data/schema.sql and data/metadata.txt: a change of either is a visible diff.
// Set VORN_UPDATE_SNAPSHOT=1 to rewrite the snapshots after a deliberate change.

#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/entities/project_info.h"
#include "platform/orm/database_manager.h"
#include "platform/orm/global_configs.h"
#include "tests/domain/entity_test_support.h"
#include "tests/snapshot.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vorn::domaintest {
namespace {

// The entity classes of the two entity units in the units' registration order
// (descriptors are built on first use, so the explorer's order depends on what
// ran before; the snapshot must not).
std::vector<const orm::EntityDescriptor*> auditEntityClasses() {
    // Registration runs before any descriptor is taken. The returned list, not the explorer, fixes
    // the order, so both snapshot tests emit classes in the same sequence whatever ran earlier.
    RegisterBuildingFoundationEntities();
    return {&TIZW_Organization::descriptor(),
            &TIZW_OrganizationInformationItem::descriptor(),
            &TIZW_UserExtension::descriptor(),
            &TIZW_OrganizationExtension::descriptor(),
            &TIZW_ErrorLogEntry::descriptor(),
            &TIBF_Area::descriptor(),
            &TIBF_Building::descriptor(),
            &TIBF_File::descriptor(),
            &TIBF_ControlAreaItem::descriptor(),
            &TIBF_ProjectInfo::descriptor(),
            &TIBF_TieredCost::descriptor(),
            &TIBF_Utility::descriptor(),
            &TIBF_OrganizationStateStore::descriptor(),
            &TIBF_UserExtension::descriptor(),
            &TIBF_Program::descriptor(),
            &TIBF_OrganizationExtensionForBuildings::descriptor(),
            &TIBF_AreaItem::descriptor(),
            &TIBF_UserLinkAssignedToUsers::descriptor(),
            &TIBF_UserLinkVisibleToUsers::descriptor(),
            &TIBF_TimeRecord::descriptor(),
            &TIBF_LibrarySyncClassState::descriptor(),
            &TIBF_LibrarySyncUserState::descriptor(),
            &TIBF_OperatingSchedule::descriptor(),
            &TIBF_ClientInfo::descriptor(),
            &TIBF_ToDo::descriptor(),
            &TIBF_BuildingInfo::descriptor(),
            &TIBF_AreaItemClassMapping::descriptor(),
            &TIBF_MappingProperty::descriptor(),
            &TIBF_AreaItemClassMappingModule::descriptor(),
            &TIBF_ValueList::descriptor(),
            &TIBF_ValueListMapping::descriptor(),
            &TIBF_UserRequest::descriptor()};
}

// One CREATE TABLE statement with one column per line.
QString formattedCreateTable(const orm::TableMapping& table) {
    // The table name is quoted and the header ends in a newline, so each column that follows sits
    // on its own indented line.
    QString text = QStringLiteral("CREATE TABLE \"%1\" (\n").arg(table.table);
    QStringList lines;
    // The schema manager renders each column itself, through a throwaway one-column mapping. The
    // snapshot therefore shows exactly the column SQL the store would use, without a second
    // rendering of types and constraints here.
    for (const orm::ColumnMapping& column : table.columns) {
        orm::TableMapping single;
        single.table = table.table;
        single.columns.push_back(column);
        const QString sql = schemaManager().createTableSql(single);
        // The first '(' ends the statement header, and mid drops it and the final character. For
        // "CREATE TABLE "T" (A INT)", length 24 with '(' at 17, mid(18, 5) yields "A INT". This
        // relies on the one-column statement ending in its closing parenthesis.
        const qsizetype open = sql.indexOf(u'(');
        lines << QStringLiteral("  ") + sql.mid(open + 1, sql.size() - open - 2);
    }
    // Joining with ",\n" leaves no comma after the last column, and the statement closes with ");"
    // and a newline.
    return text + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n);\n");
}

// Compares `actual` with the committed file data/<name>.
void expectMatchesSnapshot(const QString& actual, const QString& name) {
    // Both snapshot tests go through this helper, so the file name alone picks the snapshot.
    test::ExpectMatchesSnapshot(actual, testDataPath(name));
}

TEST(EntitySchemaTest, MatchesTheCommittedSnapshot) {
    // The configuration is a process-wide singleton, so the width is set here rather than taken
    // from whatever an earlier test left in it.
    orm::TGlobalConfigs::GetInstance().DefaultStringColWidth = 100;
    QString actual;
    // formattedCreateTable already ends in a newline, so the extra '\n' leaves a blank line
    // between tables.
    for (const orm::EntityDescriptor* d : auditEntityClasses())
        actual += formattedCreateTable(orm::TMappingExplorer::Default().table(*d)) + u'\n';
    expectMatchesSnapshot(actual, QStringLiteral("schema.sql"));
}

// An attribute as "Name" or "Name=arguments", without the "Attribute" suffix.
QString attributeText(const orm::Attribute& a) {
    // The class name is expected to end in "Attribute", and chop removes those nine characters
    // unconditionally. For example, "StringSizeAttribute" becomes "StringSize".
    QString text = a.className();
    text.chop(QStringLiteral("Attribute").size());
    const auto quoted = [](const QString& s) { return u'"' + s + u'"'; };
    // The casts are tried in order and the first match decides the arguments. Names and groups are
    // quoted so spaces or commas inside them stay unambiguous.
    if (auto* x = dynamic_cast<const DisplayNameAttribute*>(&a)) return text + u'=' + quoted(x->name);
    if (auto* x = dynamic_cast<const DisplayGroupAttribute*>(&a)) return text + u'=' + quoted(x->name);
    if (auto* x = dynamic_cast<const DisplayGroupOrderAttribute*>(&a)) return text + u'=' + quoted(x->order);
    // View flags print as yes or no rather than as a number.
    if (auto* x = dynamic_cast<const VisibleInDetailViewAttribute*>(&a))
        return text + (x->visible ? QStringLiteral("=yes") : QStringLiteral("=no"));
    if (auto* x = dynamic_cast<const VisibleInListViewAttribute*>(&a))
        return text + (x->visible ? QStringLiteral("=yes") : QStringLiteral("=no"));
    // Sizes print unquoted, for example "StringSize=8000".
    if (auto* x = dynamic_cast<const StringSizeAttribute*>(&a)) return text + u'=' + QString::number(x->size);
    // The value-list type is quoted, and ",manual" is appended only when manual entries are
    // allowed, as in ValueList="IBF_VL_BuildingType",manual.
    if (auto* x = dynamic_cast<const ValueListAttribute*>(&a))
        return text + u'=' + quoted(x->typeName) +
               (x->allowManualEntries ? QStringLiteral(",manual") : QString());
    // The id attribute names its member in quotes and appends the generator as it stands.
    if (auto* x = dynamic_cast<const orm::IdAttribute*>(&a))
        return text + u'=' + quoted(x->memberName) + u',' + x->generator;
    // Any other attribute prints as its bare name, so arguments of attribute types not listed
    // above never reach the snapshot.
    return text;
}

// Each attribute is prefixed with a space in list order. An empty list adds nothing, and a
// reordered list shows up as a snapshot diff.
QString attributesText(const orm::AttributeList& list) {
    QString text;
    for (const orm::AttributePtr& a : list)
        text += u' ' + attributeText(*a);
    return text;
}

// How a property is written: reporting the change first, storing only, not at
// all, or computed from other members.
QString accessText(const orm::PropertyDescriptor& p) {
    // Computed is tested first, so a computed property reads "computed" even if it also reports
    // itself writable.
    if (p.access == orm::PropertyAccess::Computed) return QStringLiteral("computed");
    if (!p.isWritable()) return QStringLiteral("read-only");
    // Writable properties split on whether the setter reports the change; any other writable
    // access prints as "stores".
    return p.access == orm::PropertyAccess::Notifying ? QStringLiteral("reports") : QStringLiteral("stores");
}

// Lines of the metadata snapshot for one class; consecutive slots of a family
// with the same text ("F1".."F70") share one line "F1..F70".
QStringList metadataLines(const orm::EntityDescriptor& d) {
    QStringList lines{QStringLiteral("CLASS ") + d.className + attributesText(d.attributes)};
    // Only members that carry attributes get a field line, so plain storage members stay out of
    // the snapshot.
    for (const auto& m : d.ownMembers)
        if (!m->attributes.empty())
            lines << QStringLiteral("  field ") + m->name + attributesText(m->attributes);
    // The pattern is anchored at both ends. "F70" matches as family "F" with 70, and "S100_10" as
    // "S100_" with 10, while "S8000_1" or "F70x" get lines of their own. Being static, the pattern
    // is compiled once.
    static const QRegularExpression slot(QStringLiteral("^(F|I|B|S100_|SExpressions)(\\d+)$"));
    // family is empty while no run is open. first and last bound the open run, and rest holds the
    // text its slots share.
    QString family, rest;
    int first = 0, last = 0;
    // Writes the open run, if any, and closes it. A one-slot run prints as "F7"; a longer one
    // prints, through the repeated %1, as "F1..F70".
    const auto flush = [&] {
        if (family.isEmpty()) return;
        const QString range = first == last ? family + QString::number(first)
                                            : QStringLiteral("%1%2..%1%3").arg(family).arg(first).arg(last);
        lines << QStringLiteral("  property ") + range + rest;
        family.clear();
    };
    for (const auto& p : d.ownProperties) {
        // Access kind, any differing backing member and the attributes make up the text that
        // consecutive slots must share to merge.
        QString text = u' ' + accessText(*p);
        // The backing member is named only when it differs from the property, so the usual
        // same-name case adds nothing.
        if (p->member && p->member->name != p->name) text += QStringLiteral(" member=") + p->member->name;
        text += attributesText(p->attributes);
        const QRegularExpressionMatch match = slot.match(p->name);
        if (match.hasMatch()) {
            const int n = match.captured(2).toInt();
            // A slot extends the run only with the same family, identical text and a number
            // exactly one past the last. F1, F2 and F3 with equal text become "F1..F3". A gap (F1,
            // F3), or an F2 with another attribute, starts a new run instead.
            if (match.captured(1) == family && text == rest && n == last + 1) {
                last = n;
                continue;
            }
            // A slot that cannot extend the run closes it before opening its own, so lines keep
            // property order.
            flush();
            family = match.captured(1);
            rest = text;
            first = last = n;
            continue;
        }
        // A property outside the families also closes any open run first, for the same ordering.
        flush();
        lines << QStringLiteral("  property ") + p->name + text;
    }
    // A run that reaches the last property is still open here and must be written.
    flush();
    return lines;
}

// Display names, groups, view flags, value lists, sizes, hash and
// synchronisation markers of every member, and which setters report a change.
TEST(EntityMetadataTest, AttributesAndSetterKindsMatchTheCommittedSnapshot) {
    QString actual;
    for (const orm::EntityDescriptor* d : auditEntityClasses())
        actual += metadataLines(*d).join(u'\n') + u'\n';
    expectMatchesSnapshot(actual, QStringLiteral("metadata.txt"));
}

TEST(EntitySchemaTest, EveryEntityClassOfTheUnitsHasItsTable) {
    const auto classes = auditEntityClasses();
    // Pins the list's length, so adding an entity class to either unit also means adding it to
    // auditEntityClasses.
    EXPECT_EQ(classes.size(), 6u + 27u - 1u); // TIBF_OrganizationStateStore is in both counts
    qsizetype registered = 0;
    // Each mapped class whose unit is one of the two is counted, with the comparison adding 0 or
    // 1. A class registered in either unit but missing from the list makes the counts differ.
    for (const orm::EntityDescriptor* d : orm::TMappingExplorer::Default().mappedClasses())
        registered += d->unitName == BuildingFoundationUnit() || d->unitName == TarvickFrameworkUnit();
    EXPECT_EQ(registered, qsizetype(classes.size()));
    QStringList tables;
    for (const orm::EntityDescriptor* d : classes)
        tables << d->tableName;
    // removeDuplicates returns how many names it dropped, so 0 means each class has its own table.
    // That includes the two user-extension classes, whose tables are checked by name below.
    EXPECT_EQ(tables.removeDuplicates(), 0);
    EXPECT_TRUE(tables.contains(QStringLiteral("IBF_USER_EXTENSION")));
    EXPECT_TRUE(tables.contains(QStringLiteral("IZW_USER_EXTENSION")));
    EXPECT_TRUE(tables.contains(QStringLiteral("IBF_ORGANIZATION_EXTENSION_FOR_BUILDINGS")));
}

// Columns whose names the store fixes beyond the naming rule.
TEST(EntitySchemaTest, FixedColumnNamesOverrideTheNamingRule) {
    struct Case {
        const orm::EntityDescriptor& entity;
        const char* column;
    };
    const Case cases[] = {
        {TIBF_File::descriptor(), "IBF_File_ID"},
        {TIBF_File::descriptor(), "IBF_File_ClientInfo_ID"},
        {TIBF_File::descriptor(), "LIST_IBF_UserExtension_TransferFiles_ID"},
        {TIBF_File::descriptor(), "AUDIT_SCRIPT_DATAS"},
        {TIBF_File::descriptor(), "DEFAULT_OPERATING_SCHEDULE_IN_PEAK"},
        {TIBF_Area::descriptor(), "IBF_Area_File_ID"},
        {TIBF_Area::descriptor(), "SUNLIMITED_1"},
        {TIBF_Area::descriptor(), "S100_10"},
        {TIBF_Utility::descriptor(), "JSONDATD"},
        {TIBF_LibrarySyncClassState::descriptor(), "LIST_IBF_LibrarySyncUserState_ClassStates_ID"},
        {TIBF_AreaItemClassMapping::descriptor(),
         "CLASS_MAPPINGS_IBF_AREA_ITEM_CLASS_MAPPING_MODULE_IBF_AreaItemClassMappingModule_ID"},
        {TIBF_MappingProperty::descriptor(),
         "PROPERTIES_IBF_AREA_ITEM_CLASS_MAPPING_IBF_AreaItemClassMapping_ID"},
        {TIBF_MappingProperty::descriptor(), "Name"},
        {TIBF_ValueList::descriptor(), "ORGANIZATION_IZW_Organization_ID"},
        {TIBF_UserExtension::descriptor(), "IZW_UserExtension_ID"},
        {TIBF_UserExtension::descriptor(), "IBF_UserExtension_SyncUserState_ID"},
        {TIBF_UserRequest::descriptor(), "USER_REQUESTS_IBF_USER_EXTENSION_IZW_UserExtension_ID"},
        {TIBF_OrganizationExtensionForBuildings::descriptor(),
         "IZW_OrganizationExtension_OrganizationLink_ID"},
        {TIBF_Program::descriptor(), "CLIENT_INFO_CLASS_IDFOR_NEW_FILES"},
        {TIBF_Program::descriptor(), "SEXPRESSIONS_CLIENT_INFO_FOR_NEW_FILES_5"},
        {TIBF_BuildingInfo::descriptor(), "SEXPRESSIONS_5"},
        {TIBF_ProjectInfo::descriptor(), "S100_30"},
        {TIBF_AreaItem::descriptor(), "F70"},
        {TIBF_OrganizationStateStore::descriptor(), "PROJECT_IDCOUNTER"},
    };
    // Each expected column is looked up by exact, case-sensitive name in the class's mapped table.
    // The message names table and column, so a failure shows which override was lost.
    for (const Case& c : cases) {
        const orm::TableMapping& table = orm::TMappingExplorer::Default().table(c.entity);
        bool found = false;
        for (const orm::ColumnMapping& column : table.columns)
            found = found || column.name == QLatin1String(c.column);
        EXPECT_TRUE(found) << table.table.toStdString() << "." << c.column;
    }
}

TEST(EntitySchemaTest, ColumnWidthsComeFromDeclarationsNotStringSize) {
    // Set again because test order is not fixed and this setting is shared by the whole process.
    orm::TGlobalConfigs::GetInstance().DefaultStringColWidth = 100;
    struct Case {
        const orm::EntityDescriptor& entity;
        const char* member;
        int length;
    };
    // The expected values are the lengths recorded on the member descriptors, compared exactly,
    // including the negative and zero entries.
    const Case cases[] = {
        {TIBF_AreaItem::descriptor(), "S8000_1", 8000}, {TIBF_AreaItem::descriptor(), "SUnlimited_1", -1},
        {TIBF_AreaItem::descriptor(), "S100_7", 100},   {TIBF_MappingProperty::descriptor(), "Name", 500},
        {TIBF_ClientInfo::descriptor(), "S8000_1", 0},  {TIBF_Area::descriptor(), "Description", 0},
        {TIBF_File::descriptor(), "GoogleAddress", 0},
    };
    // findMember's result is dereferenced without a check, so every member name here must exist in
    // its class.
    for (const Case& c : cases)
        EXPECT_EQ(c.entity.findMember(QLatin1String(c.member))->length, c.length) << c.member;
}

} // namespace
} // namespace vorn::domaintest

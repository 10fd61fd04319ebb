#pragma once

// Resource classes of the definitions (value-list mappings, class-mapping
// modules, value-list entries) and of the catalog of area items, with their
// service data objects. Each works through the shared connection.

#include "sync/zqx_token.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vorn::sync {

struct TZQXModel_ValueListMapping {
    QString ClassIdentifier;
    QString ColumnName;
    QString DataType;
    static TZQXModel_ValueListMapping FromJson(const json::Value& object);
};

struct TZQXModel_MappingProperty {
    QString Name;
    QString ColumnName;
    QString DataType;
    QString DisplayGroup;
    QString ValueListClassType;
    bool AllowManualVLEntries = false;
    bool IsReadOnly = false;
    static TZQXModel_MappingProperty FromJson(const json::Value& object);
};

struct TZQXModel_AreaItemClassMapping {
    QString TargetType;
    QString ClassIdentifier;
    QString DisplayGroups;
    bool IsControl = false;
    std::vector<TZQXModel_MappingProperty> Properties;
    static TZQXModel_AreaItemClassMapping FromJson(const json::Value& object);
};

struct TZQXModel_AreaItemClassMappingModule {
    QString MappingModule;
    std::vector<TZQXModel_AreaItemClassMapping> ClassMappings;
    static TZQXModel_AreaItemClassMappingModule FromJson(const json::Value& object);
};

struct TZQXModel_ValueListItem {
    QString ClassIdentifier;
    QString organizationID;
    QString id;
    QString StringValue;
    std::optional<double> FloatValue;   // absent or null: none
    std::optional<qint32> IntegerValue; // absent, null or out of range: none
    static TZQXModel_ValueListItem FromJson(const json::Value& object);
};

struct TZQXModel_AreaItemTypeDescriptorWithCount {
    QString typeName;
    QString name;
    QString tag;
    QString navigationItem;
    qint32 count = 0;
    static TZQXModel_AreaItemTypeDescriptorWithCount FromJson(const json::Value& object);
};

struct TZQXModel_HashID {
    QString hash;
};

// GET "ValueListTypes".
class TZQXValueListTypes {
public:
    explicit TZQXValueListTypes(TZQXToken& connection) : m_connection(connection) {}
    bool GetValueListTypes(int& statusCode, QString& errorText);
    std::vector<TZQXModel_ValueListMapping> data;

private:
    TZQXToken& m_connection;
};

// GET "AreaItemTypes/MappingGroups".
class TZQXAreaItemTypes {
public:
    explicit TZQXAreaItemTypes(TZQXToken& connection) : m_connection(connection) {}
    bool GetAreaItemTypes(int& statusCode, QString& errorText);
    std::vector<TZQXModel_AreaItemClassMappingModule> data;

private:
    TZQXToken& m_connection;
};

// GET "ValueListItems" of one value-list class.
class TZQXValueListItems {
public:
    explicit TZQXValueListItems(TZQXToken& connection) : m_connection(connection) {}
    bool GetAllValueListItems(const QString& classIdentifier, int& statusCode, QString& errorText);
    std::vector<TZQXModel_ValueListItem> data;

private:
    TZQXToken& m_connection;
};

// The catalog of area items.
class TZQXAreaItems {
public:
    explicit TZQXAreaItems(TZQXToken& connection) : m_connection(connection) {}

    // Downloads the catalog archive, keeps it as "csv.zip" in the data folder,
    // replaces the CSV sub-folder with its content. Errors of writing,
    // deleting and extracting raise.
    bool AreaItemsForUserAsZIP(QString& errorText);
    // Files of the CSV sub-folder that the archive does not bring and that the
    // swap keeps (the value lists, replaced by their own download).
    void SetKeptFiles(const QStringList& names) { m_keptFiles = names; }
    bool GetAreaItemListHash(const QString& classIdentifier, QString& errorText, QString& hash);
    bool GetAreaItemsCounts(QString& errorText);
    bool GetAreaItemsSearchAndPage(const QString& classIdentifier, int startIndex, int itemCount,
                                   int& objectCount, QString& errorText);

    std::vector<TZQXModel_AreaItemTypeDescriptorWithCount> areaItemsAndCounts;
    // The "items" array of the last search-and-page reply, borrowed from the
    // connection: none once the connection has run another request.
    const json::Value* data() const;

private:
    TZQXToken& m_connection;
    const json::Value* m_data = nullptr;
    quint64 m_dataGeneration = 0;
    QStringList m_keptFiles;
};

} // namespace vorn::sync

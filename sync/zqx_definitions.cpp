#include "sync/zqx_definitions.h"

#include "domain/paths.h"
#include "platform/net/zip_extract.h"

#include <QDir>
#include <QSaveFile>

namespace vorn::sync {

using namespace zqxjson;

namespace {

template <class T> std::vector<T> listOf(const json::Value* array) {
    std::vector<T> list;
    if (!array || !array->isArray()) return list;
    for (const json::Value& element : array->elements())
        list.push_back(T::FromJson(element));
    return list;
}

// GET of a resource with the token as first parameter, the further parameters
// in order and the "Authorization" header; a client failure appends the reply text.
bool get(TZQXToken& connection, const QString& resource,
         const std::vector<std::pair<QString, QString>>& parameters, QString& errorText) {
    errorText.clear();
    connection.BeginRequest("GET", resource);
    connection.AddParameter(QStringLiteral("accessToken"), connection.Token());
    for (const auto& [name, value] : parameters)
        connection.AddParameter(name, value);
    connection.AddAuthorizationHeader();
    return connection.ExecuteRequest(errorText, true);
}

// Reads a 200 array reply into `list`: every element must be an object.
template <class T> bool readArray(TZQXToken& connection, QString& errorText, std::vector<T>& list) {
    list.clear();
    if (!connection.EvaluateReply(TZQXReplyKind::Array, errorText)) return false;
    const auto& elements = connection.ResponseJson().elements();
    std::vector<T> read;
    read.reserve(elements.size());
    for (const json::Value& element : elements) {
        if (!element.isObject()) return false;
        read.push_back(T::FromJson(element));
    }
    list = std::move(read);
    return true;
}

template <class T>
bool getList(TZQXToken& connection, const QString& resource,
             const std::vector<std::pair<QString, QString>>& parameters, int* statusCode, QString& errorText,
             std::vector<T>& list) {
    if (!get(connection, resource, parameters, errorText)) return false;
    if (statusCode) *statusCode = connection.Response().statusCode;
    return readArray(connection, errorText, list);
}

} // namespace

TZQXModel_ValueListMapping TZQXModel_ValueListMapping::FromJson(const json::Value& o) {
    return {String(o, u"ClassIdentifier"), String(o, u"ColumnName"), String(o, u"DataType")};
}

TZQXModel_MappingProperty TZQXModel_MappingProperty::FromJson(const json::Value& o) {
    return {String(o, u"Name"),         String(o, u"ColumnName"),         String(o, u"DataType"),
            String(o, u"DisplayGroup"), String(o, u"ValueListClassType"), Boolean(o, u"AllowManualVLEntries"),
            Boolean(o, u"IsReadOnly")};
}

TZQXModel_AreaItemClassMapping TZQXModel_AreaItemClassMapping::FromJson(const json::Value& o) {
    return {String(o, u"TargetType"), String(o, u"ClassIdentifier"), String(o, u"DisplayGroups"),
            Boolean(o, u"IsControl"), listOf<TZQXModel_MappingProperty>(o.find(u"Properties"))};
}

TZQXModel_AreaItemClassMappingModule TZQXModel_AreaItemClassMappingModule::FromJson(const json::Value& o) {
    return {String(o, u"MappingModule"), listOf<TZQXModel_AreaItemClassMapping>(o.find(u"ClassMappings"))};
}

TZQXModel_ValueListItem TZQXModel_ValueListItem::FromJson(const json::Value& o) {
    return {String(o, u"ClassIdentifier"), String(o, u"organizationID"), String(o, u"id"),
            String(o, u"StringValue"),     Double(o, u"FloatValue"),     Int32(o, u"IntegerValue")};
}

TZQXModel_AreaItemTypeDescriptorWithCount
TZQXModel_AreaItemTypeDescriptorWithCount::FromJson(const json::Value& o) {
    return {String(o, u"typeName"), String(o, u"name"), String(o, u"tag"), String(o, u"navigationItem"),
            Int32(o, u"count").value_or(0)};
}

bool TZQXValueListTypes::GetValueListTypes(int& statusCode, QString& errorText) {
    return getList(m_connection, QStringLiteral("ValueListTypes"), {}, &statusCode, errorText, data);
}

bool TZQXAreaItemTypes::GetAreaItemTypes(int& statusCode, QString& errorText) {
    return getList(m_connection, QStringLiteral("AreaItemTypes/MappingGroups"), {}, &statusCode, errorText,
                   data);
}

bool TZQXValueListItems::GetAllValueListItems(const QString& classIdentifier, int& statusCode,
                                              QString& errorText) {
    return getList(m_connection, QStringLiteral("ValueListItems"),
                   {{QStringLiteral("classIdentifier"), classIdentifier}}, &statusCode, errorText, data);
}

bool TZQXAreaItems::AreaItemsForUserAsZIP(QString& errorText) {
    if (!get(m_connection, QStringLiteral("AreaItems/AreaItemsForUserAsZIP"), {}, errorText)) return false;
    if (!m_connection.EvaluateStatus(errorText)) return false;

    const QString archivePath = QDir(GetVornDataPath()).filePath(QStringLiteral("csv.zip"));
    QSaveFile archive(archivePath);
    if (!archive.open(QIODevice::WriteOnly) ||
        archive.write(m_connection.Response().body) != m_connection.Response().body.size() ||
        !archive.commit())
        throw EDataFolderError(
            QStringLiteral("Cannot write \"%1\": %2").arg(archivePath, archive.errorString()));
    if (!QDir(GetCSVPath()).removeRecursively())
        throw EDataFolderError(QStringLiteral("Cannot delete the folder \"%1\"").arg(GetCSVPath()));
    net::ExtractZipFile(archivePath, GetCSVPath());
    return true;
}

bool TZQXAreaItems::GetAreaItemListHash(const QString& classIdentifier, QString& errorText, QString& hash) {
    hash.clear();
    if (!get(m_connection, QStringLiteral("AreaItems/ListHash"),
             {{QStringLiteral("classIdentifier"), classIdentifier}}, errorText))
        return false;
    if (!m_connection.EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    hash = String(m_connection.ResponseJson(), u"hash");
    return true;
}

bool TZQXAreaItems::GetAreaItemsCounts(QString& errorText) {
    return getList(m_connection, QStringLiteral("AreaItems/AllAreaItemCounts"), {}, nullptr, errorText,
                   areaItemsAndCounts);
}

bool TZQXAreaItems::GetAreaItemsSearchAndPage(const QString& classIdentifier, int startIndex, int itemCount,
                                              int& objectCount, QString& errorText) {
    if (!get(m_connection, QStringLiteral("AreaItems/AreaItemSearchAndPage"),
             {{QStringLiteral("classIdentifier"), classIdentifier},
              {QStringLiteral("startIndex"), QString::number(startIndex)},
              {QStringLiteral("itemCount"), QString::number(itemCount)}},
             errorText))
        return false;
    if (!m_connection.EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    const json::Value* items = m_connection.ResponseJson().find(u"items");
    if (items && items->isArray()) {
        m_data = items;
        objectCount = static_cast<int>(items->size());
    } else {
        m_data = nullptr;
        objectCount = 0;
    }
    m_dataGeneration = m_connection.RequestGeneration();
    return true;
}

const json::Value* TZQXAreaItems::data() const {
    return m_data && m_dataGeneration == m_connection.RequestGeneration() ? m_data : nullptr;
}

} // namespace vorn::sync

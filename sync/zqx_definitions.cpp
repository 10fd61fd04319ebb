/*
 * Reads the definition and catalog replies of the data-exchange service into vectors of model
 * structs, and maintains the local CSV catalog folder. The list resources share getList: an
 * authorized GET through the shared TZQXToken, the status code captured, then the JSON array
 * converted element by element with each struct's FromJson. AreaItemsForUserAsZIP streams the
 * catalog archive to a file, unpacks it into a staging folder, carries over the kept value-list
 * files and swaps that folder in. The search-and-page reply is not copied: TZQXAreaItems keeps a
 * pointer into the connection's response, with a request generation that invalidates it.
 */
#include "sync/zqx_definitions.h"

#include "domain/paths.h"
#include "platform/net/zip_extract.h"
#include "platform/rtl/scope_exit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vorn::sync {

using namespace zqxjson;

namespace {

template <class T> std::vector<T> listOf(const json::Value* array) {
    std::vector<T> list;
    // A missing member or a value that is not an array gives an empty list rather than an error.
    if (!array || !array->isArray()) return list;
    for (const json::Value& element : array->elements())
        list.push_back(T::FromJson(element));
    return list;
}

// Copies each of `names` found in `from` into `to`, unless `to` has a file of
// that name already; a file that cannot be copied raises.
void carryOver(const QString& from, const QString& to, const QStringList& names) {
    for (const QString& name : names) {
        if (!IsPlainFileName(name)) continue;
        const QString source = FileInFolderIgnoringCase(from, name);
        // Both lookups ignore case, so a file present in `to` under another case counts as
        // present. Example: the kept name "units.csv", found as "Units.CSV" in `from` and absent
        // from `to`, is copied as "Units.CSV", because the target takes the source's own file
        // name.
        if (!QFileInfo(source).isFile() || QFileInfo::exists(FileInFolderIgnoringCase(to, name))) continue;
        const QString target = FileInFolder(to, QFileInfo(source).fileName());
        if (!QFile::copy(source, target))
            throw EDataFolderError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(source, target));
    }
}

template <class T>
bool getList(TZQXToken& connection, const QString& resource,
             const std::vector<std::pair<QString, QString>>& parameters, int* statusCode, QString& errorText,
             std::vector<T>& list) {
    if (!connection.AuthorizedGet(resource, parameters, errorText, true)) return false;
    // The status is read only after AuthorizedGet succeeds and before the array is parsed, so a
    // caller gets the code even when ReadArrayReply then fails; callers that do not need it pass
    // null.
    if (statusCode) *statusCode = connection.Response().statusCode;
    return connection.ReadArrayReply(errorText, list);
}

} // namespace

TZQXModel_ValueListMapping TZQXModel_ValueListMapping::FromJson(const json::Value& o) {
    // Members missing from the object become empty strings.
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
    // FloatValue and IntegerValue stay optional, so an absent number is kept apart from 0.
    return {String(o, u"ClassIdentifier"), String(o, u"organizationID"), String(o, u"id"),
            String(o, u"StringValue"),     Double(o, u"FloatValue"),     Int32(o, u"IntegerValue")};
}

TZQXModel_AreaItemTypeDescriptorWithCount
TZQXModel_AreaItemTypeDescriptorWithCount::FromJson(const json::Value& o) {
    // A missing or unusable count is stored as 0.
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
    // The archive goes to disk as it arrives, beside the one of the last run,
    // never whole into memory; it replaces that one only once unpacked.
    QDir data(GetVornDataPath());
    // Writing under a separate name leaves the previous run's csv.zip untouched until the new
    // archive is complete.
    const QString download = data.filePath(QStringLiteral("csv.zip.download"));
    QFile archiveFile(download);
    if (!archiveFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDataFolderError(
            QStringLiteral("Cannot write \"%1\": %2").arg(download, archiveFile.errorString()));
    // Runs on every exit, early returns and exceptions included. After the rename below, the
    // download name no longer exists, so the removal then has nothing to delete.
    ScopeExit dropDownload([&] {
        archiveFile.close();
        QFile::remove(download);
    });
    if (!m_connection.AuthorizedGet(QStringLiteral("AreaItems/AreaItemsForUserAsZIP"), {}, errorText, true,
                                    &archiveFile))
        return false;
    // The status is checked after the body has been written to the file; a failing status returns
    // false, and the scope guard discards what was written.
    if (!m_connection.EvaluateStatus(errorText)) return false;
    // Flush and fsync put the bytes on disk before the rename turns them into csv.zip.
    if (!archiveFile.flush() || ::fsync(archiveFile.handle()) != 0)
        throw EDataFolderError(
            QStringLiteral("Cannot write \"%1\": %2").arg(download, archiveFile.errorString()));
    archiveFile.close();

    // The archive is unpacked beside the working catalog and swapped in only
    // when complete: a damaged or oversized download keeps the catalog as it was.
    const QString csvPath = GetCSVPath();
    const QString staging = data.filePath(QStringLiteral("CSV.new"));
    const QString retired = data.filePath(QStringLiteral("CSV.old"));
    // Clears leftovers of an interrupted earlier run, so extraction starts into an empty staging
    // folder and the retired name is free.
    QDir(staging).removeRecursively();
    QDir(retired).removeRecursively();
    try {
        // Extraction is bounded by the two unpacked-size limits of the connection settings; on any
        // failure the partial staging folder is deleted and the error propagates.
        net::ExtractZipFile(download, staging, m_connection.Settings().maxUnpackedBytes,
                            m_connection.Settings().maxUnpackedTotalBytes);
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }

    // The value lists share the folder but not the archive: each stays until
    // its own download replaces it.
    try {
        // Runs after extraction, and carryOver skips names already present, so a file that the
        // archive itself brings is not overwritten by the older copy.
        carryOver(csvPath, staging, m_keptFiles);
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }

    const QString archivePath = data.filePath(QStringLiteral("csv.zip"));
    // std::rename rather than QFile::rename: QFile::rename fails when the target exists, while the
    // POSIX rename replaces csv.zip in one step.
    if (std::rename(QFile::encodeName(download).constData(), QFile::encodeName(archivePath).constData()) !=
        0) {
        QDir(staging).removeRecursively();
        throw EDataFolderError(QStringLiteral("Cannot write \"%1\": %2")
                                   .arg(archivePath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Two renames swap the folders; if the second fails, the old folder is moved back under
    // csvPath.
    if (!QDir().rename(csvPath, retired)) {
        QDir(staging).removeRecursively();
        throw EDataFolderError(QStringLiteral("Cannot replace the folder \"%1\"").arg(csvPath));
    }
    if (!QDir().rename(staging, csvPath)) {
        QDir().rename(retired, csvPath);
        QDir(staging).removeRecursively();
        throw EDataFolderError(QStringLiteral("Cannot replace the folder \"%1\"").arg(csvPath));
    }
    // The previous content is deleted only now, with the new folder in place.
    QDir(retired).removeRecursively();
    return true;
}

bool TZQXAreaItems::GetAreaItemListHash(const QString& classIdentifier, QString& errorText, QString& hash) {
    // Cleared first, so every false return leaves the hash empty.
    hash.clear();
    if (!m_connection.AuthorizedGet(QStringLiteral("AreaItems/ListHash"),
                                    {{QStringLiteral("classIdentifier"), classIdentifier}}, errorText, true))
        return false;
    if (!m_connection.EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    // A reply without a hash member gives an empty string and still returns true.
    hash = String(m_connection.ResponseJson(), u"hash");
    return true;
}

bool TZQXAreaItems::GetAreaItemsCounts(QString& errorText) {
    // nullptr: this resource reports no status code to its caller.
    return getList(m_connection, QStringLiteral("AreaItems/AllAreaItemCounts"), {}, nullptr, errorText,
                   areaItemsAndCounts);
}

bool TZQXAreaItems::GetAreaItemsSearchAndPage(const QString& classIdentifier, int startIndex, int itemCount,
                                              int& objectCount, QString& errorText) {
    if (!m_connection.AuthorizedGet(QStringLiteral("AreaItems/AreaItemSearchAndPage"),
                                    {{QStringLiteral("classIdentifier"), classIdentifier},
                                     {QStringLiteral("startIndex"), QString::number(startIndex)},
                                     {QStringLiteral("itemCount"), QString::number(itemCount)}},
                                    errorText, true))
        return false;
    if (!m_connection.EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    // A reply without an items array counts as zero objects, not as a failure.
    const json::Value* items = m_connection.ResponseJson().find(u"items");
    if (items && items->isArray()) {
        m_data = items;
        objectCount = static_cast<int>(items->size());
    } else {
        m_data = nullptr;
        objectCount = 0;
    }
    // Records which request m_data belongs to. Example: generation 7 is recorded; once the
    // connection runs another request, data() returns null instead of a pointer into a replaced
    // reply.
    m_dataGeneration = m_connection.RequestGeneration();
    return true;
}

const json::Value* TZQXAreaItems::data() const {
    // Both a null pointer and a stale generation give null.
    return m_data && m_dataGeneration == m_connection.RequestGeneration() ? m_data : nullptr;
}

} // namespace vorn::sync

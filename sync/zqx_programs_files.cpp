/*
 * Implements the program and audit-file calls on the shared TZQXToken connection and fills the
 * result lists the two classes expose. Listing calls empty their lists and read a JSON array into
 * descriptors. Single fetches append one program definition or one file's reply text, so the order
 * of the lists follows the order of the calls. Uploads serialise a file's entity graph and send it
 * with flags taken from the file's marks. They then read back the service's id and turn each
 * status into an error text. The statusCode out parameter is left untouched when the request
 * itself fails.
 */
#include "sync/zqx_programs_files.h"

#include "domain/entities/building_file.h"
#include "domain/store/application.h"
#include "domain/store/settings.h"
#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"
#include "platform/orm/value_traits.h"
#include "sync/entity_graph_writer.h"

namespace vorn::sync {

TZQXModel_ProgramDescriptor TZQXModel_ProgramDescriptor::FromJson(const json::Value& object) {
    TZQXModel_ProgramDescriptor descriptor;
    shapes::readJsonObject(object, descriptor);
    return descriptor;
}

QString TZQXModel_FileInfo::ReadSiteAssessmentDate(const json::Value& object) {
    for (const auto& [name, value] : object.members()) {
        // The first member whose name matches in any letter case wins, so "siteassessmentdate" and
        // "SiteAssessmentDate" both count.
        if (name.compare(QLatin1StringView("SiteAssessmentDate"), Qt::CaseInsensitive) != 0) continue;
        QString text;
        // A JSON null gives an empty text, and so does a missing member (the return below the
        // loop).
        if (!value.isNull()) shapes::detail::readScalar(value, text, QStringLiteral("SiteAssessmentDate"));
        return text;
    }
    return {};
}

TZQXModel_FileDescriptor TZQXModel_FileDescriptor::FromJson(const json::Value& object) {
    TZQXModel_FileDescriptor descriptor;
    shapes::readJsonObject(object, descriptor);
    return descriptor;
}

// --- Programs ----------------------------------------------------------------

bool TZQXPrograms::listPrograms(const QString& resource, bool appendContent, int& statusCode,
                                QString& errorText) {
    // Both lists are emptied before the request, so a failed call leaves them empty rather than
    // holding an earlier result.
    programDescriptors.clear();
    programs.clear();
    if (!m_connection.AuthorizedGet(resource, {}, errorText, appendContent)) return false;
    // Recorded before the reply is judged, so a caller sees the status even when reading the array
    // fails.
    statusCode = m_connection.Response().statusCode;
    return m_connection.ReadArrayReply(errorText, programDescriptors);
}

bool TZQXPrograms::GetAllPrograms(int& statusCode, QString& errorText) {
    return listPrograms(QStringLiteral("Programs"), false, statusCode, errorText);
}

bool TZQXPrograms::GetAssignedPrograms(int& statusCode, QString& errorText) {
    return listPrograms(QStringLiteral("Programs/AssignedPrograms"), true, statusCode, errorText);
}

bool TZQXPrograms::fetchProgram(const QString& resource, const QString& programID, int& statusCode,
                                QString& errorText) {
    if (!m_connection.AuthorizedGet(resource, {{QStringLiteral("id"), programID}}, errorText, false))
        return false;
    statusCode = m_connection.Response().statusCode;
    if (!m_connection.EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    auto program = std::make_unique<shapes::TZQXModel_Program>();
    shapes::readJsonObject(m_connection.ResponseJson(), *program);
    // Appended without clearing. Calling this for each descriptor in turn keeps programs[i]
    // matching programDescriptors[i].
    programs.push_back(std::move(program));
    return true;
}

bool TZQXPrograms::GetProgram(const QString& programID, int& statusCode, QString& errorText) {
    return fetchProgram(QStringLiteral("Programs/Program"), programID, statusCode, errorText);
}

bool TZQXPrograms::GetProgramCompressed(const QString& programID, int& statusCode, QString& errorText) {
    return fetchProgram(QStringLiteral("Programs/ProgramCompressed"), programID, statusCode, errorText);
}

// --- Files -------------------------------------------------------------------

bool TZQXFiles::GetAssignedFiles(bool onlyOpenFiles, int& statusCode, QString& errorText) {
    fileDescriptors.clear();
    files.clear();
    if (!m_connection.AuthorizedGet(QStringLiteral("Files/AssignedFiles"),
                                    {{QStringLiteral("onlyOpenFiles"),
                                      onlyOpenFiles ? QStringLiteral("true") : QStringLiteral("false")}},
                                    errorText, false))
        return false;
    statusCode = m_connection.Response().statusCode;
    return m_connection.ReadArrayReply(errorText, fileDescriptors);
}

QString TZQXFiles::MultiInstallerModeText(const QString& fileType, const QString& isMultiInstallerMode,
                                          const QString& isMultiInspectorMode) {
    // Matching is on the lower-cased type, so "Installer" and "INSPECTION" both count.
    const QString type = fileType.toLower();
    QString mode = QStringLiteral("false");
    // A type containing neither word gives "false". A matching type gives "true" unless its
    // setting is exactly "false". An empty setting, as when no settings are loaded, leaves "true".
    if (type.contains(QLatin1StringView("install"))) {
        mode = QStringLiteral("true");
        if (isMultiInstallerMode == QLatin1StringView("false")) mode = QStringLiteral("false");
    }
    // Checked second, so for a type containing both words the inspector setting decides. For
    // example, "install/inspect" with installer "true" and inspector "false" gives "false".
    if (type.contains(QLatin1StringView("inspect"))) {
        mode = QStringLiteral("true");
        if (isMultiInspectorMode == QLatin1StringView("false")) mode = QStringLiteral("false");
    }
    return mode;
}

bool TZQXFiles::GetFile(const QString& fileID, const QString& fileType, int& statusCode, QString& errorText) {
    QString installer, inspector;
    // Without an application, startup object or settings, both modes stay empty, which the rule
    // above treats as on.
    if (GApplication && GApplication->StartupObject() && GApplication->StartupObject()->Settings()) {
        const TQOSettings* settings = GApplication->StartupObject()->Settings();
        installer = settings->IsMultiInstallerMode();
        inspector = settings->IsMultiInspectorMode();
    }
    if (!m_connection.AuthorizedGet(QStringLiteral("Files/File"),
                                    {{QStringLiteral("id"), fileID},
                                     {QStringLiteral("enableMultiInstallerMode"),
                                      MultiInstallerModeText(fileType, installer, inspector)}},
                                    errorText, false))
        return false;
    statusCode = m_connection.Response().statusCode;
    if (!m_connection.EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    // The raw reply text is kept rather than the parsed object, so the file can later be read as
    // entity-graph JSON.
    files.append(m_connection.Response().contentText());
    return true;
}

bool TZQXFiles::upload(TIBF_File* file, bool failedFile, QString& fileID, int& statusCode,
                       QString& errorText) {
    errorText.clear();
    // The GUID text loses its braces, so "{0A1B...}" is sent as "0A1B...".
    fileID = orm::sql::guidText(file->ID).remove(u'{').remove(u'}');
    const bool markAsDone = isFileMarkedAsDone(file);
    const bool isFileChanged = isFileMarkedAsChanged(file);
    if (!markAsDone && !isFileChanged) {
        // Nothing is sent, so nothing was uploaded: no caller may take the
        // file for stored on the service.
        errorText = QStringLiteral("The file is neither marked done nor changed: nothing was sent");
        return false;
    }
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The token already opens the query, so the extra parameters are joined with "&". Each flag is
    // sent as "true" or "false".
    const QString resource =
        m_connection.ResourceWithToken(failedFile ? QStringLiteral("Files/PutFailedFile")
                                                  : QStringLiteral("Files/PostOrPutFile")) +
        QStringLiteral("&id=%1&markAsDone=%2&isFileChanged=%3")
            .arg(fileID, flag(markAsDone), flag(isFileChanged));
    // A failed file goes by PUT without the Authorization header; a normal file goes by POST with
    // it.
    m_connection.BeginRequest(failedFile ? "PUT" : "POST", resource);
    if (!failedFile) m_connection.AddAuthorizationHeader();
    // Runs before serialising so the JSON carries the changed states. The change stays on the file
    // whatever the request's outcome.
    ChangeAllItemStatesFromNewlyCreatedToActive(file);
    TTarvickJsonSerializer writer;
    m_connection.SetJsonBodyText(writer.ToJson(file).toUtf8());
    if (!m_connection.ExecuteRequest(errorText, failedFile)) {
        if (!failedFile)
            errorText.replace(0, QStringLiteral("Exception: ").size(), QStringLiteral("REST Exception: "));
        return false;
    }
    statusCode = m_connection.Response().statusCode;
    try {
        const json::Value reply = json::parse(m_connection.Response().body);
        // Once the reply parses as JSON, the sent id is dropped. So a JSON reply without an "ID"
        // member leaves fileID empty.
        fileID.clear();
        if (reply.isObject() && reply.find(u"ID")) fileID = zqxjson::String(reply, u"ID");
    } catch (const json::EJsonError&) {
        // Not JSON: the id sent stays.
    }
    const QString statusText = m_connection.Response().statusText;
    // Only 200 succeeds. A 409 means the file is locked on the service and fails, as does every
    // other status.
    switch (statusCode) {
    case 200:
        return true;
    case 400:
        errorText = QStringLiteral("File upload failed: ") + statusText;
        return false;
    case 401:
        errorText = QStringLiteral("Username or Password is invalid!");
        return false;
    case 409:
        errorText = QStringLiteral("File is locked");
        return false;
    case 500:
        errorText = QStringLiteral("Server Error: ") + statusText;
        return false;
    default:
        errorText = m_connection.StatusFailureText();
        return false;
    }
}

bool TZQXFiles::PostOrPutFile(TIBF_File* file, QString& fileID, int& statusCode, QString& errorText) {
    return upload(file, false, fileID, statusCode, errorText);
}

bool TZQXFiles::PutFailedFile(TIBF_File* file, QString& fileID, int& statusCode, QString& errorText) {
    return upload(file, true, fileID, statusCode, errorText);
}

} // namespace vorn::sync

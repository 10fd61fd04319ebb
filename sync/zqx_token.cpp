/*
 * Implements the client side of the data-exchange service. Each operation follows the same path:
 * BeginRequest resets the one shared request, parameters, headers and a body are added,
 * ExecuteRequest runs it, and EvaluateStatus or EvaluateReply judge the reply. Because the
 * request, response and parsed JSON are members reused by every call, each operation replaces what
 * the previous one left. Every ExecuteRequest call also clears the last JSON document and raises
 * the generation counter. GetToken stores the token, user id and name that later calls send, and
 * every request is refused before sending unless IsSecureServiceAddress accepts its URL.
 */
#include "sync/zqx_token.h"

#include "domain/app_log.h"
#include "domain/store/application.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"
#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_writer.h"
#include "sync/connectivity_probe.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>

namespace vorn::sync {

namespace {

// The user data of the shared settings record, or none.
TQOUserData* sharedUserData() {
    // Each link of the chain may be missing, so every step is checked before the next is used.
    if (!GApplication || !GApplication->StartupObject()) return nullptr;
    TQOSettings* settings = GApplication->StartupObject()->Settings();
    return settings ? settings->GetUserData() : nullptr;
}

} // namespace

// Defaults are returned without a log entry when the file or the key is missing. A key that is
// present but unusable is logged and leaves the default in place. For example, "67108864" gives a
// 64 MiB bound, while "0", "-5" or "64MB" keep the default.
TZQXConnectionSettings ConfiguredConnectionSettings() {
    TZQXConnectionSettings settings;
    const QString path = ProbeConfigurationFile();
    if (!QFileInfo::exists(path)) return settings;
    const QSettings ini(path, QSettings::IniFormat);
    const QVariant value = ini.value(QStringLiteral("sync/maxReplyBytes"));
    if (!value.isValid()) return settings;
    bool number = false;
    // The value is trimmed first, so " 1000 " still parses as 1000.
    const qint64 bytes = value.toString().trimmed().toLongLong(&number);
    if (number && bytes > 0)
        settings.maxReplyBytes = bytes;
    else
        Log(TLogType::ltExcept,
            QStringLiteral("maxReplyBytes in \"%1\" is no positive number of bytes: \"%2\"")
                .arg(path, value.toString()));
    return settings;
}

bool IsSecureServiceAddress(const QString& address) {
    const QUrl url(address);
    if (!url.isValid()) return false;
    // The scheme and host are lowered first, so "HTTPS" and "LOCALHOST" are accepted like their
    // lower-case forms.
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    if (scheme != u"http") return false;
    const QString host = url.host().toLower();
    if (host == u"localhost" || host == u"::1") return true;
    // An IPv4 address in 127.0.0.0/8; a name that only begins with "127."
    // ("127.0.0.1.example.org") may resolve to any machine.
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts[0] != u"127") return false;
    for (const QString& part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        if (!number || value < 0 || value > 255) return false;
    }
    return true;
}

TZQXToken::TZQXToken(const QString& serviceAddress)
    : m_baseURL(serviceAddress), m_serviceURL(serviceAddress + QStringLiteral("/zqx/v1/")) {}

TZQXToken::~TZQXToken() = default;

// --- Request conventions ----------------------------------------------------

void TZQXToken::BeginRequest(const QByteArray& method, const QString& resource) {
    // Assigning a fresh request drops the previous body, parts, sink and query, so no token or
    // password carries over into the next call.
    m_request = net::HttpRequest();
    // The query may hold the token: error texts name the resource without it.
    m_resource = resource.left(resource.indexOf(u'?'));
    m_request.method = method;
    m_request.url = m_serviceURL + resource;
    m_request.timeoutMs = m_settings.requestTimeoutMs;
    m_request.connectTimeoutMs = m_settings.connectTimeoutMs;
    m_request.stallTimeoutMs = m_settings.stallTimeoutMs;
    // This is the in-memory bound; AuthorizedGet raises it to the archive bound when the body goes
    // to a sink.
    m_request.maxBodyBytes = m_settings.maxReplyBytes;
    m_request.cancel = m_cancel;
}

void TZQXToken::AddParameter(const QString& name, const QString& value) {
    m_request.addQuery(name, value);
}

void TZQXToken::AddAuthorizationHeader() {
    m_request.setBearerToken(fToken);
}

void TZQXToken::SetJsonBody(const json::Value& body) {
    m_request.setJsonBody(json::toJson(body));
}

void TZQXToken::SetJsonBodyText(const QByteArray& utf8) {
    m_request.setJsonBody(utf8);
}

void TZQXToken::AddFilePart(const QByteArray& name, const QByteArray& fileName, const QByteArray& contentType,
                            const QByteArray& data) {
    // Parts accumulate until the next BeginRequest, so a multipart upload adds one call per part.
    m_request.parts.push_back({name, fileName, contentType, data});
}

QString TZQXToken::ResourceWithToken(const QString& resource) const {
    // Encoded, so that a token with reserved characters cannot change the address.
    return resource + QStringLiteral("?accessToken=") + QString::fromLatin1(QUrl::toPercentEncoding(fToken));
}

// A true result means only that the transport worked; a 404 still returns true and is judged by
// EvaluateStatus. The JSON is cleared and the generation raised even when the address is refused,
// so data borrowed from the previous reply is no longer valid.
bool TZQXToken::ExecuteRequest(QString& errorText, bool appendContent) {
    m_responseJson = json::Value();
    ++m_generation;
    if (!IsSecureServiceAddress(m_request.url)) {
        m_response = net::HttpResponse();
        errorText = QStringLiteral("Exception: The service address must use https");
        return false;
    }
    m_response = m_client.perform(m_request);
    if (m_response.transportOk) return true;
    errorText = QStringLiteral("Exception: ") + m_resource + QStringLiteral(": ") + m_response.errorText;
    // The reply text is appended directly after the client's message, with no separator.
    if (appendContent) errorText += m_response.contentText();
    return false;
}

// The token travels twice, as the accessToken query parameter and as the bearer header.
bool TZQXToken::AuthorizedGet(const QString& resource,
                              const std::vector<std::pair<QString, QString>>& parameters, QString& errorText,
                              bool appendContent, QIODevice* replySink) {
    errorText.clear();
    BeginRequest("GET", resource);
    AddParameter(QStringLiteral("accessToken"), fToken);
    for (const auto& [name, value] : parameters)
        AddParameter(name, value);
    AddAuthorizationHeader();
    if (replySink) {
        m_request.bodySink = replySink;
        m_request.maxBodyBytes = m_settings.maxArchiveBytes;
    }
    return ExecuteRequest(errorText, appendContent);
}

// For example, status 404 with the text "Not Found" on "Files/File" gives "Files/File: not found
// (HTTP 404 Not Found)". With no status text it gives "(HTTP 404)".
QString TZQXToken::ReplyFailureText(const QString& what) const {
    QString status = QString::number(m_response.statusCode);
    if (!m_response.statusText.isEmpty()) status += u' ' + m_response.statusText;
    return QStringLiteral("%1: %2 (HTTP %3)").arg(m_resource, what, status);
}

// Reached only after EvaluateStatus has handled 200, 401 and 500, so the 500 branch here covers
// 501 and above. A 204 or 302 is reported as "unexpected status".
QString TZQXToken::StatusFailureText() const {
    const int status = m_response.statusCode;
    return ReplyFailureText(status == 404                   ? QStringLiteral("not found")
                            : status == 409                 ? QStringLiteral("conflict")
                            : status >= 400 && status < 500 ? QStringLiteral("refused")
                            : status >= 500                 ? QStringLiteral("the service failed")
                                                            : QStringLiteral("unexpected status"));
}

// The document is stored only once status, non-empty body, parsing and kind have all passed. A
// body of only whitespace counts as empty, and on any failure ResponseJson stays the empty value
// left by ExecuteRequest.
bool TZQXToken::EvaluateReply(TZQXReplyKind expected, QString& errorText,
                              const QHash<int, QString>& otherTexts) {
    if (!EvaluateStatus(errorText, otherTexts)) return false;
    if (m_response.body.trimmed().isEmpty()) {
        errorText = ReplyFailureText(QStringLiteral("the reply is empty"));
        return false;
    }
    try {
        json::Value document = json::parse(m_response.body);
        const bool object = expected == TZQXReplyKind::Object;
        if (object ? !document.isObject() : !document.isArray()) {
            errorText = ReplyFailureText(object ? QStringLiteral("the reply is not a JSON object")
                                                : QStringLiteral("the reply is not a JSON array"));
            return false;
        }
        m_responseJson = std::move(document);
        return true;
    } catch (const json::EJsonError&) {
        errorText = ReplyFailureText(QStringLiteral("the reply is not JSON"));
        return false;
    }
}

// Only 200 succeeds, so 201 or 204 fail too. Entries in otherTexts for 200, 401 or 500 are never
// used, because their switch cases come first.
bool TZQXToken::EvaluateStatus(QString& errorText, const QHash<int, QString>& otherTexts) const {
    switch (m_response.statusCode) {
    case 200:
        errorText.clear();
        return true;
    case 401:
        errorText = QStringLiteral("Username or Password is invalid!");
        return false;
    case 500:
        errorText = QStringLiteral("Connection Failed: ") + m_response.statusText;
        return false;
    default:
        errorText = otherTexts.contains(m_response.statusCode) ? otherTexts.value(m_response.statusCode)
                                                               : StatusFailureText();
        return false;
    }
}

// --- Token and user resources -----------------------------------------------

bool TZQXToken::GetToken(const QString& userName, const QString& password, int& statusCode,
                         QString& errorText) {
    errorText.clear();
    // Clearing the token and the logout flag first means a failed login leaves no token from an
    // earlier session.
    fToken.clear();
    m_loggedOut = false;
    BeginRequest("POST", QStringLiteral("Tokens/Token"));
    SetJsonBody(TZQXModel_TokenRequestCredentials{userName, password}.ToJson());
    const bool sent = ExecuteRequest(errorText);
    // The body held the password; it is not kept beyond the call.
    m_request.body.fill('\0');
    m_request.body.clear();
    if (!sent) return false;
    // The caller's statusCode is set only after the transport succeeded; on a client failure it
    // keeps its previous value.
    statusCode = m_response.statusCode;
    if (!EvaluateReply(TZQXReplyKind::Object, errorText)) return false;
    const TZQXModel_Token token = TZQXModel_Token::FromJson(m_responseJson);
    fToken = token.token;
    fUserID = token.userID;
    fFullName = token.fullName;
    return true;
}

// The token goes only in the query, with no bearer header. Any failure text is discarded, and
// fToken stays set afterwards.
bool TZQXToken::DeleteToken() {
    if (fToken.isEmpty()) return false;
    BeginRequest("DELETE", QStringLiteral("Tokens/Token"));
    AddParameter(QStringLiteral("accessToken"), fToken);
    QString ignored;
    m_loggedOut = ExecuteRequest(ignored) && m_response.statusCode == 200;
    return m_loggedOut;
}

bool TZQXToken::GetUser(int& statusCode, QString& errorText) {
    errorText.clear();
    BeginRequest("GET", QStringLiteral("Users/User"));
    AddParameter(QStringLiteral("accessToken"), fToken);
    AddParameter(QStringLiteral("id"), fUserID);
    if (!ExecuteRequest(errorText)) return false;
    statusCode = m_response.statusCode;
    // A 404 gets its own message; other statuses follow EvaluateStatus. fUser is replaced only on
    // success, so a failed call keeps the previous record.
    if (!EvaluateReply(TZQXReplyKind::Object, errorText, {{404, QStringLiteral("Username data not found!")}}))
        return false;
    fUser = std::make_unique<TZQXModel_User>(TZQXModel_User::FromJson(m_responseJson));
    return true;
}

// GetUser runs first, so the full record is posted back with only ExternalSystemUserID changed.
// Without stored user data, an empty id is posted.
bool TZQXToken::UpdateUser(int& statusCode, QString& errorText) {
    if (!GetUser(statusCode, errorText)) return false;
    TQOUserData* userData = sharedUserData();
    fUser->ExternalSystemUserID = userData ? userData->externalSystemUserID().ValueOrDefault() : QString();

    BeginRequest("POST", ResourceWithToken(QStringLiteral("Users/User")));
    SetJsonBody(fUser->ToJson());
    if (!ExecuteRequest(errorText)) return false;
    statusCode = m_response.statusCode;
    // Only the status of the POST is checked, and its body is not parsed.
    if (!EvaluateStatus(errorText)) return false;
    // The pending flag is cleared and stored only after a 200, and only when objectStore exists.
    // After any failure the flag stays set, so DoUpdateUser will send again in a later run.
    if (userData && objectStore) {
        userData->SetisExternalSystemUserIDUpdated(false);
        objectStore->ObjectManager().SaveOrUpdate(userData);
        objectStore->ObjectManager().Flush();
    }
    return true;
}

} // namespace vorn::sync

#pragma once

// The connection to the data-exchange service: owns the HTTP client and the
// request and reply that every resource class reuses, logs in and out, and
// reads and updates the user record. Also holds the request conventions shared
// by all resource classes (addressing, token, status rules, error texts).
//
// The access token and the password are never written to a log or a file.

#include "platform/json/json_value.h"
#include "platform/net/http_client.h"
#include "sync/zqx_models.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace vorn::sync {

// Whether the password and the token may travel to this address: https, or
// plain http to a loopback host (a service on this machine).
bool IsSecureServiceAddress(const QString& address);

// The bound of a reply held in memory unless the configuration file sets
// another. The largest real reply is an audit file's JSON: an area item with
// every member and slot filled takes 6.2 KB of it, so a file of 10,000 such
// items (as many as the large file of bench/sync) is 62 MB, and twice that
// stays within 128 MiB. Reading a JSON reply takes about 15 times its size at
// its peak.
inline constexpr qint64 kDefaultMaxReplyBytes = qint64(128) << 20;

// Time-outs and size limits of the service calls.
struct TZQXConnectionSettings {
    long requestTimeoutMs = 300000; // a whole request
    long connectTimeoutMs = 30000;
    // Nothing received for this long; 0: only the whole-request limit applies.
    // Off by default: the service may think for minutes before its first byte
    // (building the catalog archive, storing an uploaded file).
    long stallTimeoutMs = 0;
    // A reply held in memory (the JSON of a call, a photo); refused as soon as
    // it passes this. The largest real one is an audit file's JSON.
    qint64 maxReplyBytes = kDefaultMaxReplyBytes;
    // The catalog archive, written to disk as it arrives.
    qint64 maxArchiveBytes = qint64(1) << 30;
    qint64 maxUnpackedBytes = qint64(1) << 30; // one unpacked entry of a catalog archive
    // All unpacked entries of a catalog archive together. A catalog is a
    // handful of CSV files of some megabytes each: like the entry bound, 4 GiB
    // is far beyond any real one, and keeps an archive of many entries, each
    // within its bound, from filling the disk.
    qint64 maxUnpackedTotalBytes = qint64(1) << 32;
};

// The connection settings with the reply bound of the configuration file
// (ProbeConfigurationFile): "maxReplyBytes" in section "sync", a positive
// number of bytes; the defaults where it sets none.
TZQXConnectionSettings ConfiguredConnectionSettings();

// The JSON kind an operation expects in a 200 reply.
enum class TZQXReplyKind { Object, Array };

class TZQXToken {
public:
    // `serviceAddress` as the user typed it; "/zqx/v1/" is appended as is.
    explicit TZQXToken(const QString& serviceAddress);
    ~TZQXToken();
    TZQXToken(const TZQXToken&) = delete;
    TZQXToken& operator=(const TZQXToken&) = delete;

    const QString& Token() const { return fToken; }
    const QString& UserOID() const { return fUserID; }
    const QString& FullName() const { return fFullName; }
    // The record of the last successful GetUser, or none.
    TZQXModel_User* User() const { return fUser.get(); }
    const QString& baseURL() const { return m_baseURL; }
    const QString& serviceURL() const { return m_serviceURL; }

    const TZQXConnectionSettings& Settings() const { return m_settings; }
    void SetSettings(const TZQXConnectionSettings& settings) { m_settings = settings; }
    // A flag that, once true, makes the request in progress and every later one
    // fail with "Exception: Cancelled". Not owned; none: requests run to their end.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

    // POST "Tokens/Token": on success Token, UserOID and FullName hold the reply.
    bool GetToken(const QString& userName, const QString& password, int& statusCode, QString& errorText);
    // DELETE "Tokens/Token"; false without a request when no token is held.
    bool DeleteToken();
    // Whether the service confirmed the deletion of the token held (the token
    // itself stays readable); a new login clears it.
    bool LoggedOut() const { return m_loggedOut; }
    // GET "Users/User": replaces User.
    bool GetUser(int& statusCode, QString& errorText);
    // Reads the user record, puts the locally stored external-system user id
    // into it and posts it back; on success clears the pending-upload flag of
    // the settings record's user data and stores it. Store errors raise.
    bool UpdateUser(int& statusCode, QString& errorText);

    // --- Request conventions, used by every resource class -----------------

    // Starts a request: method and resource (relative to serviceURL); every
    // parameter, header and body of the previous request is dropped.
    void BeginRequest(const QByteArray& method, const QString& resource);
    // A query parameter, URL-encoded when sent.
    void AddParameter(const QString& name, const QString& value);
    // "Authorization: Bearer " + token.
    void AddAuthorizationHeader();
    void SetJsonBody(const json::Value& body);
    void SetJsonBodyText(const QByteArray& utf8);
    // A multipart/form-data body instead of a JSON one.
    void AddFilePart(const QByteArray& name, const QByteArray& fileName, const QByteArray& contentType,
                     const QByteArray& data);
    // The resource text with the token in its query ("Users/User?accessToken=" +
    // token), for operations that send a body.
    QString ResourceWithToken(const QString& resource) const;
    // Runs the request synchronously. A failure of the HTTP client itself gives
    // false and "Exception: " + its message (+ the reply text when asked); so
    // does an address that is not secure (nothing is sent then).
    bool ExecuteRequest(QString& errorText, bool appendContent = false);
    // The status rules for a completed request: 200 with a JSON document of
    // the expected kind succeeds (`document` holds it); 401, 500, the codes of
    // `otherTexts` and any other status fail with their error text.
    bool EvaluateReply(TZQXReplyKind expected, QString& errorText,
                       const QHash<int, QString>& otherTexts = {});
    // The status rules alone: true for 200, otherwise false with the text of
    // 401, 500, the codes of `otherTexts` or an empty text.
    bool EvaluateStatus(QString& errorText, const QHash<int, QString>& otherTexts = {}) const;
    // A GET with the token as first parameter, then `parameters` in order,
    // and the "Authorization" header. False on a client failure. With a
    // `replySink` the body is written there as it arrives, up to the archive
    // bound, and the response keeps none of it.
    bool AuthorizedGet(const QString& resource, const std::vector<std::pair<QString, QString>>& parameters,
                       QString& errorText, bool appendContent, QIODevice* replySink = nullptr);
    // A failure of the last reply: the resource, what was wrong and the HTTP
    // status ("Files/File: not found (HTTP 404 Not Found)").
    QString ReplyFailureText(const QString& what) const;
    // The same for a status the operation does not expect.
    QString StatusFailureText() const;
    // Reads a 200 array reply into `list`, each element with T::FromJson; an
    // element that is not an object fails. `list` is emptied first.
    template <class T> bool ReadArrayReply(QString& errorText, std::vector<T>& list);
    const net::HttpResponse& Response() const { return m_response; }
    // Counts the requests run; data borrowed from a reply is valid while it stays the same.
    quint64 RequestGeneration() const { return m_generation; }
    // The JSON document of the last 200 reply that EvaluateReply accepted;
    // replaced by the next request.
    const json::Value& ResponseJson() const { return m_responseJson; }

private:
    QString fToken;
    QString fUserID;
    QString fFullName;
    std::unique_ptr<TZQXModel_User> fUser;

    QString m_baseURL;
    QString m_serviceURL;
    QString m_resource; // of the current request, without its query
    TZQXConnectionSettings m_settings;
    const std::atomic<bool>* m_cancel = nullptr;
    net::HttpClient m_client;
    net::HttpRequest m_request;
    net::HttpResponse m_response;
    json::Value m_responseJson;
    quint64 m_generation = 0;
    bool m_loggedOut = false;
};

template <class T> bool TZQXToken::ReadArrayReply(QString& errorText, std::vector<T>& list) {
    list.clear();
    if (!EvaluateReply(TZQXReplyKind::Array, errorText)) return false;
    const auto& elements = m_responseJson.elements();
    std::vector<T> read;
    read.reserve(elements.size());
    for (const json::Value& element : elements) {
        if (!element.isObject()) {
            errorText = ReplyFailureText(
                QStringLiteral("element %1 of the reply is not a JSON object").arg(read.size() + 1));
            return false;
        }
        read.push_back(T::FromJson(element));
    }
    list = std::move(read);
    return true;
}

} // namespace vorn::sync

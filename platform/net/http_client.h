#pragma once

// A blocking HTTP client on libcurl for the service calls: one request at a
// time, bodies held in memory up to a bound or written to a device as they
// arrive, TLS verification always on. Transport failures
// come back as data, never as exceptions, so a worker thread can call it
// without a guard.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <atomic>
#include <utility>
#include <vector>

namespace vorn::net {

// One part of a multipart/form-data upload.
struct MultipartPart {
    QByteArray name;
    QByteArray fileName; // empty: a plain form field
    QByteArray contentType;
    QByteArray data;
};

struct HttpRequest {
    QByteArray method = "GET"; // GET, POST, PUT, DELETE
    QString url;               // full address; the query below is appended
    // Appended in order as name=value, both URL-encoded.
    std::vector<std::pair<QString, QString>> queryParameters;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;                  // sent when not empty (or for POST/PUT)
    QByteArray contentType;           // of `body`
    std::vector<MultipartPart> parts; // a multipart body instead of `body`
    long timeoutMs = 300000;          // the whole transfer
    long connectTimeoutMs = 0;        // 0: the library's default
    long stallTimeoutMs = 0;          // gives up when nothing arrives for this long; 0: never
    // A longer reply is an error, raised as soon as the bytes received pass
    // it (or at once when the reply announces a longer length); 0: no limit.
    qint64 maxBodyBytes = 0;
    // When set, the reply body is written here as it arrives instead of being
    // kept in the response; a failed write ends the transfer with an error.
    QIODevice* bodySink = nullptr;
    // When set and true the transfer stops with an error ("Cancelled").
    const std::atomic<bool>* cancel = nullptr;

    void addQuery(const QString& name, const QString& value) { queryParameters.emplace_back(name, value); }
    void addHeader(const QByteArray& name, const QByteArray& value) { headers.emplace_back(name, value); }
    void setJsonBody(const QByteArray& json) {
        body = json;
        contentType = "application/json";
    }
    // The "Authorization: Bearer <token>" header, the token sent unchanged.
    void setBearerToken(const QString& token) { addHeader("Authorization", "Bearer " + token.toUtf8()); }
};

struct HttpResponse {
    // False when the client itself failed (no connection, time-out, TLS,
    // protocol error); `errorText` then says why and the status is 0.
    bool transportOk = false;
    int statusCode = 0;
    // Reason phrase of the status line ("Internal Server Error"); the usual
    // phrase of the code when the line has none.
    QString statusText;
    QByteArray contentType;
    QByteArray body; // raw bytes as received; empty when they went to the request's sink
    QString errorText;

    // The body as text (UTF-8).
    QString contentText() const { return QString::fromUtf8(body); }
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs the request to its end or its time-out. Never throws.
    HttpResponse perform(const HttpRequest& request) noexcept;

    // The address with the request's query parameters appended and encoded.
    static QString composeUrl(const HttpRequest& request);

private:
    void* m_handle = nullptr; // CURL*, reused between requests
};

} // namespace vorn::net

/*
 * Runs one HTTP request at a time on a single reused libcurl easy handle, and turns every failure
 * into a returned HttpResponse instead of an exception. perform first rejects headers, method or
 * content type that hold line breaks, then builds the URL with its encoded query. It sets options
 * on the handle, including the callbacks onBody, onHeader and onProgress, which share one
 * stack-held Transfer with the call. Since the callbacks must not throw, they record what went
 * wrong in Transfer, and perform turns that into one error text afterwards. Before every return
 * the handle is reset, so no option keeps pointing at this call's buffers.
 */
#include "platform/net/http_client.h"

#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace vorn::net {

namespace {

// libcurl's global setup must run before any easy handle exists; call_once has the first
// constructed HttpClient do it exactly once, even when several threads construct clients at the
// same time.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr free the header list and the MIME body on every return and throw
// path of perform.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// Filled by the transfer callbacks; nothing may throw back into libcurl.
struct Transfer {
    HttpResponse* response = nullptr;
    // Zero means no limit.
    qint64 maxBodyBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
    QIODevice* sink = nullptr;
    // Counts every byte passed to onBody, including those handed to the sink.
    qint64 received = 0;
    bool failed = false;
    bool tooLarge = false;
    QString sinkError; // why the sink refused the bytes
};

// libcurl treats any return other than size*count as a write error and stops the transfer, so each
// refusal returns 0 and a flag tells perform the reason. For example, with a limit of 1000 and 900
// bytes received, a piece of 200 gives 1100 > 1000: tooLarge is set and none of the piece is kept.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    try {
        const auto bytes = static_cast<qint64>(size * count);
        // Checked on every piece: a chunked reply announces no length.
        if (transfer->maxBodyBytes > 0 && transfer->received + bytes > transfer->maxBodyBytes) {
            transfer->tooLarge = true;
            return 0;
        }
        transfer->received += bytes;
        if (transfer->sink) {
            // A short write counts as a failure; the device's own error text is kept, or a fixed
            // text when it gives none.
            if (transfer->sink->write(data, bytes) != bytes) {
                transfer->sinkError = transfer->sink->errorString();
                if (transfer->sinkError.isEmpty()) transfer->sinkError = QStringLiteral("the write failed");
                return 0;
            }
        } else {
            transfer->response->body.append(data, static_cast<qsizetype>(bytes));
        }
        return size * count;
    } catch (...) {
        transfer->failed = true;
        return 0; // makes libcurl stop with a write error
    }
}

// Called once per header line, status lines included, so a later status line overwrites the
// statusText of an earlier one.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    try {
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
        // Every status line ("HTTP/1.1 500 Internal Server Error") starts a new
        // header block; the last one (after a 100 Continue) is the reply's.
        if (line.startsWith("HTTP/")) {
            // For "HTTP/1.1 404 Not Found" the spaces sit at 8 and 12, giving "Not Found". For
            // "HTTP/2 200" there is no second space, so statusText is left empty and filled in
            // later by standardReasonPhrase.
            const qsizetype codeStart = line.indexOf(' ');
            const qsizetype textStart = codeStart < 0 ? -1 : line.indexOf(' ', codeStart + 1);
            transfer->response->statusText =
                textStart < 0 ? QString() : QString::fromLatin1(line.mid(textStart + 1));
        }
        return size * count;
    } catch (...) {
        transfer->failed = true;
        return 0;
    }
}

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which perform reports as
// "Cancelled".
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

// The usual reason phrase of a status code. HTTP/2 and HTTP/3 status lines
// carry none, and an HTTP/1.1 one may leave it out; error texts show it.
QString standardReasonPhrase(long status) {
    static const std::pair<long, const char*> phrases[] = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {413, "Content Too Large"},
        {415, "Unsupported Media Type"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    // A linear search; a code missing from the table gives an empty string.
    for (const auto& [code, phrase] : phrases)
        if (code == status) return QString::fromLatin1(phrase);
    return {};
}

bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

} // namespace

HttpClient::HttpClient() {
    initialiseCurlOnce();
    // This may be null; perform then answers with an error instead of using the handle.
    m_handle = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (m_handle) curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

QString HttpClient::composeUrl(const HttpRequest& request) {
    QString url = request.url;
    bool first = !url.contains(u'?');
    for (const auto& [name, value] : request.queryParameters) {
        url += first ? u'?' : u'&';
        first = false;
        url += QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'=' +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return url;
}

HttpResponse HttpClient::perform(const HttpRequest& request) noexcept {
    HttpResponse response;
    try {
        auto* curl = static_cast<CURL*>(m_handle);
        if (!curl) {
            response.errorText = QStringLiteral("The HTTP client could not be initialised");
            return response;
        }
        // Clears the options left by the previous request on the reused handle.
        curl_easy_reset(curl);

        // A header carrying a line break would smuggle further headers in.
        for (const auto& [name, value] : request.headers) {
            // A colon in a name would move part of the name into the value, and an empty name
            // makes no header, so both are refused too.
            if (hasLineBreak(name) || hasLineBreak(value) || name.contains(':') || name.isEmpty()) {
                response.errorText = QStringLiteral("Invalid HTTP header");
                return response;
            }
        }
        if (hasLineBreak(request.contentType) || hasLineBreak(request.method)) {
            response.errorText = QStringLiteral("Invalid HTTP request");
            return response;
        }

        const QByteArray url = composeUrl(request).toUtf8();
        char errorBuffer[CURL_ERROR_SIZE] = {};
        Transfer transfer;
        transfer.response = &response;
        transfer.maxBodyBytes = request.maxBodyBytes;
        transfer.cancel = request.cancel;
        transfer.sink = request.bodySink;
        // Checked before any option is set, so a request cancelled beforehand never connects.
        if (request.cancel && request.cancel->load()) {
            response.errorText = QStringLiteral("Cancelled");
            return response;
        }

        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        // Keeps libcurl from using signals for its time-outs, which a multithreaded program cannot
        // allow.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not followed, so a 3xx reply comes back to the caller unchanged.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
        if (request.connectTimeoutMs > 0)
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        if (request.stallTimeoutMs > 0) {
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            // Less than 1 byte per second for this many whole seconds ends the transfer: 2500 ms
            // gives 2 s, and 500 ms rounds down to 0 and is raised to 1 s.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, request.stallTimeoutMs / 1000));
        }
        // Lets libcurl refuse at once when the announced length is too large; onBody covers
        // replies that announce none.
        if (request.maxBodyBytes > 0)
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
        if (request.cancel) {
            // Progress callbacks are off by default and stay off unless there is a flag to poll.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

        std::unique_ptr<curl_slist, SlistDeleter> headers;
        // curl_slist_append returns the new list, or null while leaving the old one whole. The
        // release before reset matters: after the first append the new head is the old pointer,
        // and reset on the same pointer would free the list still in use.
        auto addHeader = [&headers](const QByteArray& line) {
            curl_slist* extended = curl_slist_append(headers.get(), line.constData());
            if (!extended) throw std::bad_alloc();
            (void)headers.release();
            headers.reset(extended);
        };
        // No "Expect: 100-continue" round trip before larger bodies.
        addHeader("Expect:");
        for (const auto& [name, value] : request.headers)
            addHeader(name + ": " + value);

        std::unique_ptr<curl_mime, MimeDeleter> mime;
        // Upper-cased so that "post" matches the comparisons below.
        const QByteArray method = request.method.toUpper();
        if (!request.parts.empty()) {
            mime.reset(curl_mime_init(curl));
            for (const MultipartPart& part : request.parts) {
                curl_mimepart* field = curl_mime_addpart(mime.get());
                curl_mime_name(field, part.name.constData());
                curl_mime_data(field, part.data.constData(), static_cast<size_t>(part.data.size()));
                if (!part.fileName.isEmpty()) curl_mime_filename(field, part.fileName.constData());
                if (!part.contentType.isEmpty()) curl_mime_type(field, part.contentType.constData());
            }
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
            // POST is implied by MIMEPOST, so any other method, such as PUT, is forced by name.
            if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
        } else if (method == "GET") {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else {
            // POST and PUT always send a body, even an empty one; other methods send one only when
            // it is not empty, so a DELETE without a body sends none.
            if (method == "POST" || method == "PUT" || !request.body.isEmpty()) {
                if (!request.contentType.isEmpty()) addHeader("Content-Type: " + request.contentType);
                // The size is set explicitly so a body holding NUL bytes is not cut short at its
                // first one.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request.body.size()));
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
            }
            if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
        }
        // Every addHeader call, including the Content-Type above, has to come before this line.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

        const CURLcode code = curl_easy_perform(curl);
        // Any flag counts, because a refusal in onBody shows up as a plain write error code.
        if (code != CURLE_OK || transfer.failed || transfer.tooLarge || !transfer.sinkError.isEmpty()) {
            const bool tooLarge = transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
            // Drops the partial body and status text, so a failed reply carries only errorText.
            response = HttpResponse();
            // The order decides which text wins: the size limit first, then cancellation, the
            // sink's error, a caught exception, libcurl's detailed buffer, and last the generic
            // text for the code.
            response.errorText =
                tooLarge ? QStringLiteral("The reply is larger than %1 bytes").arg(request.maxBodyBytes)
                : code == CURLE_ABORTED_BY_CALLBACK ? QStringLiteral("Cancelled")
                : !transfer.sinkError.isEmpty()
                    ? QStringLiteral("Cannot store the reply: ") + transfer.sinkError
                : transfer.failed ? QStringLiteral("Out of memory while receiving the reply")
                : errorBuffer[0]  ? QString::fromUtf8(errorBuffer)
                                  : QString::fromUtf8(curl_easy_strerror(code));
            // The URL, error buffer and Transfer all live on this stack frame, so the handle must
            // stop pointing at them.
            curl_easy_reset(curl);
            return response;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* contentType = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
        response.statusCode = static_cast<int>(status);
        // Empty when the last status line carried no phrase.
        if (response.statusText.isEmpty()) response.statusText = standardReasonPhrase(status);
        if (contentType) response.contentType = contentType;
        response.transportOk = true;
        // Drop the pointers into this call's buffers before they go away.
        curl_easy_reset(curl);
        return response;
    } catch (const std::exception& e) {
        // Both catch paths also reset the handle, because the exception may have left options
        // pointing at locals of this call.
        if (m_handle) curl_easy_reset(static_cast<CURL*>(m_handle));
        response = HttpResponse();
        response.errorText = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (m_handle) curl_easy_reset(static_cast<CURL*>(m_handle));
        response = HttpResponse();
        response.errorText = QStringLiteral("Unknown error of the HTTP client");
    }
    return response;
}

} // namespace vorn::net

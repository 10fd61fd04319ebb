/*
 * Serves canned HTTP replies to client code under test. The constructor binds a loopback listener
 * on a port the system picks and starts a thread running run(). run() polls the listener and hands
 * each accepted connection to serve(). serve reads the request head and a Content-Length body,
 * records the request, asks the handler for a Reply, and writes it plainly, chunked, delayed or
 * not at all. The test thread reads the records and swaps the handler under m_mutex. The
 * destructor sets m_stop and joins the thread, which notices the flag within one poll interval.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: it listens on a free port,
// answers one connection at a time from a handler on its own thread, records
// every request and closes each connection after the reply.

#include <QByteArray>
#include <QList>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vorn::nettest {

struct ReceivedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Everything before the first '?', or the whole target when there is none. query() returns the
    // rest after it, or empty when there is no '?'.
    QByteArray path() const {
        return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    }
    QByteArray query() const {
        return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1);
    }
    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n.toLower() == name.toLower()) return v;
        return {};
    }
    // Tells a header sent with an empty value apart from one that is missing.
    bool hasHeader(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n.toLower() == name.toLower()) return true;
        return false;
    }
};

struct Reply {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "application/json";
    QByteArray body;
    int delayMs = 0;               // wait before answering (time-out tests)
    bool cut = false;              // close the connection without answering
    QByteArray headers = {};       // further header lines, each ended by CR LF
    qsizetype declaredLength = -1; // the Content-Length sent; -1: the body's size
    // Above 0: the body goes this many times in "Transfer-Encoding: chunked",
    // one chunk each, without a length announced; sending stops when the client goes.
    int chunks = 0;

    // Only the first six fields are given, so headers, declaredLength and chunks keep their
    // defaults: no extra headers, the body's own length, and no chunking.
    static Reply json(const QByteArray& body, int status = 200, const QByteArray& reason = "OK") {
        return Reply{status, reason, "application/json", body, 0, false};
    }
};

class FakeHttpServer {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    explicit FakeHttpServer(Handler handler = {}) : m_handler(std::move(handler)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname reads it back afterwards.
        address.sin_port = 0;
        // On a failed bind or listen the constructor returns early with m_port 0 and no thread, so
        // no request is ever served.
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, so run() sees a listening socket.
        m_thread = std::thread([this] { run(); });
    }
    ~FakeHttpServer() {
        {
            std::lock_guard lock(m_mutex);
            // run(), readMore and the delay loop all check m_stop, so the join below waits at most
            // about one poll interval once they see it.
            m_stop = true;
        }
        m_stopped.notify_all();
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) ::close(m_listener);
    }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    void setHandler(Handler handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    int port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    ReceivedRequest lastRequest() const {
        std::lock_guard lock(m_mutex);
        // An empty ReceivedRequest when nothing has arrived.
        return m_requests.empty() ? ReceivedRequest() : m_requests.back();
    }
    // Bytes of replies sent so far (status lines and headers included).
    qint64 sentBytes() const { return m_sentBytes.load(); }
    std::size_t requestCount() const {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }
    void clearRequests() {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }

private:
    void run() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The 50 ms poll bound lets the loop see m_stop. A connection is served to the end and
            // closed before the next accept.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) continue;
            serve(connection);
            ::close(connection);
        }
    }

    // Reads until `done` or the peer stops; false when the client went away.
    bool readMore(int connection, QByteArray& buffer) {
        char chunk[16384];
        // Waits up to about a second in 50 ms polls. One successful recv is enough to return,
        // since callers loop until the buffer holds what they need. A recv of 0 means the peer
        // closed.
        for (int waited = 0; waited < 1000 && !m_stop; waited += 50) {
            pollfd p{connection, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, n);
            return true;
        }
        return false;
    }

    void serve(int connection) {
        QByteArray buffer;
        qsizetype headerEnd = -1;
        while ((headerEnd = buffer.indexOf("\r\n\r\n")) < 0)
            if (!readMore(connection, buffer)) return;
        ReceivedRequest request;
        // Head lines are split on LF, and trimming removes each CR.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // A later Content-Length overrides an earlier one. A non-numeric value gives 0, so no
            // body is read.
            if (name.toLower() == "content-length") contentLength = value.toLongLong();
        }
        // Skips the head and the four bytes of the blank line; bytes read past the body are
        // dropped.
        buffer.remove(0, headerEnd + 4);
        while (buffer.size() < contentLength)
            if (!readMore(connection, buffer)) return;
        request.body = buffer.left(contentLength);

        // The request is recorded before the reply, so even a cut or delayed reply shows up in
        // requests(). The handler is copied under the lock and called outside it, so a handler may
        // call requests() or setHandler() without deadlocking on the non-recursive mutex.
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            handler = m_handler;
        }
        const Reply reply = handler ? handler(request) : Reply::json("{}");
        // A slow answer ends early when the server stops or the client gives up.
        for (int waited = 0; waited < reply.delayMs && !m_stop; waited += 10) {
            pollfd p{connection, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char probe;
                // A readable socket whose peek returns 0 or an error means the client closed, so
                // no reply is sent.
                if (::recv(connection, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
            }
        }
        if (m_stop || reply.cut) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
        out += reply.headers;
        if (reply.chunks > 0) {
            out += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            if (!sendAll(connection, out)) return;
            // One chunk is the body size in lowercase hex, then the body and CR LF; for example, a
            // 26-byte body gives 1a. The zero-size chunk below ends the stream.
            const QByteArray chunk = QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n";
            for (int i = 0; i < reply.chunks && !m_stop; ++i)
                if (!sendAll(connection, chunk)) return;
            sendAll(connection, "0\r\n\r\n");
            return;
        }
        // A declaredLength that differs from the body lets a test announce one length and send
        // another, for example 100 announced with 10 sent.
        const qsizetype length = reply.declaredLength < 0 ? reply.body.size() : reply.declaredLength;
        out += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
        out += reply.body;
        sendAll(connection, out);
    }

    bool sendAll(int connection, const QByteArray& out) {
        for (qsizetype sent = 0; sent < out.size();) {
            // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE, which
            // would end the test process.
            const ssize_t n = ::send(connection, out.constData() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
            m_sentBytes += n;
        }
        return true;
    }

    Handler m_handler;
    // Guards m_handler and m_requests, which both the test thread and the server thread use.
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    int m_listener = -1;
    int m_port = 0;
    // Atomic because the server thread reads it without taking the lock.
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sentBytes{0};
    std::condition_variable m_stopped;
    std::thread m_thread;
};

} // namespace vorn::nettest

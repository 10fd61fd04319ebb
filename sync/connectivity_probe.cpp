/*
 * Decides whether the network and the service can be used. It finds the configuration file, reads
 * the test host from it and tries a TCP connection to port 80 of that host. Only when that
 * connection succeeds does it ask the service for a token with the credentials. vornDir reads the
 * folder from the application's start-up settings, and any of those may be absent. canReach never
 * blocks past the time-out: connect either succeeds at once or reports EINPROGRESS, poll waits for
 * the socket to become writable, and SO_ERROR then gives the outcome.
 */
#include "sync/connectivity_probe.h"

#include "domain/app_log.h"
#include "domain/store/application.h"
#include "domain/store/settings.h"
#include "sync/zqx_token.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::sync {

namespace {

// The wait for each resolved address in canReach, in milliseconds. A host with several unreachable
// addresses can wait this long for each one.
constexpr int kTimeoutMs = 2000;

QString vornDir() {
    // Empty while there is no application or start-up object, so ProbeConfigurationFile falls back
    // to the user's configuration folder.
    if (!GApplication || !GApplication->StartupObject()) return {};
    const TQOSettings* settings = GApplication->StartupObject()->Settings();
    return settings ? settings->VORNDir() : QString();
}

// Connects to port 80 of the host within the time-out; any failure is false.
bool canReach(const QString& host) {
    if (host.isEmpty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), "80", &hints, &found) != 0 || !found) return false;
    bool reached = false;
    // Tries each resolved address in turn, IPv4 or IPv6 since AF_UNSPEC, and stops at the first
    // one that connects.
    for (addrinfo* a = found; a && !reached; a = a->ai_next) {
        // Non-blocking, so connect returns at once and poll alone bounds the wait.
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reached = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // The socket also becomes writable when the connection fails, so SO_ERROR decides. A
            // time-out (0) or a poll error (-1) leaves reached false.
            if (poll(&p, 1, kTimeoutMs) == 1) {
                int error = 0;
                socklen_t length = sizeof error;
                reached = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
        }
        // Each socket is closed whether or not it connected; only the completed handshake matters.
        close(fd);
    }
    freeaddrinfo(found);
    return reached;
}

} // namespace

QString ProbeConfigurationFile() {
    const QString dir = vornDir();
    if (!dir.isEmpty()) {
        const QString path = QDir(dir).filePath(QStringLiteral("config.xml"));
        if (QFileInfo::exists(path)) return path;
    }
    // Used when VORNDir is unset or holds no config.xml. This path is returned even if the file
    // does not exist; ProbeTestHost checks that itself.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("VORNIDE/config.xml"));
}

QString ProbeTestHost() {
    const QString fallback = QString::fromLatin1(kDefaultProbeTestHost);
    const QString path = ProbeConfigurationFile();
    if (!QFileInfo::exists(path)) {
        Log(TLogType::ltInfo, QStringLiteral("Config file does not exist!"));
        return fallback;
    }
    QSettings ini(path, QSettings::IniFormat);
    // "user/testurl" is key testurl in section [user] of the INI file. A file without it gives the
    // default host.
    const QString host = ini.value(QStringLiteral("user/testurl"), fallback).toString();
    Log(TLogType::ltInfo, QStringLiteral("testurl: ") + host);
    return host;
}

bool IsGenerallyConnected(const QString& url, const QString& username, const QString& pwd, QString& message) {
    message.clear();
    try {
        // The reachability test runs first, so a missing network is reported without contacting
        // the service.
        if (!canReach(ProbeTestHost())) {
            message = QStringLiteral("No internet connection.");
            return false;
        }
        TZQXToken connection(url);
        int status = 0;
        // status is filled by GetToken but not looked at here; message receives the service's
        // reason.
        return connection.GetToken(username, pwd, status, message);
    } catch (const Exception& e) {
        message = e.message();
    } catch (...) {
        message = QStringLiteral("No internet connection.");
    }
    return false;
}

} // namespace vorn::sync

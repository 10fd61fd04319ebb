/*
 * Writes the application log to one file per program start and to a line callback meant for a
 * debugger. Each script log category is mapped to an event type, and the type's position in the
 * enum decides whether a line reaches the file, the callback, both or neither. AppLog opens its
 * file for appending and writes a header block once; write then sends each line under a mutex and
 * swallows any exception. InitializeLog first shuts down any earlier instance, then creates a
 * single global instance and publishes it through an atomic pointer that Log reads.
 */
#include "domain/app_log.h"

#include "domain/paths.h"
#include "platform/rtl/exception.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <cstdio>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn {

namespace {

quint64 currentThreadNumber() {
    // The kernel's id of the calling thread, taken from the Linux gettid system call and written
    // at the end of each file line.
    return static_cast<quint64>(::syscall(SYS_gettid));
}

bool goesToFile(LogEventType type) {
    // Goes by enum order: Header through Done inclusive, so Custom1 and Custom2 never reach the
    // file.
    return type <= LogEventType::Done;
}

bool goesToDebugger(LogEventType type) {
    // Same as the file test, minus Debug and Trace. ltScriptCode maps to Trace, so script code
    // lines go to the file only.
    return type <= LogEventType::Done && type != LogEventType::Debug && type != LogEventType::Trace;
}

const QString kTimeFormat = QStringLiteral("dd-MM-yyyy HH:mm:ss");

// The message on one line: each line break (a CR LF pair, a lone CR or LF)
// becomes a blank, so that a text from outside can neither split its entry
// nor pass for an entry of its own.
QString oneLine(QString message) {
    // The pair is replaced before lone CR and LF, so a CR LF break gives one blank, not two:
    // "a\r\nb" becomes "a b".
    message.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    message.replace(u'\r', u' ');
    message.replace(u'\n', u' ');
    return message;
}

} // namespace

LogEventType logEventTypeOf(TLogType type) {
    switch (type) {
    case TLogType::ltScriptInfo:
        return LogEventType::Success;
    case TLogType::ltScriptError:
        return LogEventType::Warning;
    case TLogType::ltScriptLog:
        return LogEventType::Error;
    case TLogType::ltScriptState:
        return LogEventType::Critical;
    case TLogType::ltScriptCode:
        return LogEventType::Trace;
    case TLogType::ltInfo:
        return LogEventType::Info;
    case TLogType::ltExcept:
        return LogEventType::Exception;
    }
    // Reached only for a value outside the listed enumerators.
    return LogEventType::Info;
}

QString logTypeName(LogEventType type) {
    switch (type) {
    case LogEventType::Header:
        return QStringLiteral("HEADER");
    case LogEventType::Info:
        return QStringLiteral("INFO");
    case LogEventType::Success:
        return QStringLiteral("SCRIPT INFO");
    case LogEventType::Warning:
        return QStringLiteral("SCRIPT ERROR");
    case LogEventType::Error:
        return QStringLiteral("SCRIPT LOG");
    case LogEventType::Critical:
        return QStringLiteral("SCRIPT STATE");
    case LogEventType::Exception:
        return QStringLiteral("EXCEPT");
    case LogEventType::Debug:
        return QStringLiteral("DEBUG");
    case LogEventType::Trace:
        return QStringLiteral("SCRIPT CODE");
    case LogEventType::Done:
        return QStringLiteral("DONE");
    case LogEventType::Custom1:
        return QStringLiteral("CUSTOM1");
    case LogEventType::Custom2:
        return QStringLiteral("CUSTOM2");
    }
    return {};
}

QString logFileName(const QDateTime& start) {
    // The two-digit year comes first, so the names of starts within one century sort by start
    // time.
    return start.toString(QStringLiteral("yyMMdd_HHmmss")) + QStringLiteral(".log");
}

QString formatLogLine(const QDateTime& time, LogEventType type, const QString& message, quint64 threadId) {
    // Joined piece by piece: a message may itself hold "%1" and the like.
    return time.toString(kTimeFormat) + QStringLiteral(" [") + logTypeName(type) + QStringLiteral("] ") +
           oneLine(message) + QStringLiteral(" [ThreadId: ") + QString::number(threadId) + u']';
}

AppLog::AppLog(const QString& folder, const QDateTime& start, DebugOutput debugOutput)
    : m_debugOutput(std::move(debugOutput)) {
    // Returning before setFileName leaves the file unnamed and closed, so writeFileLine ignores
    // every later line.
    if (folder.isEmpty()) return; // no log folder: debugger output only
    m_file.setFileName(QDir(folder).filePath(logFileName(start)));
    // A failed open also just returns: no header is written, and the log keeps only its debugger
    // output.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    const QString rule(78, u'-');
    const QString application = QCoreApplication::applicationName().isEmpty()
                                    ? QStringLiteral("VORN IDE")
                                    : QCoreApplication::applicationName();
    writeFileLine(rule);
    writeFileLine(QStringLiteral("%1 log, started %2").arg(application, start.toString(kTimeFormat)));
    writeFileLine(QStringLiteral("Process id: %1").arg(QCoreApplication::applicationPid()));
    writeFileLine(rule);
}

void AppLog::writeFileLine(const QString& line) {
    if (!m_file.isOpen()) return;
    m_file.write((line + u'\n').toUtf8());
    // Flushed after each line, so the lines written before a crash have already been handed to the
    // system.
    m_file.flush();
}

void AppLog::write(TLogType type, const QString& text) noexcept {
    try {
        const LogEventType event = logEventTypeOf(type);
        // The time is taken before the lock. A line may therefore carry a slightly earlier time
        // than a line another thread wrote before it.
        const QDateTime now = QDateTime::currentDateTime();
        // One lock covers both the file write and the callback. Lines from different threads do
        // not interleave, and two threads never run the callback at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (goesToFile(event)) writeFileLine(formatLogLine(now, event, text, currentThreadNumber()));
        if (goesToDebugger(event) && m_debugOutput)
            m_debugOutput(QStringLiteral("[%1] %2").arg(logTypeName(event), oneLine(text)));
    } catch (...) {
        // Logging never reports failures to its caller.
    }
}

namespace {

std::unique_ptr<AppLog> g_log;
std::atomic<AppLog*> g_logPointer{nullptr};

void writeToStandardError(const QString& line) {
    const QByteArray bytes = (line + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

} // namespace

void InitializeLog(AppLog::DebugOutput debugOutput) {
    // A second call closes the earlier log first, so the new log gets its own file, named after
    // the new start time.
    ShutdownLog();
    QString folder;
    try {
        folder = GetLogFolderPath();
    } catch (const Exception&) {
        // Without a log folder the file stays closed; the debugger output still works.
    }
    // The pointer is published only once the instance is fully built. Without a callback, debugger
    // lines go to standard error.
    g_log = std::make_unique<AppLog>(folder, QDateTime::currentDateTime(),
                                     debugOutput ? std::move(debugOutput) : writeToStandardError);
    g_logPointer.store(g_log.get());
}

void ShutdownLog() {
    g_logPointer.store(nullptr);
    g_log.reset();
}

AppLog* ApplicationLog() {
    return g_logPointer.load();
}

void Log(TLogType type, const QString& text) {
    if (AppLog* log = g_logPointer.load()) log->write(type, text);
}

} // namespace vorn

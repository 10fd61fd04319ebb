#pragma once

// The application log: one file per program start in "VORN Logs" beside the data folder,
// named after the start time ("yymmdd_hhnnss.log"), plus the same lines on the debugger output.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <mutex>

namespace vorn {

enum class TLogType {
    ltScriptInfo,
    ltScriptError,
    ltScriptLog,
    ltScriptState,
    ltScriptCode,
    ltInfo,
    ltExcept
};

// The logger's event types, in their order. The file receives Header to Done, the debugger
// output everything but Debug and Trace.
enum class LogEventType {
    Header,
    Info,
    Success,
    Warning,
    Error,
    Critical,
    Exception,
    Debug,
    Trace,
    Done,
    Custom1,
    Custom2
};

LogEventType logEventTypeOf(TLogType type);
// The type name written into a line: "SCRIPT INFO", "SCRIPT ERROR", "SCRIPT LOG", "SCRIPT STATE",
// "SCRIPT CODE" for the five script categories, "INFO", "EXCEPT", ... for the rest.
QString logTypeName(LogEventType type);
// "yymmdd_hhnnss.log" of the given local time.
QString logFileName(const QDateTime& start);
// One file line: "dd-mm-yyyy hh:nn:ss [TYPE] message [ThreadId: n]"; line breaks in the message
// become blanks.
QString formatLogLine(const QDateTime& time, LogEventType type, const QString& message, quint64 threadId);

class AppLog {
public:
    // Receives each line meant for an attached debugger.
    using DebugOutput = std::function<void(const QString& line)>;

    // Opens (appending) the file of `start` in `folder` and writes the header block. Without a
    // folder, or when the file cannot be opened, only the debugger output remains.
    AppLog(const QString& folder, const QDateTime& start, DebugOutput debugOutput);

    // Writes one line and flushes it. Safe from any thread; never fails to its caller.
    void write(TLogType type, const QString& text) noexcept;

    QString filePath() const { return m_file.fileName(); }

private:
    void writeFileLine(const QString& line);

    std::mutex m_mutex;
    QFile m_file;
    DebugOutput m_debugOutput;
};

// Sets up the application log once at program start, in GetLogFolderPath(). Without a debug
// output the lines meant for the debugger go to standard error.
void InitializeLog(AppLog::DebugOutput debugOutput = {});
// Ends the application log (the next InitializeLog starts a new one).
void ShutdownLog();
// The log of this run, or nullptr before InitializeLog.
AppLog* ApplicationLog();

// Hands the text to the application log under its category; does nothing before InitializeLog.
void Log(TLogType type, const QString& text);

} // namespace vorn

/*
 * Tests the application log: the file-name and line format helpers, how each log category maps to
 * an event type and a printed type name, and the process-wide log that InitializeLog creates and
 * ShutdownLog ends. The fixture tests run under TempHome, whose documents() and GetLogFolderPath()
 * give the folders in use. InitializeLog receives a callback that stands in for debugger output
 * and collects each line it gets. AppLog objects built directly from a folder and a start time
 * check concurrent writers, and that line breaks in a message are flattened both in the file and
 * in the debugger copy.
 */
#include "domain/app_log.h"
#include "domain/paths.h"
#include "tests/domain/temp_home.h"
#include "tests/json/qt_print.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <thread>
#include <vector>

namespace vorn {
namespace {

// Returns an empty list when the file cannot be opened, so a missing log file shows up as zero
// matching lines rather than an error; SkipEmptyParts also drops blank lines.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(AppLogFormat, FileNameAndLineLayout) {
    const QDateTime start(QDate(2024, 3, 7), QTime(9, 5, 2));
    // Worked example: 7 March 2024 09:05:02 gives the file name yyMMdd_HHmmss,
    // "240307_090502.log". The line uses dd-MM-yyyy HH:mm:ss, then the bracketed type name, the
    // message and the thread id.
    EXPECT_EQ(logFileName(start), QStringLiteral("240307_090502.log"));
    EXPECT_EQ(formatLogLine(start, LogEventType::Info, QStringLiteral("Sync started"), 4711),
              QStringLiteral("07-03-2024 09:05:02 [INFO] Sync started [ThreadId: 4711]"));
}

TEST(AppLogFormat, MessageIsWrittenAsItIs) {
    const QDateTime start(QDate(2024, 3, 7), QTime(9, 5, 2));
    // Each message holds % sequences that QString::arg would read as placeholders, so these lines
    // match only if formatLogLine inserts the message without any placeholder substitution.
    const char* const messages[] = {"GET /files%2Fa.pdf", "100%1 done", "%3%4", "50% and %L1"};
    for (const char* message : messages)
        EXPECT_EQ(formatLogLine(start, LogEventType::Info, QString::fromLatin1(message), 12),
                  QStringLiteral("07-03-2024 09:05:02 [INFO] ") + QString::fromLatin1(message) +
                      QStringLiteral(" [ThreadId: 12]"));
}

TEST(AppLogFormat, ALineBreakInTheMessageCannotStartAnotherLine) {
    // Messages carry texts from the service (error replies, file names): a
    // line break in one must neither split the entry nor forge a new one.
    struct Case {
        const char* message;
        const char* written;
    };
    // Each CR or LF becomes one space, but a CR LF pair becomes a single space ("reply:\r\nline
    // two" gives "reply: line two") and "\n\n" gives two spaces. The forged timestamp stays inside
    // the INFO entry, and a trailing break leaves a trailing space.
    const Case cases[] = {
        {"reply:\r\nline two", "reply: line two"},
        {"a\nb", "a b"},
        {"a\rb", "a b"},
        {"a\n\nb", "a  b"},
        {"x\n07-03-2024 09:05:02 [EXCEPT] forged", "x 07-03-2024 09:05:02 [EXCEPT] forged"},
        {"ends with a break\n", "ends with a break "},
    };
    const QDateTime start(QDate(2024, 3, 7), QTime(9, 5, 2));
    // The streamed expected text names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(formatLogLine(start, LogEventType::Info, QString::fromLatin1(c.message), 12),
                  QStringLiteral("07-03-2024 09:05:02 [INFO] ") + QString::fromLatin1(c.written) +
                      QStringLiteral(" [ThreadId: 12]"))
            << c.written;
}

TEST(AppLogFormat, CategoriesAndTypeNames) {
    struct Case {
        TLogType category;
        LogEventType event;
        const char* name;
    };
    // Each category maps to exactly one event type, and every script category's type name starts
    // with "SCRIPT ".
    const Case cases[] = {
        {TLogType::ltScriptInfo, LogEventType::Success, "SCRIPT INFO"},
        {TLogType::ltScriptError, LogEventType::Warning, "SCRIPT ERROR"},
        {TLogType::ltScriptLog, LogEventType::Error, "SCRIPT LOG"},
        {TLogType::ltScriptState, LogEventType::Critical, "SCRIPT STATE"},
        {TLogType::ltScriptCode, LogEventType::Trace, "SCRIPT CODE"},
        {TLogType::ltInfo, LogEventType::Info, "INFO"},
        {TLogType::ltExcept, LogEventType::Exception, "EXCEPT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logEventTypeOf(c.category), c.event) << c.name;
        EXPECT_EQ(logTypeName(c.event), QString::fromLatin1(c.name));
    }
}

using ApplicationLogFile = testing::TempHome;

TEST_F(ApplicationLogFile, EveryCategoryGoesToTheFileAndAllButCodeToTheDebugger) {
    QStringList debugger;
    // The callback collects each line meant for the debugger, so the test can count them after
    // shutdown.
    InitializeLog([&](const QString& line) { debugger.append(line); });
    ASSERT_NE(ApplicationLog(), nullptr);
    const QString path = ApplicationLog()->filePath();
    // The file goes in "VORN Logs" under documents(), and its name is two groups of six digits, as
    // in the format test.
    EXPECT_EQ(QFileInfo(path).absolutePath(), documents() + QStringLiteral("/VORN Logs"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{6}_\d{6}\.log$)"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch());

    const TLogType all[] = {TLogType::ltScriptInfo,  TLogType::ltScriptError, TLogType::ltScriptLog,
                            TLogType::ltScriptState, TLogType::ltScriptCode,  TLogType::ltInfo,
                            TLogType::ltExcept};
    // Each message ends in U+00FC, a non-ASCII character, so the layout's single "." matches it
    // only if readLines decodes the file back to one character.
    for (TLogType type : all)
        Log(type, QStringLiteral("message ") + QChar(0xFC));
    ShutdownLog();
    Log(TLogType::ltInfo, QStringLiteral("after shutdown")); // dropped without harm

    const QStringList lines = readLines(path);
    QStringList entries;
    const QRegularExpression layout(
        QStringLiteral(R"(^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d \[([A-Z ]+)\] message . \[ThreadId: \d+\]$)"));
    for (const QString& line : lines) {
        const auto m = layout.match(line);
        // Only lines that match the whole layout count, so entries lists the captured type names
        // in the order they were written.
        if (m.hasMatch()) entries.append(m.captured(1));
    }
    EXPECT_EQ(entries, (QStringList{"SCRIPT INFO", "SCRIPT ERROR", "SCRIPT LOG", "SCRIPT STATE",
                                    "SCRIPT CODE", "INFO", "EXCEPT"}));
    EXPECT_FALSE(lines.filter(QStringLiteral("after shutdown")).size());
    // Seven categories were logged but the debugger gets six, because SCRIPT CODE lines go to the
    // file only.
    EXPECT_EQ(debugger.size(), 6);
    EXPECT_TRUE(debugger.filter(QStringLiteral("SCRIPT CODE")).isEmpty());
}

TEST_F(ApplicationLogFile, WithoutALogFolderOnlyTheDebuggerOutputRemains) {
    // The log must still come up when this file blocks the folder: it then has an empty filePath
    // and only writes to the debugger.
    QFile blocker(documents());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the Documents folder belongs
    blocker.close();
    QStringList debugger;
    InitializeLog([&](const QString& line) { debugger.append(line); });
    ASSERT_NE(ApplicationLog(), nullptr);
    EXPECT_TRUE(ApplicationLog()->filePath().isEmpty());
    Log(TLogType::ltExcept, QStringLiteral("still reported"));
    ShutdownLog();
    // The debugger line is only "[TYPE] message", without the timestamp and thread id that file
    // lines carry.
    EXPECT_EQ(debugger, QStringList{QStringLiteral("[EXCEPT] still reported")});
}

TEST_F(ApplicationLogFile, ConcurrentWritersLoseNoLine) {
    const QString folder = GetLogFolderPath();
    // Passes {} as the debugger callback, so only the file is checked.
    AppLog log(folder, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), {});
    std::vector<std::thread> threads;
    // Four threads write 50 lines each through the same AppLog, so 4 × 50 = 200 lines containing
    // "[INFO] t" must reach the file.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log.write(TLogType::ltInfo, QStringLiteral("t%1 line %2").arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    // The name comes from the start time given to the constructor, 2024-01-02 03:04:05 giving
    // 240102_030405.log, not from the current clock.
    EXPECT_EQ(log.filePath(), folder + QStringLiteral("/240102_030405.log"));
    EXPECT_EQ(readLines(log.filePath()).filter(QStringLiteral("[INFO] t")).size(), 200);
}

TEST_F(ApplicationLogFile, AMultiLineMessageIsOneEntryInTheFileAndOnTheDebugger) {
    QStringList debugger;
    AppLog log(GetLogFolderPath(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)),
               [&](const QString& line) { debugger.append(line); });
    // The "\r\n" pair and the lone "\n" each become one space, giving "first second third" in a
    // single entry.
    log.write(TLogType::ltExcept, QStringLiteral("Exception: first\r\nsecond\nthird"));
    const QStringList entries = readLines(log.filePath()).filter(QStringLiteral("[EXCEPT]"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(
        entries.first().contains(QStringLiteral("[EXCEPT] Exception: first second third [ThreadId: ")))
        << entries.first().toStdString();
    // The debugger copy is flattened the same way, so it is one entry too.
    EXPECT_EQ(debugger, QStringList{QStringLiteral("[EXCEPT] Exception: first second third")});
}

} // namespace
} // namespace vorn

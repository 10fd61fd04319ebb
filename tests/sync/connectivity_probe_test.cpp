/*
 * Tests how the connectivity probe reads its configuration file: which host it tests, and how
 * large a reply it keeps in memory. The fixture sends every log line into logLines through
 * InitializeLog, so each case can check what was logged. writeConfiguration replaces or removes
 * the file before each case, so no case sees a file left by the one before.
 */
#include "domain/app_log.h"
#include "sync/connectivity_probe.h"
#include "sync/zqx_token.h"
#include "tests/domain/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vorn::sync {
namespace {

class ConnectivityProbe : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        InitializeLog([this](const QString& line) { logLines << line; });
    }
    void TearDown() override {
        ShutdownLog();
        TempHome::TearDown();
    }
    // Puts `config` into the configuration file; none: there is no file.
    static void writeConfiguration(const char* config) {
        const QString path = ProbeConfigurationFile();
        // The old file is removed even when a new one follows, so a null config really means no
        // file, not the previous case's text.
        QFile::remove(path);
        if (!config) return;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(config);
    }
    QStringList logLines;
};

TEST_F(ConnectivityProbe, TestHostIsTheConfiguredOneOrAPublicDefault) {
    const QString defaultHost = QString::fromLatin1(kDefaultProbeTestHost);
    struct Case {
        const char* config; // none: no configuration file
        QString host;
        QString logLine;
    } cases[] = {
        {nullptr, defaultHost, QStringLiteral("Config file does not exist!")},
        {"[user]\ntesturl=probe.example.org\n", QStringLiteral("probe.example.org"),
         QStringLiteral("testurl: probe.example.org")},
        {"[user]\nname=ann\n", defaultHost, QStringLiteral("testurl: ") + defaultHost},
    };
    for (const Case& c : cases) {
        writeConfiguration(c.config);
        // Cleared per case because ProbeTestHost must log exactly one line: either the
        // missing-file notice or the host it chose.
        logLines.clear();
        EXPECT_EQ(ProbeTestHost(), c.host) << (c.config ? c.config : "no file");
        ASSERT_EQ(logLines.size(), 1);
        EXPECT_TRUE(logLines[0].endsWith(c.logLine)) << logLines[0].toStdString();
    }
}

// The bound of a reply held in memory comes from the same file; anything but
// a positive number keeps the default and says so in the log.
TEST_F(ConnectivityProbe, TheReplyBoundIsTheConfiguredOneOrTheDefault) {
    // A default-constructed settings object supplies the fallback, so the test does not pin the
    // default's value.
    const qint64 defaultBound = TZQXConnectionSettings().maxReplyBytes;
    struct Case {
        const char* config; // none: no configuration file
        qint64 bound;
        bool logged;
    } cases[] = {
        {nullptr, defaultBound, false},
        {"[user]\ntesturl=probe.example.org\n", defaultBound, false},
        {"[sync]\nmaxReplyBytes=1000\n", 1000, false},
        {"[sync]\nmaxReplyBytes= 5000000000 \n", 5000000000, false},
        {"[sync]\nmaxReplyBytes=lots\n", defaultBound, true},
        {"[sync]\nmaxReplyBytes=0\n", defaultBound, true},
        {"[sync]\nmaxReplyBytes=-5\n", defaultBound, true},
    };
    for (const Case& c : cases) {
        writeConfiguration(c.config);
        logLines.clear();
        // A bound above 32 bits, such as 5000000000 with spaces around it, is kept whole. Text,
        // zero or a negative number fall back and log one line naming maxReplyBytes. A missing
        // file or a missing key falls back without logging. maxArchiveBytes stays at its default
        // throughout.
        const TZQXConnectionSettings settings = ConfiguredConnectionSettings();
        EXPECT_EQ(settings.maxReplyBytes, c.bound) << (c.config ? c.config : "no file");
        EXPECT_EQ(settings.maxArchiveBytes, TZQXConnectionSettings().maxArchiveBytes);
        EXPECT_EQ(logLines.filter(QStringLiteral("maxReplyBytes")).size(), c.logged ? 1 : 0)
            << (c.config ? c.config : "no file");
    }
}

} // namespace
} // namespace vorn::sync

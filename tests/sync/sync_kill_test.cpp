// A synchronisation killed (SIGKILL) at each of its requests in turn: the
// store it leaves opens, passes SQLite's integrity check, holds every row a
// run killed later holds as well, never claims data it lacks, and a later run
// completes it.

#include "tests/domain/temp_home.h"
#include "tests/sync/sample_account.h"

#include <QDir>
#include <QMap>
#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

extern char** environ;

namespace vorn::sync {
namespace {

using synctest::FakeService;

// Row counts of the tables a synchronisation fills, and its flags.
using StoreState = QMap<QString, qint64>;

class SyncKill : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        synctest::ServeSampleAccount(service);
        service.onEveryRequest([this] {
            if (++requests == killAt && child > 0) ::kill(child, SIGKILL);
        });
    }

    // Runs the child to its end, killing it at request `at` (0: never): its
    // exit code, or -1 when it was killed.
    int runChild(int at) {
        requests = 0;
        killAt = at;
        const QByteArray program = VORN_SYNC_CHILD;
        const QByteArray url = service.url().toLocal8Bit();
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(url.constData()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ), 0);
        child = pid;
        int status = 0;
        ::waitpid(pid, &status, 0);
        child = 0;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    // What the store holds; "integrity" is SQLite's answer.
    StoreState readStore(QString& integrity) {
        StoreState state;
        sqlite3* db = nullptr;
        const QByteArray path = (dataFolder() + QStringLiteral("/VORNIDE.sdb")).toLocal8Bit();
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            integrity = QStringLiteral("cannot open");
            sqlite3_close(db);
            return state;
        }
        auto query = [db](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            QString text;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            sqlite3_finalize(statement);
            return text;
        };
        integrity = query("PRAGMA integrity_check");
        for (const char* table : {"IBF_FILE", "IBF_AREA", "IBF_AREA_ITEM", "IBF_CLIENT_INFO", "IBF_PROGRAM",
                                  "IBF_VALUE_LIST_MAPPING", "IBF_AREA_ITEM_CLASS_MAPPING_MODULE"})
            state[QString::fromLatin1(table)] =
                query(QByteArray("SELECT count(*) FROM ") + table).toLongLong();
        for (const char* flag : {"IS_PROGRAMS_DOWNLOADED", "IS_CLASS_MAPPINGS_LOADED", "IS_FILES_DOWNLOADED",
                                 "IS_AREA_ITEMS_DOWNLOADED"})
            state[QString::fromLatin1(flag)] =
                query(QByteArray("SELECT count(*) FROM QOSYNC_STATE WHERE ") + flag).toLongLong();
        sqlite3_close(db);
        return state;
    }

    FakeService service;
    std::atomic<int> requests{0};
    std::atomic<int> killAt{0};
    std::atomic<pid_t> child{0};
};

TEST_F(SyncKill, AStoreKilledAtAnyRequestStaysWholeAndARunCompletesIt) {
    StoreState earlier;
    int at = 1;
    for (;; ++at) {
        QDir(dataFolder()).removeRecursively();
        const int ended = runChild(at);
        if (ended != -1) { // the run ended before its request `at`
            EXPECT_EQ(ended, 0);
            break;
        }
        QString integrity;
        const StoreState killed = readStore(integrity);
        EXPECT_EQ(integrity, QStringLiteral("ok")) << "killed at request " << at;
        const qint64 files = killed.value(QStringLiteral("IBF_FILE"));
        for (const char* part : {"IBF_AREA", "IBF_AREA_ITEM", "IBF_CLIENT_INFO"})
            EXPECT_EQ(killed.value(QString::fromLatin1(part)), files) << part << " at request " << at;
        EXPECT_TRUE(killed.value(QStringLiteral("IBF_PROGRAM")) == 0 ||
                    killed.value(QStringLiteral("IBF_PROGRAM")) == 2)
            << "at request " << at;
        // A flag set says its data is there.
        const auto v = [&killed](const char* key) { return killed.value(QString::fromLatin1(key)); };
        EXPECT_TRUE(!v("IS_PROGRAMS_DOWNLOADED") || v("IBF_PROGRAM") == 2) << "at request " << at;
        EXPECT_TRUE(!v("IS_FILES_DOWNLOADED") || files == 2) << "at request " << at;
        EXPECT_TRUE(!v("IS_CLASS_MAPPINGS_LOADED") || v("IBF_VALUE_LIST_MAPPING") == 1)
            << "at request " << at;
        EXPECT_TRUE(!v("IS_AREA_ITEMS_DOWNLOADED") ||
                    QFile::exists(dataFolder() + QStringLiteral("/CSV/Lighting.csv")))
            << "at request " << at;
        // The same run killed later holds at least what it held before.
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
            EXPECT_GE(killed.value(it.key()), it.value()) << it.key().toStdString() << " at request " << at;
        earlier = killed;

        // A later run completes the store; tried at every third point, as
        // each run is a process of its own.
        if (at % 3 != 1) continue;
        EXPECT_EQ(runChild(0), 0) << "resumed after request " << at;
        const StoreState resumed = readStore(integrity);
        EXPECT_EQ(integrity, QStringLiteral("ok")) << "resumed after request " << at;
        EXPECT_EQ(resumed.value(QStringLiteral("IBF_FILE")), 2) << "resumed after request " << at;
        EXPECT_EQ(resumed.value(QStringLiteral("IBF_PROGRAM")), 2) << "resumed after request " << at;
        EXPECT_EQ(QDir(dataFolder()).entryList({QStringLiteral("*.bak")}), QStringList()) << at;
    }
    // Every request of a whole first synchronisation was a point of the kill.
    EXPECT_GT(at, 10);
}

} // namespace
} // namespace vorn::sync

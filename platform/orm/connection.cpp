/*
 * Wraps the SQLite C API for the mapping layer. Statement owns one prepared statement, binds
 * QVariant parameters by their runtime type and steps it, raising ESQLiteException on any result
 * other than a row or done. TSQLiteNativeConnectionAdapter opens its file lazily through handle(),
 * so every call that needs the database connects first. It keeps statements cached by SQL text and
 * savepoint statements cached by depth, and Disconnect finalises both before closing. Transaction
 * issues "begin immediate" when no transaction is open; otherwise it uses a savepoint numbered
 * from the adapter's shared m_savepointDepth, which rises when a nested scope opens and falls when
 * it ends.
 */
#include "platform/orm/connection.h"

#include "platform/orm/exceptions.h"
#include "platform/orm/value_traits.h"

#include <QDateTime>
#include <QTime>
#include <QUuid>
#include <sqlite3.h>

namespace vorn::orm {

namespace {

// The message is SQLite's last error on db, prefixed with the context when one is given; a null db
// yields "no connection".
[[noreturn]] void raise(sqlite3* db, const QString& context) {
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no connection");
    throw ESQLiteException(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

} // namespace

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db) {
    // sqlite3_prepare16_v2 takes a length in bytes, so UTF-16 code units are doubled: "SELECT 1"
    // is 8 units and 16 bytes. On failure any partial handle is finalised and the SQL text becomes
    // the error context.
    const int rc = sqlite3_prepare16_v2(db, sql.utf16(), static_cast<int>(sql.size() * 2), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        raise(db, sql);
    }
}

// The source keeps its connection pointer but loses its statement, so its destructor finalises
// nothing.
Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
}

// The statement this object already held is finalised before it takes over the other's.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, const QVariant& value) {
    // Both an invalid and a null QVariant bind SQL NULL.
    if (!value.isValid() || value.isNull()) {
        sql::bindNull(m_stmt, index);
        return;
    }
    // Booleans become 1 or 0, and every integer width is widened to 64 bits. Types without a case,
    // such as QDate, are bound as their toString() text.
    switch (value.userType()) {
    case QMetaType::Bool:
        sql::bindInt(m_stmt, index, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        sql::bindInt(m_stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sql::bindDouble(m_stmt, index, value.toDouble());
        return;
    case QMetaType::QUuid:
        sql::bindGuid(m_stmt, index, value.toUuid());
        return;
    case QMetaType::QDateTime:
        sql::bindDateTime(m_stmt, index, value.toDateTime());
        return;
    case QMetaType::QTime:
        sql::bindTime(m_stmt, index, value.toTime());
        return;
    default:
        sql::bindText(m_stmt, index, value.toString());
        return;
    }
}

// SQLite parameters are 1-based, so values[0] binds parameter 1.
void Statement::bindAll(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

// On error the message is read before the reset, and the reset leaves the statement usable for
// another run.
bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw ESQLiteException(text);
}

// This is a no-op on a default or moved-from statement. Clearing the bindings sets every parameter
// to NULL, so values from the last run cannot leak into the next.
void Statement::reset() noexcept {
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

TSQLiteNativeConnectionAdapter::TSQLiteNativeConnectionAdapter(QString fileName)
    : m_fileName(std::move(fileName)) {}

TSQLiteNativeConnectionAdapter::~TSQLiteNativeConnectionAdapter() {
    Disconnect();
}

// Repeated calls do nothing once open. The file is opened read-write and created when missing.
void TSQLiteNativeConnectionAdapter::Connect() {
    if (m_db) return;
    const QByteArray path = m_fileName.toUtf8();
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle that carries the message; a null handle means
        // SQLite could not allocate one. The handle is closed in both cases.
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw ESQLiteException(QStringLiteral("Cannot open %1: %2").arg(m_fileName, text));
    }
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
}

void TSQLiteNativeConnectionAdapter::SetBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(handle(), milliseconds);
}

// The cached Statement objects are deleted first, so their destructors finalise them before the
// handle is closed.
void TSQLiteNativeConnectionAdapter::Disconnect() {
    qDeleteAll(m_cache);
    m_cache.clear();
    m_savepointStatements.clear();
    if (m_db) {
        // close_v2: statements still held elsewhere (an object manager's) keep
        // the handle alive until they are finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

sqlite3* TSQLiteNativeConnectionAdapter::handle() {
    Connect();
    return m_db;
}

// sqlite3_exec runs every statement in the text. Its error string is allocated by SQLite, so it is
// copied first and then released with sqlite3_free.
void TSQLiteNativeConnectionAdapter::Execute(const QString& sqlText) {
    const QByteArray utf8 = sqlText.toUtf8();
    char* error = nullptr;
    if (sqlite3_exec(handle(), utf8.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        throw ESQLiteException(text);
    }
}

// Only the first statement of the text is compiled. Result rows are stepped through and discarded.
void TSQLiteNativeConnectionAdapter::Execute(const QString& sqlText, const QVariantList& params) {
    Statement stmt(handle(), sqlText);
    stmt.bindAll(params);
    while (stmt.step()) {
    }
}

Statement TSQLiteNativeConnectionAdapter::prepare(const QString& sqlText) {
    return Statement(handle(), sqlText);
}

// The cache is keyed by the exact SQL text. The first request prepares and stores the statement,
// and the reference stays valid until Disconnect deletes it.
Statement& TSQLiteNativeConnectionAdapter::cachedStatement(const QString& sqlText) {
    auto it = m_cache.find(sqlText);
    if (it != m_cache.end()) return **it;
    auto* stmt = new Statement(handle(), sqlText);
    m_cache.insert(sqlText, stmt);
    return *stmt;
}

// The statement is reset on success and on failure, so its next use starts clean.
void TSQLiteNativeConnectionAdapter::runCached(const QString& sqlText) {
    Statement& stmt = cachedStatement(sqlText);
    try {
        while (stmt.step()) {
        }
    } catch (...) {
        stmt.reset();
        throw;
    }
    stmt.reset();
}

void TSQLiteNativeConnectionAdapter::runSavepoint(int depth, SavepointStep step) {
    // Savepoints are named by depth, so each statement is prepared once.
    const std::size_t index = static_cast<std::size_t>(depth) * 3 + step;
    if (m_savepointStatements.size() <= index) m_savepointStatements.resize(index + 1);
    auto& stmt = m_savepointStatements[index];
    if (!stmt) {
        static const char* const verbs[] = {"SAVEPOINT vorn_sp_%1", "RELEASE vorn_sp_%1",
                                            "ROLLBACK TO vorn_sp_%1"};
        stmt = std::make_unique<Statement>(handle(), QString::fromLatin1(verbs[step]).arg(depth));
    }
    try {
        while (stmt->step()) {
        }
    } catch (...) {
        stmt->reset();
        throw;
    }
    stmt->reset();
}

void TSQLiteNativeConnectionAdapter::EnableForeignKeys() {
    Execute(QStringLiteral("PRAGMA foreign_keys = on"));
}
void TSQLiteNativeConnectionAdapter::DisableForeignKeys() {
    Execute(QStringLiteral("PRAGMA foreign_keys = off"));
}

bool TSQLiteNativeConnectionAdapter::ForeignKeysEnabled() {
    Statement stmt = prepare(QStringLiteral("PRAGMA foreign_keys"));
    return stmt.step() && sqlite3_column_int(stmt.handle(), 0) != 0;
}

bool TSQLiteNativeConnectionAdapter::InTransaction() {
    return sqlite3_get_autocommit(handle()) == 0;
}

QString TSQLiteNativeConnectionAdapter::lastErrorText() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

// Masking with 0xff reduces an extended result code to its primary code; for example, any
// SQLITE_BUSY variant compares equal to SQLITE_BUSY.
bool TSQLiteNativeConnectionAdapter::lastErrorWasBusy() const {
    if (!m_db) return false;
    const int code = sqlite3_errcode(m_db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

TSQLiteNativeConnectionAdapter::Transaction::Transaction(TSQLiteNativeConnectionAdapter& connection)
    : m_connection(connection) {
    // The depth is raised before the savepoint runs so the savepoint is named by it, and it is
    // lowered again if the savepoint fails.
    if (connection.InTransaction()) {
        // Named by nesting depth, so the few statements are prepared once and reused.
        m_level = ++connection.m_savepointDepth;
        try {
            connection.runSavepoint(m_level, Begin);
        } catch (...) {
            --connection.m_savepointDepth;
            throw;
        }
    } else {
        // "immediate" takes the write lock at the start rather than at the first write.
        connection.Execute(QStringLiteral("begin immediate"));
    }
}

TSQLiteNativeConnectionAdapter::Transaction::~Transaction() {
    if (m_active) {
        try {
            Rollback();
        } catch (...) {
            // Nothing may leave a destructor; the connection reports the state on next use.
        }
    }
}

void TSQLiteNativeConnectionAdapter::Transaction::Commit() {
    if (!m_active) return;
    if (m_level == 0) {
        // A failing commit (a deferred foreign key, a busy file) leaves the
        // transaction open: stay active so that it is rolled back.
        m_connection.Execute(QStringLiteral("commit"));
        m_active = false;
    } else {
        // For a savepoint, the scope is marked inactive and the depth lowered before RELEASE runs.
        m_active = false;
        --m_connection.m_savepointDepth;
        m_connection.runSavepoint(m_level, Release);
    }
}

void TSQLiteNativeConnectionAdapter::Transaction::Rollback() {
    if (!m_active) return;
    // The scope is marked inactive first, so a failing rollback is not retried by the destructor.
    m_active = false;
    if (m_level == 0) {
        // When SQLite has already ended the transaction, the explicit "rollback" is skipped, since
        // it would raise.
        if (m_connection.InTransaction()) m_connection.Execute(QStringLiteral("rollback"));
    } else {
        --m_connection.m_savepointDepth;
        // ROLLBACK TO undoes the work but leaves the savepoint on the stack; the RELEASE that
        // follows removes it.
        m_connection.runSavepoint(m_level, RollbackTo);
        m_connection.runSavepoint(m_level, Release);
    }
}

} // namespace vorn::orm

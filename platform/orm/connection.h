#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorn::orm {

// A prepared statement; finalised when destroyed.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const QString& sql);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    sqlite3_stmt* handle() const noexcept { return m_stmt; }
    explicit operator bool() const noexcept { return m_stmt != nullptr; }

    // Binds one parameter (1-based) from its QVariant form: invalid -> NULL,
    // Booleans and integers as integers, QUuid as braced upper-case text,
    // date-times and times as text; everything else as text.
    void bind(int index, const QVariant& value);
    void bindAll(const QVariantList& values);
    // One step; true when a row is available. Raises ESQLiteException on error.
    bool step();
    // Resets and clears the bindings so that the statement can be reused.
    void reset() noexcept;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// The SQLite connection on one database file (created when missing). The file
// opens on first use. Statements handed out by cachedStatement() stay owned by
// the connection and are finalised when it closes.
class TSQLiteNativeConnectionAdapter {
public:
    explicit TSQLiteNativeConnectionAdapter(QString fileName);
    ~TSQLiteNativeConnectionAdapter();
    TSQLiteNativeConnectionAdapter(const TSQLiteNativeConnectionAdapter&) = delete;
    TSQLiteNativeConnectionAdapter& operator=(const TSQLiteNativeConnectionAdapter&) = delete;

    const QString& fileName() const noexcept { return m_fileName; }
    void Connect();
    void Disconnect();
    bool IsConnected() const noexcept { return m_db != nullptr; }
    // How long a statement waits for another connection's lock (5 s at first).
    void SetBusyTimeout(int milliseconds);
    sqlite3* handle();

    // Runs SQL without parameters (several statements allowed).
    void Execute(const QString& sql);
    // Runs one statement with its parameters bound in order.
    void Execute(const QString& sql, const QVariantList& params);
    Statement prepare(const QString& sql);
    // A prepared statement kept for reuse, reset and unbound.
    Statement& cachedStatement(const QString& sql);

    // "PRAGMA foreign_keys = on" / "PRAGMA foreign_keys = off".
    void EnableForeignKeys();
    void DisableForeignKeys();
    bool ForeignKeysEnabled();

    bool InTransaction();
    QString lastErrorText() const;
    // Whether the call that failed last could not have a lock another
    // connection holds on the file (busy or locked).
    bool lastErrorWasBusy() const;

    // A transaction scope: "begin immediate" at the outermost level, a savepoint
    // inside another transaction, so a failing inner write is undone on its own.
    // Rolled back when destroyed without Commit().
    class Transaction {
    public:
        explicit Transaction(TSQLiteNativeConnectionAdapter& connection);
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();
        void Commit();
        void Rollback();
        bool isActive() const noexcept { return m_active; }

    private:
        TSQLiteNativeConnectionAdapter& m_connection;
        int m_level = 0; // 0 at the outermost level, else the savepoint's depth
        bool m_active = true;
    };

private:
    void runCached(const QString& sql);
    enum SavepointStep { Begin, Release, RollbackTo };
    void runSavepoint(int depth, SavepointStep step);

    QString m_fileName;
    sqlite3* m_db = nullptr;
    QHash<QString, Statement*> m_cache;
    int m_savepointDepth = 0;
    std::vector<std::unique_ptr<Statement>> m_savepointStatements; // 3 per depth
};

} // namespace vorn::orm

// Inserting 10,000 wide entities (about 230 columns each) through the object
// manager, next to the same rows written with one raw prepared statement; both
// in one transaction on a fresh file. The counters give both times and their
// ratio: the best of the iterations, in CPU time of the thread, so that other
// work on a shared machine does not decide the figures.

#include "platform/orm/database_manager.h"
#include "platform/orm/entity_builder.h"
#include "platform/orm/object_manager.h"

#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <sqlite3.h>

namespace vorn::orm::bench {

// One ID column, four scalar columns and 70+20+50+50+10+20 = 220 slot columns, 225 in all.
// rawInsertSeconds binds exactly that many parameters per row.
class TBENCH_Wide : public Entity {
    VORN_ENTITY(TBENCH_Wide)
public:
    QUuid ID;
    QString FName;
    QString FClassIdentifier;
    Nullable<qint32> FItemCount;
    Nullable<double> FMaterialCost;
    std::array<Nullable<double>, 70> FF;
    std::array<Nullable<qint32>, 20> FI;
    std::array<Nullable<bool>, 50> FB;
    std::array<Nullable<QString>, 50> FS100_;
    std::array<Nullable<QString>, 10> FSExpressions;
    std::array<Nullable<QString>, 20> FNote;
};

VORN_DEFINE_ENTITY(TBENCH_Wide)
void TBENCH_Wide::describe(EntityBuilder<TBENCH_Wide>& b) {
    // rawInsertSeconds binds its values in this same order (id, the four scalars, then the
    // families as listed), so both places must change together.
    b.id(&TBENCH_Wide::ID);
    b.column(QStringLiteral("Name"), &TBENCH_Wide::FName);
    b.column(QStringLiteral("ClassIdentifier"), &TBENCH_Wide::FClassIdentifier).length(64);
    b.column(QStringLiteral("ItemCount"), &TBENCH_Wide::FItemCount);
    b.column(QStringLiteral("MaterialCost"), &TBENCH_Wide::FMaterialCost);
    // Each family maps its array one element per column.
    b.slotFamily(QStringLiteral("F"), &TBENCH_Wide::FF);
    b.slotFamily(QStringLiteral("I"), &TBENCH_Wide::FI);
    b.slotFamily(QStringLiteral("B"), &TBENCH_Wide::FB);
    b.slotFamily(QStringLiteral("S100_"), &TBENCH_Wide::FS100_).length(100);
    b.slotFamily(QStringLiteral("SExpressions"), &TBENCH_Wide::FSExpressions);
    b.slotFamily(QStringLiteral("Note"), &TBENCH_Wide::FNote);
}

namespace {

// VORN_BENCH_ROWS overrides the row count (a profiler run wants fewer).
const int kRows = qEnvironmentVariableIsSet("VORN_BENCH_ROWS") ? qEnvironmentVariableIntValue("VORN_BENCH_ROWS") : 10000;

// Counts only this thread's CPU time, so sleeping and other threads do not add to it; e.g. 2 s and
// 500,000,000 ns give 2.5.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Fills about half the slots, as a typical item does.
std::vector<std::unique_ptr<TBENCH_Wide>> makeRows(bool withIds) { // NOLINT
    std::vector<std::unique_ptr<TBENCH_Wide>> rows;
    rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        auto e = std::make_unique<TBENCH_Wide>();
        // Both inserts call this with false: the raw loop and the layer each generate their own
        // ids while saving.
        if (withIds) e->ID = QUuid::createUuid();
        e->FName = QStringLiteral("Item %1").arg(r);
        e->FClassIdentifier = QStringLiteral("LIGHTING_FIXTURE");
        e->FItemCount = r;
        for (std::size_t i = 0; i < e->FF.size(); i += 2)
            e->FF[i] = r * 0.5 + static_cast<double>(i);
        for (std::size_t i = 0; i < e->FI.size(); i += 2)
            e->FI[i] = r + static_cast<int>(i);
        for (std::size_t i = 0; i < e->FB.size(); i += 2)
            e->FB[i] = (i & 2) != 0;
        for (std::size_t i = 0; i < e->FS100_.size(); i += 2)
            e->FS100_[i] = QStringLiteral("value %1").arg(i);
        e->FSExpressions[0] = QStringLiteral("F1 * F2");
        rows.push_back(std::move(e));
    }
    return rows;
}

// Builds a fresh database in a temporary directory for each run. dir is declared before
// connection, so the connection closes before the directory is removed.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<TSQLiteNativeConnectionAdapter> connection;
    Store() {
        TBENCH_Wide::descriptor(); // registers the class before the schema is built
        connection =
            std::make_unique<TSQLiteNativeConnectionAdapter>(dir.filePath(QStringLiteral("bench.sdb")));
        connection->EnableForeignKeys();
        TDatabaseManager(*connection).BuildDatabase();
    }
};

// Chooses the binding at compile time. qint32 and bool go through int64. Text is bound as UTF-16
// with its length in bytes (size × 2), and SQLITE_TRANSIENT makes SQLite copy the text before the
// call returns.
template <class T> void bindNullable(sqlite3_stmt* s, int i, const Nullable<T>& v) {
    if (v.IsNull())
        sqlite3_bind_null(s, i);
    else if constexpr (std::is_same_v<T, double>)
        sqlite3_bind_double(s, i, v.Value());
    else if constexpr (std::is_same_v<T, QString>)
        sqlite3_bind_text16(s, i, v.Value().utf16(), static_cast<int>(v.Value().size() * 2),
                            SQLITE_TRANSIENT);
    else
        sqlite3_bind_int64(s, i, static_cast<qint64>(v.Value()));
}

double rawInsertSeconds() {
    Store store;
    auto rows = makeRows(false);
    const TableMapping& table = TMappingExplorer::Default().table(TBENCH_Wide::descriptor());
    // The clock starts after the store and the rows are built; the transaction, prepare and commit
    // are timed, as in layerInsertSeconds.
    const double start = threadSeconds();
    TSQLiteNativeConnectionAdapter::Transaction tx(*store.connection);
    Statement stmt = store.connection->prepare(table.insertSql);
    sqlite3_stmt* s = stmt.handle();
    for (const auto& e : rows) {
        // SQLite parameters are 1-based.
        int i = 1;
        e->ID = QUuid::createUuid(); // the layer generates ids while it saves; so does this loop
        const QString id = e->ID.toString(QUuid::WithBraces).toUpper();
        sqlite3_bind_text16(s, i++, id.utf16(), static_cast<int>(id.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(s, i++, e->FName.utf16(), static_cast<int>(e->FName.size() * 2),
                            SQLITE_TRANSIENT);
        sqlite3_bind_text16(s, i++, e->FClassIdentifier.utf16(),
                            static_cast<int>(e->FClassIdentifier.size() * 2), SQLITE_TRANSIENT);
        bindNullable(s, i++, e->FItemCount);
        bindNullable(s, i++, e->FMaterialCost);
        for (const auto& v : e->FF)
            bindNullable(s, i++, v);
        for (const auto& v : e->FI)
            bindNullable(s, i++, v);
        for (const auto& v : e->FB)
            bindNullable(s, i++, v);
        for (const auto& v : e->FS100_)
            bindNullable(s, i++, v);
        for (const auto& v : e->FSExpressions)
            bindNullable(s, i++, v);
        for (const auto& v : e->FNote)
            bindNullable(s, i++, v);
        // reset readies the same prepared statement for the next row, whose bindings then
        // overwrite every parameter.
        stmt.step();
        stmt.reset();
    }
    tx.Commit();
    return threadSeconds() - start;
}

double layerInsertSeconds() {
    Store store;
    auto rows = makeRows(false);
    TObjectManager manager(*store.connection);
    const double start = threadSeconds();
    TSQLiteNativeConnectionAdapter::Transaction tx(*store.connection);
    // release gives up the unique_ptr's ownership before Save receives the pointer.
    for (auto& e : rows)
        manager.Save(e.release());
    tx.Commit();
    return threadSeconds() - start;
}

void BM_InsertWideEntities(benchmark::State& state) {
    // Starts far above any real time so the first min takes the measured value.
    double raw = 1e9;
    double layer = 1e9;
    for (auto _ : state) {
        raw = std::min(raw, rawInsertSeconds());
        layer = std::min(layer, layerInsertSeconds());
    }
    // n is 1, so the figures are for the whole insert of kRows rows, not per row.
    const double n = 1;
    state.counters["columns"] =
        static_cast<double>(TMappingExplorer::Default().table(TBENCH_Wide::descriptor()).columns.size());
    state.counters["raw_ms"] = raw / n * 1000.0;
    state.counters["layer_ms"] = layer / n * 1000.0;
    // Above 1 means the layer is slower, e.g. raw 0.2 s and layer 0.5 s give 2.5; a zero raw time
    // yields 0 rather than a division by zero.
    state.counters["ratio"] = raw > 0 ? layer / raw : 0;
}
// Five iterations, each running both inserts once; the counters report the best of the five.
BENCHMARK(BM_InsertWideEntities)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace vorn::orm::bench

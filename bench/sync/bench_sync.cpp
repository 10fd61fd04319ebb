// Reading one large audit file (20 areas of 500 items each, about half of each
// item's slots filled) from its entity-graph JSON into a fresh local store, as
// the file download does: parse, read with identities matched against the
// store, write in one transaction. The counters give the time and the items
// per second, the best of the iterations in CPU time of the thread.

#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/store/local_database.h"
#include "sync/entity_graph_writer.h"
#include "sync/sync_store.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

namespace vorn::sync::bench {
namespace {

constexpr int kAreas = 20;
constexpr int kItemsPerArea = 500;

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

QString largeFileJson() {
    RegisterLocalStoreEntities();
    std::vector<std::unique_ptr<orm::Entity>> owned;
    auto file = std::make_unique<TIBF_File>();
    file->ID = QUuid::createUuid();
    for (int a = 0; a < kAreas; ++a) {
        auto* area = new TIBF_Area;
        owned.emplace_back(area);
        area->ID = QUuid::createUuid();
        area->SetName(QStringLiteral("Area %1").arg(a));
        file->Areas().append(area);
        for (int i = 0; i < kItemsPerArea; ++i) {
            auto* item = new TIBF_AreaItem;
            owned.emplace_back(item);
            item->ID = QUuid::createUuid();
            item->SetName(QStringLiteral("Lamp %1").arg(i));
            item->SetClassIdentifier(QStringLiteral("LIGHTING_FIXTURE"));
            for (int n = 1; n <= 70; n += 2)
                item->SetF(n, i * 0.5 + n);
            for (int n = 1; n <= 20; n += 2)
                item->SetI(n, i + n);
            for (int n = 1; n <= 50; n += 2)
                item->SetS100(n, QStringLiteral("value %1").arg(n));
            area->AreaItems().append(item);
        }
    }
    TTarvickJsonSerializer writer;
    return writer.ToJson(file.get());
}

void BM_ReadLargeAuditFileIntoStore(benchmark::State& state) {
    const QString text = largeFileJson();
    double best = 1e9;
    for (auto _ : state) {
        QTemporaryDir dir;
        TLocalDatabase store(dir.filePath(QStringLiteral("VORNIDE.sdb")));
        objectStore = &store;
        const double start = threadSeconds();
        TIBF_File* file = syncstore::StoreFileGraph(text, nullptr);
        best = std::min(best, threadSeconds() - start);
        benchmark::DoNotOptimize(file);
        objectStore = nullptr;
    }
    state.counters["json_mb"] = static_cast<double>(text.toUtf8().size()) / 1e6;
    state.counters["store_ms"] = best * 1000.0;
    state.counters["items_per_s"] = kAreas * kItemsPerArea / best;
}
BENCHMARK(BM_ReadLargeAuditFileIntoStore)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace vorn::sync::bench

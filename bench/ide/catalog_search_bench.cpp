// The item selection's catalog search on an index of 50,000 entries: reading
// the index file once, and filtering the list again for each typed letter of
// a search text (the proxy model re-filters; the file is not read again).

#include "ide/catalog_search.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace vorn::ide::bench {
namespace {

constexpr int kEntries = 50000;

QString writeIndex(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("searchIndex.csv"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const char* classes[] = {"LED Fixture", "Boiler", "Chiller", "Motor", "Pump"};
    for (int i = 0; i < kEntries; ++i) {
        const QString line =
            QStringLiteral("\"Item %1 >><<model %2>><< watts\",%3,{%4-0000-0000-0000-000000000000},"
                           "x,Caption %1\r\n")
                .arg(i)
                .arg(i % 977)
                .arg(QString::fromLatin1(classes[i % 5]))
                .arg(i, 8, 16, QLatin1Char('0'));
        file.write(line.toUtf8());
    }
    return path;
}

void ReadIndex(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeIndex(dir);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSearchIndex(path).size());
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(ReadIndex)->Unit(benchmark::kMillisecond);

void FilterAsTyped(benchmark::State& state) {
    QTemporaryDir dir;
    SearchItemModel model;
    model.setItems(ReadSearchIndex(writeIndex(dir)));
    CatalogFilter filter;
    filter.setSourceModel(&model);
    const QString typed = QStringLiteral("model 97");
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n)
            filter.setSearchText(typed.left(n));
        benchmark::DoNotOptimize(filter.rowCount());
        filter.setSearchText(QString());
    }
    state.SetItemsProcessed(state.iterations() * typed.size());
}
BENCHMARK(FilterAsTyped)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorn::ide::bench

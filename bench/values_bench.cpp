// Hot paths of script values: copies, the trivial arithmetic paths, short
// string concatenation and strict text-to-number conversion.
#include "engine/model/script_values.h"
#include "engine/model/variant.h"
#include "platform/rtl/conversions.h"

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

// Each iteration times only the copy; DoNotOptimize keeps the copied value from being dropped as
// unused.
void BM_CopyInteger(benchmark::State& state) {
    const Variant source = 42;
    for (auto _ : state) {
        Variant copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyInteger);

void BM_CopyString(benchmark::State& state) {
    const Variant source = QStringLiteral("shared text");
    for (auto _ : state) {
        Variant copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyString);

// The operand-kind check and inline payloads an add of two integers needs.
void BM_AddIntegers(benchmark::State& state) {
    Variant a = 40, b = 2, result;
    for (auto _ : state) {
        // Passing a to DoNotOptimize on every pass hides its value from the optimizer, so 40 + 2
        // cannot be folded into a constant 42 outside the loop.
        benchmark::DoNotOptimize(a);
        // Both kind checks are part of what is timed; the raw payloads are read and added only
        // when both succeed.
        if (a.kind() == varInteger && b.kind() == varInteger)
            result = Variant(std::int64_t(a.rawInt() + b.rawInt()));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AddIntegers);

void BM_AddDoubles(benchmark::State& state) {
    Variant a = 40.5, b = 1.5, result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        if (a.kind() == varDouble && b.kind() == varDouble) result = Variant(a.rawDouble() + b.rawDouble());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AddDoubles);

void BM_ConcatShortStrings(benchmark::State& state) {
    const Variant a = QStringLiteral("Hello, "), b = QStringLiteral("world");
    for (auto _ : state) {
        // Timed per iteration: reading both raw strings, joining them and wrapping the joined text
        // in a new Variant.
        Variant result = Variant(a.rawString() + b.rawString());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ConcatShortStrings);

void BM_StrToFloat(benchmark::State& state) {
    const QString text = QStringLiteral("12345.678");
    // The settings are built once outside the loop, so only the conversion of the nine-character
    // text is timed.
    const FormatSettings settings = FormatSettings::invariant();
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToFloat(text, settings));
}
BENCHMARK(BM_StrToFloat);

void BM_VarToStrDouble(benchmark::State& state) {
    // Installed once before the timed loop, so the settings change stays out of the measurement.
    setFormatSettings(FormatSettings::invariant());
    const Variant value = 1234.5678;
    for (auto _ : state)
        benchmark::DoNotOptimize(VarToStr(value));
}
BENCHMARK(BM_VarToStrDouble);

} // namespace
} // namespace vorn

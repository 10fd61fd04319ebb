#pragma once

// A small host class for the host-call benchmark (bench/run): registered only
// when vorn-script is given --bench-sample, never by the IDE or the project host.

#include <QString>
#include <cstdint>

namespace vorn {

class TatCustomScripter;

class TBenchSample {
public:
    std::int32_t Weigh(std::int32_t base, const QString& text) const {
        return base + std::int32_t(text.size());
    }
};

// Defines the class TBenchSample and the object BenchSample (`sample`, which
// outlives the scripter's runs).
void RegisterBenchSample(TatCustomScripter& scripter, TBenchSample& sample);

} // namespace vorn

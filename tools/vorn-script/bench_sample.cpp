/*
 * Describes TBenchSample's Weigh method through RTTI, then adds a caller-owned sample to the
 * scripter as the script object BenchSample, typed by that class.
 */
#include "tools/vorn-script/bench_sample.h"

#include "engine/scripting/scripter.h"
#include "platform/rtti/builders.h"

namespace vorn {

// Scripts call Weigh with its parameters named Base and Text.
VORN_RTTI_CLASS(TBenchSample, rtti::ClassBuilder<TBenchSample>("TBenchSample")
                                  .method<&TBenchSample::Weigh>("Weigh", {"Base", "Text"}))

void RegisterBenchSample(TatCustomScripter& scripter, TBenchSample& sample) {
    scripter.DefineClassByRTTI(rtti::classOf<TBenchSample>());
    scripter.AddObject(QStringLiteral("BenchSample"), &sample, rtti::classOf<TBenchSample>());
}

} // namespace vorn

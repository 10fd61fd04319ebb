#pragma once

#include <functional>

namespace vorn {

class TatVirtualMachine;

// The yield hook with which a host keeps its window alive while a script
// runs: every kHookCallsPerYield calls of the machine's yield hook (the
// execution loop calls it every so many jumps back, and after every traced
// step) it calls `yield` unless the run is paused, so that Pause and
// Script reset reach even an endless loop. The IDE's run controller and the
// console host's debug mode arm the same hook.
class ScriptYieldHook {
public:
    static constexpr int kHookCallsPerYield = 50000;

    explicit ScriptYieldHook(std::function<void()> yield) : m_yield(std::move(yield)) {}
    ScriptYieldHook(const ScriptYieldHook&) = delete;
    ScriptYieldHook& operator=(const ScriptYieldHook&) = delete;

    // Arms the machine's yield hook with this one, the count started anew.
    void arm(TatVirtualMachine& machine);
    static void disarm(TatVirtualMachine& machine);

private:
    static void onHook(void* self, TatVirtualMachine& machine);

    std::function<void()> m_yield;
    int m_countdown = kHookCallsPerYield;
};

} // namespace vorn

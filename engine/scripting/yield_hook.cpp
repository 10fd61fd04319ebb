/*
 * Calls the host's yield callback once every kHookCallsPerYield yield-hook calls, unless the run
 * is paused.
 */
#include "engine/scripting/yield_hook.h"

#include "engine/runtime/virtual_machine.h"

namespace vorn {

void ScriptYieldHook::arm(TatVirtualMachine& machine) {
    m_countdown = kHookCallsPerYield;
    machine.SetYieldHook({&ScriptYieldHook::onHook, this});
}

void ScriptYieldHook::disarm(TatVirtualMachine& machine) {
    machine.SetYieldHook({});
}

void ScriptYieldHook::onHook(void* self, TatVirtualMachine& machine) {
    auto& hook = *static_cast<ScriptYieldHook*>(self);
    // With 50000, the 50000th call reaches the callback and restarts the count.
    if (--hook.m_countdown > 0) return;
    hook.m_countdown = kHookCallsPerYield;
    if (!machine.Paused() && hook.m_yield) hook.m_yield();
}

} // namespace vorn

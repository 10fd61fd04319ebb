#pragma once

// The frame-stack helpers of the execution loop and its traced steps.

#include "engine/runtime/virtual_machine.h"

namespace vorn {

inline void TatVirtualMachine::restoreFrame(const SavedFrame& saved) {
    if (!FHalted) FNextInstruction = saved.next;
    --FDebugStackLevel;
    leaveNesting();
    FStackTop = saved.entryTop;
    setRegisters(saved.registers);
}

inline void TatVirtualMachine::leaveFrame() {
    const SavedFrame saved = m_frames.back();
    m_frames.pop_back();
    restoreFrame(saved);
    FStackTop -= saved.argCount;
}

} // namespace vorn

// Linking: every instruction gets its handler and its resolved targets (jump
// targets, callees, classes, fixed instances and member procedures), so that
// the execution loop neither searches nor decodes.

#include "engine/runtime/host_call_site.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_internal.h"

#include <vector>

namespace vorn {

using namespace vm_detail;

namespace {

// The handler runs the current instruction of whichever machine calls it.
void computeThunk(void*, TatVirtualMachine& machine) {
    if (TSimplifiedCode* code = machine.CurrentInstruction()) machine.ComputeInstruction(*code);
}

} // namespace

TGenericProc TatVirtualMachine::ComputeProc() {
    return GenericProc(TMachineProc{&computeThunk, this});
}

void TatVirtualMachine::SolveAbsoluteAddressing() {
    if (!FScript || FScript->solvedAddressing()) return;
    if (!FScript->isCompiled()) FScript->compile();

    const int count = FScript->codeLine() + 1;
    std::vector<TSimplifiedCode*> list;
    list.reserve(std::max(count, 0));
    for (TSimplifiedCode* code = FScript->firstInstruction(); code && int(list.size()) < count;
         code = code->Next) {
        code->Dummy = 0;
        list.push_back(code);
    }
    auto at = [&](std::int32_t index) -> TSimplifiedCode* {
        return index >= 0 && index < int(list.size()) ? list[std::size_t(index)] : nullptr;
    };

    const TGenericProc compute = ComputeProc();
    m_constants.clear();
    m_hostCallSites.clear();
    m_entryPoints.clear();

    for (TSimplifiedCode* code : list) {
        code->Compute = compute;
        code->vPointer = nullptr;
        switch (code->OpCode) {
        case inPrepare: { // the first routine of a name is its entry
            const QString key = foldedName(code->vString);
            if (!m_entryPoints.contains(key)) m_entryPoints.insert(key, code);
            break;
        }
        case inPushClass:
        case inCastClass:
            if (code->vInteger != -1) code->vPointer = linkClass(code->vInteger, code->vString);
            break;
        case inCall:
            if (TSimplifiedCode* external = FScript->externalCallTarget(*code)) {
                code->vPointer = external;
                break;
            }
            [[fallthrough]];
        case inJumpIfFalse:
        case inJumpIfTrue:
        case inJump:
        case inVarTest:
        case inVarTestInteger:
        case inVarTestDouble:
        case inVarTestVar:
        case inTestIfFalse:
        case inTestIfTrue:
            code->vPointer = at(code->vInteger);
            break;
        case inVarTestString:
            code->vPointer = at(code->vInteger);
            // The tested text, ready to compare without allocating.
            m_constants.emplace_back(code->vString.left(std::max(code->vInteger3, 0)));
            code->vPointer2 = &m_constants.back();
            break;
        case inTryFinally:
        case inTryExcept:
            code->vPointer = at(code->vInteger);
            code->vPointer2 = at(code->vInteger2);
            // The loops of try blocks stop there: no handler may step over them.
            for (void* edge : {code->vPointer, code->vPointer2})
                if (edge) static_cast<TSimplifiedCode*>(edge)->Dummy = BlockEdge;
            break;
        case inPushString:
            m_constants.emplace_back(code->vString);
            code->vPointer = &m_constants.back();
            break;
        case inStoreVarString:
        case inStoreVarRefString:
            m_constants.emplace_back(code->vString.left(std::max(code->vInteger3, 0)));
            code->vPointer = &m_constants.back();
            break;
        case inCallProc:
            linkCallProc(*code, false);
            break;
        case inCallClassProc:
            linkCallProc(*code, true);
            break;
        default:
            break;
        }
    }
    buildFastCode(list);
    FScript->setSolvedAddressing(true);
    m_linkedScript = true;
    FFastSolving = true;
}

} // namespace vorn

#include "engine/runtime/debug_breakpoints.h"

#include "engine/runtime/virtual_machine.h"
#include "platform/rtl/scope_exit.h"

#include <utility>

namespace vorn {

using debug_detail::takeItem;

namespace {

int lineOf(const TSimplifiedCode& code) {
    return code.vDebugInfo & 0xFFFFF;
}

// Every armed breakpoint of the process, in the order they were armed:
// scripts and their debuggers run on the main thread only.
std::vector<TraDizediBreakPoint*>& armedBreakPoints() {
    static std::vector<TraDizediBreakPoint*> armed;
    return armed;
}

// Runs `work` with the breakpoints `items` (last armed first) lifted, and
// arms each again afterwards with its own stop procedure.
void liftedWhile(const std::vector<TraDizediBreakPoint*>& items, const std::function<void()>& work) {
    struct Lifted {
        TraDizediBreakPoint* item;
        TSimplifiedCode* target;
        TGenericProc stop;
    };
    std::vector<Lifted> lifted;
    for (TraDizediBreakPoint* item : items)
        if (TSimplifiedCode* target = item->BreakInst()) {
            lifted.push_back(Lifted{item, target, target->vProc});
            item->RemoveBreak();
        }
    ScopeExit rearm([&] {
        for (auto it = lifted.rbegin(); it != lifted.rend(); ++it) {
            it->item->SetBreakInst(it->target);
            it->target->vProc = it->stop;
        }
    });
    work();
}

} // namespace

// ---------------------------------------------------------------- instruction breakpoints

TraDizediBreakPoint::~TraDizediBreakPoint() {
    RemoveBreak();
    if (FNotifyBreak) FNotifyBreak->BreakpointDestroyed(this);
    if (Machine().Running()) m_owner.Retire(std::move(FOriginalInst));
}

TatVirtualMachine& TraDizediBreakPoint::Machine() const {
    return m_owner.Machine();
}

void TraDizediBreakPoint::SetBreakInst(TSimplifiedCode* target) {
    RemoveBreak();
    if (!target) return;
    *FOriginalInst = *target;
    FBreakInst = target;
    target->OpCode = inBreakPoint;
    target->vPointer = this;
    target->Next = FOriginalInst.get();
    armedBreakPoints().push_back(this);
    SetStopProc(&NormalBreakProc, this);
    Machine().BreakPointsChanged(true);
}

void TraDizediBreakPoint::SetStopProc(void (*proc)(void*, TatVirtualMachine&), void* data) {
    if (FBreakInst) FBreakInst->vProc = GenericProc(TMachineProc{proc, data});
}

void TraDizediBreakPoint::RemoveBreak() {
    if (!FBreakInst) return;
    TSimplifiedCode* restored = std::exchange(FBreakInst, nullptr);
    *restored = *FOriginalInst;
    std::vector<TraDizediBreakPoint*>& armed = armedBreakPoints();
    armed.erase(std::find(armed.begin(), armed.end(), this));
    TatVirtualMachine& machine = Machine();
    machine.BreakPointsChanged(false);
    machine.HostProcRewritten(*restored);
    if (machine.NextInstruction() == FOriginalInst.get()) machine.SetNextInstruction(restored);
}

void TraDizediBreakPoint::NormalBreakProc(void* data, TatVirtualMachine& machine) {
    auto* self = static_cast<TraDizediBreakPoint*>(data);
    ++self->FPassCount;
    machine.SetPaused(true);
    machine.DoBreakpointStop();
}

void TraDizediBreakPoint::TemporaryBreakProc(void* data, TatVirtualMachine& machine) {
    auto* self = static_cast<TraDizediBreakPoint*>(data);
    machine.SetPaused(true);
    self->RemoveBreak();
    machine.SetNextInstruction(machine.CurrentInstruction());
    self->m_owner.Delete(self);
}

// ---------------------------------------------------------------- collection of a machine

TraDizediBreakPoint* TraDizediBreakPoints::Add() {
    // Between runs no frame can hold a retired copy.
    if (!FMachine.Running()) m_retired.clear();
    m_items.push_back(std::make_unique<TraDizediBreakPoint>(*this));
    return m_items.back().get();
}

TraDizediBreakPoint* TraDizediBreakPoints::Items(int index) const {
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

bool TraDizediBreakPoints::Contains(const TraDizediBreakPoint* item) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto& p) { return p.get() == item; });
}

void TraDizediBreakPoints::Delete(TraDizediBreakPoint* item) {
    takeItem(m_items, item).reset();
}

void TraDizediBreakPoints::Clear() {
    // Last first, so that every restored instruction gets back exactly what
    // the breakpoint saved.
    while (!m_items.empty()) {
        std::unique_ptr<TraDizediBreakPoint> item = std::move(m_items.back());
        m_items.pop_back();
    }
    if (!FMachine.Running()) m_retired.clear();
}

void TraDizediBreakPoints::Retire(std::unique_ptr<TSimplifiedCode> copy) {
    if (copy) m_retired.push_back(std::move(copy));
}

void TraDizediBreakPoints::WhileLifted(const std::function<void()>& work) {
    std::vector<TraDizediBreakPoint*> items;
    // Last first, as Clear restores them.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        items.push_back(it->get());
    liftedWhile(items, work);
}

bool TraDizediBreakPoints::AnyArmed() {
    return !armedBreakPoints().empty();
}

void TraDizediBreakPoints::WhileEveryLifted(const std::function<void()>& work) {
    const std::vector<TraDizediBreakPoint*>& armed = armedBreakPoints();
    liftedWhile(std::vector<TraDizediBreakPoint*>(armed.rbegin(), armed.rend()), work);
}

bool TraDizediBreakPoints::AnyArmedIn(const std::function<bool(const TSimplifiedCode&)>& inRoutine) const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const auto& item) { return item->BreakInst() && inRoutine(*item->BreakInst()); });
}

TSimplifiedCode* TraDizediBreakPoints::listInstruction(TSimplifiedCode* target) const {
    for (const auto& item : m_items)
        if (item->BreakInst() && &item->OriginalInst() == target) return item->BreakInst();
    return target;
}

TSimplifiedCode* TraDizediBreakPoints::BreakTarget(TSimplifiedCode* target) {
    if (!target) return nullptr;
    if (target->OpCode != inPrepare) return target;
    // A routine's entry starts every call of it: the breakpoint goes on the
    // routine's first instruction of the same line, when there is one.
    TSimplifiedCode* next = target->Next;
    return next && lineOf(*next) == lineOf(*target) ? next : nullptr;
}

TraDizediBreakPoint* TraDizediBreakPoints::InsertNormalBreak(TSimplifiedCode* target) {
    // The breakpoint's saved copy and every look-up by line read the
    // positions as rows: they are rewritten before the first patch.
    if (VirtualMachineScript* script = FMachine.Script()) script->readyDebugPositions();
    target = BreakTarget(listInstruction(target));
    // One breakpoint per instruction: patching a patched instruction would
    // chain two saved copies that can be freed in any order.
    if (!target || target->OpCode == inBreakPoint) return nullptr;
    TraDizediBreakPoint* item = Add();
    item->SetBreakInst(target);
    return item;
}

TraDizediBreakPoint* TraDizediBreakPoints::InsertTempBreak(TSimplifiedCode* target) {
    TraDizediBreakPoint* item = InsertNormalBreak(target);
    if (item) item->SetStopProc(&TraDizediBreakPoint::TemporaryBreakProc, item);
    return item;
}

bool TraDizediBreakPoints::RemoveBreakPoint(TSimplifiedCode* target) {
    target = BreakTarget(listInstruction(target));
    if (!target || target->OpCode != inBreakPoint) return false;
    // The patched instruction names its breakpoint; only one of this machine counts.
    TraDizediBreakPoint* item = BreakPointAt(target);
    if (!item) return false;
    Delete(item);
    return true;
}

TraDizediBreakPoint* TraDizediBreakPoints::BreakPointByLine(int line) const {
    for (const auto& item : m_items)
        if (item->BreakInst() && lineOf(item->OriginalInst()) == line) return item.get();
    return nullptr;
}

TraDizediBreakPoint* TraDizediBreakPoints::BreakPointAt(const TSimplifiedCode* patched) const {
    if (!patched) return nullptr;
    for (const auto& item : m_items)
        if (item->BreakInst() == patched) return item.get();
    return nullptr;
}

} // namespace vorn

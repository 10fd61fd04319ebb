#include "engine/scripting/line_breaks.h"

#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_unit.h"

#include <algorithm>
#include <utility>

namespace vorn {

using debug_detail::takeItem;

namespace {

// Whether the script's code can take breakpoints: compiled, linked and with
// rows and columns in its debug positions.
bool armable(const TraDizedi& script) {
    return script.VirtualMachine() && script.ExpandedDebugInfo() && script.Compiled() &&
           script.SolvedAddressing();
}

} // namespace

// ---------------------------------------------------------------- line breaks

void TraDizediBreak::SetLine(int value) {
    if (value == FLine) return;
    FLine = value;
    UpdateBreakPoints();
}

void TraDizediBreak::UpdateBreakPoints() {
    // Where the break belongs now, in the script and then in its derived scripts.
    TraDizedi& script = m_owner.Script();
    std::vector<TraDizedi*> scripts{&script};
    for (TraDizedi* derived : script.DerivedScripts())
        scripts.push_back(derived);
    std::vector<std::pair<TatVirtualMachine*, TSimplifiedCode*>> wanted;
    for (TraDizedi* each : scripts) {
        if (!armable(*each)) continue;
        TatVirtualMachine* machine = each->VirtualMachine();
        if (TSimplifiedCode* target = TraDizediBreakPoints::BreakTarget(machine->InstructionByLine(FLine)))
            wanted.emplace_back(machine, target);
    }
    // Already armed exactly there: keep the breakpoints. A machine paused at
    // one of them holds its saved copy as its next (or current) instruction,
    // and every run re-applies the breaks.
    if (wanted.size() == FBreakList.size() &&
        std::equal(wanted.begin(), wanted.end(), FBreakList.begin(), [](const auto& w, const auto* bp) {
            return &bp->Machine() == w.first && bp->BreakInst() == w.second;
        }))
        return;
    RemoveBreakPoints();
    for (TraDizedi* each : scripts)
        if (armable(*each)) armIn(*each);
}

void TraDizediBreak::armIn(TraDizedi& script) {
    TatVirtualMachine* machine = script.VirtualMachine();
    TraDizediBreakPoint* item = machine->BreakPoints().InsertNormalBreak(machine->InstructionByLine(FLine));
    if (!item) return;
    item->SetNotifyBreak(this);
    FBreakList.push_back(item);
    if (FAutoDestroy) item->SetStopProc(&TraDizediBreak::TemporaryBreakProc, this);
}

void TraDizediBreak::RemoveBreakPoints() {
    while (!FBreakList.empty()) {
        TraDizediBreakPoint* item = FBreakList.back();
        FBreakList.pop_back();
        item->SetNotifyBreak(nullptr);
        item->Collection().Delete(item);
    }
}

void TraDizediBreak::BreakpointDestroyed(TraDizediBreakPoint* breakPoint) {
    std::erase(FBreakList, breakPoint);
}

void TraDizediBreak::TemporaryBreakProc(void* data, TatVirtualMachine& machine) {
    auto* self = static_cast<TraDizediBreak*>(data);
    machine.ScripterSetPaused(true);
    // Freeing the instruction breakpoints restores their instructions and
    // turns the machine to the restored one.
    self->RemoveBreakPoints();
    self->m_owner.Delete(self);
}

TraDizediBreak* TraDizediBreaks::Add() {
    m_items.push_back(std::make_unique<TraDizediBreak>(*this));
    return m_items.back().get();
}

TraDizediBreak* TraDizediBreaks::Items(int index) const {
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

TraDizediBreak* TraDizediBreaks::FindByLine(int line) const {
    for (const auto& item : m_items)
        if (item->Line() == line) return item.get();
    return nullptr;
}

void TraDizediBreaks::ToggleBreak(int line) {
    if (TraDizediBreak* existing = FindByLine(line))
        Delete(existing);
    else
        Add()->SetLine(line);
}

void TraDizediBreaks::Delete(TraDizediBreak* item) {
    takeItem(m_items, item).reset();
}

void TraDizediBreaks::Clear() {
    while (!m_items.empty()) {
        std::unique_ptr<TraDizediBreak> item = std::move(m_items.back());
        m_items.pop_back();
    }
}

void TraDizediBreaks::UpdateAll() {
    if (TraDizedi* original = m_script.OriginalScript()) original->Breaks().UpdateAll();
    // A break may free itself or others while re-arming; walk a snapshot.
    std::vector<TraDizediBreak*> items;
    for (const auto& item : m_items)
        items.push_back(item.get());
    for (TraDizediBreak* item : items)
        item->UpdateBreakPoints();
}

} // namespace vorn

#pragma once

// Instruction breakpoints. A breakpoint patches one instruction of a linked
// list in place: the instruction becomes inBreakPoint, whose stop procedure
// pauses the machine, and its successor becomes a saved copy of the original,
// so that resuming runs the original instruction. The machine a breakpoint
// belongs to runs the routine it is in in traced steps; other machines are
// not slowed by it. The line breaks of
// a script (engine/scripting/line_breaks.h) arm them and hear when one goes.

#include "engine/model/instruction.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class TatVirtualMachine;
class TraDizediBreakPoint;
class TraDizediBreakPoints;

// Told when an instruction breakpoint it armed is freed (a line break).
class TatBreakpointListener {
public:
    virtual void BreakpointDestroyed(TraDizediBreakPoint* breakPoint) = 0;

protected:
    ~TatBreakpointListener() = default;
};

namespace debug_detail {

// Takes the item out of its owning vector before it dies, so that whatever
// its destructor triggers sees a consistent collection.
template <class T> std::unique_ptr<T> takeItem(std::vector<std::unique_ptr<T>>& items, const T* item) {
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == item; });
    if (it == items.end()) return nullptr;
    std::unique_ptr<T> owned = std::move(*it);
    items.erase(it);
    return owned;
}

} // namespace debug_detail

class TraDizediBreakPoint {
public:
    explicit TraDizediBreakPoint(TraDizediBreakPoints& owner) : m_owner(owner) {}
    // Restores the patched instruction and leaves the owning line break.
    ~TraDizediBreakPoint();
    TraDizediBreakPoint(const TraDizediBreakPoint&) = delete;
    TraDizediBreakPoint& operator=(const TraDizediBreakPoint&) = delete;

    // Saves the target and patches it (after removing this breakpoint from
    // any instruction it was armed on).
    void SetBreakInst(TSimplifiedCode* target);
    // Restores the patched instruction; a machine about to run the saved copy
    // runs the restored instruction instead.
    void RemoveBreak();

    // The patched instruction; null when not armed.
    TSimplifiedCode* BreakInst() const { return FBreakInst; }
    const TSimplifiedCode& OriginalInst() const { return *FOriginalInst; }
    int PassCount() const { return FPassCount; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    bool AutoDestroy() const { return FAutoDestroy; }
    void SetAutoDestroy(bool value) { FAutoDestroy = value; }
    TatBreakpointListener* NotifyBreak() const { return FNotifyBreak; }
    void SetNotifyBreak(TatBreakpointListener* lineBreak) { FNotifyBreak = lineBreak; }
    TraDizediBreakPoints& Collection() const { return m_owner; }
    TatVirtualMachine& Machine() const;

    // Stop procedures, called by inBreakPoint with the breakpoint as data.
    static void NormalBreakProc(void* data, TatVirtualMachine& machine);
    static void TemporaryBreakProc(void* data, TatVirtualMachine& machine);
    // Makes the patched instruction call `proc` (with `data`) when reached.
    void SetStopProc(void (*proc)(void*, TatVirtualMachine&), void* data);

private:
    TraDizediBreakPoints& m_owner;
    // Apart from the item: a machine may still hold the copy as an enclosing
    // frame's current instruction when the item is freed during a run.
    std::unique_ptr<TSimplifiedCode> FOriginalInst = std::make_unique<TSimplifiedCode>();
    TSimplifiedCode* FBreakInst = nullptr;
    int FPassCount = 0;
    bool FEnabled = true;
    bool FAutoDestroy = false;
    TatBreakpointListener* FNotifyBreak = nullptr;
};

// The instruction breakpoints of one machine; owns them.
class TraDizediBreakPoints {
public:
    explicit TraDizediBreakPoints(TatVirtualMachine& machine) : FMachine(machine) {}
    ~TraDizediBreakPoints() { Clear(); }
    TraDizediBreakPoints(const TraDizediBreakPoints&) = delete;
    TraDizediBreakPoints& operator=(const TraDizediBreakPoints&) = delete;

    TatVirtualMachine& Machine() const { return FMachine; }
    TraDizediBreakPoint* Add();
    int Count() const { return int(m_items.size()); }
    // Null outside 0 .. Count-1.
    TraDizediBreakPoint* Items(int index) const;
    bool Contains(const TraDizediBreakPoint* item) const;
    // Frees the breakpoint (restoring its instruction); foreign ones: nothing.
    void Delete(TraDizediBreakPoint* item);
    void Clear();

    // A breakpoint on the target (on a routine entry: on the next instruction
    // when it lies on the same line); null when none can be made there, also
    // when the target already is a breakpoint.
    TraDizediBreakPoint* InsertNormalBreak(TSimplifiedCode* target);
    // The same, stopping once and then freeing itself.
    TraDizediBreakPoint* InsertTempBreak(TSimplifiedCode* target);
    // Frees the breakpoint patched on the target; false when there is none.
    bool RemoveBreakPoint(TSimplifiedCode* target);
    // The first breakpoint whose saved instruction lies on that row; null when none.
    TraDizediBreakPoint* BreakPointByLine(int line) const;
    // The breakpoint of this machine armed on `patched`; null when none.
    TraDizediBreakPoint* BreakPointAt(const TSimplifiedCode* patched) const;

    // The instruction a breakpoint for `target` goes on (routine-entry rule).
    static TSimplifiedCode* BreakTarget(TSimplifiedCode* target);
    // Keeps the saved copy of a breakpoint freed while the machine runs
    // until the machine is cleared.
    void Retire(std::unique_ptr<TSimplifiedCode> copy);
    // Runs `work` on the list as the compile left it: every armed breakpoint
    // is lifted first and armed again afterwards, with its own stop
    // procedure. The link counts instructions along their successors, which
    // a breakpoint leads through its saved copy.
    void WhileLifted(const std::function<void()>& work);
    // Whether any breakpoint of any machine is armed.
    static bool AnyArmed();
    // WhileLifted for every armed breakpoint of every machine: the fast
    // loop's code of a routine is decoded from the list as compiled, while
    // other machines may have breakpoints on the same list.
    static void WhileEveryLifted(const std::function<void()>& work);
    // Whether one of this machine's armed breakpoints is on an instruction
    // for which `inRoutine` holds.
    bool AnyArmedIn(const std::function<bool(const TSimplifiedCode&)>& inRoutine) const;

private:
    // The patched instruction for the saved copy of one of this machine's
    // breakpoints (the next instruction while stopped at one); else `target`.
    TSimplifiedCode* listInstruction(TSimplifiedCode* target) const;

    TatVirtualMachine& FMachine;
    std::vector<std::unique_ptr<TraDizediBreakPoint>> m_items;
    std::vector<std::unique_ptr<TSimplifiedCode>> m_retired;
};

} // namespace vorn

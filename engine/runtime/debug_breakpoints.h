#pragma once

// Breakpoints. An instruction breakpoint patches one instruction of a linked
// list in place: the instruction becomes inBreakPoint, whose stop procedure
// pauses the machine, and its successor becomes a saved copy of the original,
// so that resuming runs the original instruction. Line breaks belong to a
// script and survive recompiles: after every expansion of the script's debug
// positions they re-create their instruction breakpoints on the first
// instruction of their line, in the script and in every script derived from it.

#include "engine/model/instruction.h"

#include <memory>
#include <vector>

namespace vorn {

class TatVirtualMachine;
class TraDizedi;
class TraDizediBreak;
class TraDizediBreakPoints;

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
    TraDizediBreak* NotifyBreak() const { return FNotifyBreak; }
    void SetNotifyBreak(TraDizediBreak* lineBreak) { FNotifyBreak = lineBreak; }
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
    TraDizediBreak* FNotifyBreak = nullptr;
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

private:
    // The patched instruction for the saved copy of one of this machine's
    // breakpoints (the next instruction while stopped at one); else `target`.
    TSimplifiedCode* listInstruction(TSimplifiedCode* target) const;

    TatVirtualMachine& FMachine;
    std::vector<std::unique_ptr<TraDizediBreakPoint>> m_items;
    std::vector<std::unique_ptr<TSimplifiedCode>> m_retired;
};

class TraDizediBreaks;

// A breakpoint on a source row (from 1) of a script.
class TraDizediBreak {
public:
    explicit TraDizediBreak(TraDizediBreaks& owner) : m_owner(owner) {}
    ~TraDizediBreak() { RemoveBreakPoints(); }
    TraDizediBreak(const TraDizediBreak&) = delete;
    TraDizediBreak& operator=(const TraDizediBreak&) = delete;

    int Line() const { return FLine; }
    // A new line re-arms the break.
    void SetLine(int value);
    // One-shot: the break frees itself when it is hit.
    bool AutoDestroy() const { return FAutoDestroy; }
    void SetAutoDestroy(bool value) { FAutoDestroy = value; }
    const std::vector<TraDizediBreakPoint*>& BreakList() const { return FBreakList; }
    TraDizediBreaks& Collection() const { return m_owner; }

    // Re-creates the instruction breakpoints in the script and its derived scripts.
    void UpdateBreakPoints();
    void RemoveBreakPoints();
    // An instruction breakpoint of this break was freed.
    void BreakpointDestroyed(TraDizediBreakPoint* breakPoint);

    // The one-shot stop procedure (data: the line break).
    static void TemporaryBreakProc(void* data, TatVirtualMachine& machine);

private:
    void armIn(TraDizedi& script);

    TraDizediBreaks& m_owner;
    int FLine = -1;
    std::vector<TraDizediBreakPoint*> FBreakList;
    bool FAutoDestroy = false;
};

// The line breaks of one script; owns them.
class TraDizediBreaks {
public:
    explicit TraDizediBreaks(TraDizedi& script) : m_script(script) {}
    ~TraDizediBreaks() { Clear(); }
    TraDizediBreaks(const TraDizediBreaks&) = delete;
    TraDizediBreaks& operator=(const TraDizediBreaks&) = delete;

    TraDizedi& Script() const { return m_script; }
    TraDizediBreak* Add();
    int Count() const { return int(m_items.size()); }
    // Null outside 0 .. Count-1.
    TraDizediBreak* Items(int index) const;
    TraDizediBreak* FindByLine(int line) const;
    // Frees the line's break when there is one, else adds one on that line.
    void ToggleBreak(int line);
    void Delete(TraDizediBreak* item);
    void Clear();
    // Re-arms every break (those of the script this one derives from first).
    void UpdateAll();

private:
    TraDizedi& m_script;
    std::vector<std::unique_ptr<TraDizediBreak>> m_items;
};

} // namespace vorn

#pragma once

// Line breaks belong to a script and survive recompiles: after every
// expansion of the script's debug positions they re-create their instruction
// breakpoints on the first instruction of their line, in the script and in
// every script derived from it.

#include "engine/runtime/debug_breakpoints.h"

#include <memory>
#include <vector>

namespace vorn {

class TraDizedi;

class TraDizediBreaks;

// A breakpoint on a source row (from 1) of a script.
class TraDizediBreak : public TatBreakpointListener {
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
    void BreakpointDestroyed(TraDizediBreakPoint* breakPoint) override;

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

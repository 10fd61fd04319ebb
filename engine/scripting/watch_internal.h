#pragma once

// Helpers shared by the two watch families; not part of the engine's API.

#include "engine/scripting/script_unit.h"
#include "engine/scripting/watch_debug.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vorn {

namespace watch_detail {

// Frees the doomed watches whose evaluation is over.
template <class T> inline void purgeDoomed(std::vector<std::unique_ptr<T>>& doomed) {
    std::erase_if(doomed, [](const auto& p) { return !p->Evaluating(); });
}

// Removes the watch from the collection; one that is being evaluated (the
// deletion came from a pause inside its evaluation) lives on in `doomed`
// until its evaluation is over.
template <class T>
inline void deleteItem(std::vector<std::unique_ptr<T>>& items, std::vector<std::unique_ptr<T>>& doomed,
                       const T* item) {
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == item; });
    if (it == items.end()) return;
    std::unique_ptr<T> owned = std::move(*it);
    items.erase(it);
    if (owned->Evaluating()) doomed.push_back(std::move(owned));
    owned.reset();
    purgeDoomed(doomed);
}

template <class T>
inline void clearItems(std::vector<std::unique_ptr<T>>& items, std::vector<std::unique_ptr<T>>& doomed) {
    while (!items.empty())
        deleteItem(items, doomed, items.back().get());
    purgeDoomed(doomed);
}

inline TraDizedi* createDebugScript(TraDizedis& scripts, TraDizedi** forget) {
    TraDizedi* script = scripts.Add();
    script->SetIsDebugScript(true);
    script->OnDestroy = [forget](TraDizedi&) { *forget = nullptr; };
    return script;
}

inline void freeDebugScript(TraDizedi*& script) {
    if (!script) return;
    TraDizedi* doomed = script;
    doomed->OnDestroy = nullptr;
    script = nullptr;
    if (TraDizedis* scripts = doomed->Collection()) scripts->Delete(doomed);
}

inline void setWatchSource(TraDizedi* script, const QString& expression) {
    if (script) script->SetSourceText(script->EncodeSingleAssign(WatchResultVariable(), expression));
}

} // namespace watch_detail

} // namespace vorn

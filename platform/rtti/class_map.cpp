/*
 * Keeps a process-wide map from name to class, keyed with NameHash and NameEqual, in one
 * function-local static that register, unregister and find all share.
 */
#include "platform/rtti/class_map.h"

#include "platform/rtti/ascii_name.h"
#include "platform/rtti/class_info.h"

#include <unordered_map>

namespace vorn::rtti {

namespace {
using ClassMap = std::unordered_map<QString, const ClassInfo*, NameHash, NameEqual>;
ClassMap& classMap() {
    static ClassMap map;
    return map;
}
} // namespace

void registerClass(const ClassInfo* cls) {
    if (!cls) return;
    classMap().try_emplace(cls->name(), cls);
}

void unregisterClass(const ClassInfo* cls) {
    if (!cls) return;
    auto it = classMap().find(QStringView(cls->name()));
    // Erases only when the name maps to this very class, so a class that lost a name clash cannot
    // remove the winner.
    if (it != classMap().end() && it->second == cls) classMap().erase(it);
}

const ClassInfo* findClass(QStringView name) {
    auto it = classMap().find(name);
    return it == classMap().end() ? nullptr : it->second;
}

} // namespace vorn::rtti

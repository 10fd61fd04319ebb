#include "engine/runtime/library_framework.h"

#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"
#include "engine/model/named_items.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtti/ascii_name.h"
#include "platform/rtti/live_objects.h"

namespace vorn {

namespace {

void retiredMember(void* member, TatVirtualMachine&) {
    RaiseRuntimeError(
        QStringLiteral("'%1' is no longer available").arg(static_cast<const NamedItem*>(member)->Name()));
}

} // namespace

void RemoveLibraryMethod(TatClass& cls, TatMethod* method) {
    if (!method) return;
    try {
        cls.RemoveMethod(method);
    } catch (const EatInternalError&) {
        method->FProc = GenericProc(TMachineProc{&retiredMember, static_cast<NamedItem*>(method)});
    }
}

void RemoveLibraryProperty(TatClass& cls, TatProperty* property) {
    if (!property) return;
    try {
        cls.RemoveProperty(property);
    } catch (const EatInternalError&) {
        const TGenericProc retired = GenericProc(TMachineProc{&retiredMember, static_cast<NamedItem*>(property)});
        property->FGetter = retired;
        if (property->FSetter.code) property->FSetter = retired;
    }
}


VORN_RTTI_CLASS(TraDizedierLibrary, rtti::ClassBuilder<TraDizedierLibrary>("TraDizedierLibrary"))

QString DefaultLibraryName(const QString& className) {
    if (!className.isEmpty() && (className.front() == u'T' || className.front() == u't'))
        return className.mid(1);
    return className;
}

TraDizedierLibrary::TraDizedierLibrary(TatCustomScripter* scripter) : FScripter(scripter) {}

TraDizedierLibrary::~TraDizedierLibrary() {
    // The scripter makes every instance a live object when it adds it; a freed
    // instance must never be reachable through an old accessor result.
    LiveObjects::remove(this);
}

void TraDizedierLibrary::SelfProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant::fromObject(this));
}

TatLibraryListItem* TatLibraryList::Add(const TraDizedierLibraryClass* libraryClass, bool explicitLoad) {
    m_items.push_back(std::make_unique<TatLibraryListItem>(libraryClass, explicitLoad));
    return m_items.back().get();
}

TatLibraryListItem* TatLibraryList::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[std::size_t(index)].get();
}

TatLibraryListItem* TatLibraryList::FindByLibraryName(const QString& libName) const {
    for (const auto& item : m_items)
        if (item->LibraryClass() && rtti::sameName(item->LibraryClass()->LibraryName(), libName))
            return item.get();
    return nullptr;
}

void TatLibraryList::Remove(const TraDizedierLibraryClass* libraryClass) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if ((*it)->LibraryClass() == libraryClass) {
            m_items.erase(it);
            return;
        }
}

TatLibraryList& atLibraryList() {
    static TatLibraryList list;
    return list;
}

TatLibraryListItem* RegisterScripterLibrary(const TraDizedierLibraryClass& libraryClass, bool explicitLoad) {
    return atLibraryList().Add(&libraryClass, explicitLoad);
}

} // namespace vorn

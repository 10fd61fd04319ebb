/*
 * Binds script routines to published method-typed (event) properties of live objects. Each binding
 * is a dispatcher owned by the broker. Its address is written into the property as the handler
 * data, next to the adapter's method code, and the handler it displaced is kept in OldCall.
 * Several bindings on one property therefore form a chain: the property value, then each
 * dispatcher's OldCall. Adapters, registered per method type, supply the dispatcher factory and
 * the entry code. A process-wide set of live dispatcher addresses lets any handler's data be
 * recognised as a dispatcher. The scripter's getter and setter translate script values into these
 * operations.
 */
#include "engine/scripting/event_broker.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "engine/model/type_names.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter.h"
#include "platform/rtti/ascii_name.h"
#include "platform/rtti/live_objects.h"

#include <unordered_set>

namespace vorn {

namespace {

const QString kNoInstanceSet =
    QStringLiteral("Cannot set event without an instance and a published property name");
const QString kNoInstanceUnset =
    QStringLiteral("Cannot unset event without an instance and a published property name");
const QString kNoInstanceUnsetAll =
    QStringLiteral("Cannot unset events without an instance and a published property name");
const QString kNotPublished =
    QStringLiteral("Invalid property (event) information or property is not published");

// Holds the address of every dispatcher that has been constructed and not yet destroyed. As a
// function-local static it exists before the first dispatcher registers itself.
std::unordered_set<const void*>& liveDispatchers() {
    static std::unordered_set<const void*> set;
    return set;
}

// A handler assigned by native code has data that is not a registered dispatcher, so this returns
// null for it. The chain walks stop there.
TatEventDispatcher* dispatcherOf(const TGenericProc& handler) {
    return handler.data && TatEventDispatcher::IsDispatcher(handler.data)
               ? static_cast<TatEventDispatcher*>(handler.data)
               : nullptr;
}

// The class of a live object when the caller names none.
const rtti::ClassInfo* classOfInstance(void* instance, const rtti::ClassInfo* cls) {
    // A class passed by the caller wins. Otherwise the address is looked up as a 64-bit key in the
    // live-object registry, giving null when the object is unknown.
    if (cls || !instance) return cls;
    LiveObjectEntry entry;
    return LiveObjects::find(std::uint64_t(reinterpret_cast<std::uintptr_t>(instance)), entry)
               ? entry.classInfo
               : nullptr;
}

// A missing or non-published property yields null. The callers then reach
// FatalError(kNotPublished), through AdapterByPropInfo or InternalUnsetEvent.
const rtti::PropertyInfo* publishedProperty(const rtti::ClassInfo* cls, const QString& name) {
    if (!cls) return nullptr;
    const rtti::PropertyInfo* property = cls->findProperty(name);
    return property && property->visibility == rtti::Visibility::Published ? property : nullptr;
}

// A bound instance that is no longer a live object is not touched again.
bool instanceAlive(void* instance) {
    return instance && LiveObjects::contains(std::uint64_t(reinterpret_cast<std::uintptr_t>(instance)));
}

} // namespace

// ------------------------------------------------------------ adapters

TatEventAdapter* TatEventAdapters::Add() {
    // Adapters are heap-allocated, so the pointers handed out stay valid when the vector grows.
    m_items.push_back(std::make_unique<TatEventAdapter>());
    return m_items.back().get();
}

TatEventAdapter* TatEventAdapters::FindAdapter(const rtti::TypeInfo* type) const {
    for (const auto& adapter : m_items)
        if (adapter->RttiInfo == type) return adapter.get();
    return nullptr;
}

TatEventAdapter* TatEventAdapters::DefineEventAdapter(const rtti::TypeInfo* type,
                                                      TDispatcherClass dispatcherClass,
                                                      TGenericProc::Code methodCode, bool check) {
    if (!type || type->kind != rtti::TypeKind::Method)
        FatalError(QStringLiteral("Invalid procedure type information on DefineEventAdapter"));
    if (!dispatcherClass) FatalError(QStringLiteral("Invalid class reference on DefineEventAdapter"));
    if (!methodCode) FatalError(QStringLiteral("Invalid method pointer on DefineEventAdapter"));
    // With check set, an existing adapter for the type is overwritten in place. Without it a
    // second adapter is appended, and AdapterByPropInfo's newest-first search makes that one win.
    TatEventAdapter* adapter = check ? FindAdapter(type) : nullptr;
    if (!adapter) adapter = Add();
    adapter->RttiInfo = type;
    adapter->DispatcherClass = dispatcherClass;
    adapter->MethodCode = methodCode;
    return adapter;
}

// Searches from the newest adapter back. A property that is not method-typed, or has no adapter
// for its type, ends in FatalError.
TatEventAdapter* TatEventAdapters::AdapterByPropInfo(const rtti::PropertyInfo* property) const {
    if (!property) FatalError(kNotPublished);
    const rtti::TypeInfo* type = property->type;
    if (type && type->kind == rtti::TypeKind::Method)
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if ((*it)->RttiInfo == type) return it->get();
    FatalError(QStringLiteral("Event adapter not defined for '%1' property (%2)")
                   .arg(PropInfoName(property), TypeInfoName(type)));
}

TatEventAdapters& EventAdapters() {
    static TatEventAdapters adapters;
    return adapters;
}

// ------------------------------------------------------------ dispatchers

TatEventDispatcher::TatEventDispatcher(TraDizedierEventBroker& broker) : m_broker(broker) {
    // Registration here and removal in the destructor keep IsDispatcher exact for every
    // dispatcher's whole lifetime.
    liveDispatchers().insert(this);
}

TatEventDispatcher::~TatEventDispatcher() {
    liveDispatchers().erase(this);
}

bool TatEventDispatcher::IsDispatcher(const void* object) {
    return liveDispatchers().contains(object);
}

void TatEventDispatcher::SetInstance(void* instance) {
    // Reassigning the same instance returns early, so IsComponent is reset only when the instance
    // changes.
    if (instance == FInstance) return;
    FInstance = instance;
    IsComponent = false; // this platform sends no free notifications; liveness is checked instead
}

void TatEventDispatcher::Unset() {
    // This removes the first dispatcher in the property's chain whose routine name and scripter
    // match this one's, which may be this object itself. If it is, freeDispatcher destroys it, so
    // nothing may touch it afterwards.
    m_broker.InternalUnsetEvent(FInstance, PropInfo, FRoutineName, Scripter);
}

Variant TatEventDispatcher::CallRoutine(const std::vector<Variant>& args) const {
    // A binding of no routine (an event cleared by replacing it) runs nothing.
    if (!Scripter || FRoutineName.isEmpty() || FRoutineName.endsWith(u']')) return Variant();
    bool execute = true;
    // OnExecuteEvent can veto the call by clearing execute.
    if (m_broker.OnExecuteEvent) m_broker.OnExecuteEvent(const_cast<TatEventDispatcher&>(*this), execute);
    if (!execute) return Variant();
    // No arguments become null, one is passed as is, and several become an array. A notify event
    // passes one value, the sender.
    const Variant input = args.empty()       ? Variant::null()
                          : args.size() == 1 ? args.front()
                                             : Variant::fromElements(args);
    // The full bracketed name is passed to ExecuteSubroutine.
    return Scripter->ExecuteSubroutine(FRoutineName, input);
}

std::unique_ptr<TatEventDispatcher> TatNotifyEventDispatcher::Create(TraDizedierEventBroker& broker) {
    return std::make_unique<TatNotifyEventDispatcher>(broker);
}

void TatNotifyEventDispatcher::HandleEvent(void* dispatcher, void* sender) {
    // This is the static entry stored as the adapter's MethodCode; the dispatcher arrives as the
    // handler data. BeforeCall holds the previous handler for bottom placement and AfterCall holds
    // it for top placement. With replace placement both are empty, so the old handler is not run,
    // though OldCall still keeps it for restoring.
    auto* self = static_cast<TatNotifyEventDispatcher*>(dispatcher);
    auto call = [sender](const TGenericProc& handler) {
        if (AssignedMethod(handler))
            reinterpret_cast<void (*)(void*, void*)>(handler.code)(handler.data, sender);
    };
    call(self->BeforeCall);
    self->CallRoutine({ObjectToVar(sender)});
    call(self->AfterCall);
}

void TNotifyEvent::operator()(void* sender) const {
    if (AssignedMethod(method)) reinterpret_cast<void (*)(void*, void*)>(method.code)(method.data, sender);
}

const rtti::TypeInfo& rttiTypeOf(TNotifyEvent*) {
    // Built once with kind Method, so AdapterByPropInfo and the property readers accept this type.
    static const rtti::TypeInfo type =
        rtti::makeScalarType<TNotifyEvent>("TNotifyEvent", rtti::TypeKind::Method);
    return type;
}

// ------------------------------------------------------------ the broker

TraDizedierEventBroker::TraDizedierEventBroker(TatCustomScripter* scripter) : m_scripter(scripter) {}

TraDizedierEventBroker::~TraDizedierEventBroker() {
    // m_destroying is set before UnsetAllEvents so its destruction filter applies. clear() then
    // destroys every dispatcher still owned.
    m_destroying = true;
    UnsetAllEvents();
    m_dispatchers.clear();
}

TGenericProc TraDizedierEventBroker::GetMethodPropEx(void* instance, const rtti::PropertyInfo* property) {
    // Only readable properties whose type is exactly the size of TEventHandler are read. Anything
    // else gives an empty handler, whose null code ends the chain walks.
    if (!instance || !property || !property->readable() || !property->type ||
        property->type->size() != sizeof(TEventHandler))
        return {};
    const rtti::TypedValue value = property->get(instance);
    if (value.kind() != rtti::TypeKind::Method || !value.data()) return {};
    return static_cast<const TEventHandler*>(value.data())->method;
}

void TraDizedierEventBroker::SetMethodPropEx(void* instance, const rtti::PropertyInfo* property,
                                             TGenericProc method) {
    // Read-only or wrongly sized properties are left unchanged, without error.
    if (!instance || !property || !property->writable() || !property->type ||
        property->type->size() != sizeof(TEventHandler))
        return;
    TEventHandler handler{method};
    property->set(instance, rtti::TypedValue(property->type, &handler));
}

TatEventDispatcher* TraDizedierEventBroker::InternalSetEvent(void* instance,
                                                             const rtti::PropertyInfo* property,
                                                             const QString& routineName,
                                                             TatCustomScripter* scripter,
                                                             TatEventPlacement placement, TraDizedi* script) {
    // The adapter is looked up first, so a missing adapter is fatal before any dispatcher exists.
    TatEventAdapter* adapter = EventAdapters().AdapterByPropInfo(property);
    std::unique_ptr<TatEventDispatcher> owned = adapter->DispatcherClass(*this);
    TatEventDispatcher* dispatcher = owned.get();
    dispatcher->Adapter = adapter;
    dispatcher->SetInstance(instance);
    dispatcher->PropInfo = property;
    dispatcher->Scripter = scripter;
    dispatcher->Script = script ? script : (scripter ? scripter->CurrentScript() : nullptr);
    // Names already starting with '[' are kept as given. Others get the script address in decimal
    // as a prefix: a script at 0x10 with "Click" gives "[16]Click", and an empty name gives
    // "[16]", which CallRoutine treats as no routine.
    if (!routineName.isEmpty() && routineName.startsWith(u'['))
        dispatcher->FRoutineName = routineName;
    else
        dispatcher->FRoutineName = QStringLiteral("[%1]%2").arg(
            QString::number(std::uint64_t(reinterpret_cast<std::uintptr_t>(dispatcher->Script))),
            routineName);
    // OldCall records the displaced handler for every placement, so unsetting can always restore
    // it.
    dispatcher->OldCall = GetMethodPropEx(instance, property);
    if (placement == epTopCall) dispatcher->AfterCall = dispatcher->OldCall;
    if (placement == epBottomCall) dispatcher->BeforeCall = dispatcher->OldCall;
    // The broker takes ownership before the property refers to the dispatcher.
    m_dispatchers.push_back(std::move(owned));
    // This code/data pair is the form dispatcherOf recognises when walking the chain later.
    SetMethodPropEx(instance, property, TGenericProc{adapter->MethodCode, dispatcher});
    if (OnSetEvent) OnSetEvent(*dispatcher);
    return dispatcher;
}

TatEventDispatcher* TraDizedierEventBroker::SetEvent(void* instance, const rtti::ClassInfo* cls,
                                                     const QString& propertyName, const QString& routineName,
                                                     TatCustomScripter* scripter, TatEventPlacement placement,
                                                     TraDizedi* script) {
    cls = classOfInstance(instance, cls);
    if (!instance || !cls || !cls->hasTypeInfo() || propertyName.isEmpty()) FatalError(kNoInstanceSet);
    bool procede = true;
    // OnSettingEvent can veto the binding; SetEvent then returns null without a fatal error.
    if (OnSettingEvent)
        OnSettingEvent(*this, instance, propertyName, routineName, scripter, placement, procede);
    if (!procede) return nullptr;
    return InternalSetEvent(instance, publishedProperty(cls, propertyName), routineName, scripter, placement,
                            script);
}

bool TraDizedierEventBroker::wanted(const TGenericProc& handler, const QString& routineName,
                                    TatCustomScripter* scripter) const {
    TatEventDispatcher* d = dispatcherOf(handler);
    if (!d || &d->EventBroker() != this) return false;
    if (scripter && d->Scripter != scripter) return false;
    return routineName.isEmpty() || d->RoutineName().compare(routineName, Qt::CaseInsensitive) == 0;
}

bool TraDizedierEventBroker::InternalUnsetEvent(void* instance, const rtti::PropertyInfo* property,
                                                const QString& routineName, TatCustomScripter* scripter) {
    if (!instance) return false;
    if (!property) FatalError(kNotPublished);
    // Walks from the property value through each non-matching dispatcher's OldCall, keeping the
    // last one skipped as predecessor. A native handler met before a match ends the search with
    // false.
    TGenericProc handler = GetMethodPropEx(instance, property);
    TatEventDispatcher* predecessor = nullptr;
    while (handler.code && !wanted(handler, routineName, scripter)) {
        TatEventDispatcher* d = dispatcherOf(handler);
        if (!d) return false;
        predecessor = d;
        handler = d->OldCall;
    }
    if (!handler.code) return false;
    // The handler here is non-null because wanted accepted it, so it is a dispatcher.
    TatEventDispatcher* found = dispatcherOf(handler);
    bool procede = true;
    // OnUnsettingEvent can veto the removal, which then returns false.
    if (OnUnsettingEvent) OnUnsettingEvent(*found, procede);
    if (!procede) return false;
    const TGenericProc old = found->OldCall;
    // Splices found out of the chain. Take property→A→B→N, where N is native: removing B sets
    // A.OldCall to N. It also changes A's AfterCall or BeforeCall to N if that held B, so a
    // replacing A still calls nothing. When found is the head, the property itself gets old.
    if (predecessor) {
        if (predecessor->BeforeCall == predecessor->OldCall) predecessor->BeforeCall = old;
        if (predecessor->AfterCall == predecessor->OldCall) predecessor->AfterCall = old;
        predecessor->OldCall = old;
    } else {
        SetMethodPropEx(instance, property, old);
    }
    // found is destroyed here and must not be used afterwards.
    freeDispatcher(found);
    return true;
}

bool TraDizedierEventBroker::InternalUnsetEvents(void* instance, const rtti::PropertyInfo* property) {
    bool any = false;
    // Each pass removes the first of this broker's dispatchers in the chain, whatever its scripter
    // or name. The loop stops when none is left, a native handler blocks the walk, or a veto
    // occurs. The result tells whether at least one was removed.
    while (InternalUnsetEvent(instance, property, QString(), nullptr))
        any = true;
    return any;
}

bool TraDizedierEventBroker::UnsetEvent(void* instance, const rtti::ClassInfo* cls,
                                        const QString& propertyName, const QString& routineName,
                                        TatCustomScripter* scripter) {
    cls = classOfInstance(instance, cls);
    if (!instance || !cls || !cls->hasTypeInfo() || propertyName.isEmpty()) FatalError(kNoInstanceUnset);
    return InternalUnsetEvent(instance, publishedProperty(cls, propertyName), routineName, scripter);
}

bool TraDizedierEventBroker::UnsetEvents(void* instance, const rtti::ClassInfo* cls,
                                         const QString& propertyName) {
    cls = classOfInstance(instance, cls);
    if (!instance || !cls || !cls->hasTypeInfo() || propertyName.isEmpty()) FatalError(kNoInstanceUnsetAll);
    return InternalUnsetEvents(instance, publishedProperty(cls, propertyName));
}

QString TraDizedierEventBroker::GetAssignedRoutineName(void* instance, const rtti::ClassInfo* cls,
                                                       const QString& propertyName,
                                                       TatCustomScripter* scripter) {
    // A null class with no live-object entry leaves the property null, which is fatal below.
    cls = classOfInstance(instance, cls);
    if (!instance) FatalError(kNoInstanceSet);
    const rtti::PropertyInfo* property = publishedProperty(cls, propertyName);
    if (!property) FatalError(kNotPublished);
    TGenericProc handler = GetMethodPropEx(instance, property);
    // Finds the first dispatcher in the chain belonging to this broker and scripter; the result is
    // empty when there is none.
    while (handler.code && !wanted(handler, QString(), scripter)) {
        TatEventDispatcher* d = dispatcherOf(handler);
        if (!d) return QString();
        handler = d->OldCall;
    }
    TatEventDispatcher* found = dispatcherOf(handler);
    if (!found) return QString();
    QString name = found->RoutineName();
    // Strips the script prefix, so "[16]Click" gives "Click".
    if (name.startsWith(u'[')) name = name.mid(name.indexOf(u']') + 1);
    return name;
}

void TraDizedierEventBroker::freeDispatcher(TatEventDispatcher* dispatcher) {
    // Finds the entry by address; erasing it destroys the dispatcher, which unregisters itself. An
    // unknown pointer changes nothing.
    for (auto it = m_dispatchers.begin(); it != m_dispatchers.end(); ++it)
        if (it->get() == dispatcher) {
            m_dispatchers.erase(it);
            return;
        }
}

void TraDizedierEventBroker::UnsetAllEvents() {
    // Runs backwards by index because each removal erases from m_dispatchers. An Unset can also
    // remove a different dispatcher with the same name, so indices past the shrunken end are
    // skipped.
    for (int i = int(m_dispatchers.size()) - 1; i >= 0; --i) {
        if (i >= int(m_dispatchers.size())) continue;
        TatEventDispatcher* d = m_dispatchers[std::size_t(i)].get();
        if (d->IsComponent || !m_destroying) {
            // For an object that is no longer live the property is not written; only the
            // dispatcher is freed.
            if (instanceAlive(d->Instance()))
                d->Unset();
            else
                freeDispatcher(d);
        }
    }
}

void TraDizedierEventBroker::RemoveAttachedEvents(const TraDizedi& script, bool removeAll) {
    for (int i = int(m_dispatchers.size()) - 1; i >= 0; --i) {
        if (i >= int(m_dispatchers.size())) continue;
        TatEventDispatcher* d = m_dispatchers[std::size_t(i)].get();
        if (d->Script != &script) continue;
        // Without removeAll, a binding is kept when its routine still exists in the script or when
        // it has no routine, as with a replace-with-nothing binding. Only bindings whose routine
        // has disappeared are removed.
        if (!removeAll) {
            const QString& name = d->RoutineName();
            const QString routine = name.startsWith(u'[') ? name.mid(name.indexOf(u']') + 1) : name;
            if (routine.isEmpty() || script.hasRoutine(routine)) continue;
        }
        if (instanceAlive(d->Instance()))
            d->Unset();
        else
            freeDispatcher(d);
    }
}

// ------------------------------------------------------------ the scripter's part

bool TatCustomScripter::TranslateMethodGetter(TatVirtualMachine& /*machine*/, void* instance,
                                              const rtti::PropertyInfo* property, Variant& value) {
    // With event support off, false is returned and value is left untouched.
    if (!FEventSupport) return false;
    const TGenericProc handler = TraDizedierEventBroker::GetMethodPropEx(instance, property);
    TatEventDispatcher* d = dispatcherOf(handler);
    // The own binding is reported by its full name, including the script prefix.
    if (d && d->Scripter == this) {
        value = Variant(d->RoutineName());
        return true;
    }
    // Any other handler is described as "@data-code" in uppercase hex padded to at least 4 digits.
    // For example, data 0x1A2 and code 0x4F00 give "@01A2-4F00".
    auto hex = [](const void* p) {
        return QString::number(std::uint64_t(reinterpret_cast<std::uintptr_t>(p)), 16)
            .toUpper()
            .rightJustified(4, u'0');
    };
    value = Variant(
        QStringLiteral("@%1-%2").arg(hex(handler.data), hex(reinterpret_cast<const void*>(handler.code))));
    return true;
}

bool TatCustomScripter::TranslateMethodSetter(TatVirtualMachine& /*machine*/, void* instance,
                                              const rtti::PropertyInfo* property, const Variant& value) {
    if (!FEventSupport) return false;
    TraDizedierEventBroker& broker = *m_eventBroker;
    const Variant& v = value.followed();
    const VarKind kind = v.kind();
    // Empty, null, empty-text values and an integer-kind zero all count as clearing the event.
    bool clears = v.isEmpty() || v.isNull() || VarToStr(v).isEmpty();
    if (!clears && (kind == varInteger || kind == varSmallint || kind == varWord || kind == varByte))
        clears = v.rawInt() == 0;
    if (clears) {
        // euReplaceNil adds a replacing binding with no routine, silencing the property.
        // euOriginalEvent removes all of this broker's bindings, restoring the earlier handler.
        // euClearEvent writes an empty handler directly. euPreviousEvent removes only the newest
        // binding of this scripter.
        switch (FEventUnsetMode) {
        case euReplaceNil:
            broker.InternalSetEvent(instance, property, QString(), this, epReplaceCall, FCurrentScript);
            break;
        case euOriginalEvent:
            broker.InternalUnsetEvents(instance, property);
            break;
        case euClearEvent:
            TraDizedierEventBroker::SetMethodPropEx(instance, property, TGenericProc{});
            break;
        case euPreviousEvent:
            broker.InternalUnsetEvent(instance, property, QString(), this);
            break;
        }
        return true;
    }
    // Set modes other than top or bottom replace the current handler.
    const TatEventPlacement placement = FEventSetMode == esAddEventOnTop      ? epTopCall
                                        : FEventSetMode == esAddEventOnBottom ? epBottomCall
                                                                              : epReplaceCall;
    // The value's text is the routine name; unless it starts with '[', it is prefixed with the
    // current script's address.
    broker.InternalSetEvent(instance, property, VarToStr(v), this, placement, FCurrentScript);
    return true;
}

void TatCustomScripter::RemoveAttachedEvents(TraDizedi& script, bool removeAll) {
    // Without an event broker there is nothing to remove.
    if (m_eventBroker) m_eventBroker->RemoveAttachedEvents(script, removeAll);
}

} // namespace vorn

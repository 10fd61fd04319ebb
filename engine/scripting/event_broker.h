#pragma once

// The event broker: binds script routines to event properties (properties
// whose type is a method pointer) of host objects. A binding installs a
// dispatcher as the property's handler and keeps the handler it replaced, so
// that the old one can be called as well or given back. Event types are
// known to the broker through adapters, registered once per process: an
// adapter names, for one event type, the dispatcher class and the dispatcher
// method that the host calls when it fires the event.

#include "engine/model/method_pointer.h"
#include "engine/model/variant.h"
#include "platform/rtti/builders.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class TatCustomScripter;
class TraDizedi;
class TraDizedierEventBroker;

enum TatEventPlacement : std::uint8_t { epReplaceCall, epTopCall, epBottomCall };

// What an event property holds: the handler's code and the object it is
// called on. Every event type has this layout; its own type description
// tells the types apart.
struct TEventHandler {
    TGenericProc method;
};

class TatEventDispatcher;
// Creates a dispatcher of one class (the class reference of an adapter).
using TDispatcherClass = std::unique_ptr<TatEventDispatcher> (*)(TraDizedierEventBroker& broker);

class TatEventAdapter {
public:
    const rtti::TypeInfo* RttiInfo = nullptr;
    TGenericProc::Code MethodCode = nullptr;
    TDispatcherClass DispatcherClass = nullptr;
    void Assign(const TatEventAdapter& source) { *this = source; }
};

class TatEventAdapters {
public:
    TatEventAdapter* Add();
    int Count() const { return int(m_items.size()); }
    TatEventAdapter* Items(int index) const { return m_items.at(std::size_t(index)).get(); }
    // The first adapter of that type, or null.
    TatEventAdapter* FindAdapter(const rtti::TypeInfo* type) const;
    // With `check`, an adapter of that type is reused; otherwise one is added.
    TatEventAdapter* DefineEventAdapter(const rtti::TypeInfo* type, TDispatcherClass dispatcherClass,
                                        TGenericProc::Code methodCode, bool check = true);
    // The adapter of the property's type, searched from the last one; refuses
    // a missing property and a type without adapter.
    TatEventAdapter* AdapterByPropInfo(const rtti::PropertyInfo* property) const;

private:
    std::vector<std::unique_ptr<TatEventAdapter>> m_items;
};

// The process-wide adapter registry.
TatEventAdapters& EventAdapters();

class TatEventDispatcher {
public:
    explicit TatEventDispatcher(TraDizedierEventBroker& broker);
    virtual ~TatEventDispatcher();
    TatEventDispatcher(const TatEventDispatcher&) = delete;
    TatEventDispatcher& operator=(const TatEventDispatcher&) = delete;

    TGenericProc BeforeCall;
    TGenericProc AfterCall;
    TGenericProc OldCall;
    TGenericProc CustomCall;
    TatCustomScripter* Scripter = nullptr;
    TraDizedi* Script = nullptr;
    TatEventAdapter* Adapter = nullptr;
    const rtti::PropertyInfo* PropInfo = nullptr;
    bool IsComponent = false;

    const QString& RoutineName() const { return FRoutineName; }
    void* Instance() const { return FInstance; }
    void SetInstance(void* instance);
    TraDizedierEventBroker& EventBroker() const { return m_broker; }
    // Removes this binding.
    void Unset();
    // Runs the bound routine with the event's arguments (nothing for an
    // empty routine name); the result of the routine.
    Variant CallRoutine(const std::vector<Variant>& args) const;

    // Whether `object` is a live dispatcher (of any broker).
    static bool IsDispatcher(const void* object);

private:
    friend class TraDizedierEventBroker;
    TraDizedierEventBroker& m_broker;
    QString FRoutineName;
    void* FInstance = nullptr;
};

// Dispatchers of the notification type TNotifyEvent (sender only): the
// routine receives the sender as its one argument.
class TatNotifyEventDispatcher : public TatEventDispatcher {
public:
    using TatEventDispatcher::TatEventDispatcher;
    static std::unique_ptr<TatEventDispatcher> Create(TraDizedierEventBroker& broker);
    // The handler the host calls: (dispatcher, sender).
    static void HandleEvent(void* dispatcher, void* sender);
};

// The notification event type (a handler of (object, sender)).
struct TNotifyEvent : TEventHandler {
    // Fires the event: calls the handler when one is set.
    void operator()(void* sender) const;
};
const rtti::TypeInfo& rttiTypeOf(TNotifyEvent*);

class TraDizedierEventBroker {
public:
    explicit TraDizedierEventBroker(TatCustomScripter* scripter);
    ~TraDizedierEventBroker();
    TraDizedierEventBroker(const TraDizedierEventBroker&) = delete;
    TraDizedierEventBroker& operator=(const TraDizedierEventBroker&) = delete;

    TatCustomScripter* Scripter() const { return m_scripter; }
    TatEventAdapters& Adapters() const { return EventAdapters(); }
    int DispatcherCount() const { return int(m_dispatchers.size()); }
    TatEventDispatcher* Dispatchers(int index) const { return m_dispatchers.at(std::size_t(index)).get(); }

    TatEventDispatcher* SetEvent(void* instance, const rtti::ClassInfo* cls, const QString& propertyName,
                                 const QString& routineName, TatCustomScripter* scripter,
                                 TatEventPlacement placement, TraDizedi* script = nullptr);
    bool UnsetEvent(void* instance, const rtti::ClassInfo* cls, const QString& propertyName,
                    const QString& routineName, TatCustomScripter* scripter);
    bool UnsetEvents(void* instance, const rtti::ClassInfo* cls, const QString& propertyName);
    QString GetAssignedRoutineName(void* instance, const rtti::ClassInfo* cls, const QString& propertyName,
                                   TatCustomScripter* scripter);
    void UnsetAllEvents();

    TatEventDispatcher* InternalSetEvent(void* instance, const rtti::PropertyInfo* property,
                                         const QString& routineName, TatCustomScripter* scripter,
                                         TatEventPlacement placement, TraDizedi* script);
    bool InternalUnsetEvent(void* instance, const rtti::PropertyInfo* property, const QString& routineName,
                            TatCustomScripter* scripter);
    bool InternalUnsetEvents(void* instance, const rtti::PropertyInfo* property);
    static TGenericProc GetMethodPropEx(void* instance, const rtti::PropertyInfo* property);
    static void SetMethodPropEx(void* instance, const rtti::PropertyInfo* property, TGenericProc method);

    // Unbinds the dispatchers of `script`: all of them, or only those whose
    // routine the script no longer has.
    void RemoveAttachedEvents(const TraDizedi& script, bool removeAll);

    // Asked before a binding (the broker, instance, property name, routine
    // name, scripter, placement, procede); false cancels it.
    std::function<void(TraDizedierEventBroker&, void*, const QString&, const QString&, TatCustomScripter*,
                       TatEventPlacement, bool&)>
        OnSettingEvent;
    std::function<void(TatEventDispatcher&)> OnSetEvent;
    std::function<void(TatEventDispatcher&, bool&)> OnUnsettingEvent;
    std::function<void(TatEventDispatcher&, bool&)> OnExecuteEvent;

private:
    bool wanted(const TGenericProc& handler, const QString& routineName, TatCustomScripter* scripter) const;
    void freeDispatcher(TatEventDispatcher* dispatcher);

    TatCustomScripter* m_scripter;
    std::vector<std::unique_ptr<TatEventDispatcher>> m_dispatchers;
    bool m_destroying = false;
};

} // namespace vorn

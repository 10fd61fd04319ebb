#pragma once

// A compiled script unit serving other scripts: as a library (its public
// routines and globals become methods and properties of a registered class)
// or as a script-based class (every instance, a TScriptBaseObject, runs its
// own copy of the unit, whose globals are the instance's fields). Script
// forms need a form class this platform does not have and stay refused.

#include "engine/model/root_object.h"
#include "engine/runtime/library_framework.h"

#include <QString>

#include <vector>

namespace vorn {

class TatClass;
class TatMethod;
class TatProperty;
class TraDizedi;

class TraDizediBasedLibrary : public ScripterLibrary<TraDizediBasedLibrary> {
public:
    TraDizediBasedLibrary(TatCustomScripter* scripter, TraDizedi* script, const QString& name,
                          const rtti::ClassInfo* regClass, const QString& regClassName);
    // A library of no script (a class reference's instance): Init refuses it.
    explicit TraDizediBasedLibrary(TatCustomScripter* scripter)
        : TraDizediBasedLibrary(scripter, nullptr, QString(), nullptr, QString()) {}
    static const rtti::ClassInfo& ClassInfo();

    void Init() override;
    void Finalize() override;

    TraDizedi* InternalScript;
    QString Name;
    const rtti::ClassInfo* RegClass;
    QString RegClassName;
    TatClass* NewClass = nullptr;
    std::vector<TatMethod*> MethodList;
    std::vector<TatProperty*> PropList;
    // Linked code copies a member's procedure, bound to this library: when
    // code used a member, Finalize leaves the library retired (its script
    // may be gone) and the scripter keeps it for that code's calls to fail.
    bool KeptByCode = false;
    bool Retired = false;

    // The script that serves the current call: the current object's own one
    // for instances, else the internal script.
    TraDizedi* GetRunScript(TatVirtualMachine& machine) const;
    void ExecSubRoutineProc(TatVirtualMachine& machine);
    void GetScriptVarProc(TatVirtualMachine& machine);
    void SetScriptVarProc(TatVirtualMachine& machine);
};

// The instance of a script-based class: it owns its own running copy of the
// class's script.
class TScriptBaseObject : public TObject {
public:
    // Builds the instance for the class the machine is calling Create on.
    explicit TScriptBaseObject(TatVirtualMachine& machine);
    ~TScriptBaseObject() override;
    static const rtti::ClassInfo& ClassInfo();

    TraDizedi* RunScript = nullptr;
    bool Destroying = false;

private:
    TatCustomScripter* m_scripter = nullptr;
};
VORN_RTTI_DECLARE_CLASS(TScriptBaseObject);

} // namespace vorn

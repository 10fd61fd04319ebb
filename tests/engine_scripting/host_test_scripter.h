#pragma once

// A test scripter for scripts that call the sample host classes registered
// from their type information (shared by the Pascal and Basic tests).

#include "engine/runtime/host_class_registration.h"
#include "engine/runtime/host_member_access.h"
#include "tests/engine_scripting/test_scripter.h"

namespace vorn {

// The test scripter with a registry that knows it as its scripter: default
// instances, an internal instance class for enumeration constants and a pool
// of record wrappers, as the host-class support asks of a scripter.
class HostScripter : public TestScripter, public TatScripterLink, public HostTypeScripter {
public:
    HostScripter() {
        // Class 0 stays a plain class: its first member would encode as a late-bound reference.
        registry.AddClass(QStringLiteral("TComponent"));
        internalClass = objects
                            .Add(&internalObject, rtti::classOf<TatInternalObject>(), QString(),
                                 QStringLiteral("TatInternalObject"))
                            ->atClass();
    }

    TatClasses registry{this};
    TatObjects objects{&registry};
    RecordWrapperPool wrappers;
    TatInternalObject internalObject;
    TatClass* internalClass = nullptr;

    TatClasses* machineClasses() const override { return const_cast<TatClasses*>(&registry); }
    void* defaultInstanceObject(int number) const override {
        return number >= 0 && number < objects.Count() ? objects.Items(number)->FInstance : nullptr;
    }

    // TatScripterLink
    QString LibraryNameUnderRegistration() const override { return QString(); }
    bool DeferObjectResolution() const override { return false; }
    TatObjects* DefaultInstances() override { return &objects; }
    const void* ProcedureObject() const override { return static_cast<const TestScripter*>(this); }

    // HostTypeScripter
    TatClass* InternalInstanceClass() override { return internalClass; }
    RecordWrapperPool& RecordWrappers() override { return wrappers; }
};

// "Free" as the General library gives it to the root class: frees the object
// it is called on.
inline void freeObject(void*, TatVirtualMachine& machine) {
    FreeScriptObject(machine, machine.CurrentObject());
}

} // namespace vorn

// Host calls: registered methods and properties, indexes, results, by-reference
// write-back, late binding, `with`, `is`/`as`, default properties, nested runs.

#include "code_builder.h"

#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"
#include "engine/model/root_object.h"
#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/host_member_access.h"
#include "engine/runtime/runtime_errors.h"
#include "platform/rtti/builders.h"
#include "platform/rtti/live_objects.h"

#include <gtest/gtest.h>
#include <tuple>

namespace vorn::sample {

// Host object that the TAnimal procs work on through self(vm). It has a virtual destructor, so it
// is polymorphic and Dog can be reached through an Animal pointer.
struct Animal {
    virtual ~Animal() = default;
    // Backing store of the Name property. Its getter and setter read and write it directly.
    QString name;
    // Speak and the Cells setter append to this text, so tests can see which procs ran and with
    // what arguments, e.g. "Speak:woof" or "Cells".
    QString log;
    // Backing store of the indexed Cells property. The tests only use indexes 0 to 3.
    Variant cells[4];
};
// Adds no members. It exists so that is/as and live-object lookups have a derived type to work
// with.
struct Dog : Animal {};
// Unrelated to Animal. It serves as the wrong class in is/as and as a plain object for the TObject
// check.
struct Stone {};

// Each registration gives a struct the class name that HostWorld later registers as a host class
// ("TAnimal", "TDog", "TStone"). Dog is built with Animal as its parent, which the is/as test
// relies on.
VORN_RTTI_CLASS(Animal, rtti::ClassBuilder<Animal>("TAnimal"))
VORN_RTTI_CLASS(Dog, rtti::ClassBuilder<Dog, Animal>("TDog"))
VORN_RTTI_CLASS(Stone, rtti::ClassBuilder<Stone>("TStone"))

} // namespace vorn::sample

namespace vorn::test {
namespace {

using sample::Animal;
using sample::Dog;
using sample::Stone;

// A scripter for the tests: a registry, default instances, a current script.
class FakeScripter : public VirtualMachineScripter {
public:
    // The class registry that the machine reaches through machineClasses(). HostWorld fills it,
    // and positions in it are the class indexes that instructions carry.
    TatClasses classes;
    // Default instances, looked up by the number a fixed-instance call carries. HostWorld stores
    // only rex, at number 0.
    std::vector<void*> instances;
    VirtualMachineScript* current = nullptr;

    // The interface method is const but hands out a mutable registry, hence the const_cast.
    TatClasses* machineClasses() const override { return const_cast<TatClasses*>(&classes); }
    // A number out of range gives nullptr instead of failing. With instances {&rex}, 0 gives rex,
    // while 1 or -1 gives nullptr.
    void* defaultInstanceObject(int number) const override {
        return number >= 0 && number < int(instances.size()) ? instances[std::size_t(number)] : nullptr;
    }
    bool isAnyRunning() const override { return false; }
    // Automation values answer every access with its kind; an interface value
    // stands for `interfaceObject`.
    void* interfaceObject = nullptr;
    // Only dispatch values are answered; returning false tells the caller the value was not
    // handled. The answer joins the access kind with the member name that the current instruction
    // carries in vString, e.g. "automation <kind> DoIt".
    bool callAutomation(TatVirtualMachine& machine, const Variant& value, int kind) override {
        if (value.kind() != varDispatch) return false;
        machine.ReturnOutputArg(
            Variant(QStringLiteral("automation %1 %2").arg(kind).arg(machine.CurrentInstruction()->vString)));
        return true;
    }
    // Every varUnknown value maps to the same interfaceObject. Tests change that pointer to switch
    // between a live object and a dead one.
    void* objectOfInterface(const Variant& value) override {
        return value.kind() == varUnknown ? interfaceObject : nullptr;
    }
    // Nested runs rely on this pair to save and restore the running script.
    VirtualMachineScript* currentMachineScript() const override { return current; }
    void setCurrentMachineScript(VirtualMachineScript* script) override { current = script; }
};

// Adds an object to the live-object table with its static type and RTTI class info. Numbers on the
// stack that are not registered addresses are treated as nil, as the IsAndAs test shows with 0x10.
template <class T> void registerLive(T* object) {
    LiveObjectEntry entry;
    entry.address = object;
    entry.type = &typeid(T);
    entry.classInfo = &rttiClassInfo(static_cast<const T*>(nullptr));
    LiveObjects::add(entry);
}

// Packs the values into one array Variant, which m.run passes as the routine's inputs. With two
// inputs, pushVar(-2) reads the first and pushVar(-1) the second.
Variant args(std::initializer_list<Variant> values) {
    return Variant::fromElements(std::vector<Variant>(values));
}

// The object the current host call works on, cast to Animal. Every host proc defined here is
// reached only on Rex, Fido or a TAnimal class call.
Animal* self(TatVirtualMachine& m) {
    return static_cast<Animal*>(m.CurrentObject());
}

// A machine procedure from a plain function (the registry wants both halves set).
int procOwner;
// Wraps a captureless function as a machine procedure. The data half is filled with &procOwner
// only so it is set; these procs ignore it.
TMachineProc proc(void (*code)(void*, TatVirtualMachine&)) {
    return TMachineProc{code, &procOwner};
}

// TAnimal: Name (property), Speak(text) (method), Rename(var text) (method with
// a var parameter), Cells[i] (indexed default property), Optional(a, b, [c]).
struct HostWorld {
    FakeScripter scripter;
    // m.script.code builds the routines, m.run runs one by name, and m.vm is the virtual machine
    // the tests inspect.
    Machine m;
    Dog rex;
    Dog fido;
    Stone stone;
    TatClass* animalClass = nullptr;
    TatClass* dogClass = nullptr;
    TatClass* stoneClass = nullptr;

    // The registration order fixes the class indexes: TPlaceholder is 0, TAnimal 1, TDog 2, TStone
    // 3. The unbound-member tests rely on TAnimal being 1.
    HostWorld() {
        m.script.scripter = &scripter;
        scripter.classes.AddClass("TPlaceholder"); // so no member encodes to a bare kind
        animalClass = scripter.classes.AddClass("TAnimal");
        // Links the host class to its RTTI class info. Casts and `is` tests use this link to
        // relate host classes to live objects.
        animalClass->FClassRef = &rttiClassInfo(static_cast<const Animal*>(nullptr));
        // Name: the getter returns self->name, and the setter copies input 0 into it.
        animalClass->DefineProp(
            "Name", tkUString,
            proc([](void*, TatVirtualMachine& vm) { vm.ReturnOutputArg(Variant(self(vm)->name)); }),
            proc([](void*, TatVirtualMachine& vm) { self(vm)->name = vm.GetInputArgAsString(0); }));
        // Speak takes one argument. For "woof" on Rex it logs "Speak:woof" and returns "Rex says
        // woof".
        animalClass->DefineMethod("Speak", 1, tkUString, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                      self(vm)->log += vm.CurrentMethodName() + QLatin1Char(':') +
                                                       vm.GetInputArgAsString(0);
                                      vm.ReturnOutputArg(Variant(self(vm)->name + QStringLiteral(" says ") +
                                                                 vm.GetInputArgAsString(0)));
                                  }));
        // Rename writes the upper-cased argument back into input 0. The write needs the caller to
        // pass a variable by reference; a plain value makes the call fail with "Method expects
        // argument 0 as variable reference".
        animalClass->DefineMethod("Rename", 1, tkNone, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                      vm.SetInputArg(0, Variant(vm.GetInputArgAsString(0).toUpper()));
                                  }));
        // Cells takes one index (the trailing 1). The getter reads cells[index 0], and the setter
        // stores input 0 there and appends the property name to the log.
        TatProperty* cells =
            animalClass->DefineProp("Cells", tkVariant, proc([](void*, TatVirtualMachine& vm) {
                                        vm.ReturnOutputArg(self(vm)->cells[vm.GetArrayIndexAsInteger(0)]);
                                    }),
                                    proc([](void*, TatVirtualMachine& vm) {
                                        self(vm)->cells[vm.GetArrayIndexAsInteger(0)] = vm.GetInputArg(0);
                                        self(vm)->log += vm.CurrentPropertyName();
                                    }),
                                    nullptr, false, 1);
        // Makes Cells the default property, so an element store on an Animal object goes through
        // the Cells setter.
        animalClass->SetDefaultProperty(cells);
        // Optional declares three parameters, with the trailing 1 making the last one optional.
        // Calls accept 2 or 3 arguments, and the method returns how many it got.
        animalClass->DefineMethod("Optional", 3, tkInteger, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                      vm.ReturnOutputArg(Variant(vm.InputArgCount()));
                                  }),
                                  false, 1);
        dogClass = scripter.classes.AddClass("TDog");
        dogClass->FClassRef = &rttiClassInfo(static_cast<const Dog*>(nullptr));
        // TDog derives from TAnimal in the registry, so a dog passes an `is TAnimal` test.
        dogClass->Inherits("TAnimal");
        stoneClass = scripter.classes.AddClass("TStone");
        stoneClass->FClassRef = &rttiClassInfo(static_cast<const Stone*>(nullptr));

        rex.name = QStringLiteral("Rex");
        fido.name = QStringLiteral("Fido");
        registerLive(&rex);
        registerLive(&fido);
        registerLive(&stone);
        // Only rex is a default instance, so every call built with instance 0 reaches rex.
        scripter.instances = {&rex};
    }
    // Removes the registrations so that the next HostWorld (LateBindingErrors builds one per case)
    // finds no stale addresses.
    ~HostWorld() {
        LiveObjects::remove(&rex);
        LiveObjects::remove(&fido);
        LiveObjects::remove(&stone);
    }

    // Linear search by pointer. It returns -1 for a class that is not registered.
    int classIndex(TatClass* cls) const {
        for (int i = 0; i < scripter.classes.Count(); ++i)
            if (scripter.classes.GetItem(i) == cls) return i;
        return -1;
    }
    // Name comparison is case-sensitive here. Late-bound calls with "SPEAK" or "name" get -1, but
    // late calls never use the index.
    int methodIndex(TatClass* cls, const char* name) const {
        for (int i = 0; i < cls->Methods().Count(); ++i)
            if (cls->Methods().Items(i)->Name() == QLatin1String(name)) return i;
        return -1;
    }
    int propertyIndex(TatClass* cls, const char* name) const {
        for (int i = 0; i < cls->Properties().Count(); ++i)
            if (cls->Properties().Items(i)->Name() == QLatin1String(name)) return i;
        return -1;
    }

    // A member call bound at compile time (or late with `late`).
    TSimplifiedCode& callProc(MemberRefKind kind, const char* member, int instance, int inputs,
                              int indexes = 0, bool late = false, TatClass* cls = nullptr) {
        // Members default to TAnimal, even for objects that are dogs.
        cls = cls ? cls : animalClass;
        TSimplifiedCode& code = m.script.code.add(inCallProc);
        // A default-instance number. -1 means the object is taken from the stack instead.
        code.vInteger = instance;
        // Number of arguments. Property writes always get 255, and the setter then sees 255 inputs
        // (checked in PropertyWriteOnAFixedInstance).
        code.vByte = std::uint8_t(kind == mrPropertyWrite ? 255 : inputs);
        code.vInteger1 = indexes;
        // 1 marks a method call. The "property called" case sets it on a property read to provoke
        // an error.
        code.vSmallInt = kind == mrMethodCall ? 1 : 0;
        code.vString = QString::fromLatin1(member);
        code.vString2 = cls->Name();
        const int index = kind == mrMethodCall ? methodIndex(cls, member) : propertyIndex(cls, member);
        // A late call stores only the kind, so the member is looked up by the name in vString at
        // run time. A bound call packs kind, member index and class index; a member that is not
        // found packs -1.
        code.vSave2 = late ? std::int64_t(kind) : EncodeMemberRef(kind, index, classIndex(cls));
        return code;
    }
    // Pushes the object's address as an integer. Addresses are resolved to objects through the
    // live-object table.
    void pushObject(const void* object) {
        TSimplifiedCode& code = m.script.code.pushInt(std::int64_t(reinterpret_cast<std::uintptr_t>(object)));
        (void)code;
    }
};

struct HostFixture : ::testing::Test, HostWorld {};

TEST_F(HostFixture, MethodOnAFixedInstanceWithArgumentsAndResult) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    c.pushString("woof");
    // Instance 0 is rex, and the one argument "woof" is already on the stack.
    callProc(mrMethodCall, "Speak", 0, 1);
    c.pushOutput();
    c.ret();
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("Rex says woof"));
    EXPECT_EQ(rex.log, QStringLiteral("Speak:woof"));
    // Nothing is left on the stack: the call consumed its argument, and pushOutput and ret
    // consumed the result.
    EXPECT_EQ(m.vm->StackTop(), 0);
}

TEST_F(HostFixture, PropertiesOnAnObjectFromTheStack) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    // For a property write, the value is pushed first, below the object.
    c.pushString("Buddy");                    // value
    pushObject(&fido);                        // object
    callProc(mrPropertyWrite, "Name", -1, 0); // fido.Name := 'Buddy'
    pushObject(&fido);
    callProc(mrPropertyRead, "Name", -1, 0);
    c.pushOutput();
    c.ret();
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("Buddy"));
    EXPECT_EQ(fido.name, QStringLiteral("Buddy"));
}

TEST_F(HostFixture, IndexedPropertyReadAndWrite) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    // For an indexed write, the stack holds value, object and index, from bottom to top.
    c.pushDouble(1.5);
    pushObject(&rex);
    c.pushInt(2);
    callProc(mrPropertyWrite, "Cells", -1, 0, 1); // rex.Cells[2] := 1.5
    pushObject(&rex);
    c.pushInt(2);
    // Reads back through the getter with the same index.
    callProc(mrPropertyRead, "Cells", -1, 0, 1);
    c.pushOutput();
    c.ret();
    EXPECT_EQ(m.run("Main").toDouble(), 1.5);
    EXPECT_EQ(rex.cells[2].toDouble(), 1.5);
    // Only the setter logs, so the log holds a single "Cells".
    EXPECT_EQ(rex.log, QStringLiteral("Cells"));
}

TEST_F(HostFixture, ByReferenceArgumentsAreWrittenBack) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 1);
    c.pushString("spot");
    c.storeVar(0);
    // Passes local 0 by reference, so Rename's write-back changes it from "spot" to "SPOT".
    c.pushVarByRef(0);
    callProc(mrMethodCall, "Rename", 0, 1);
    c.pushVar(0);
    c.ret();
    c.prepare("ByValue", 0);
    c.pushString("spot");
    // Same call with a plain value: Rename's SetInputArg has nowhere to write, and the run fails.
    callProc(mrMethodCall, "Rename", 0, 1);
    c.ret();
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("SPOT"));
    const QString error = runtimeErrorOf([&] { m.run("ByValue"); });
    EXPECT_EQ(error, QStringLiteral("Method expects argument 0 as variable reference"));
}

TEST_F(HostFixture, LateBindingFindsMembersByName) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    c.pushString("Max");
    pushObject(&fido);
    // The names differ in case from the registered "Name" and "Speak", yet late binding still
    // finds them.
    callProc(mrPropertyWrite, "name", -1, 0, 0, true);
    pushObject(&fido);
    c.pushString("hi");
    callProc(mrMethodCall, "SPEAK", -1, 1, 0, true);
    c.pushOutput();
    c.ret();
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("Max says hi"));
}

TEST_F(HostFixture, CallObjectGivenAsTextOfItsAddressIsReached) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    // The object is given as decimal text of fido's address. The late-bound call turns it into the
    // live object.
    c.pushString(QString::number(std::int64_t(reinterpret_cast<std::uintptr_t>(&fido))));
    c.pushString("hi");
    callProc(mrMethodCall, "Speak", -1, 1, 0, true);
    c.pushOutput();
    c.ret();
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("Fido says hi"));
}

TEST_F(HostFixture, LateBindingErrors) {
    // Each case builds code in a fresh HostWorld. Its message must be followed by ".\r\nSource
    // position: ".
    struct Case {
        const char* name;
        std::function<void(HostWorld&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"read on a number",
         [](HostWorld& f) {
             // 12345 is not a registered address, so there is no object to read from.
             f.m.script.code.pushInt(12345);
             f.callProc(mrPropertyRead, "Name", -1, 0, 0, true);
         },
         "Object or Record required to access property: 'Name'"},
        {"method on nil",
         [](HostWorld& f) {
             f.m.script.code.pushConst(ccNil);
             f.callProc(mrMethodCall, "Speak", -1, 0, 0, true);
         },
         "Object or Record required to access method: 'Speak'"},
        {"unknown member",
         [](HostWorld& f) {
             f.pushObject(&f.rex);
             f.callProc(mrPropertyRead, "Tail", -1, 0, 0, true);
         },
         "Unknown property or method: 'Tail'"},
        {"property called",
         [](HostWorld& f) {
             f.pushObject(&f.rex);
             TSimplifiedCode& code = f.callProc(mrPropertyRead, "Name", -1, 0, 0, true);
             // Marks a property read as a call, which the late lookup refuses for a property.
             code.vSmallInt = 1;
         },
         "Property 'Name' cannot be called as a method"},
        {"assign to method",
         [](HostWorld& f) {
             f.m.script.code.pushInt(1);
             f.pushObject(&f.rex);
             // Speak exists but is a method, so it cannot be a write target.
             f.callProc(mrPropertyWrite, "Speak", -1, 0, 0, true);
         },
         "Assign to method 'Speak' is not allowed"},
        {"unknown property write",
         [](HostWorld& f) {
             f.m.script.code.pushInt(1);
             f.pushObject(&f.rex);
             f.callProc(mrPropertyWrite, "Tail", -1, 0, 0, true);
         },
         "Unknown property: 'Tail'"},
        {"unknown method",
         [](HostWorld& f) {
             f.pushObject(&f.rex);
             f.callProc(mrMethodCall, "Fly", -1, 0, 0, true);
         },
         "Unknown method: 'Fly'"},
        {"too few",
         [](HostWorld& f) {
             f.pushObject(&f.rex);
             f.m.script.code.pushInt(1);
             // Optional needs at least 2 arguments, but only 1 is pushed.
             f.callProc(mrMethodCall, "Optional", -1, 1, 0, true);
         },
         "Not enough actual parameters for method 'Optional'. Expected 2 to 3 parameters"},
        {"too few, no optional",
         [](HostWorld& f) {
             f.pushObject(&f.rex);
             // Speak has no optional parameter, so the message gives a single count.
             f.callProc(mrMethodCall, "Speak", -1, 0, 0, true);
         },
         "Not enough actual parameters for method 'Speak'. Expected 1 parameters"},
        {"too many",
         [](HostWorld& f) {
             f.pushObject(&f.rex);
             for (int i = 0; i < 4; ++i)
                 f.m.script.code.pushInt(i);
             // Four arguments exceed Optional's three.
             f.callProc(mrMethodCall, "Optional", -1, 4, 0, true);
         },
         "Too many parameters for method 'Optional'. Expected 3 parameters"},
        {"unbound member",
         [](HostWorld& f) {
             f.pushObject(&f.rex);
             TSimplifiedCode& code = f.callProc(mrPropertyRead, "Name", -1, 0);
             // Member index 999 is past TAnimal's properties; class index 1 is TAnimal. A bound
             // read of it fails with the message below.
             code.vSave2 = EncodeMemberRef(mrPropertyRead, 999, 1);
         },
         "Property 'Name' cannot be readed"},
        {"method on text that is no number",
         [](HostWorld& f) {
             // Text that is not a number cannot be read as an address, unlike the decimal text in
             // the test above.
             f.m.script.code.pushString("Rex");
             f.callProc(mrMethodCall, "Speak", -1, 0, 0, true);
         },
         "Object or Record required to access method: 'Speak'"},
    };
    for (const Case& k : cases) {
        // A fresh world per case keeps one case's routines and stack out of the next.
        HostWorld f;
        f.m.script.code.prepare("Main", 0);
        k.build(f);
        f.m.script.code.ret();
        const QString error = runtimeErrorOf([&] { f.m.run("Main"); });
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(k.message) + QStringLiteral(".\r\nSource position: ")))
            << k.name << ": " << error.toStdString();
    }
}

TEST(HostCallInstructions, UnboundMemberIsReportedAsWhatTheCallUsesIt) {
    // kind, member, arguments pushed before the object, after it, message
    const std::tuple<MemberRefKind, const char*, int, int, const char*> cases[] = {
        {mrMethodCall, "Speak", 0, 1, "Method 'Speak' was not defined"},
        {mrPropertyWrite, "Name", 1, 0, "Property 'Name' cannot be written"},
        {mrPropertyRead, "Name", 0, 0, "Property 'Name' cannot be readed"},
    };
    // before counts values pushed under the object (a property write's value); after counts
    // arguments pushed above it.
    for (const auto& [kind, member, before, after, message] : cases) {
        HostWorld f;
        CodeBuilder& c = f.m.script.code;
        c.prepare("Main", 0);
        for (int i = 0; i < before; ++i)
            c.pushInt(i);
        f.pushObject(&f.rex);
        for (int i = 0; i < after; ++i)
            c.pushString("hi");
        // Member index 999 makes the bound reference point at no member. The message names the
        // use: method, write or read.
        f.callProc(kind, member, -1, after).vSave2 = EncodeMemberRef(kind, 999, 1);
        c.ret();
        const QString error = runtimeErrorOf([&] { f.m.run("Main"); });
        // Compares only the text up to the first period, leaving out the source position.
        EXPECT_EQ(error.left(error.indexOf(QLatin1Char('.'))).toStdString(), message);
    }
}

TEST_F(HostFixture, LateBindingOnAutomationAndInterfaceValues) {
    // These statics only provide distinct addresses for the dispatch and interface variants; they
    // are never registered as live objects.
    static int dispatchTarget, interfaceTarget;
    scripter.interfaceObject = &fido;
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0); // -2: automation value, -1: interface value
    c.pushVar(-2);
    // DoIt is registered nowhere. The fake scripter answers any name for a dispatch value.
    callProc(mrMethodCall, "DoIt", -1, 0, 0, true);
    c.pushOutput();
    c.pushVar(-1);
    // The interface value maps to fido through objectOfInterface, so its Name is "Fido".
    callProc(mrPropertyRead, "Name", -1, 0, 0, true);
    c.pushOutput();
    c.op(inOperConcat);
    c.ret();
    const Variant result =
        m.run("Main", args({Variant::fromDispatch(&dispatchTarget), Variant::fromUnknown(&interfaceTarget)}));
    // The result is the automation text joined with "Fido" by inOperConcat.
    EXPECT_EQ(result.toString(), QStringLiteral("automation 3 DoItFido"));

    // An interface that stands for no live object is none.
    scripter.interfaceObject = &interfaceTarget;
    // With the interface pointing at an unregistered address, the Name read finds no object.
    EXPECT_TRUE(runtimeErrorOf([&] {
                    m.run("Main", args({Variant::fromDispatch(&dispatchTarget),
                                        Variant::fromUnknown(&interfaceTarget)}));
                }).startsWith(QStringLiteral("Object or Record required to access property: 'Name'")));
}

TEST_F(HostFixture, LateBoundMethodWithOptionalArgument) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    pushObject(&rex);
    c.pushInt(1);
    c.pushInt(2);
    // Two arguments leave the optional third out, so InputArgCount is 2.
    callProc(mrMethodCall, "Optional", -1, 2, 0, true);
    c.pushOutput();
    c.ret();
    EXPECT_EQ(m.run("Main").toInt32(), 2);
}

TEST_F(HostFixture, WithObjectFixesTheInstance) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 1);
    pushObject(&fido);
    c.storeVar(0);
    // The with-object comes from local 0. The call below has instance -1 and no object pushed, so
    // it uses that object.
    c.add(inWithObject).vInteger = 0;
    callProc(mrPropertyRead, "Name", -1, 0);
    c.pushOutput();
    c.ret();
    // Here local 0 is never set, so the with-object is empty and the property read fails.
    c.prepare("Nil", 1);
    c.add(inWithObject).vInteger = 0;
    callProc(mrPropertyRead, "Name", -1, 0);
    c.ret();
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("Fido"));
    EXPECT_TRUE(runtimeErrorOf([&] {
                    m.run("Nil");
                }).startsWith(QStringLiteral("Object or Record required to access property: 'Name'")));
}

TEST_F(HostFixture, IsAndAs) {
    // TObject, which the host class of a dog does not name as its parent.
    TatClass* objectClass = scripter.classes.AddClass("TObject");
    // TObject's class info. The `is TObject` check below still holds for a Stone.
    objectClass->FClassRef = &TObject::ClassInfo();
    CodeBuilder& c = m.script.code;
    // Pushes a class reference by index and name.
    auto pushClass = [&](TatClass* cls) {
        TSimplifiedCode& code = c.add(inPushClass);
        code.vInteger = classIndex(cls);
        code.vString = cls->Name();
    };
    // Leaves one Boolean on the stack per test.
    auto isTest = [&](const void* object, TatClass* cls) {
        pushObject(object);
        pushClass(cls);
        c.op(inOperIs);
    };
    c.prepare("Is", 0);
    isTest(&rex, animalClass); // a dog is an animal
    isTest(&rex, dogClass);
    isTest(&rex, stoneClass);
    // 0x10 is not in the live table, so it counts as nil and fails every `is`.
    isTest(reinterpret_cast<void*>(0x10), animalClass); // a forged number is nil
    isTest(&stone, objectClass);                        // every object is a TObject
    // Gathers the five Booleans pushed above into one array, in push order: rex is TAnimal, rex is
    // TDog, rex is TStone, 0x10 is TAnimal, stone is TObject.
    c.add(inArrayOf).vInteger = 5;
    c.ret();

    // Builds a routine that casts an object to a class given by index and name, and returns the
    // cast value.
    auto cast = [&](const char* routine, const void* object, const QString& className, int classIndexValue) {
        c.prepare(QString::fromLatin1(routine), 0);
        pushObject(object);
        TSimplifiedCode& code = c.add(inCastClass);
        code.vInteger = classIndexValue;
        code.vString = className;
        c.ret();
    };
    cast("Good", &rex, "TAnimal", classIndex(animalClass));
    cast("WrongClass", &rex, "TStone", classIndex(stoneClass));
    cast("Nil", nullptr, "TAnimal", classIndex(animalClass));
    // Index -1 and a name that no class has: the cast is refused as invalid.
    cast("Unknown", &rex, "TUnicorn", -1);
    // Index -1, but the name TDog is registered, so the class is found by name and the cast
    // succeeds.
    cast("ByName", &rex, "TDog", -1);
    cast("ToObject", &rex, "TObject", classIndex(objectClass));
    const Variant is = m.run("Is");
    EXPECT_TRUE(is.arrayGet(0).rawBool());
    EXPECT_TRUE(is.arrayGet(1).rawBool());
    EXPECT_FALSE(is.arrayGet(2).rawBool());
    EXPECT_FALSE(is.arrayGet(3).rawBool());
    EXPECT_TRUE(is.arrayGet(4).rawBool());
    // A successful cast returns the same address that was pushed.
    EXPECT_EQ(m.run("Good").toInt64(), std::int64_t(reinterpret_cast<std::uintptr_t>(&rex)));
    EXPECT_TRUE(
        runtimeErrorOf([&] {
            m.run("WrongClass");
        }).startsWith(QStringLiteral("Object is not of expected class 'TStone'.\r\nSource position: ")));
    EXPECT_TRUE(runtimeErrorOf([&] {
                    m.run("Nil");
                }).startsWith(QStringLiteral("Invalid object to type cast (nil).\r\nSource position: ")));
    EXPECT_TRUE(runtimeErrorOf([&] { m.run("Unknown"); })
                    .startsWith(QStringLiteral(
                        "Invalid type cast. Class 'TUnicorn' is not valid.\r\nSource position")));
    EXPECT_NO_THROW(m.run("ByName"));
    EXPECT_EQ(m.run("ToObject").toInt64(), std::int64_t(reinterpret_cast<std::uintptr_t>(&rex)));
}

TEST_F(HostFixture, ElementOfAnObjectGoesToItsDefaultProperty) {
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 1);
    pushObject(&rex);
    c.storeVar(0);
    c.pushString("v");
    c.pushInt(3);
    // Stores into element [3] of local 0, which holds rex. With one index, the stack has value "v"
    // under index 3, and the store goes to the Cells default property.
    TSimplifiedCode& store = c.add(inStoreIdxVar);
    store.vInteger = 0;
    store.vByte = 1;
    c.ret();
    m.run("Main");
    EXPECT_EQ(rex.cells[3].toString(), QStringLiteral("v"));
    EXPECT_EQ(rex.log, QStringLiteral("Cells"));
    // After the call the machine no longer reports Cells as the current property.
    EXPECT_EQ(m.vm->CurrentPropertyName(), QString()) << "cleared after the call";
}

TEST_F(HostFixture, ClassProcsSeeTheirClass) {
    TatClass* seen = nullptr;
    // A static slot, because a proc must convert to a plain function pointer and cannot capture
    // seen.
    static TatClass** seenSlot;
    seenSlot = &seen;
    animalClass->DefineMethod("Create", 0, tkClass, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  *seenSlot = vm.CurrentClass();
                                  vm.ReturnOutputArg(Variant(7));
                              }),
                              true);
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    // The class call names TAnimal by index and name, plus a bound reference to Create. The proc
    // then sees TAnimal as CurrentClass.
    TSimplifiedCode& code = c.add(inCallClassProc);
    code.vInteger = classIndex(animalClass);
    code.vSmallInt = 1;
    code.vString = QStringLiteral("Create");
    code.vString2 = QStringLiteral("TAnimal");
    code.vSave2 = EncodeMemberRef(mrMethodCall, methodIndex(animalClass, "Create"), classIndex(animalClass));
    c.pushOutput();
    c.ret();
    EXPECT_EQ(m.run("Main").toInt32(), 7);
    EXPECT_EQ(seen, animalClass);
}

// Calls whose procedure is rewritten after they ran (as a debugger's script
// rebinds its calls to the machine that runs it) reach the new data.
TEST_F(HostFixture, RewrittenProcedureDataReachesLaterRuns) {
    // counts[0] is the data of the first binding, counts[1] the data written in afterwards.
    int counts[2] = {};
    const auto count = [](void* data, TatVirtualMachine&) { ++*static_cast<int*>(data); };
    // Unlike proc(), the data half here is real: count increments the int it points to.
    animalClass->DefineMethod("Count", 0, tkNone, nullptr, TMachineProc{count, &counts[0]});
    animalClass->DefineMethod("CountClass", 0, tkNone, nullptr, TMachineProc{count, &counts[0]}, true);
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    TSimplifiedCode& call = callProc(mrMethodCall, "Count", 0, 0);
    TSimplifiedCode& classCall = c.add(inCallClassProc);
    classCall.vInteger = classIndex(animalClass);
    classCall.vSmallInt = 1;
    classCall.vString = QStringLiteral("CountClass");
    classCall.vString2 = QStringLiteral("TAnimal");
    classCall.vSave2 =
        EncodeMemberRef(mrMethodCall, methodIndex(animalClass, "CountClass"), classIndex(animalClass));
    c.ret();
    m.run("Main");
    // One run makes each of the two calls once.
    ASSERT_EQ(counts[0], 2);
    for (TSimplifiedCode* code : {&call, &classCall}) {
        // Points each call's procedure data at counts[1] and tells the machine so. Later runs must
        // use the new data.
        code->vProc.data = &counts[1];
        m.vm->HostProcRewritten(*code);
    }
    m.run("Main");
    m.run("Main");
    // Two more runs of two calls each add 4 to counts[1] and leave counts[0] at 2.
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 4);
}

// A host method that runs script code again and answers after it.
TEST_F(HostFixture, NestedRunLeavesTheInterruptedRoutineIntact) {
    // A static, so the captureless proc can report what it saw after the nested run.
    static QString innerName;
    animalClass->DefineMethod("Callback", 1, tkVariant, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  // Records the current object so the proc can check that the
                                  // nested run restored it.
                                  void* before = vm.CurrentObject();
                                  const Variant inner =
                                      vm.ExecuteSubroutine(QStringLiteral("Inner"), vm.GetInputArg(0));
                                  // After the nested run, the method name must again be Callback,
                                  // not something left behind by Inner.
                                  innerName = vm.CurrentMethodName();
                                  if (vm.CurrentObject() != before) innerName = QStringLiteral("object lost");
                                  vm.ReturnOutputArg(inner);
                              }));
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 1);
    c.pushString("kept");
    c.storeVar(0);
    // "below" stays on Main's stack under the call and must survive the nested run.
    c.pushString("below");
    c.pushInt(20);
    callProc(mrMethodCall, "Callback", 0, 1);
    c.pushOutput();
    c.op(inOperConcat); // 'below' + result
    c.pushVar(0);
    c.op(inOperConcat);
    c.ret();
    // Inner overwrites both of its locals, which must not touch Main's local 0 ("kept").
    c.prepare("Inner", 2); // scribbles over its own frame
    c.pushVar(-1);
    c.pushInt(1);
    c.op(inOperAdd);
    c.storeVar(0);
    c.pushString("junk");
    c.storeVar(1);
    c.pushVar(0);
    c.ret();
    // Inner(20) returns 21, so Main returns "below" + "21" + "kept".
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("below21kept"));
    EXPECT_EQ(innerName, QStringLiteral("Callback"));
}

// A routine that a host method first runs while the routine that called the
// method waits, then runs again as an entry of its own: the waiting
// routine's arithmetic goes on as before, and each run computes the same.
TEST_F(HostFixture, RoutineFirstRunInsideAHostCallComputesAlikeLater) {
    animalClass->DefineMethod("Callback", 1, tkVariant, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  vm.ReturnOutputArg(
                                      vm.ExecuteSubroutine(QStringLiteral("Inner"), vm.GetInputArg(0)));
                              }));
    CodeBuilder& c = m.script.code;
    // Main: L0 := 20; L1 := Callback(L0); Result := L1 * 3 + L0 * 2 - 1.
    c.prepare("Main", 2);
    c.pushInt(20);
    c.storeVar(0);
    c.pushVar(0);
    callProc(mrMethodCall, "Callback", 0, 1);
    c.pushOutput();
    c.storeVar(1);
    c.pushVar(1);
    c.pushInt(3);
    c.op(inOperMul);
    c.pushVar(0);
    c.pushInt(2);
    c.op(inOperMul);
    c.op(inOperAdd);
    c.pushInt(1);
    c.op(inOperSub);
    c.storeVar(1);
    c.pushVar(1);
    c.ret();
    // Inner(N): L0 := N, then six times L0 := L0 * 3 + 1 - L0: 64 N + 63.
    c.prepare("Inner", 1);
    c.pushVar(-1);
    c.storeVar(0);
    for (int k = 0; k < 6; ++k) {
        c.pushVar(0);
        c.pushInt(3);
        c.op(inOperMul);
        c.pushInt(1);
        c.op(inOperAdd);
        c.pushVar(0);
        c.op(inOperSub);
        c.storeVar(0);
    }
    c.pushVar(0);
    c.ret();
    // Inner(20) = 64·20 + 63 = 1343, and Main returns 1343·3 + 20·2 − 1 = 4068.
    EXPECT_EQ(m.run("Main").toInt32(), 4068);
    // Run directly, Inner(1) = 64 + 63 = 127.
    EXPECT_EQ(m.run("Inner", Variant(1)).toInt32(), 127);
    EXPECT_EQ(m.run("Main").toInt32(), 4068);
    EXPECT_EQ(m.vm->StackTop(), 0);
}

// Routines first reached in a run that a host method starts while a routine
// of the fast loop waits (Inner, and Leaf, which only Inner calls): they get
// their steps then, and they and their calls compute alike in later runs of
// their own and in the waiting routine's next run.
TEST_F(HostFixture, RoutinesFirstReachedInANestedRunComputeAlikeLater) {
    animalClass->DefineMethod("Callback", 1, tkVariant, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  vm.ReturnOutputArg(
                                      vm.ExecuteSubroutine(QStringLiteral("Inner"), vm.GetInputArg(0)));
                              }));
    CodeBuilder& c = m.script.code;
    // Main passes 6: Inner(6) = 1 + Leaf(6)·2 = 1 + 30·2 = 61, so Main returns 67.
    c.prepare("Main", 0); // Callback(6) + 6
    c.pushInt(6);
    callProc(mrMethodCall, "Callback", 0, 1);
    c.pushOutput();
    c.pushInt(6);
    c.op(inOperAdd);
    c.ret();
    c.prepare("Inner", 0); // 1 + Leaf(N) * 2
    c.pushInt(1);
    // Inner has no locals; -1 reads its argument N.
    c.pushVar(-1);
    // The call's target is not known yet; it is filled in once Leaf is about to be added.
    TSimplifiedCode& callLeaf = c.call(0, 1);
    c.pushOutput();
    c.pushInt(2);
    c.op(inOperMul);
    c.op(inOperAdd);
    c.ret();
    // here() is the position where Leaf's entry is about to be added, so the call lands on it.
    callLeaf.vInteger = c.here();
    c.prepare("Leaf", 0); // (N - 1) * N
    c.pushVar(-1);
    c.pushInt(1);
    c.op(inOperSub);
    c.pushVar(-1);
    c.op(inOperMul);
    c.ret();
    // The order runs Main first, so Inner and Leaf first run nested. Leaf(4) = 3·4 = 12, Inner(3)
    // = 1 + 6·2 = 13, and Main gives 67 again.
    for (const char* routine : {"Main", "Leaf", "Inner", "Main"}) {
        const int expected = routine[0] == 'M' ? 67 : routine[0] == 'L' ? 12 : 13;
        const Variant input = routine[0] == 'M' ? Variant::null() : Variant(routine[0] == 'L' ? 4 : 3);
        EXPECT_EQ(m.run(QString::fromLatin1(routine), input).toInt32(), expected) << routine;
    }
    EXPECT_EQ(m.vm->StackTop(), 0);
}

// The symbol table reads the running routine's variables through the machine.
struct ScriptLink : TatScriptLink {
    TatVirtualMachine* machine = nullptr;
    TatMachineInterface* ScriptMachine() override { return &machine->MachineInterface(); }
    TatClasses* ScriptClasses() override { return nullptr; }
    const TSimplifiedCode* ScriptFirstInstruction() const override { return nullptr; }
};

TEST_F(HostFixture, SymbolTableSeesTheLiveFrame) {
    // Statics, so the captureless Peek proc can reach the table and the link.
    static ScriptLink link;
    static TraDizediInfo* info;
    link.machine = m.vm.get();
    TraDizediInfo table(&link);
    info = &table;
    animalClass->DefineMethod("Peek", 0, tkVariant, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  // Looks up Main's variables while Main waits inside the Peek
                                  // call. It writes y and reads x in that live frame.
                                  TatRoutineInfo* routine = info->RoutineByName(u"Main");
                                  TatVariableInfo* y = routine->VariableByName(u"y");
                                  y->SetValue(Variant(QStringLiteral("set by the host")));
                                  vm.ReturnOutputArg(routine->VariableByName(u"x")->Value());
                              }));
    CodeBuilder& c = m.script.code;
    TSimplifiedCode& entry = c.prepare("Main", 2); // a = -1; x = 0, y = 1
    // Routine info for Main, tied to its entry instruction. The variables declared next match the
    // frame layout given on the entry line.
    TatRoutineInfo* routine = table.DeclareRoutine("Main", &entry, true);
    routine->DeclareVariable("a", 0, 0, moNone);
    routine->DeclareVariable("x", 0, -1, moNone);
    routine->DeclareVariable("y", 0, -1, moNone);
    // x := a + 1, so with input 41 x becomes 42 before Peek runs.
    c.pushVar(-1);
    c.pushInt(1);
    c.op(inOperAdd);
    c.storeVar(0);
    callProc(mrMethodCall, "Peek", 0, 0);
    c.pushOutput();
    // Reads y after the call, which the host has just set.
    c.pushVar(1);
    c.add(inArrayOf).vInteger = 2;
    c.ret();
    // The result array is [x, y] = [42, "set by the host"].
    const Variant result = m.run("Main", Variant(41));
    EXPECT_EQ(result.arrayGet(0).toInt32(), 42);
    EXPECT_EQ(result.arrayGet(1).toString(), QStringLiteral("set by the host"));
}

TEST_F(HostFixture, EndlessNestedRunsEndWithAnError) {
    animalClass->DefineMethod("Again", 0, tkNone, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  // Each Again call starts Recurse again, and Recurse calls Again.
                                  // Nothing ends the chain until the nesting limit is hit.
                                  vm.ExecuteSubroutine(QStringLiteral("Recurse"));
                              }));
    CodeBuilder& c = m.script.code;
    c.prepare("Recurse", 0);
    callProc(mrMethodCall, "Again", 0, 0);
    c.ret();
    const QString error = runtimeErrorOf([&] { m.run("Recurse"); });
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Too many nested calls or blocks when evaluating instruction CallProc")))
        << error.toStdString();
    // After the error the machine is stopped, and its stack and debug level are back to zero.
    EXPECT_FALSE(m.vm->Running());
    EXPECT_EQ(m.vm->StackTop(), 0);
    EXPECT_EQ(m.vm->DebugStackLevel(), 0);
}

TEST_F(HostFixture, HaltFromAHostCallEndsTheRun) {
    animalClass->DefineMethod("Stop", 0, tkNone, nullptr,
                              proc([](void*, TatVirtualMachine& vm) { vm.Halt(); }));
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    c.pushString("before");
    callProc(mrMethodCall, "Stop", 0, 0);
    c.pushString("after");
    c.ret();
    // The run stops at the halt, so "after" is never pushed and the result is "before".
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("before"));
    EXPECT_FALSE(m.vm->Halted()) << "cleared when the halted run ends";
    // The halt flag was cleared, so a second run behaves the same.
    EXPECT_EQ(m.run("Main").toString(), QStringLiteral("before"));
}

TEST_F(HostFixture, ANewRunWhileTheHaltedOneUnwindsIsRefused) {
    static QString refusal;
    animalClass->DefineMethod("StopAndRun", 0, tkNone, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  // Halts first, so the nested run below is refused with a fatal
                                  // error. The proc catches it and keeps its message.
                                  vm.Halt();
                                  try {
                                      vm.ExecuteSubroutine(QStringLiteral("Main"));
                                  } catch (const EraDizedierFatal& e) {
                                      refusal = e.message();
                                  }
                              }));
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    callProc(mrMethodCall, "StopAndRun", 0, 0);
    c.ret();
    // The outer run returns normally, because the refusal was caught inside the proc.
    m.run("Main");
    EXPECT_EQ(refusal,
              QStringLiteral("Script execution is being halted. A new execution can only start after the "
                             "current execution finishes."));
    EXPECT_FALSE(m.vm->Halted());
}

TEST_F(HostFixture, PropertyWriteOnAFixedInstance) {
    // The value lies directly below the index; the setter sees 255 inputs.
    static int inputs;
    // Slot's getter does nothing; only the setter is exercised.
    animalClass->DefineProp("Slot", tkVariant, proc([](void*, TatVirtualMachine&) {}),
                            proc([](void*, TatVirtualMachine& vm) {
                                inputs = vm.InputArgCount();
                                self(vm)->cells[vm.GetArrayIndexAsInteger(0)] = vm.GetInputArg(0);
                            }),
                            nullptr, false, 1);
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    // The value is pushed, then the index, with no object: instance 0 is rex.
    c.pushString("value");
    c.pushInt(1);
    callProc(mrPropertyWrite, "Slot", 0, 0, 1);
    c.ret();
    m.run("Main");
    EXPECT_EQ(rex.cells[1].toString(), QStringLiteral("value"));
    EXPECT_EQ(inputs, 255);
    EXPECT_EQ(m.vm->StackTop(), 0);
}

TEST_F(HostFixture, TypedHostValuesInScriptForm) {
    // "Convert" gives the typed value as its result and writes it back into
    // its by-reference argument, both through the host conversions.
    static const rtti::TypedValue* typed;
    // Turns the typed value into a script value twice: once as the result and once written back
    // into by-reference argument 0.
    animalClass->DefineMethod("Convert", 1, tkVariant, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  ReturnOutputArgValue(vm, *typed);
                                  SetInputArgValue(vm, 0, *typed);
                              }));
    CodeBuilder& c = m.script.code;
    c.prepare("Result", 1);
    c.pushVarByRef(0);
    callProc(mrMethodCall, "Convert", 0, 1);
    c.pushOutput();
    c.ret();
    c.prepare("Argument", 1);
    c.pushVarByRef(0);
    callProc(mrMethodCall, "Convert", 0, 1);
    c.pushVar(0);
    c.ret();

    const rtti::TypedValue object =
        rtti::TypedValue::fromObject(&rex, rttiClassInfo(static_cast<const Dog*>(nullptr)).type());
    struct Case {
        const char* name;
        rtti::TypedValue value;
        Variant result, argument;
    };
    // The result and the written-back argument are expected to differ only for int (result
    // Variant(int64 5), argument Variant(5)) and Boolean (result true, argument int64 1).
    const Case cases[] = {
        {"integer", rtti::TypedValue::of<int>(5), Variant(std::int64_t(5)), Variant(5)},
        {"int64", rtti::TypedValue::of<std::int64_t>(-7), Variant(std::int64_t(-7)),
         Variant(std::int64_t(-7))},
        {"Boolean", rtti::TypedValue::of<bool>(true), Variant(true), Variant(std::int64_t(1))},
        {"double", rtti::TypedValue::of<double>(2.5), Variant(2.5), Variant(2.5)},
        {"text", rtti::TypedValue::of<QString>(QStringLiteral("x")), Variant(QStringLiteral("x")),
         Variant(QStringLiteral("x"))},
        {"object", object, Variant::fromObject(&rex), Variant::fromObject(&rex)},
    };
    for (const Case& k : cases) {
        // A static pointer, because the captureless proc must read the current case's value.
        typed = &k.value;
        EXPECT_TRUE(m.run("Result").isSameAs(k.result)) << k.name;
        EXPECT_TRUE(m.run("Argument").isSameAs(k.argument)) << k.name;
    }
}

TEST_F(HostFixture, ArgumentAccessConversions) {
    static QStringList seen;
    // Reads the same inputs through several accessors: argument 0 as text, object and char,
    // argument 1 as integer and float, argument 2 as Boolean.
    animalClass->DefineMethod("Probe", 3, tkNone, nullptr, proc([](void*, TatVirtualMachine& vm) {
                                  seen = {QString::number(vm.InputArgCount()),
                                          vm.GetInputArgAsString(0),
                                          QString::number(vm.GetInputArgAsInteger(1)),
                                          vm.GetInputArgAsBoolean(2) ? "true" : "false",
                                          QString::number(vm.GetInputArgAsFloat(1)),
                                          vm.GetInputArgAsObject(0) ? "object" : "nil",
                                          QString(QChar(vm.GetInputArgAsChar(0)))};
                              }));
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 1);
    c.pushString("2,5");
    c.storeVar(0);
    // Argument 0 is local 0 passed by reference. The accessors must read through the reference.
    c.pushVarByRef(0); // followed by every accessor
    c.pushString("3,5");
    c.pushConst(ccTrue);
    callProc(mrMethodCall, "Probe", 0, 3);
    c.ret();
    m.run("Main");
    // "2,5" as char gives '2' and as object gives nil. "3,5" reads as 3.5, so as an integer it is
    // 4.
    EXPECT_EQ(seen, (QStringList{"3", "2,5", "4", "true", "3.5", "nil", "2"}));
}

} // namespace
} // namespace vorn::test

/*
 * Tests for the script class registry: defining and looking up members, parameter hints,
 * by-reference argument marks, inheritance copying, removal rules, host variables and objects,
 * library stamps and default instances. FakeMachine stands in for the virtual machine. SetUp
 * installs a resolver that turns the machine reference every stored procedure receives back into
 * that FakeMachine, so a test puts arguments in inputs, calls a getter or setter and reads output.
 * SetUp also registers the engine host classes, and TearDown clears them so each test starts from
 * the same global setup. The host classes below are described to the RTTI layer under script class
 * names, which AddClassByRTTI, default instances and implicit class loading then report.
 */
#include "engine/model/classes.h"

#include "engine/model/engine_errors.h"
#include "engine/model/machine_interface.h"
#include "engine/model/variant_rtti.h"
#include "platform/rtti/builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace vorn {

// Host classes for the tests: a small hierarchy and the two engine classes
// the registry recognises (the holder of script globals and the library base).
struct HostBase {
    virtual ~HostBase() = default;
};
// The second ClassBuilder argument names HostBase as parent, so AddClassByRTTI links the
// THostChild class to an existing THostBase class as its ancestor.
struct HostChild : HostBase {};
// Registered under the name used by the globals test at the end; SetUp passes its class info as
// the engine's internal-object class.
struct HostInternal {
    virtual ~HostInternal() = default;
};
// SetUp passes this as the library base, so a class whose FClassRef is this type or derives from
// it counts as a library class.
struct HostLibrary {
    virtual ~HostLibrary() = default;
};
struct HostMathLibrary : HostLibrary {};
// The declarations come before the definitions below, which give each type its script-visible
// class name.
VORN_RTTI_DECLARE_CLASS(HostBase);
VORN_RTTI_DECLARE_CLASS(HostChild);
VORN_RTTI_DECLARE_CLASS(HostInternal);
VORN_RTTI_DECLARE_CLASS(HostLibrary);
VORN_RTTI_DECLARE_CLASS(HostMathLibrary);
VORN_RTTI_CLASS(HostBase, rtti::ClassBuilder<HostBase>("THostBase"))
VORN_RTTI_CLASS(HostChild, rtti::ClassBuilder<HostChild, HostBase>("THostChild"))
VORN_RTTI_CLASS(HostInternal, rtti::ClassBuilder<HostInternal>("TatInternalObject"))
VORN_RTTI_CLASS(HostLibrary, rtti::ClassBuilder<HostLibrary>("TraDizedierLibrary"))
VORN_RTTI_CLASS(HostMathLibrary, rtti::ClassBuilder<HostMathLibrary, HostLibrary>("TMathLibrary"))

enum class Answer { No, Yes, Maybe };
// Value names in declaration order, so aMaybe has ordinal 2. The value named TRUE is not added as
// a constant by AddEnumeration, as ConstantsEnumerationsAndErrors expects.
VORN_RTTI_ENUM(Answer, "TAnswer", "aNo", "TRUE", "aMaybe")

namespace {

// A machine reduced to what registry procedures use.
class FakeMachine : public TatMachineInterface {
public:
    // at() throws std::out_of_range when a procedure reads more arguments than the test placed in
    // inputs.
    Variant GetInputArg(int index) override { return inputs.at(std::size_t(index)); }
    // Holds only the last value returned; each getter call overwrites it.
    void ReturnOutputArg(const Variant& value) override { output = value; }
    // Read by the form-component getter as the object whose component is looked up.
    void* CurrentObject() override { return currentObject; }
    QString CurrentPropertyName() override { return propertyName; }
    // These tests give the procedures no stack and no prepared instruction.
    Variant* StackSlot(int) override { return nullptr; }
    int StackBase() const override { return 0; }
    const TSimplifiedCode* PrepareInstruction() const override { return nullptr; }
    void EnsureScriptInitialized() override {}

    // Calls a stored procedure the way the machine does.
    void call(TGenericProc proc) { MachineProc(proc)(*reinterpret_cast<TatVirtualMachine*>(this)); }

    // Arguments seen by the next called procedure, indexed from 0.
    std::vector<Variant> inputs;
    Variant output;
    void* currentObject = nullptr;
    QString propertyName;
};

// Turns the machine reference back into the FakeMachine that call() passed in; this holds only
// while every machine reaching it is a FakeMachine.
TatMachineInterface& fakeResolver(TatVirtualMachine& machine) {
    return *reinterpret_cast<FakeMachine*>(&machine);
}

// Does nothing; it exists to make an assigned procedure.
void someProc(void*, TatVirtualMachine&) {}
// Its address serves as the data half of the pair, so proc() is assigned without needing real
// state.
int procOwner = 0;
TMachineProc proc() {
    return {&someProc, &procOwner};
}

// Gives each test a fresh registry, the fake resolver and the engine host classes.
class ClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each stored procedure calls the resolver to reach its machine, so this has to be
        // installed before any call().
        SetMachineInterfaceResolver(&fakeResolver);
        // Internal-object class, library base, and a naming function that returns "Math" for any
        // library instance added without a name.
        SetEngineHostClasses({rtti::classOf<HostInternal>(), rtti::classOf<HostLibrary>(),
                              [](const void*) { return QStringLiteral("Math"); }});
    }
    // Resets the process-wide host classes, including the component hooks that
    // FormComponentsByPropertyName installs.
    void TearDown() override { SetEngineHostClasses({}); }

    TatClasses classes;
};

// Define* replaces a member whose name matches without regard to case, taking the new spelling and
// argument count; Add* appends, and lookup then finds the later member.
TEST_F(ClassesTest, DefineReplacesByNameAndAddAlwaysAppends) {
    TatClass* c = classes.AddClass("TFoo");
    TatMethod* foo = c->DefineMethod("Foo", 1, tkInteger, nullptr, proc());
    // Same object returned, renamed to FOO and with its argument definitions resized from 1 to 2.
    EXPECT_EQ(c->DefineMethod("FOO", 2, tkNone, nullptr, proc()), foo);
    EXPECT_EQ(c->Methods().Count(), 1);
    EXPECT_EQ(foo->Name(), QStringLiteral("FOO"));
    EXPECT_EQ(foo->ArgCount(), 2);
    EXPECT_EQ(foo->ArgDefs().Count(), 2);

    // A second "foo" is appended, and MethodByName returns the later one.
    TatMethod* second = c->AddProc("foo", nullptr, 0, tkNone, GenericProc(proc()));
    EXPECT_EQ(c->Methods().Count(), 2);
    EXPECT_EQ(c->MethodByName(u"Foo"), second);

    TatProperty* p = c->DefineIntegerProp("Size", proc(), {});
    // SetProp updates the existing Size in place; with an empty setter the property reports not
    // writeable.
    EXPECT_EQ(c->SetProp("SIZE", tkFloat, {}, {}), p);
    EXPECT_EQ(p->FDataType, tkFloat);
    EXPECT_FALSE(p->Writeable());
    // AddProp appends a separate property even though the name matches.
    EXPECT_NE(c->AddProp("size", tkInteger, {}, {}), p);
    EXPECT_EQ(c->Properties().Count(), 2);
}

// A variant property with neither getter nor setter is refused and nothing is added, while an
// integer one is still defined.
TEST_F(ClassesTest, DefinePropWithNothingToDefine) {
    TatClass* c = classes.AddClass("TFoo");
    EXPECT_EQ(c->DefineProp("V", tkVariant, {}, {}), nullptr);
    EXPECT_EQ(c->DefineNewProp("V", tkVariant, {}, {}), nullptr);
    EXPECT_EQ(c->Properties().Count(), 0);
    TatProperty* i = c->DefineProp("I", tkInteger, {}, {});
    ASSERT_NE(i, nullptr);
    // A boolean property is stored with the integer kind, a string property with tkLString.
    EXPECT_EQ(c->AddBooleanProp("B", {}, {})->FDataType, tkInteger);
    EXPECT_EQ(c->AddStringProp("S", {}, {})->FDataType, tkLString);
}

TEST_F(ClassesTest, SearchDirections) {
    // Classes: the first of equal names; members: the last. Long lists use an
    // index that must give the same answers.
    for (int n : {3, 40}) {
        SCOPED_TRACE(n);
        TatClasses reg;
        // TDup and tdup differ only in case; class lookup returns the first added.
        TatClass* first = reg.AddClass("TDup");
        for (int i = 0; i < n; ++i)
            reg.AddClass(QStringLiteral("TC%1").arg(i));
        reg.AddClass("tdup");
        EXPECT_EQ(reg.ClassByName(u"TDUP"), first);
        // TDup sits at 0, so TC0, TC1 and TC2 sit at 1, 2 and 3.
        EXPECT_EQ(reg.IndexOf(u"TC2"), 3);
        // Only the exact address of a class held by this registry resolves: 8 bytes past it gives
        // null, and so does asking the other registry.
        EXPECT_EQ(reg.ClassFromAddress(reinterpret_cast<std::uintptr_t>(first)), first);
        EXPECT_EQ(reg.ClassFromAddress(reinterpret_cast<std::uintptr_t>(first) + 8), nullptr);
        EXPECT_EQ(classes.ClassFromAddress(reinterpret_cast<std::uintptr_t>(first)), nullptr);
        EXPECT_EQ(reg.IndexOf(u"missing"), -1);

        // Index 1 is TC0, the first class after TDup.
        TatClass* c = reg.Items(1);
        for (int i = 0; i < n; ++i)
            c->AddProc(QStringLiteral("M%1").arg(i), nullptr, 0, tkNone, {});
        // m0 is appended after M0..M(n-1), so a lookup of M0 returns this later one.
        TatMethod* last = c->AddProc("m0", nullptr, 0, tkNone, {});
        EXPECT_EQ(c->MethodByName(u"M0"), last);
        // Renaming has to update the lookup: M0 then finds the earlier method, and RENAMED finds
        // this one.
        last->SetName("Renamed");
        EXPECT_NE(c->MethodByName(u"M0"), last);
        EXPECT_EQ(c->MethodByName(u"RENAMED"), last);
    }
    // Only ASCII letters fold.
    TatClass* c = classes.AddClass(QStringLiteral("T\u00c4"));
    EXPECT_EQ(classes.ClassByName(u"t\u00c4"), c);
    EXPECT_EQ(classes.ClassByName(u"t\u00e4"), nullptr);
}

// Hints name only the arguments the method had when the hints were given; raising the count later
// adds unnamed definitions.
TEST_F(ClassesTest, HintsDescribeTheArgumentsTheMethodHadWhenTheyWereGiven) {
    TatClass* c = classes.AddClass("TFoo");
    // The hint text names A and B, but with one argument only A is kept, so argument 1 is blank
    // after the count rises to 2.
    TatMethod* m = c->DefineMethod("F", 1, tkNone, nullptr, proc(), false, 0, "A: Integer; B: string");
    m->SetArgCount(2);
    ASSERT_EQ(m->ArgDefs().Count(), 2);
    EXPECT_EQ(m->ArgDefs().Items(0).FName, "A");
    EXPECT_EQ(m->ArgDefs().Items(1).FName, "");
    // Back at one argument, the new hint X names argument 0, and a var mark placed afterwards
    // keeps that name.
    m->SetArgCount(1);
    m->UpdateParameterHints("X");
    m->SetVarArgs({0});
    ASSERT_EQ(m->ArgDefs().Count(), 1);
    EXPECT_EQ(m->ArgDefs().Items(0).FName, "X");
    EXPECT_TRUE(m->IsByRefArg(0));
}

// Hints are read as "name : type = default" entries separated by semicolons, with spaces trimmed;
// arguments past the last entry keep what they had.
TEST_F(ClassesTest, ParameterHints) {
    TatClass* c = classes.AddClass("TFoo");
    TatMethod* m = c->DefineMethod("F", 3, tkNone, nullptr, proc());
    // Set by hand before the hints, to show that two entries leave the third argument untouched.
    m->ArgDefs().Items(2).FName = "Keep";
    m->UpdateParameterHints(" A : Integer = 5 ; B ");
    EXPECT_EQ(m->ArgDefs().Items(0).FName, "A");
    EXPECT_EQ(m->ArgDefs().Items(0).FDataTypeName, "Integer");
    EXPECT_EQ(m->ArgDefs().Items(0).FDefaultValueText, "5");
    EXPECT_EQ(m->ArgDefs().Items(1).FName, "B");
    EXPECT_EQ(m->ArgDefs().Items(1).FDataTypeName, "");
    EXPECT_EQ(m->ArgDefs().Items(2).FName, "Keep");

    // The same parse without spaces around ':' and ';'.
    TatMethod* cmp =
        c->DefineMethod("CompareStr", 2, tkInteger, nullptr, proc(), false, 0, "S1:string;S2:string");
    EXPECT_EQ(cmp->ArgDefs().Items(1).FName, "S2");
    EXPECT_EQ(cmp->ArgDefs().Items(1).FDataTypeName, "string");
}

// Marks from separate SetVarArgs calls accumulate, while the mask holds only the last call's
// indexes: {1} gives bit 1, so 2.
TEST_F(ClassesTest, VarArgsMarksAndMask) {
    TatClass* c = classes.AddClass("TFoo");
    TatMethod* m = c->DefineMethod("DecodeDate", 4, tkNone, nullptr, proc());
    m->SetVarArgs({0});
    m->SetVarArgs({1});
    EXPECT_TRUE(m->IsByRefArg(0));
    EXPECT_TRUE(m->IsByRefArg(1));
    EXPECT_FALSE(m->IsByRefArg(2));
    // An index past the argument count reads as not by-reference instead of failing.
    EXPECT_FALSE(m->IsByRefArg(200));
    EXPECT_EQ(m->FByRefArgMask, 2u);

    // Redefinition keeps marks and mask.
    c->DefineMethod("decodedate", 4, tkNone, nullptr, proc(), false, 0, "Date;Y;M;D");
    // Redefining with the same name and count leaves the mask and the marks in place.
    EXPECT_EQ(m->FByRefArgMask, 2u);
    EXPECT_TRUE(m->IsByRefArg(0));

    // An index at or above the argument count is the list's index error;
    // what was stored before the failure stays.
    try {
        // With 4 arguments, index 3 is stored before index 4 raises the list error that quotes 4.
        m->SetVarArgs({3, 4});
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.message(), "List index out of bounds (4)");
    }
    // 8 is bit 3, from the index processed before the failure.
    EXPECT_EQ(m->FByRefArgMask, 8u);

    // Bit (i mod 32) for arguments beyond 31.
    TatMethod* wide = c->DefineMethod("Wide", 40, tkNone, nullptr, proc());
    // 33 mod 32 is 1, so the mask is 2, while IsByRefArg still reports the full index 33.
    wide->SetVarArgs({33});
    EXPECT_EQ(wide->FByRefArgMask, 2u);
    EXPECT_TRUE(wide->IsByRefArg(33));
}

// By-reference marks wait for the argument definitions to be read; what is
// read then is what marking them at once gives, whatever the count did
// meanwhile (a count lowered before the marks are placed drops them).
TEST_F(ClassesTest, WaitingVarMarksEqualMarksPlacedAtOnce) {
    using Steps = void (*)(TatMethod&);
    // Each case names itself, gives the steps to run on a fresh 4-argument method, and the
    // expected count, by-reference indexes and mask.
    const struct {
        const char* what;
        Steps steps;
        int count;
        std::vector<int> byRef;
        std::uint32_t mask;
    } cases[] = {
        {"two marks",
         [](TatMethod& m) {
             // Bits 1 and 3 give 0b1010.
             m.SetVarArgs({1, 3});
         },
         4,
         {1, 3},
         0b1010u},
        {"marks of two calls add up, the mask is the last",
         [](TatMethod& m) {
             // Both marks stay, but the mask is bit 2 only, from the second call.
             m.SetVarArgs({0});
             m.SetVarArgs({2});
         },
         4,
         {0, 2},
         0b100u},
        {"a count lowered and read drops a mark",
         [](TatMethod& m) {
             // Reading ArgDefs at count 2 rebuilds the definitions without argument 3, dropping
             // its waiting mark; raising the count afterwards does not restore it, though the mask
             // keeps bit 3.
             m.SetVarArgs({3});
             m.SetArgCount(2);
             (void)m.ArgDefs();
             m.SetArgCount(4);
         },
         4,
         {},
         0b1000u},
        {"a count lowered and raised unread keeps it",
         [](TatMethod& m) {
             // Without a read in between, the waiting mark on argument 3 survives the count going
             // down and back up.
             m.SetVarArgs({3});
             m.SetArgCount(2);
             m.SetArgCount(4);
         },
         4,
         {3},
         0b1000u},
        {"a second call places the first call's marks at the lowered count",
         [](TatMethod& m) {
             // The second call places the first call's waiting mark at the current count of 2,
             // which drops it, before marking argument 1.
             m.SetVarArgs({3});
             m.SetArgCount(2);
             m.SetVarArgs({1});
             m.SetArgCount(4);
         },
         4,
         {1},
         0b10u},
        {"hints before and after",
         [](TatMethod& m) {
             // Hints given before and after the mark both leave argument 0 by-reference.
             m.UpdateParameterHints("A; B");
             m.SetVarArgs({0});
             m.UpdateParameterHints("C");
         },
         4,
         {0},
         0b1u},
    };
    // Each case runs on a new method, and a copy made with Assign must read exactly the same, so
    // Assign has to carry marks that are still waiting.
    for (const auto& c : cases) {
        TatMethod* m = classes.AddClass("TFoo")->DefineMethod("F", 4, tkNone, nullptr, proc());
        c.steps(*m);
        // Add creates an empty method of that name for Assign to fill.
        TatMethod* copy = classes.AddClass("TCopy")->Methods().Add("F");
        copy->Assign(*m);
        for (TatMethod* read : {m, copy}) {
            // Reading ArgDefs is what places the waiting marks, and it is done for both the
            // original and the copy.
            ASSERT_EQ(read->ArgDefs().Count(), c.count) << c.what;
            for (int i = 0; i < c.count; ++i) {
                const bool byRef = std::find(c.byRef.begin(), c.byRef.end(), i) != c.byRef.end();
                EXPECT_EQ(read->IsByRefArg(std::uint8_t(i)), byRef) << c.what << ", argument " << i;
                // The by-reference report and the moVar modifier have to agree for each argument.
                EXPECT_EQ(read->ArgDefs().Items(i).FModifier == moVar, byRef) << c.what << ", argument " << i;
            }
            EXPECT_EQ(read->FByRefArgMask, c.mask) << c.what;
        }
    }
    // Hints given at definition keep their names when a var mark is placed later.
    TatMethod* hinted =
        classes.AddClass("THints")->DefineMethod("G", 2, tkNone, nullptr, proc(), false, 0, "X; Y");
    hinted->SetVarArgs({1});
    EXPECT_EQ(hinted->ArgDefs().Items(1).FName, "Y");
    EXPECT_TRUE(hinted->IsByRefArg(1));
}

// Members defined on a host-backed class after descendants exist are copied into those
// descendants, but not into a library class.
TEST_F(ClassesTest, CopiesReachRegisteredDescendantsOfHostClasses) {
    TatClass* base = classes.AddClassByRTTI(rtti::classOf<HostBase>());
    // Found through the RTTI parent, THostBase becomes the ancestor without an explicit Inherits.
    TatClass* child = classes.AddClassByRTTI(rtti::classOf<HostChild>());
    ASSERT_EQ(child->FAncestor, base);
    TatClass* own = classes.AddClass("TOwn");
    own->FClassRef = rtti::classOf<HostChild>();
    own->FAncestorName = "THostBase";
    own->Inherits("THostBase");
    // Defined before the ancestor gets its own Run, with a different argument count.
    TatMethod* ownRun = own->DefineMethod("Run", 0, tkNone, nullptr, proc());
    TatClass* lib = classes.AddClass("TMathLibrary");
    // HostMathLibrary derives from the library base given in SetUp, which makes this a library
    // class.
    lib->FClassRef = rtti::classOf<HostMathLibrary>();
    lib->Inherits("THostBase");

    // Defining on base now copies Run with its hint names, and Count, into child; own keeps its
    // own 0-argument Run, and lib receives neither.
    base->DefineMethod("Run", 2, tkInteger, nullptr, proc(), false, 0, "A;B");
    base->DefineIntegerProp("Count", proc(), {});
    ASSERT_NE(child->MethodByName(u"Run"), nullptr);
    EXPECT_EQ(child->MethodByName(u"Run")->ArgDefs().Items(1).FName, "B");
    EXPECT_NE(child->PropertyByName(u"Count"), nullptr);
    EXPECT_EQ(own->MethodByName(u"Run"), ownRun);
    EXPECT_EQ(ownRun->ArgCount(), 0);
    EXPECT_EQ(lib->MethodByName(u"Run"), nullptr);

    // A library class passes nothing on.
    TatClass* libChild = classes.AddClass("TLibChild");
    libChild->FClassRef = rtti::classOf<HostChild>();
    libChild->Inherits("TMathLibrary");
    lib->DefineMethod("Sin", 1, tkFloat, nullptr, proc());
    EXPECT_EQ(libChild->MethodByName(u"Sin"), nullptr);

    // Var marks and extras reach same-named members of every descendant.
    base->MethodByName(u"Run")->SetVarArgs({1});
    EXPECT_EQ(child->MethodByName(u"Run")->FByRefArgMask, 2u);
    EXPECT_EQ(ownRun->FByRefArgMask, 0u); // other argument count
    Variant seven(7);
    // With empty getter and setter and the value 7, the copy in child takes the value and ends
    // with an unassigned getter as well.
    base->PropertyByName(u"Count")->SetPropExtra({}, {}, seven);
    EXPECT_EQ(child->PropertyByName(u"Count")->FValue.toInt32(), 7);
    EXPECT_FALSE(AssignedMethod(child->PropertyByName(u"Count")->FGetter));
}

// Inherits copies methods, properties (constants included) and the default property, which points
// at the copy's own property.
TEST_F(ClassesTest, InheritsCopiesMembersAndDefaultProperty) {
    TatClass* base = classes.AddClass("TBase");
    base->DefineMethod("M", 1, tkNone, nullptr, proc());
    TatProperty* items = base->DefineProp("Items", tkVariant, proc(), proc(), nullptr, false, 1);
    base->SetDefaultProperty(items);
    base->AddConstant("K", Variant(3));
    TatClass* d = classes.AddClass("TDerived");
    d->Inherits("TBase");
    // A repeated Inherits to the same ancestor adds neither a second descendant entry nor second
    // copies.
    d->Inherits("TBase"); // once only
    EXPECT_EQ(d->FAncestor, base);
    EXPECT_EQ(base->FDescendants.size(), 1u);
    EXPECT_EQ(d->Methods().Count(), 1);
    // Items and the constant K make two properties.
    EXPECT_EQ(d->Properties().Count(), 2);
    ASSERT_NE(d->FDefaultProperty, nullptr);
    EXPECT_EQ(d->FDefaultProperty, d->PropertyByName(u"items"));
    // CastFromString finds an ancestor by name without regard to case, and gives null for a name
    // outside the chain.
    EXPECT_EQ(d->CastFromString(u"tbase"), base);
    EXPECT_EQ(d->CastFromString(u"TOther"), nullptr);

    // The copied constant's getter is bound to the copy.
    FakeMachine m;
    TatProperty* k = d->PropertyByName(u"K");
    // The copied constant's getter carries the copy as its data, so calling it reads the copy's
    // value, 3.
    EXPECT_EQ(k->FGetter.data, k);
    m.call(k->FGetter);
    EXPECT_EQ(m.output.toInt32(), 3);

    // A cycle is refused; the tree stays as it was.
    EXPECT_THROW(base->Inherits("TDerived"), EatDefinitionError);
    EXPECT_EQ(base->FAncestor, nullptr);
    EXPECT_TRUE(d->FDescendants.empty());

    // Freeing the ancestor: the descendant's ancestor becomes null, copies stay.
    classes.RemoveClass(base);
    EXPECT_EQ(d->FAncestor, nullptr);
    EXPECT_EQ(d->Methods().Count(), 1);
}

// A class that inherits anew is a descendant of its new ancestor only, so a
// member the former ancestor gets later never reaches it, freed or not.
TEST_F(ClassesTest, InheritingAnewLeavesTheFormerAncestor) {
    TatClass* first = classes.AddClass("TFirst");
    first->FClassRef = rtti::classOf<HostBase>(); // passes new members on
    TatClass* second = classes.AddClass("TSecond");
    TatClass* d = classes.AddClass("TDerived");
    d->Inherits("TFirst");
    // Switching ancestor removes d from TFirst's descendants, leaving TSecond as its only
    // ancestor.
    d->Inherits("TSecond");
    EXPECT_EQ(d->FAncestor, second);
    EXPECT_TRUE(first->FDescendants.empty());
    EXPECT_EQ(second->FDescendants, std::vector<TatClass*>{d});
    // An unknown ancestor name leaves d with no ancestor and takes it off TSecond's list.
    d->Inherits("TMissing");
    EXPECT_EQ(d->FAncestor, nullptr);
    EXPECT_TRUE(second->FDescendants.empty());

    d->Inherits("TFirst");
    d->Inherits("TSecond");
    // Removing d also removes it from TSecond's descendants, so the method TFirst defines next
    // touches no freed class.
    classes.RemoveClass(d);
    first->DefineMethod("Later", 0, tkNone, nullptr, proc());
    EXPECT_EQ(first->Methods().Count(), 1);
    EXPECT_TRUE(first->FDescendants.empty());
    EXPECT_TRUE(second->FDescendants.empty());
}

// AddEnumeration adds one integer constant per value (the boolean type adds none); bad type info
// and unusable variables or objects throw without leaving a property.
TEST_F(ClassesTest, ConstantsEnumerationsAndErrors) {
    TatClass* c = classes.AddClass("TGlobals");
    c->AddEnumeration(rtti::typeOf<bool>());
    EXPECT_EQ(c->Properties().Count(), 0);
    c->AddEnumeration(rtti::typeOf<Answer>());
    ASSERT_EQ(c->Properties().Count(), 2);
    FakeMachine m;
    // The constant's getter returns the ordinal as an integer: aMaybe gives 2.
    m.call(c->PropertyByName(u"aMaybe")->FGetter);
    EXPECT_EQ(m.output.kind(), varInteger);
    EXPECT_EQ(m.output.toInt32(), 2);
    EXPECT_EQ(c->PropertyByName(u"TRUE"), nullptr);

    try {
        // A non-enumeration type is an internal error, reported with the INTERNAL ERROR heading.
        c->AddEnumeration(rtti::typeOf<int>());
        FAIL();
    } catch (const EatInternalError& e) {
        EXPECT_EQ(e.message(), "INTERNAL ERROR\r\nInvalid type information on call to AddEnumeration");
    }
    try {
        // A null variable pointer is a definition error.
        c->AddVariable("X", static_cast<double*>(nullptr));
        FAIL();
    } catch (const EatDefinitionError& e) {
        EXPECT_EQ(e.message(), "Definition ERROR\r\nVariable is unassigned or not a variant");
    }
    // A null instance is refused, and no property O is left behind.
    EXPECT_THROW(c->AddObject("O", nullptr, rtti::classOf<HostBase>()), EatDefinitionError);
    EXPECT_EQ(c->PropertyByName(u"O"), nullptr);
}

// Each AddVariable gives a getter and setter that act on the host variable itself, converting the
// script value to the variable's type.
TEST_F(ClassesTest, VariablesReadAndWriteTheHostVariable) {
    TatClass* c = classes.AddClass("TGlobals");
    Variant v;
    long double ext = 0;
    double dbl = 0;
    float sgl = 0;
    QString str;
    std::u16string wide;
    std::int32_t i32 = 0;
    bool flag = false;
    ShortStringVariable shortText{};
    c->AddVariable("V", &v);
    c->AddVariable("E", &ext);
    c->AddVariable("D", &dbl);
    c->AddVariable("S", &sgl);
    c->AddVariable("Str", &str);
    c->AddVariable("W", &wide);
    c->AddVariable("I", &i32);
    c->AddVariable("B", &flag);
    c->AddVariable("Short", &shortText);

    FakeMachine m;
    // Places the value as the only argument and calls the property's setter.
    auto write = [&](const char* name, Variant value) {
        m.inputs = {value};
        m.call(c->PropertyByName(QString::fromLatin1(name))->FSetter);
    };
    // Calls the getter and returns what it put in output.
    auto read = [&](const char* name) {
        m.call(c->PropertyByName(QString::fromLatin1(name))->FGetter);
        return m.output;
    };
    write("V", Variant("text"));
    write("E", Variant(1.5));
    // The text "2.5" is converted to the double 2.5, the integer 12 to the text "12", and 2 to
    // true.
    write("D", Variant(QStringLiteral("2.5")));
    write("S", Variant(0.25));
    write("Str", Variant(12));
    write("W", Variant("wide"));
    write("I", Variant(-4));
    write("B", Variant(2));
    EXPECT_EQ(v.toString(), "text");
    EXPECT_EQ(ext, 1.5L);
    EXPECT_EQ(dbl, 2.5);
    EXPECT_EQ(sgl, 0.25f);
    EXPECT_EQ(str, "12");
    EXPECT_EQ(wide, u"wide");
    EXPECT_EQ(i32, -4);
    EXPECT_TRUE(flag);

    // Changed directly on the host, so the getter has to read the current value, 9.
    i32 = 9;
    EXPECT_EQ(read("I").toInt32(), 9);
    EXPECT_EQ(read("S").toDouble(), 0.25);
    EXPECT_EQ(read("W").toString(), "wide");
    // A bool variable reads back as a boolean, not an integer.
    EXPECT_EQ(read("B").kind(), varBoolean);
    EXPECT_EQ(read("V").toString(), "text");

    // A short string holds its length in its first byte and its characters
    // in Windows-1252; longer texts are cut at 255 characters.
    write("Short", Variant(QStringLiteral("caf\u00e9 \u20ac")));
    // Six characters give a length byte of 6; the é is the fourth character, at byte 4, and the
    // euro sign the sixth, at byte 6.
    EXPECT_EQ(shortText[0], 6);
    EXPECT_EQ(shortText[4], 0xE9);
    EXPECT_EQ(shortText[6], 0x80);
    EXPECT_EQ(read("Short").toString(), QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_EQ(read("Short").kind(), varString);
    // 300 characters are cut to 255, and the length byte is 255.
    write("Short", Variant(QString(300, u'a')));
    EXPECT_EQ(shortText[0], 255);
    EXPECT_EQ(read("Short").toString(), QString(255, u'a'));
    // An integer written to a short string is stored as its text.
    write("Short", Variant(12));
    EXPECT_EQ(read("Short").toString(), "12");
}

// Both string kinds give "string", both integer kinds "Integer", float "Double", and the other
// kinds no name.
TEST_F(ClassesTest, ResultTypeNames) {
    TatClass* c = classes.AddClass("TFoo");
    const struct {
        TatTypeKind kind;
        const char* name;
    } cases[] = {{tkUString, "string"}, {tkString, "string"}, {tkInteger, "Integer"}, {tkInt64, "Integer"},
                 {tkFloat, "Double"},   {tkEnumeration, ""},  {tkVariant, ""}};
    for (const auto& k : cases) {
        // Each call redefines the same F, changing only its result kind.
        TatMethod* m = c->DefineMethod("F", 0, k.kind, nullptr, proc());
        EXPECT_EQ(m->GetResultTypeName(), QString::fromLatin1(k.name)) << int(k.kind);
    }
    TatMethod* m = c->MethodByName(u"F");
    m->FResultClassName = "TPoint";
    EXPECT_EQ(m->GetResultTypeName(), "TPoint");
    // Once FResultType is set, its name is returned instead of the result class name.
    m->FResultType = rtti::typeOf<double>();
    EXPECT_EQ(m->GetResultTypeName(), "Double");
}

// Default instances: names match without regard to case, nameless ones are named by library or
// class, and a method search runs from the last instance.
TEST_F(ClassesTest, DefaultInstances) {
    TatObjects objects(&classes);
    HostBase a, b;
    TatObject* first = objects.Add(&a, rtti::classOf<HostBase>(), "Obj");
    // A second instance under the same name returns the first entry, which keeps the first
    // instance.
    EXPECT_EQ(objects.Add(&b, rtti::classOf<HostBase>(), "OBJ"), first);
    EXPECT_EQ(first->FInstance, &a);
    ASSERT_NE(first->FatClass, nullptr);
    EXPECT_EQ(first->FatClass->FClassRef, rtti::classOf<HostBase>());
    // Adding a default instance registers its address as a live object.
    EXPECT_TRUE(LiveObjects::contains(reinterpret_cast<std::uintptr_t>(&a)));

    HostMathLibrary lib;
    // An unnamed library instance takes the name from the SetUp function, other unnamed instances
    // take their class name.
    EXPECT_EQ(objects.Add(&lib, rtti::classOf<HostMathLibrary>(), "")->Name(), "Math");
    HostChild child;
    EXPECT_EQ(objects.Add(&child, rtti::classOf<HostChild>(), "")->Name(), "THostChild");

    // Searched from the last instance: the child class received a copy.
    TatMethod* ping = first->FatClass->DefineMethod("Ping", 0, tkNone, nullptr, proc());
    TatMethod* found = nullptr;
    EXPECT_EQ(objects.FindInstanceByMethodName(u"ping", found), 2);
    EXPECT_NE(found, ping);
    // With no match the result is -1 and found is reset to null.
    EXPECT_EQ(objects.FindInstanceByMethodName(u"pong", found), -1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(objects.FindInstanceByClassName(u"THostChild")->FInstance, &child);

    try {
        TatClass stray(nullptr, "TStray");
        // A class that the registry does not hold is refused, and its name is quoted in the error.
        first->SeTatClass(&stray);
        FAIL();
    } catch (const EatDefinitionError& e) {
        EXPECT_EQ(e.message(), "Definition ERROR\r\nUndefined default instance class 'TStray'");
    }
    // A null instance or a null class is refused.
    EXPECT_THROW(objects.Add(nullptr, rtti::classOf<HostBase>(), "X"), EatDefinitionError);
    EXPECT_THROW(objects.Add(&b, nullptr, "X"), EatDefinitionError);
}

// Removing a class clears every pointer to it held by other members, and drops the default
// instances of that class.
TEST_F(ClassesTest, RemovalClearsEveryReference) {
    TatObjects objects(&classes);
    TatClass* target = classes.AddClass("TTarget");
    TatClass* user = classes.AddClass("TUser");
    TatProperty* p = user->DefineProp("Other", tkClass, proc(), {}, rtti::classOf<HostBase>());
    p->FVirtualClass = target;
    TatMethod* m = user->DefineMethod("Make", 0, tkClass, nullptr, proc());
    m->FResultVirtualClass = target;
    HostBase obj;
    target->FClassRef = rtti::classOf<HostBase>();
    // The fourth argument gives the class by name, so the instance is attached to TTarget.
    objects.Add(&obj, rtti::classOf<HostBase>(), "Named", "TTarget");
    ASSERT_EQ(objects.Count(), 1);
    ASSERT_EQ(objects.Items(0)->FatClass, target);

    // Taken before removal, to check that the registry no longer resolves the freed address.
    const auto targetAddress = reinterpret_cast<std::uintptr_t>(target);
    classes.RemoveClass(target);
    EXPECT_EQ(classes.ClassFromAddress(targetAddress), nullptr);
    EXPECT_EQ(p->FVirtualClass, nullptr);
    EXPECT_EQ(m->FResultVirtualClass, nullptr);
    EXPECT_EQ(objects.Count(), 0);

    // Default property and procedures bound to a removed property.
    TatProperty* items = user->DefineProp("Items", tkVariant, proc(), {}, nullptr, false, 1);
    user->SetDefaultProperty(items);
    TatProperty* k = user->AddConstant("K", Variant(1));
    TatClass* copy = classes.AddClass("TCopy");
    copy->Inherits("TUser");
    TatProperty* copiedItems = copy->PropertyByName(u"Items");
    // Removing Items clears user's default property; the copy's default property is its own copy
    // and stays.
    user->RemoveProperty(u"items");
    EXPECT_EQ(user->FDefaultProperty, nullptr);
    EXPECT_EQ(copy->FDefaultProperty, copiedItems);
    // SetPropExtra passes on a getter bound to k, so the copy's getter now calls into k.
    k->SetPropExtra(k->FGetter, {}, k->FValue); // reaches the copy, still bound to k
    EXPECT_EQ(copy->PropertyByName(u"K")->FGetter.data, k);
    // Removing k unbinds every getter bound to it, including the one in the copy.
    user->RemoveProperty(k);
    EXPECT_FALSE(AssignedMethod(copy->PropertyByName(u"K")->FGetter));
}

// Members marked as used by compiled code block any removal that would free them or shift their
// positions.
TEST_F(ClassesTest, RemovalRefusedOnceCodeRefersToIt) {
    TatClass* a = classes.AddClass("TA");
    TatClass* b = classes.AddClass("TB");
    TatMethod* m0 = a->DefineMethod("M0", 0, tkNone, nullptr, proc());
    TatMethod* m1 = a->DefineMethod("M1", 0, tkNone, nullptr, proc());
    m1->MarkUsedByCode();
    // Removing M0 would move M1, which compiled code refers to by position.
    EXPECT_THROW(a->RemoveMethod(m0), EatInternalError);
    EXPECT_THROW(a->RemoveMethod(m1), EatInternalError);
    EXPECT_EQ(a->Methods().Count(), 2);
    // A member of a later class in use blocks the removal too (class indexes would shift).
    b->DefineMethod("Used", 0, tkNone, nullptr, proc())->MarkUsedByCode();
    try {
        classes.RemoveClass(a);
        FAIL();
    } catch (const EatInternalError& e) {
        EXPECT_TRUE(e.message().startsWith("INTERNAL ERROR\r\n"));
    }
    EXPECT_EQ(classes.Count(), 2);
}

// A copy in use whose getter is bound to the original (passed on by
// SetPropExtra) keeps the original: linked code calls into it. The copy's
// class comes first here, so positions alone would not stop the removal.
TEST_F(ClassesTest, RemovalRefusedWhileCodeCallsIntoTheMember) {
    // TChild is added first so that removing TBase shifts no position; only the getter binding can
    // block the removal.
    TatClass* child = classes.AddClass("TChild");
    TatClass* base = classes.AddClass("TBase");
    base->FClassRef = rtti::classOf<HostBase>(); // passes new members on
    child->Inherits("TBase");
    TatProperty* k = base->AddConstant("K", Variant(7));
    TatProperty* copy = child->PropertyByName(u"K");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->FGetter.data, k);
    copy->MarkUsedByCode();
    // An empty list, so SetProperties would drop k.
    TatProperties others(nullptr);
    // Each route that would free k has to throw while the copy bound to it is in use.
    const std::function<void()> removals[] = {
        [&] { base->RemoveProperty(k); },
        [&] { base->ClearMembers(); },
        [&] { base->SetProperties(others); },
        [&] { classes.RemoveClass(base); },
    };
    for (const auto& remove : removals)
        EXPECT_THROW(remove(), EatInternalError);
    EXPECT_EQ(classes.ClassByName(u"TBase"), base);
    EXPECT_EQ(base->PropertyByName(u"K"), k);
    FakeMachine m;
    // The copy still reads the original's value, 7.
    m.call(copy->FGetter);
    EXPECT_EQ(m.output.toInt32(), 7);
}

// A class loaded for a member's type records which member of which class
// made it load, for a method's result as for a property's type.
TEST_F(ClassesTest, ImplicitClassRecordsTheMemberThatLoadedIt) {
    // The property case gives index 1 (after P0); the method case gives index 2 (after M0 and M1).
    const struct {
        bool method;
        int index; // of the member within its kind
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto& c : cases) {
        TatClasses registry;
        registry.AddClass("TFirst");
        TatClass* owner = registry.AddClass("TOwner");
        owner->DefineMethod("M0", 0, tkNone, nullptr, proc());
        owner->DefineMethod("M1", 0, tkNone, nullptr, proc());
        owner->DefineIntegerProp("P0", proc(), proc());
        TatClass* loaded = nullptr;
        if (c.method)
            owner->DefineMethod("Make", 0, tkClass, rtti::classOf<HostChild>(), proc())
                ->UpdateObjectInfo(loaded);
        else
            owner->DefineObjectProp("Make", proc(), proc(), rtti::classOf<HostChild>())
                ->UpdateObjectInfo(loaded);
        ASSERT_NE(loaded, nullptr) << c.method;
        // The record names the loaded class and its index, the member's name, kind and index, and
        // the owner's name and index 1, with TFirst at 0.
        const TatClassRef& ref = *loaded->FImplicitClassRef;
        EXPECT_EQ(ref.ClassName, "THostChild");
        EXPECT_EQ(ref.ClassIndex, registry.IndexOfItem(loaded));
        EXPECT_EQ(ref.MemberName, "Make");
        EXPECT_EQ(ref.IsMethod, c.method);
        EXPECT_EQ(ref.MemberIndex, c.index);
        EXPECT_EQ(ref.OwnerClassName, "TOwner");
        EXPECT_EQ(ref.OwnerClassIndex, 1);
    }
}

// An object property returns the instance address as an int64, and asking for its class loads the
// host class once as implicit.
TEST_F(ClassesTest, ObjectPropertiesAndCompileTimeClasses) {
    TatClass* c = classes.AddClass("TGlobals");
    HostChild host;
    TatProperty* p = c->AddObject("Host", &host, rtti::classOf<HostChild>());
    EXPECT_EQ(p->FDataType, tkClass);
    // AddObject registers the instance as a live object.
    EXPECT_TRUE(LiveObjects::contains(reinterpret_cast<std::uintptr_t>(&host)));
    FakeMachine m;
    m.call(p->FGetter);
    EXPECT_EQ(m.output.kind(), varInt64);
    EXPECT_EQ(std::uintptr_t(m.output.toInt64()), reinterpret_cast<std::uintptr_t>(&host));

    TatClass* current = nullptr;
    p->UpdateObjectInfo(current);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Name(), "THostChild");
    EXPECT_TRUE(current->IsImplicit());
    EXPECT_EQ(current->FImplicitClassRef->MemberName, "Host");
    // Only classes loaded for a member are counted; THostBase was loaded with the chain.
    EXPECT_EQ(classes.GetImplicitCount(), 1); // its ancestor was loaded as a chain, not for a member
    TatClass* again = nullptr;
    // A second request returns the class already loaded instead of loading it again.
    p->UpdateObjectInfo(again);
    EXPECT_EQ(again, current);

    TatProperty* v = c->AddConstant("Any", Variant(1));
    // A constant's variant value gives UndefinedClass(), and a method with an integer result gives
    // null.
    v->UpdateObjectInfo(current);
    EXPECT_EQ(current, UndefinedClass());
    TatMethod* proc0 = c->DefineMethod("Nothing", 0, tkInteger, nullptr, proc());
    proc0->UpdateObjectInfo(current);
    EXPECT_EQ(current, nullptr);
}

// A form property's getter asks the engine's component hook for a component named by the current
// property of the current object, once that object is a live one.
TEST_F(ClassesTest, FormComponentsByPropertyName) {
    struct Form : HostBase {
        HostChild button;
    };
    Form form;
    // Starts from the SetUp host classes so the internal and library classes stay in place.
    EngineHostClasses engine = GetEngineHostClasses();
    engine.component = rtti::classOf<HostBase>();
    engine.findComponent = [](void* owner, QStringView name) -> void* {
        return name == u"Button1" ? &static_cast<Form*>(static_cast<HostBase*>(owner))->button : nullptr;
    };
    SetEngineHostClasses(engine);
    TatClass* c = classes.AddClass("TForm1");
    TatProperty* p = c->AddProp("Button1", tkClass, {}, {});
    // The bound getter takes the object and the property name from the machine, not from the
    // property.
    p->FGetter = p->Bound<&TatProperty::GetFormComponentProc>();

    FakeMachine m;
    m.currentObject = static_cast<HostBase*>(&form);
    m.propertyName = "Button1";
    m.call(p->FGetter);
    // The form is not registered as live, so the hook is not called and the result is 0.
    EXPECT_EQ(m.output.toInt64(), 0); // not a live object: never looked into
    LiveObjectEntry entry;
    entry.address = static_cast<HostBase*>(&form);
    entry.classInfo = rtti::classOf<HostBase>();
    // Registered with the component class, which makes the form eligible for the lookup.
    LiveObjects::add(entry);
    m.call(p->FGetter);
    EXPECT_EQ(std::uintptr_t(m.output.toInt64()), reinterpret_cast<std::uintptr_t>(&form.button));
    m.propertyName = "Missing";
    m.call(p->FGetter);
    // The hook gives null for an unknown name, read back as 0.
    EXPECT_EQ(m.output.toInt64(), 0);
    // The form lives on the stack, so its entry is removed before the test ends.
    LiveObjects::remove(entry.address);
}

// A scripter reduced to what the registry asks of it.
class FakeScripter : public TatScripterLink {
public:
    // The name the registry stamps on classes at registration.
    QString LibraryNameUnderRegistration() const override { return library; }
    bool DeferObjectResolution() const override { return defer; }
    TatObjects* DefaultInstances() override { return objects; }
    // Returned as this, so a method copied into this scripter's registry is bound to the scripter
    // itself, as ScripterContextStampsAndRebinds checks.
    const void* ProcedureObject() const override { return this; }

    QString library;
    bool defer = false;
    TatObjects* objects = nullptr;
};

// Does nothing; used where a procedure's data must be a scripter.
void scripterProc(void*, TatVirtualMachine&) {}

// A scripter that also lets the registry read the name in place.
class TextScripter : public FakeScripter {
public:
    // Exposes the stored name by pointer, which gives the registry the read-in-place route.
    const QString* libraryNameUnderRegistrationText() const override { return &library; }
};

// The stamp a class gets must not depend on whether the scripter lets the name
// be read in place, nor on whether the level is entered for it; null and empty
// texts stay apart.
TEST_F(ClassesTest, LibraryStampEqualsReadInPlaceOrCopied) {
    // The stamp the class holds, the name under registration, the registration level, and the
    // expected stamp.
    struct Case {
        QString held, underRegistration;
        int level;
        QString stamped;
    };
    // Empty but not null, so the cases can tell the two apart.
    const QString empty = QStringLiteral("");
    // At level 1 the stamp becomes the name under registration, null or empty as it is; at level 2
    // a held stamp stays, and an empty one takes the name.
    const Case cases[] = {
        {QString(), QString(), 1, QString()}, // nothing to store
        {"General", QString(), 1, QString()}, // outermost level clears
        {empty, QString(), 1, QString()},     // empty is replaced by null
        {QString(), empty, 1, empty},         // null is replaced by empty
        {QString(), "Lib", 1, "Lib"},         // stamped
        {"General", "Other", 2, "General"},   // nested level keeps a stamp
        {QString(), "Lib", 2, "Lib"},         // nested level stamps an empty one
        {"General", "General", 1, "General"}, // same text
    };
    for (const Case& c : cases) {
        FakeScripter copied;
        TextScripter inPlace;
        // Each case runs with both scripters: one copies the name, the other lets it be read in
        // place.
        for (FakeScripter* scripter : {&copied, static_cast<FakeScripter*>(&inPlace)}) {
            SCOPED_TRACE(QStringLiteral("%1|%2|%3|%4")
                             .arg(c.held, c.underRegistration)
                             .arg(c.level)
                             .arg(scripter == &copied ? "copied" : "in place")
                             .toStdString());
            // A class loading's stamp, one level within the registration in
            // progress, is that of the level it enters.
            for (const bool oneLevelIn : {false, true}) {
                // Entering one level from c.level - 1 must stamp as marking at c.level does, and
                // leave the level where it was.
                SCOPED_TRACE(oneLevelIn ? "one level in" : "at the level");
                TatClasses classes(scripter);
                TatClass* cls = classes.AddClass("TLib");
                cls->FLibContext = c.held;
                scripter->library = c.underRegistration;
                classes.FRegLevel = oneLevelIn ? c.level - 1 : c.level;
                if (oneLevelIn)
                    classes.SetLibraryContextOneLevelIn(cls);
                else
                    classes.SetLibraryContext(cls);
                EXPECT_EQ(cls->FLibContext, c.stamped);
                EXPECT_EQ(cls->FLibContext.isNull(), c.stamped.isNull());
                EXPECT_EQ(classes.FRegLevel, oneLevelIn ? c.level - 1 : c.level);
                classes.FRegLevel = 0;
            }
        }
    }
}

// A scripter that counts each change of its name, as the scripter does.
class CountingScripter : public TextScripter {
public:
    // Changes the name, then counts the change so that the registry reads the name again.
    void rename(const QString& name) {
        library = name;
        NoteLibraryNameChanged();
    }
};

// A null name once read is not read again until the scripter counts a
// change; every counted change is stamped on the next marking.
TEST_F(ClassesTest, LibraryStampFollowsEveryCountedNameChange) {
    CountingScripter scripter;
    TatClasses classes(&scripter);
    TatClass* cls = classes.AddClass("TLib");
    // Repeated nulls, and a null after a name, check that a null read once is read again after
    // each counted change.
    const QString names[] = {QString(), "Lib", QString(), QString(), "Other", "Lib"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        scripter.rename(name);
        // The second marking with no change in between has to give the same stamp.
        for (int again = 0; again < 2; ++again) {
            classes.SetLibraryContextOneLevelIn(cls);
            EXPECT_EQ(cls->FLibContext, name);
            EXPECT_EQ(cls->FLibContext.isNull(), name.isNull());
        }
    }
}

// Two scripters each with its own registry; the default instances belong to the first.
TEST_F(ClassesTest, ScripterContextStampsAndRebinds) {
    FakeScripter first, second;
    TatClasses one(&first), two(&second);
    TatObjects objects(&one);
    first.objects = &objects;

    first.library = "General";
    ++one.FRegLevel;
    // Added at level 1, so SetLibraryContext stamps it with General.
    TatClass* c = one.AddClass("TLib");
    one.SetLibraryContext(c);
    TatMethod* m =
        c->DefineMethod("Upper", 1, tkString, nullptr, {&scripterProc, &first}, false, 0, "S: string");
    first.library = "Other";
    ++one.FRegLevel; // a nested registration leaves a stamped class alone
    one.SetLibraryContext(c);
    EXPECT_EQ(c->FLibContext, "General");
    --one.FRegLevel; // the outermost one always stamps
    one.SetLibraryContext(c);
    EXPECT_EQ(c->FLibContext, "Other");
    // Back to level 0, with the method keeping the stamp it took.
    --one.FRegLevel;
    EXPECT_EQ(m->FLibContext, "General");
    EXPECT_EQ(m->FScripter, &first);

    // A copy into another scripter's registry is rebound to that scripter.
    TatMethod* copy = two.AddClass("TLib")->Methods().Add("x");
    // Assign into the second registry rebinds the procedure data to that scripter, keeps the
    // hints, and leaves the library context empty.
    copy->Assign(*m);
    EXPECT_EQ(copy->FProc.data, &second);
    EXPECT_EQ(copy->ArgDefs().Items(0).FDataTypeName, "string");
    EXPECT_TRUE(copy->FLibContext.isEmpty());

    // Default instances of the scripter, and deferred object resolution.
    HostBase host;
    // A class becomes a default instance class once the scripter's default instances hold an
    // object of it.
    EXPECT_FALSE(c->IsDefaultInstance());
    TatObject* o = objects.Add(&host, rtti::classOf<HostBase>(), "Host");
    EXPECT_TRUE(o->FatClass->IsDefaultInstance());
    TatProperty* p = c->AddObjectProp("Other", {}, {}, rtti::classOf<HostChild>());
    // With resolution deferred, asking for the property's class loads nothing and returns
    // UndefinedClass().
    first.defer = true;
    TatClass* current = nullptr;
    p->UpdateObjectInfo(current);
    EXPECT_EQ(current, UndefinedClass());
}

// Class-member lookups see only members flagged as class members, even where a later instance
// member shares the name.
TEST_F(ClassesTest, ClassMembersAndInternalObjects) {
    TatClass* c = classes.AddClass("TFoo");
    TatMethod* make = c->DefineMethod("Make", 0, tkClass, nullptr, proc(), true);
    // The redefinition replaces Make in place and clears its class-method flag.
    c->DefineMethod("make", 0, tkClass, nullptr, proc(), false);
    c->AddProc("Make", nullptr, 1, tkNone,
               GenericProc(proc()));                   // instance method of the same name, added last
    EXPECT_EQ(c->ClassMethodByName(u"MAKE"), nullptr); // the redefinition cleared the flag
    make->FIsClassMethod = true;
    EXPECT_EQ(c->ClassMethodByName(u"MAKE"), make);
    // The last argument marks Count as a class property.
    TatProperty* count = c->AddIntegerProp("Count", {}, {}, true);
    // A later instance property of the same name is what PropertyByName returns.
    c->AddProp("count", tkInteger, {}, {});
    EXPECT_EQ(c->ClassPropertyByName(u"COUNT"), count);
    EXPECT_NE(c->PropertyByName(u"COUNT"), count);

    // The holder of script globals neither receives copies nor passes its own on.
    TatClass* base = classes.AddClassByRTTI(rtti::classOf<HostBase>());
    // With the internal-object class as its FClassRef, this class is the holder of script globals.
    TatClass* globals = classes.AddClass("TatInternalObject");
    globals->FClassRef = rtti::classOf<HostInternal>();
    globals->Inherits("THostBase");
    EXPECT_TRUE(globals->IsInternalObject());
    // A member defined on THostBase after the holder inherited from it is not copied into the
    // holder.
    base->DefineMethod("Shared", 0, tkNone, nullptr, proc());
    EXPECT_EQ(globals->MethodByName(u"Shared"), nullptr);
}

// A host method taking and returning Variant is described with a result type named Variant, and a
// script value passes through invoke unchanged.
TEST(VariantType, ScriptValuesPassThroughHostMembers) {
    struct Holder {
        Variant echo(const Variant& v) { return v; }
    };
    rtti::MethodInfo m = rtti::makeMethod<&Holder::echo>("Echo", rtti::Visibility::Public, {"V"});
    EXPECT_EQ(m.resultType->name(), "Variant");
    EXPECT_EQ(m.resultType->kind, rtti::TypeKind::Variant);
    Holder h;
    // One argument wrapping a Variant, matching the single parameter V.
    std::array<rtti::TypedValue, 1> args{rtti::TypedValue::of(Variant("x"))};
    EXPECT_EQ(m.invoke(&h, args).as<Variant>().toString(), "x");
}

} // namespace
} // namespace vorn

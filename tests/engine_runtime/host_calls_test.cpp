// Scripts calling host members through the generic machine procedures: hand
// built instruction lists run on a real machine against the sample host
// class. Pascal scripts calling it are in tests/engine_scripting.

#include "engine/runtime/host_class_registration.h"
#include "engine/runtime/host_member_access.h"
#include "host_sample.h"
#include "platform/rtti/live_objects.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorn::hosttest {

// A host class whose text method lets a test act while the call runs.
struct Relay {
    // Runs inside Keep before it returns. This lets a test change the machine's state, raise an
    // error or halt while the host call is in progress.
    std::function<void()> during;
    // Returns its argument unchanged, so the result shows exactly which text the call handed to
    // the host.
    QString Keep(const QString& text) const {
        if (during) during();
        return text;
    }
};

VORN_RTTI_CLASS(Relay, rtti::ClassBuilder<Relay>("TRelay").method<&Relay::Keep>("Keep", {"Text"}))

// A host class with 8-bit (Windows-1252) character parameters and results.
struct Letters {
    // The char is read through uint8_t so that codes above 127 come back as 128 to 255. For
    // example, 0xE9 gives 233 and not a negative number.
    std::int32_t CodeOf(char c) const { return std::uint8_t(c); }
    char Same(char c) const { return c; }
};

VORN_RTTI_CLASS(Letters, rtti::ClassBuilder<Letters>("TLetters")
                             .method<&Letters::CodeOf>("CodeOf", {"C"})
                             .method<&Letters::Same>("Same", {"C"}))

} // namespace vorn::hosttest

namespace vorn {
namespace {

using hosttest::Gauge;
using hosttest::Meter;
using hosttest::Spot;
using hosttest::Tone;

// Scripts pass objects as their address in a 64-bit integer. This gives that integer for a
// pointer.
std::int64_t addressOf(const void* p) {
    return std::int64_t(reinterpret_cast<std::uintptr_t>(p));
}

// A run's outcome (HostCalls::runOutcome) without the failing instruction's
// operands and source position, for two calls that differ only there.
std::string withoutInstruction(std::string said) {
    // Cuts from "instruction CallProc (" up to, but not including, the ")." that follows. If no
    // ")." follows, find gives npos and the erase runs to the end of the text.
    const std::size_t from = said.find("instruction CallProc (");
    if (from != std::string::npos) said.erase(from, said.find(").", from) - from);
    const std::size_t position = said.find("\r\nSource");
    // Removes the source position up to " top ", so the register part that runOutcome appends
    // survives. Without " top ", everything after the position is removed.
    if (position != std::string::npos) said.erase(position, said.find(" top ") - position);
    return said;
}

class HostCalls : public ::testing::Test {
protected:
    // Two gauges with different starting counts let results tell them apart. PeerCount on other
    // gives 9.
    Gauge host{5};
    Gauge other{9};
    Meter meter;
    // Makes other a known object, so its address passes the live-object check when it is given as
    // an argument or written to Peer.
    HostObjectRegistration otherRegistration{&other};
    hosttest::SampleScripter scripter;
    test::Machine m;
    TatClass* gauge = nullptr;
    TatClass* spot = nullptr;

    // The fixture wires the scripter to the script, defines the classes and retains the objects
    // before any test builds code, so every call can find them.
    HostCalls() {
        m.script.scripter = &scripter;
        // Class index 0 with member index 0 would read as a late-bound reference.
        scripter.classes.AddClass(QStringLiteral("TatInternalObject"));
        // TSpot is looked up by name afterwards; it is expected to be defined together with the
        // Gauge class.
        gauge = DefineClassByRTTI(scripter.classes, rtti::classOf<Gauge>());
        spot = scripter.classes.ClassByName(u"TSpot");
        // Only retained objects are accepted as call objects. Meter is retained too, so tests can
        // check class mismatches against a live object.
        scripter.classes.RetainLiveObject(&host, rtti::classOf<Gauge>());
        scripter.classes.RetainLiveObject(&meter, rtti::classOf<Meter>());
        // Every test starts inside routine Main with four locals, so instructions a test appends
        // belong to it.
        code().prepare(QStringLiteral("Main"), 4);
    }

    test::CodeBuilder& code() { return m.script.code; }
    // A new routine on a new machine.
    void restart() {
        // The old machine is destroyed first, then its list is replaced, and then a new machine is
        // made over the fresh list.
        m.vm.reset();
        m.script.code = test::CodeBuilder();
        // Marks the addressing as unsolved, so the new machine links the fresh list instead of
        // taking it as linked.
        m.script.linked = false;
        m.vm = std::make_unique<TatVirtualMachine>(&m.script);
        // runtimeError reads the current instruction through this pointer, so it must name the new
        // machine.
        m.script.machine = m.vm.get();
        code().prepare(QStringLiteral("Main"), 4);
    }
    void pushObject(const void* object) { code().pushInt(addressOf(object)); }

    // A host-member call bound early to `cls` (late when null); the object,
    // the arguments and the indexes are on the stack in that order.
    TSimplifiedCode& member(TatClass* cls, const QString& name, MemberRefKind kind, int args,
                            int indexes = 0) {
        // The operands follow the call instruction's layout. vByte holds the argument count, or
        // 255 for a property write. vInteger1 holds the index count. vSmallInt is 1 only for a
        // method call. NoFixedInstance makes the object come from the stack.
        TSimplifiedCode& c = code().add(inCallProc);
        c.vByte = kind == mrPropertyWrite ? 255 : std::uint8_t(args);
        c.vInteger1 = indexes;
        c.vSmallInt = kind == mrMethodCall ? 1 : 0;
        c.vString = name;
        c.vInteger = NoFixedInstance;
        // A late-bound call keeps only the member kind, so the member is found by name when the
        // call runs.
        if (!cls) {
            c.vSave2 = kind;
            return c;
        }
        const int index = kind == mrMethodCall ? cls->Methods().IndexOfItem(cls->MethodByName(name))
                                               : cls->Properties().IndexOfItem(cls->PropertyByName(name));
        // A misspelled member name would give index -1 and an encoded reference to nothing; this
        // expectation reports such a name.
        EXPECT_GE(index, 0) << name.toStdString();
        c.vString2 = cls->Name();
        // The early-bound reference packs the kind, the member's index in its class and the
        // class's index in the registry.
        c.vSave2 = EncodeMemberRef(kind, index, scripter.classes.IndexOfItem(cls));
        return c;
    }
    TSimplifiedCode& classCall(TatClass* cls, const QString& name, int args) {
        TSimplifiedCode& c = code().add(inCallClassProc);
        c.vByte = std::uint8_t(args);
        c.vSmallInt = 1;
        c.vString = name;
        // Unlike an instance call, vInteger holds the class's registry index, since there is no
        // object on the stack.
        c.vInteger = scripter.classes.IndexOfItem(cls);
        c.vString2 = cls->Name();
        c.vSave2 = EncodeMemberRef(mrMethodCall, cls->Methods().IndexOfItem(cls->MethodByName(name)),
                                   scripter.classes.IndexOfItem(cls));
        return c;
    }
    // Calls `name` on `object` with the given arguments and returns its result.
    Variant callOn(const void* object, const QString& name, const std::vector<Variant>& args,
                   TatClass* cls = nullptr) {
        // The object goes first and the arguments follow, which is the stack order member expects.
        pushObject(object);
        for (const Variant& a : args)
            pushValue(a);
        member(cls ? cls : gauge, name, mrMethodCall, int(args.size()));
        // Output slot 0 receives the result. With one output, run gives the value itself; with
        // several, run gives an array read through arrayGet.
        code().pushOutput(0);
        return run();
    }
    Variant read(const void* object, const QString& name, TatClass* cls = nullptr) {
        pushObject(object);
        member(cls ? cls : gauge, name, mrPropertyRead, 0);
        code().pushOutput(0);
        return run();
    }
    void write(const void* object, const QString& name, const Variant& value, TatClass* cls = nullptr) {
        // A property write expects the value beneath the object, so the value is pushed first.
        pushValue(value);
        pushObject(object);
        member(cls ? cls : gauge, name, mrPropertyWrite, 1);
        run();
    }
    void pushValue(const Variant& v) {
        // Picks the push instruction from the value's kind. Anything else is pushed as an integer
        // through toInt64, so Variant(12) becomes pushInt(12) and an Int64 of 1 << 40 stays whole.
        if (v.kind() == varDouble)
            code().pushDouble(v.rawDouble());
        else if (v.isString())
            code().pushString(v.rawString());
        else if (v.kind() == varBoolean)
            code().pushConst(v.rawBool() ? ccTrue : ccFalse);
        else if (v.kind() == varNull)
            code().pushConst(ccNull);
        else
            code().pushInt(v.toInt64());
    }
    Variant run() {
        // Ends the routine under construction, so callers build the body and call run once.
        code().ret();
        return m.run(QStringLiteral("Main"));
    }
    template <class F> QString errorOf(F&& f) { return test::runtimeErrorOf(std::forward<F>(f)); }
    // Runs go through the list loop from now on (a hook on every instruction).
    void armListLoop() {
        m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
        m.vm->SetCallExecHookEvent(true);
    }
    // What running `routine` gives: its values or the error's message, and
    // the registers the run leaves behind.
    std::string runOutcome(const QString& routine) {
        // Renders each result as "kind:value". A run with several outputs gives a space-separated
        // list. An error message takes the place of the values.
        QString text;
        const QString error = errorOf([&] {
            const Variant result = m.run(routine);
            if (!result.isArray()) {
                text = QString::number(result.kind()) + u':' + VarToStr(result);
                return;
            }
            for (std::int32_t i = result.arrayLow(1); i <= result.arrayHigh(1); ++i) {
                const Variant value = result.arrayGet(i);
                text += QString::number(value.kind()) + u':' + VarToStr(value) + u' ';
            }
        });
        // Appends the stack top, the output base and the current object's address, so comparisons
        // of two runs also catch registers that differ after the call.
        return (error.isEmpty() ? text : error).toStdString() + " top " + std::to_string(m.vm->StackTop()) +
               " output " + std::to_string(m.vm->OutputBase()) + " object " +
               std::to_string(addressOf(m.vm->CurrentObject()));
    }
};

// ------------------------------------------------------------ methods

TEST_F(HostCalls, EarlyBoundMethodCallsConvertArgumentsAndResults) {
    struct Case {
        const char* method;
        std::vector<Variant> args;
        Variant expected;
    };
    const Case cases[] = {
        {"Greet", {Variant("World")}, Variant("Hello, World")},
        {"Greet", {Variant(12)}, Variant("Hello, 12")},
        {"Flip", {Variant(2)}, Variant(false)},
        {"Flip", {Variant(0)}, Variant(true)},
        {"Flip", {Variant(true)}, Variant(false)},
        {"ToneOf", {Variant(2)}, Variant::fromInt(2, varInt64)},
        {"ToneBits", {Variant(5)}, Variant::fromInt(5, varInt64)},
        {"Echo", {Variant("any")}, Variant("any")},
        {"Square", {Variant(7)}, Variant::fromInt(49, varInt64)},
        {"Twice", {Variant(3)}, Variant::fromInt(60, varInt64)},
        // Integers narrowed to the parameter's width; empty values are zero.
        {"Mix",
         {Variant(300), Variant::fromInt(std::int64_t(1) << 40, varInt64), Variant(1.5), Variant("x")},
         Variant("44|1099511627776|1.5|x")},
        {"Mix", {Variant(-1), Variant(7), Variant(2), Variant(3)}, Variant("255|7|2|3")},
        {"Mix", {Variant::null(), Variant::null(), Variant::null(), Variant::null()}, Variant("0|0|0|")},
        {"Mix", {Variant("9"), Variant("10"), Variant("0.25"), Variant(2.5)}, Variant("9|10|0.25|2.5")},
        {"Blend", {Variant(7), Variant("t"), Variant(0.5)}, Variant("7|t|0.5")},
        {"Blend", {Variant("9"), Variant(12), Variant("0.25")}, Variant("9|12|0.25")},
        {"Blend", {Variant::null(), Variant::null(), Variant::null()}, Variant("0||0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Each case gets a fresh machine and list, so earlier calls and their linking cannot
        // affect it.
        restart();
        // The expected values in the cases show how arguments are narrowed. 300 in an 8-bit
        // parameter gives 300 - 256 = 44, and -1 gives 255. Null arguments give 0, or an empty
        // text.
        const Variant result = callOn(&host, QString::fromLatin1(c.method), c.args);
        EXPECT_TRUE(result.isSameAs(c.expected)) << VarContent(result).toStdString();
    }
}

// A text parameter sees the text the argument stood for when the call was
// made: the text itself, a value converted to text, or a variable given by
// reference, also when the variable changes while the host method runs.
TEST_F(HostCalls, TextParameterSeesTheArgumentAsTheCallMadeIt) {
    hosttest::Relay relay;
    TatClass* relayClass = DefineClassByRTTI(scripter.classes, rtti::classOf<hosttest::Relay>());
    scripter.classes.RetainLiveObject(&relay, rtti::classOf<hosttest::Relay>());
    // The text is built by a concatenation at run time and stored in local 0. The variable
    // therefore holds a computed text rather than a pushed constant.
    const auto joinedIntoVariable = [&] {
        code().pushString(QStringLiteral("ab"));
        code().pushString(QStringLiteral("c"));
        code().op(inOperConcat);
        code().storeVar(0);
    };
    struct Case {
        const char* what;
        std::function<void()> variable;
        std::function<void()> argument;
        bool changeVariable;
        const char* expected;
    };
    const Case cases[] = {
        {"text", [] {}, [&] { code().pushString(QStringLiteral("abc")); }, false, "abc"},
        {"number", [] {}, [&] { code().pushInt(12); }, false, "12"},
        {"text variable", joinedIntoVariable, [&] { code().pushVarByRef(0); }, false, "abc"},
        {"number variable",
         [&] {
             code().pushInt(7);
             code().storeVar(0);
         },
         [&] { code().pushVarByRef(0); }, false, "7"},
        {"text variable changed during the call", joinedIntoVariable, [&] { code().pushVarByRef(0); }, true,
         "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // The variable's setup must come before the object is pushed, since it stores into local 0
        // and leaves the stack as it was.
        c.variable();
        pushObject(&relay);
        c.argument();
        member(relayClass, QStringLiteral("Keep"), mrMethodCall, 1);
        code().pushOutput(0);
        // The hook is set after the list is built but before the run, so it sees the case being
        // run.
        relay.during = [&] {
            if (!c.changeVariable) return;
            // Local 0 sits at the stack base. The hook overwrites the variable while Keep runs,
            // and the expected "abc" shows that the argument was taken before this change.
            Variant& variable = m.vm->StackSlot(m.vm->StackBase());
            // ASSERT_EQ inside the lambda ends only the lambda, not the test, when it fails.
            ASSERT_EQ(variable.toString(), QStringLiteral("abc"));
            variable = Variant(QStringLiteral("other"));
        };
        EXPECT_EQ(run().toString().toStdString(), c.expected);
    }
}

// An 8-bit character parameter takes a text's first character in its code
// page; an 8-bit character result is its code, 0 to 255.
TEST_F(HostCalls, EightBitCharactersAreCodesOfTheirCodePage) {
    hosttest::Letters letters;
    TatClass* lettersClass = DefineClassByRTTI(scripter.classes, rtti::classOf<hosttest::Letters>());
    scripter.classes.RetainLiveObject(&letters, rtti::classOf<hosttest::Letters>());
    struct Case {
        const char* method;
        Variant argument;
        std::int64_t expected;
    };
    // Texts are converted to Windows-1252 before their first character is taken. "é" becomes 0xE9
    // and the euro sign becomes 0x80. A Cyrillic letter with no code there becomes '?'. A number
    // is taken as the code itself.
    const Case cases[] = {
        {"CodeOf", Variant(QStringLiteral("A")), 65},
        {"CodeOf", Variant(QStringLiteral("\u00e9t\u00e9")), 0xE9},
        {"CodeOf", Variant(QStringLiteral("\u20ac")), 0x80},
        {"CodeOf", Variant(QStringLiteral("\u0416")), '?'},
        {"CodeOf", Variant(200), 200},
        {"Same", Variant(QStringLiteral("\u00e9")), 0xE9},
        {"Same", Variant(255), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + VarToStr(c.argument).toStdString());
        restart();
        // Each case passes lettersClass explicitly, because callOn binds to the gauge class by
        // default.
        EXPECT_EQ(callOn(&letters, QString::fromLatin1(c.method), {c.argument}, lettersClass).toInt64(),
                  c.expected);
    }
}

TEST_F(HostCalls, FirstArgumentThatCannotBeConvertedIsTheOneReported) {
    struct Case {
        const char* what;
        const char* method;
        std::vector<Variant> args;
        const char* error;
    };
    const Case cases[] = {
        // Big (an Int64) comes before F (a Double): its conversion fails first.
        {"both", "Mix", {Variant(1), Variant("one"), Variant("two"), Variant("")}, "(Int64)"},
        {"last", "Mix", {Variant(1), Variant(2), Variant("two"), Variant("")}, "(Double)"},
        // A text made from a number comes between them.
        {"first of three", "Blend", {Variant("one"), Variant(2), Variant("two")}, "(Int64)"},
        {"after a text made", "Blend", {Variant(1), Variant(2), Variant("two")}, "(Double)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // Every case fails on a text argument, so the messages differ only in the target type.
        // That type names the first parameter whose conversion fails.
        const QString error = errorOf([&] { callOn(&host, QString::fromLatin1(c.method), c.args); });
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("Could not convert variant of type (UnicodeString) into type ") +
                             QLatin1String(c.error)))
            << error.toStdString();
    }
}

TEST_F(HostCalls, OverloadIsChosenByArgumentCount) {
    // The registry holds one entry (two arguments); the call with one argument
    // reaches Add(X) all the same.
    pushObject(&host);
    // The first call passes one argument. The second call passes two.
    code().pushInt(10);
    member(gauge, QStringLiteral("Add"), mrMethodCall, 1);
    code().pushOutput(0);
    pushObject(&host);
    code().pushInt(1);
    code().pushInt(2);
    member(gauge, QStringLiteral("Add"), mrMethodCall, 2);
    code().pushOutput(0);
    const Variant result = run();
    // The expected values follow from Add adding its arguments to the count and answering it. 5 +
    // 10 gives 15, then 15 + 1 + 2 gives 18.
    EXPECT_EQ(result.arrayGet(0).toInt32(), 15);
    EXPECT_EQ(result.arrayGet(1).toInt32(), 18);
}

TEST_F(HostCalls, CallMatchingNoOverloadIsARuntimeError) {
    pushObject(&host);
    for (int i = 0; i < 3; ++i)
        code().pushInt(i);
    // With three arguments, neither overload fits, and the error names the count.
    member(gauge, QStringLiteral("Add"), mrMethodCall, 3);
    EXPECT_EQ(errorOf([&] { run(); }), "No overload of method 'Add' takes 3 parameters");
}

TEST_F(HostCalls, LateBoundCallsFindTheMemberByName) {
    pushObject(&host);
    code().pushInt(1);
    code().pushInt(2);
    // Passing no class makes the instruction late bound, so both members are found by name when
    // they run.
    member(nullptr, QStringLiteral("Add"), mrMethodCall, 2);
    code().pushOutput(0);
    pushObject(&host);
    member(nullptr, QStringLiteral("Count"), mrPropertyRead, 0);
    code().pushOutput(0);
    const Variant result = run();
    // The Add result and the Count read that follows both show the count after 5 + 1 + 2 = 8.
    EXPECT_EQ(result.arrayGet(0).toInt32(), 8);
    EXPECT_EQ(result.arrayGet(1).toInt32(), 8);
}

TEST_F(HostCalls, VarParametersAreWrittenBack) {
    // Locals 0 and 1 start at 1 and 2. Swap gets them by reference and exchanges them.
    code().pushInt(1);
    code().storeVar(0);
    code().pushInt(2);
    code().storeVar(1);
    pushObject(&host);
    code().pushVarByRef(0);
    code().pushVarByRef(1);
    member(gauge, QStringLiteral("Swap"), mrMethodCall, 2);
    pushObject(&host);
    // Halve takes 5.0 and writes its half into local 2 through the reference, which gives 2.5.
    code().pushDouble(5);
    code().pushVarByRef(2);
    member(gauge, QStringLiteral("Halve"), mrMethodCall, 2);
    code().pushVar(0);
    code().pushVar(1);
    code().pushVar(2);
    const Variant result = run();
    EXPECT_EQ(result.arrayGet(0).toInt32(), 2);
    EXPECT_EQ(result.arrayGet(1).toInt32(), 1);
    EXPECT_EQ(result.arrayGet(0).kind(), varInteger) << "a 32-bit integer comes back as one";
    EXPECT_DOUBLE_EQ(result.arrayGet(2).toDouble(), 2.5);
}

TEST_F(HostCalls, VarParameterGivenAnExpressionIsARuntimeError) {
    pushObject(&host);
    code().pushInt(1);
    code().pushInt(2);
    // The plain integers 1 and 2 are values, not variable references. The error names argument 0,
    // which is counted from zero.
    member(gauge, QStringLiteral("Swap"), mrMethodCall, 2);
    EXPECT_EQ(errorOf([&] { run(); }), "Method expects argument 0 as variable reference");
}

TEST_F(HostCalls, ConstructorCreatesAnObjectTheScriptMayFree) {
    code().pushInt(7);
    // The constructor is a class call, so its only stack operand is the argument 7, which becomes
    // the new gauge's count.
    classCall(gauge, QStringLiteral("Create"), 1);
    code().pushOutput(0);
    const Variant result = run();
    auto* created = static_cast<Gauge*>(VarToObject(result));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->count, 7);
    LiveObjectEntry entry;
    // The result holds the new object's address. The live-object registry lists it as owned by the
    // script, so the script may free it.
    ASSERT_TRUE(LiveObjects::find(std::uint64_t(result.rawInt()), entry));
    EXPECT_EQ(entry.owner, LiveObjectOwner::Script);
    EXPECT_EQ(LiveObjects::freeScriptObject(std::uint64_t(result.rawInt())), FreeResult::Freed);
    // Once freed, the address is gone from the registry.
    EXPECT_FALSE(LiveObjects::contains(std::uint64_t(result.rawInt())));
}

// ------------------------------------------------------------ objects as arguments

TEST_F(HostCalls, ObjectArgumentsAreCheckedAgainstLiveObjectsAndTheirClass) {
    // other's address as an Int64 reaches PeerCount, which answers other's count of 9.
    EXPECT_EQ(
        callOn(&host, QStringLiteral("PeerCount"), {Variant::fromInt(addressOf(&other), varInt64)}).toInt32(),
        9);
    restart();
    // 0 stands for nil, which PeerCount accepts; it answers -1.
    EXPECT_EQ(callOn(&host, QStringLiteral("PeerCount"), {Variant(0)}).toInt32(), -1) << "nil passes";

    // A live object of the wrong class, an address inside host, and a plain number all give the
    // same class error.
    for (std::int64_t forged : {addressOf(&meter), addressOf(&host) + 8, std::int64_t(12345)}) {
        restart();
        EXPECT_EQ(errorOf([&] { callOn(&host, QStringLiteral("PeerCount"), {Variant(forged)}); }),
                  "Object is not of expected class 'TGauge'");
    }
}

TEST_F(HostCalls, ClassReferenceArgumentTakesTheRegistryClassHostClass) {
    pushObject(&host);
    // inPushClass pushes a class reference given by its registry index. ClassName answers that
    // class's name.
    code().add(inPushClass).vInteger = scripter.classes.IndexOfItem(gauge);
    member(gauge, QStringLiteral("ClassName"), mrMethodCall, 1);
    code().pushOutput(0);
    EXPECT_EQ(run().toString(), "TGauge");
}

// ------------------------------------------------------------ records

TEST_F(HostCalls, RecordResultsAreDistinctWrappersHoldingCopies) {
    pushObject(&host);
    member(gauge, QStringLiteral("Origin"), mrMethodCall, 0);
    code().pushOutput(0);
    pushObject(&host);
    member(gauge, QStringLiteral("Origin"), mrMethodCall, 0);
    code().pushOutput(0);
    const Variant result = run();
    // Each Origin call returns a new wrapper holding its own copy. Changing X through a does not
    // reach b, and the scripter holds exactly two wrappers.
    TGenericRecordWrapper* a = AsRecordWrapper(VarToObject(result.arrayGet(0)));
    TGenericRecordWrapper* b = AsRecordWrapper(VarToObject(result.arrayGet(1)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->RecordName(), "TSpot");
    EXPECT_EQ(a->GetFieldValue(u"Y").ordinal(), 10);
    a->FRecordValue.as<Spot>().X = 99;
    EXPECT_EQ(b->FRecordValue.as<Spot>().X, 5);
    EXPECT_EQ(scripter.wrappers.Count(), 2u);
}

TEST_F(HostCalls, RecordFieldsMethodsAndArguments) {
    // r := TSpot.Create; r.X := 3; r.Y := 4; r.Shift(1); Norm(r); r.Sum; r.X
    classCall(spot, QStringLiteral("Create"), 0);
    code().pushOutput(0);
    code().storeVar(0);
    code().pushInt(3);
    code().pushVar(0);
    // Fields are written like properties, with the value beneath the record that stands where an
    // object would.
    member(spot, QStringLiteral("X"), mrPropertyWrite, 1);
    code().pushInt(4);
    code().pushVar(0);
    member(spot, QStringLiteral("Y"), mrPropertyWrite, 1);
    code().pushVar(0);
    code().pushInt(1);
    member(spot, QStringLiteral("Shift"), mrMethodCall, 1);
    pushObject(&host);
    code().pushVar(0);
    member(gauge, QStringLiteral("Norm"), mrMethodCall, 1);
    code().pushOutput(0);
    code().pushVar(0);
    member(spot, QStringLiteral("Sum"), mrMethodCall, 0);
    code().pushOutput(0);
    code().pushVar(0);
    member(spot, QStringLiteral("X"), mrPropertyRead, 0);
    code().pushOutput(0);
    const Variant result = run();
    // Shift(1) moves X and Y from 3 and 4 to 4 and 5. Norm gets 4 * 4 + 5 * 5 = 41, Sum gets 4 + 5
    // = 9, and X reads 4.
    EXPECT_EQ(result.arrayGet(0).toInt32(), 4 * 4 + 5 * 5);
    EXPECT_EQ(result.arrayGet(1).toInt32(), 9);
    EXPECT_EQ(result.arrayGet(2).toInt32(), 4);
}

TEST_F(HostCalls, VarRecordArgumentUpdatesTheWrapperItCameIn) {
    TGenericRecordWrapper* wrapper = scripter.wrappers.Create(rtti::TypedValue::of(Spot{2, 3}));
    // The wrapper's address is kept in local 0 and passed by reference. Stretch must update this
    // wrapper and not make a new one.
    code().pushInt(addressOf(wrapper));
    code().storeVar(0);
    pushObject(&host);
    code().pushVarByRef(0);
    member(gauge, QStringLiteral("Stretch"), mrMethodCall, 1);
    code().pushVar(0);
    const Variant result = run();
    EXPECT_EQ(VarToObject(result), wrapper);
    // X goes from 2 to 20 inside the same wrapper. The count of 1 shows that no second wrapper was
    // created.
    EXPECT_EQ(wrapper->FRecordValue.as<Spot>().X, 20);
    EXPECT_EQ(scripter.wrappers.Count(), 1u);
}

TEST_F(HostCalls, LateBoundRecordMembersAreFoundThroughTheRecordType) {
    // r := Host.Origin; r.Y (late); r.Shift(1) (late); r.Sum (late)
    pushObject(&host);
    member(gauge, QStringLiteral("Origin"), mrMethodCall, 0);
    code().pushOutput(0);
    code().storeVar(0);
    code().pushVar(0);
    // No class is bound, so Y, Shift and Sum are found through the record type of the wrapper held
    // in local 0.
    member(nullptr, QStringLiteral("Y"), mrPropertyRead, 0);
    code().pushOutput(0);
    code().pushVar(0);
    code().pushInt(1);
    member(nullptr, QStringLiteral("Shift"), mrMethodCall, 1);
    code().pushVar(0);
    member(nullptr, QStringLiteral("Sum"), mrMethodCall, 0);
    code().pushOutput(0);
    const Variant result = run();
    EXPECT_EQ(result.arrayGet(0).toInt32(), 10);
    // Origin gives Y 10 and X 5. Shift(1) moves them to 6 and 11, so Sum answers 17.
    EXPECT_EQ(result.arrayGet(1).toInt32(), 6 + 11);
}

TEST_F(HostCalls, RecordArgumentOfAnotherTypeIsARuntimeError) {
    TGenericRecordWrapper* reading = scripter.wrappers.Create(rtti::TypedValue::of(hosttest::Reading{1.5}));
    // A wrapper of another record type, a host object and a plain number are all refused with the
    // same message.
    for (std::int64_t value : {addressOf(reading), addressOf(&host), std::int64_t(777)}) {
        restart();
        EXPECT_EQ(errorOf([&] { callOn(&host, QStringLiteral("Norm"), {Variant(value)}); }),
                  "Record is not of expected type 'TSpot'");
    }
}

TEST_F(HostCalls, RecordMethodOnSomethingElseIsARuntimeError) {
    pushObject(&host);
    // Sum is bound early to TSpot but gets the gauge's address, which is no record.
    member(spot, QStringLiteral("Sum"), mrMethodCall, 0);
    EXPECT_EQ(errorOf([&] { run(); }), "Cannot execute record method. No type info available.");
}

TEST_F(HostCalls, FreedWrapperIsUnknownAndClearingFreesTheRest) {
    // This wrapper exists before the run and is never freed by it.
    TGenericRecordWrapper* kept = scripter.wrappers.Create(rtti::TypedValue::of(Spot{1, 1}));
    // A loop creating and freeing a wrapper leaves nothing behind.
    for (int i = 0; i < 3; ++i) {
        pushObject(&host);
        member(gauge, QStringLiteral("Origin"), mrMethodCall, 0);
        code().pushOutput(0);
        // Free acts on the wrapper Origin left on the stack. Each pass therefore leaves no wrapper
        // behind.
        member(spot, QStringLiteral("Free"), mrMethodCall, 0);
    }
    classCall(spot, QStringLiteral("Create"), 0);
    code().pushOutput(0);
    const Variant last = run();
    // Two wrappers remain: the one made before the run and the spot created last.
    EXPECT_EQ(scripter.wrappers.Count(), 2u);
    const std::uint64_t lastAddress = std::uint64_t(last.rawInt());
    EXPECT_TRUE(LiveObjects::contains(lastAddress));
    // Clearing frees every remaining wrapper and takes their addresses out of the live-object
    // registry.
    scripter.wrappers.Clear();
    EXPECT_EQ(scripter.wrappers.Count(), 0u);
    EXPECT_FALSE(LiveObjects::contains(lastAddress));
    EXPECT_FALSE(LiveObjects::contains(std::uint64_t(addressOf(kept))));
}

TEST_F(HostCalls, FreeRefusesHostObjectsAndDefaultInstances) {
    pushObject(&host);
    // Free on a host object is refused, and the object stays registered.
    member(spot, QStringLiteral("Free"), mrMethodCall, 0);
    EXPECT_EQ(errorOf([&] { run(); }), "Cannot free an object owned by the host");
    EXPECT_TRUE(LiveObjects::contains(std::uint64_t(addressOf(&host))));

    Gauge named;
    scripter.objects.Add(&named, rtti::classOf<Gauge>(), QStringLiteral("Named"));
    // An object added to the scripter under a name is also refused, even when FreeScriptObject is
    // called directly.
    EXPECT_EQ(errorOf([&] { FreeScriptObject(*m.vm, &named); }), "Cannot free an object owned by the host");
}

// ------------------------------------------------------------ properties

TEST_F(HostCalls, PublishedPropertiesReadByKind) {
    // The same RTTI class is registered again under another name. Its properties are read through
    // the published path rather than the generic one.
    TatClass* published =
        AddClassByRTTI(scripter.classes, rtti::classOf<Gauge>(), QStringLiteral("TPubGauge"));
    host.enabled = true;
    host.letter = u'Z';
    host.tones.include(Tone::Soft).include(Tone::Loud);
    host.title = QStringLiteral("T");
    struct Case {
        const char* name;
        Variant expected;
    };
    // A character reads as its code ('Z' as an Int64), and a set reads as an integer.
    for (const Case& c : {Case{"Enabled", Variant(true)}, Case{"Letter", Variant::fromInt('Z', varInt64)},
                          Case{"Tones", Variant::fromInt(5, varInt64)}, Case{"Title", Variant("T")},
                          Case{"Count", Variant::fromInt(5, varInt64)}, Case{"Name", Variant("meter")}}) {
        SCOPED_TRACE(c.name);
        restart();
        const Variant result = read(&host, QString::fromLatin1(c.name), published);
        EXPECT_TRUE(result.isSameAs(c.expected)) << VarContent(result).toStdString();
    }
}

TEST_F(HostCalls, PublishedPropertiesWrittenByKind) {
    TatClass* published =
        AddClassByRTTI(scripter.classes, rtti::classOf<Gauge>(), QStringLiteral("TPubGauge"));
    // All 64 bits start set, so writing 5 shows that the upper half is cleared.
    host.wide.bits = ~std::uint64_t(0);
    auto writeOne = [&](const char* name, const Variant& value) {
        restart();
        write(&host, QString::fromLatin1(name), value, published);
    };
    // An enumeration accepts either its value's name or its ordinal. Ordinal 1 is Mid.
    writeOne("Tone", Variant("toLoud"));
    EXPECT_EQ(host.tone, Tone::Loud);
    writeOne("Tone", Variant(1));
    EXPECT_EQ(host.tone, Tone::Mid);
    writeOne("Wide", Variant(5));
    EXPECT_EQ(host.wide.bits, 5u) << "a set wider than 32 bits is zero-extended";
    // Any nonzero integer makes a Boolean true, here -1.
    writeOne("Enabled", Variant(-1));
    EXPECT_TRUE(host.enabled);
    writeOne("Peer", Variant::fromInt(addressOf(&other), varInt64));
    EXPECT_EQ(host.peer, &other);
    writeOne("Title", Variant(42));
    EXPECT_EQ(host.title, "42");

    restart();
    // 3 is outside TTone's range, and the write is refused.
    EXPECT_EQ(errorOf([&] { write(&host, QStringLiteral("Tone"), Variant(3), published); }),
              "Value 3 is out of range for type 'TTone'");
    restart();
    EXPECT_EQ(errorOf([&] {
                  write(&host, QStringLiteral("Peer"), Variant::fromInt(addressOf(&meter), varInt64),
                        published);
              }),
              "Object is not of expected class 'TGauge'");
    // The refused write leaves Peer at the object written earlier.
    EXPECT_EQ(host.peer, &other);
}

TEST_F(HostCalls, GenericPropertiesAndFields) {
    // These go through the gauge class and not the published one.
    write(&host, QStringLiteral("Level"), Variant(2.5));
    EXPECT_DOUBLE_EQ(host.level, 2.5);
    restart();
    write(&host, QStringLiteral("Tag"), Variant(77));
    EXPECT_EQ(host.tag, 77);
    restart();
    host.home = Spot{3, 4};
    const Variant home = read(&host, QStringLiteral("Home"));
    TGenericRecordWrapper* wrapper = AsRecordWrapper(VarToObject(home));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->FRecordValue.as<Spot>().Y, 4);
}

TEST_F(HostCalls, IndexedPropertiesCheckTheirIndexes) {
    // An indexed write expects the value, then the object, then the indexes. The trailing 1 marks
    // one index.
    code().pushInt(11);
    pushObject(&host);
    code().pushInt(2);
    member(gauge, QStringLiteral("Cells"), mrPropertyWrite, 1, 1);
    pushObject(&host);
    code().pushInt(2);
    member(gauge, QStringLiteral("Cells"), mrPropertyRead, 0, 1);
    code().pushOutput(0);
    EXPECT_EQ(run().toInt32(), 11);
    EXPECT_EQ(host.cells[2], 11);

    restart();
    pushObject(&host);
    code().pushInt(1);
    code().pushInt(2);
    // Two indexes given to a property that takes one is refused before any access.
    member(gauge, QStringLiteral("Cells"), mrPropertyRead, 0, 2);
    EXPECT_EQ(errorOf([&] { run(); }), "Indexed property 'Cells' expects 1 indexes, not 2");

    restart();
    code().pushInt(1);
    pushObject(&host);
    code().pushInt(0);
    TSimplifiedCode& setter = member(gauge, QStringLiteral("Fixed"), mrPropertyWrite, 1, 1);
    code().ret();
    // The registry has no setter for it; call the generic one as a
    // mismatched class would.
    m.vm->SolveAbsoluteAddressing();
    setter.vProc = GenericProc(TMachineProc{&GenericIdxPropSetterMachineProc, &scripter});
    EXPECT_EQ(errorOf([&] { m.run(QStringLiteral("Main")); }),
              "Could not find getter or setter for indexed property.");
}

// ------------------------------------------------------------ conversions

TEST_F(HostCalls, WideSetParameterIsZeroExtended) {
    // -1 reaches a 32-bit set as all ones and is widened without sign, which gives 0xFFFFFFFF.
    EXPECT_EQ(callOn(&host, QStringLiteral("WideBits"), {Variant(-1)}).rawInt(), 0xFFFFFFFF)
        << "32 bits, zero-extended";
}

TEST_F(HostCalls, DynamicArraysConvertElementByElement) {
    // The elements are an integer, a Double and a text; Total converts each one and sums them to
    // 6.
    const Variant values = Variant::fromElements({Variant(1), Variant(2.0), Variant("3")});
    Variant global = values;
    // The array travels through a host variable the script reads.
    TatClass* holder = scripter.classes.AddClass(QStringLiteral("THolder"));
    holder->AddVariable(QStringLiteral("Values"), &global);
    // host stays beneath as Total's object. The 0 is the object of the Values read, whose result
    // becomes Total's only argument.
    pushObject(&host);
    code().pushInt(0);
    member(holder, QStringLiteral("Values"), mrPropertyRead, 0);
    code().pushOutput(0);
    member(gauge, QStringLiteral("Total"), mrMethodCall, 1);
    code().pushOutput(0);
    pushObject(&host);
    member(gauge, QStringLiteral("Words"), mrMethodCall, 0);
    code().pushOutput(0);
    const Variant result = run();
    EXPECT_EQ(result.arrayGet(0).toInt32(), 6);
    const Variant& words = result.arrayGet(1);
    ASSERT_TRUE(words.isArray());
    EXPECT_EQ(words.arrayGet(1).toString(), "b");
}

TEST_F(HostCalls, ComponentsAreCreatedWithTheirOwner) {
    TatClass* knob = DefineClassByRTTI(scripter.classes, rtti::classOf<hosttest::Knob>());
    // Create is defined with the component procedure, which takes the owner argument as the new
    // object's owner.
    knob->DefineMethod(QStringLiteral("Create"), 1, tkClass, rtti::classOf<hosttest::Knob>(),
                       TMachineProc{&ComponentCreateProc, &scripter}, true, 0,
                       QStringLiteral("AOwner:TComponent"));
    // An owner of 0 makes a component with no owner. meter becomes the second component's owner.
    code().pushInt(0);
    classCall(knob, QStringLiteral("Create"), 1);
    code().pushOutput(0);
    pushObject(&meter);
    classCall(knob, QStringLiteral("Create"), 1);
    code().pushOutput(0);
    const Variant result = run();
    auto* free = static_cast<hosttest::Knob*>(VarToObject(result.arrayGet(0)));
    auto* owned = static_cast<hosttest::Knob*>(VarToObject(result.arrayGet(1)));
    ASSERT_NE(free, nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(free->owner, nullptr);
    EXPECT_EQ(owned->owner, &meter);
    EXPECT_EQ(LiveObjects::freeScriptObject(std::uint64_t(addressOf(free))), FreeResult::Freed);
    // A component with an owner is not the script's to free.
    EXPECT_EQ(LiveObjects::freeScriptObject(std::uint64_t(addressOf(owned))), FreeResult::NotOwned)
        << "its owner frees it";
    // Since the script cannot free it, the test takes it out of the registry and deletes it
    // itself.
    LiveObjects::remove(owned);
    delete owned;
}

// The owner reaches the component's constructor as an object of the owner
// class it takes: anything else is refused before the constructor runs.
TEST_F(HostCalls, ComponentOwnerMustBeALiveObjectOfTheOwnerClass) {
    TatClass* knob = DefineClassByRTTI(scripter.classes, rtti::classOf<hosttest::Knob>());
    knob->DefineMethod(QStringLiteral("Create"), 1, tkClass, rtti::classOf<hosttest::Knob>(),
                       TMachineProc{&ComponentCreateProc, &scripter}, true, 0,
                       QStringLiteral("AOwner:TComponent"));
    const hosttest::Spot spotValue;
    // A record wrapper's address is live but is no object of the owner class. Like a plain number,
    // it is refused with the owner class named.
    const void* record = scripter.wrappers.Create(rtti::typeOf<hosttest::Spot>(), &spotValue);
    const std::int64_t notLive = 12345;
    for (const std::int64_t owner : {addressOf(record), notLive}) {
        SCOPED_TRACE(owner);
        restart();
        code().pushInt(owner);
        classCall(knob, QStringLiteral("Create"), 1);
        EXPECT_EQ(errorOf([&] { run(); }), "Object is not of expected class 'TMeter'");
    }
    // A descendant of the owner class is that class's object.
    restart();
    pushObject(&host);
    classCall(knob, QStringLiteral("Create"), 1);
    code().pushOutput(0);
    auto* owned = static_cast<hosttest::Knob*>(VarToObject(run()));
    ASSERT_NE(owned, nullptr);
    // host is a Gauge, and a Gauge converts to Meter, so it is accepted as the owner.
    EXPECT_EQ(owned->owner, static_cast<Meter*>(&host));
    LiveObjects::remove(owned);
    delete owned;
}

TEST_F(HostCalls, EnumerationArgumentOutOfRangeIsARuntimeError) {
    // ToneOf's parameter is a TTone, and 7 is outside its range.
    EXPECT_EQ(errorOf([&] { callOn(&host, QStringLiteral("ToneOf"), {Variant(7)}); }),
              "Value 7 is out of range for type 'TTone'");
}

TEST_F(HostCalls, InstanceMemberWithoutObjectIsARuntimeError) {
    // 0 in the object's place means no object, so the instance method is refused.
    code().pushInt(0);
    code().pushInt(1);
    member(gauge, QStringLiteral("Twice"), mrMethodCall, 1);
    EXPECT_EQ(errorOf([&] { run(); }), "Object or Record required to access method: 'Twice'");

    Gauge anonymous;
    // The object is live but registered without class information, which gives a different
    // message.
    LiveObjectRegistration withoutClass(&anonymous);
    restart();
    EXPECT_EQ(errorOf([&] { callOn(&anonymous, QStringLiteral("Twice"), {Variant(1)}); }),
              "The object has no class information to access method 'Twice'");
}

// One machine runs the same call instructions again and again while the
// registry changes between the runs: each call sees the object as registered
// when it is made, whatever an earlier call found.
TEST_F(HostCalls, CallsSeeTheObjectAsRegisteredWhenTheyAreMade) {
    for (const char* routine : {"Early", "Late"}) {
        code().prepare(QString::fromLatin1(routine), 4);
        // storeInput puts the object that run passes as input into local 0, so each run can call
        // on another object with the same list.
        code().storeInput(0);
        code().pushVar(0);
        code().pushInt(3);
        member(routine[0] == 'E' ? gauge : nullptr, QStringLiteral("Twice"), mrMethodCall, 1);
        code().pushOutput(0);
        code().ret();
    }
    LiveObjectEntry asGauge;
    ASSERT_TRUE(LiveObjects::find(std::uint64_t(addressOf(&host)), asGauge));
    // A copy of host's registry entry is made with Meter as its class. Adding it back registers
    // the same address as a Meter.
    LiveObjectEntry asMeter = asGauge;
    asMeter.classInfo = rtti::classOf<Meter>();
    const auto outcome = [&](const char* routine, const void* object) {
        QString text;
        const QString error = errorOf(
            [&] { text = m.run(QString::fromLatin1(routine), Variant::fromObject(object)).toString(); });
        return (error.isEmpty() ? text : error).toStdString();
    };

    struct Step {
        const char* what;
        std::function<void()> change;
        const void* object;
        const char* early;
        const char* late;
    };
    const Step steps[] = {
        {"a Gauge", [] {}, &host, "60", "60"},
        {"the same again", [] {}, &host, "60", "60"},
        {"another object of another class", [] {}, &meter, "6", "6"},
        {"the first object again", [] {}, &host, "60", "60"},
        {"the address registered as a Meter",
         [&] {
             LiveObjects::remove(&host);
             LiveObjects::add(asMeter);
         },
         &host, "6", "6"},
        {"freed", [&] { LiveObjects::remove(&host); }, &host,
         "Object or Record required to access method: 'Twice'",
         "Object or Record required to access method: 'Twice'.\r\nSource position: 13,68"},
        {"registered again as a Gauge", [&] { LiveObjects::add(asGauge); }, &host, "60", "60"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step changes the registry before both routines run. Both routines reuse the
        // instructions that earlier steps already ran.
        step.change();
        EXPECT_EQ(outcome("Early", step.object), step.early);
        EXPECT_EQ(outcome("Late", step.object), step.late);
    }
}

// One call instruction meets objects of classes whose methods of its name
// take parameters of other kinds (a text, a Double): each call passes its
// arguments as the method of the object's class takes them.
TEST_F(HostCalls, CallSitePassesArgumentsAsTheMethodOfEachObjectsClassTakesThem) {
    for (const char* routine : {"Early", "Late"}) {
        code().prepare(QString::fromLatin1(routine), 4);
        code().storeInput(0);
        code().pushVar(0);
        // The argument is the text "2.5". Each class's Label takes it in its own parameter kind,
        // and both answers end in 2.5.
        code().pushString(QStringLiteral("2.5"));
        member(routine[0] == 'E' ? gauge : nullptr, QStringLiteral("Label"), mrMethodCall, 1);
        code().pushOutput(0);
        code().ret();
    }
    // host comes again after meter, so a call is checked after it met an object of another class.
    for (const void* object : {static_cast<const void*>(&host), static_cast<const void*>(&meter),
                               static_cast<const void*>(&host)}) {
        const std::string expected = object == &host ? "gauge 2.5" : "meter 2.5";
        for (const char* routine : {"Early", "Late"}) {
            SCOPED_TRACE(routine);
            EXPECT_EQ(
                m.run(QString::fromLatin1(routine), Variant::fromObject(object)).toString().toStdString(),
                expected);
        }
    }
}

// Reading a property whose getter only answers its stored value (a named
// object, a constant) gives what the same getter gives when the machine
// cannot know it (behind another procedure): the same value, stack and
// errors, in the fast loop and in the list loop, with arguments or indexes
// given, after the stored value changed and after the property was
// registered again.
TEST_F(HostCalls, StoredValueReadsAnswerAsTheirGetterWould) {
    // The count is static so the captureless lambdas below can reach it.
    static int calledBehind = 0;
    // The twin's getter is replaced by a procedure that counts its calls and then calls the
    // stored-value getter. The machine therefore cannot take it as a stored read.
    const auto behindAnotherProcedure = [](TatProperty* twin, bool hostObject) {
        twin->FGetter = GenericProc(
            TMachineProc{hostObject ? TMachineProc::Code([](void* self, TatVirtualMachine& machine) {
                             ++calledBehind;
                             static_cast<TatProperty*>(self)->GetHostObjectPropProc(machine);
                         })
                                    : TMachineProc::Code([](void* self, TatVirtualMachine& machine) {
                                          ++calledBehind;
                                          static_cast<TatProperty*>(self)->GetScriptValuePropProc(machine);
                                      }),
                         twin});
    };
    struct Case {
        const char* name;
        Variant value;  // a constant's value (unused for a host object)
        Variant stored; // set after the first run (a host object's: as it is held)
        Variant again;  // registered again with this value (constants)
    };
    const Case cases[] = {
        {"Count", Variant(7), Variant(-3), Variant(11)},
        {"Ratio", Variant(2.5), Variant(QStringLiteral("now text")), Variant(0.25)},
        {"Label", Variant(QStringLiteral("text")), Variant(true), Variant(QString())},
        {"Flag", Variant(true), Variant(std::int64_t(1) << 40), Variant(false)},
        {"Nothing", Variant::null(), Variant(4), Variant::null()},
        {"Host", Variant(), Variant(QString::number(addressOf(&other))), Variant()},
        {"HostNarrow", Variant(), Variant(std::int32_t(12)), Variant()},
    };
    struct Shape {
        int args;
        int indexes;
        bool write;
    };
    // The shapes are a plain read, a read given one argument, a read given two indexes, and a
    // write given one argument.
    const Shape shapes[] = {{0, 0, false}, {1, 0, false}, {0, 2, false}, {1, 0, true}};

    for (const bool listLoop : {false, true}) {
        for (const Case& c : cases) {
            for (const Shape& shape : shapes) {
                const QString name = QString::fromLatin1(c.name);
                // Names starting with Host are properties holding host objects. The others are
                // constants.
                const bool hostObject = name.startsWith(u"Host");
                const QString twinName = name + QStringLiteral("Behind");
                TatProperty* property = nullptr;
                TatProperty* twin = nullptr;
                if (hostObject) {
                    property = gauge->AddObject(name, &host, rtti::classOf<Gauge>());
                    twin = gauge->AddObject(twinName, &host, rtti::classOf<Gauge>());
                } else {
                    property = gauge->AddConstant(name, c.value);
                    twin = gauge->AddConstant(twinName, c.value);
                }
                behindAnotherProcedure(twin, hostObject);

                restart();
                // Two routines take the property's and the twin's names. Each pushes 1, 2, ... for
                // the arguments and indexes, then the object, and then the access.
                for (const QString& routine : {name, twinName}) {
                    code().prepare(routine, 4);
                    for (int i = 0; i < shape.args + shape.indexes; ++i)
                        code().pushInt(i + 1);
                    pushObject(&host);
                    member(gauge, routine, shape.write ? mrPropertyWrite : mrPropertyRead, shape.args,
                           shape.indexes);
                    code().pushOutput(0);
                    code().ret();
                }
                if (listLoop) {
                    m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
                    m.vm->SetCallExecHookEvent(true);
                }
                const auto outcome = [&](const QString& routine) {
                    QString text;
                    const QString error = errorOf([&] {
                        const Variant result = m.run(routine);
                        text = QString::number(result.kind()) + u':' + VarToStr(result);
                    });
                    // The two routines lie at different places of the list.
                    QString said = error.isEmpty() ? text : error.section(QStringLiteral("\r\nSource"), 0, 0);
                    // The twin's name is replaced by the property's, so messages naming the member
                    // compare equal.
                    return said.replace(twinName, name).toStdString() + " top " +
                           std::to_string(m.vm->StackTop());
                };
                const auto expectAlike = [&](const char* step) {
                    SCOPED_TRACE(std::string(c.name) + ", " + step + ", args " + std::to_string(shape.args) +
                                 ", indexes " + std::to_string(shape.indexes) +
                                 (shape.write ? ", write" : "") + (listLoop ? ", list loop" : ""));
                    const int calls = calledBehind;
                    EXPECT_EQ(outcome(name), outcome(twinName));
                    // A read calls the twin's getter exactly once per run. A write never reaches
                    // it.
                    EXPECT_EQ(calledBehind, calls + (shape.write ? 0 : 1));
                };
                expectAlike("as registered");
                // Both properties get the same new stored value, so a read answering a stale value
                // would differ from the twin.
                property->FValue = twin->FValue = c.stored;
                expectAlike("stored value changed");
                if (hostObject) {
                    gauge->AddObject(name, &other, rtti::classOf<Gauge>());
                    gauge->AddObject(twinName, &other, rtti::classOf<Gauge>());
                } else {
                    // Both are registered again, so a run using what an earlier run found would
                    // differ from the twin.
                    gauge->AddConstant(name, c.again);
                    gauge->AddConstant(twinName, c.again);
                }
                // The twin gets its counting getter again after being registered anew.
                behindAnotherProcedure(twin, hostObject);
                expectAlike("registered again");
            }
        }
    }
}

// A host call answers the same in the fast loop, on its first run and on
// the runs after it (which take what the first run prepared), as in the list
// loop: results, variables written back, errors (conversions, raised inside
// the host method) with their positions, a halt inside the host method, and
// the registers left behind.
TEST_F(HostCalls, HostCallsAnswerAlikeInTheFastAndTheListLoop) {
    hosttest::Relay relay;
    TatClass* relayClass = DefineClassByRTTI(scripter.classes, rtti::classOf<hosttest::Relay>());
    scripter.classes.RetainLiveObject(&relay, rtti::classOf<hosttest::Relay>());
    bool refuse = false;
    bool halt = false;
    // The hook raises an error or halts the machine inside Keep, as the flags for the current case
    // say.
    relay.during = [&] {
        if (refuse) m.vm->RuntimeError(QStringLiteral("refused by the host"));
        if (halt) m.vm->Halt();
    };
    struct Case {
        const char* what;
        std::function<void()> build;
    };
    // A call whose result is pushed; early bound to `cls`, late when null.
    const auto call = [&](const void* object, TatClass* cls, const char* name,
                          const std::vector<Variant>& args) {
        pushObject(object);
        for (const Variant& a : args)
            pushValue(a);
        member(cls, QString::fromLatin1(name), mrMethodCall, int(args.size()));
        code().pushOutput(0);
    };
    const auto keepVariable = [&](TatClass* cls) {
        code().pushString(QStringLiteral("kept"));
        code().storeVar(0);
        pushObject(&relay);
        code().pushVarByRef(0);
        member(cls, QStringLiteral("Keep"), mrMethodCall, 1);
        code().pushOutput(0);
    };
    const Case cases[] = {
        {"early", [&] { call(&host, gauge, "Twice", {Variant(3)}); }},
        {"late", [&] { call(&host, nullptr, "Twice", {Variant(3)}); }},
        {"text variable, early", [&] { keepVariable(relayClass); }},
        {"text variable, late", [&] { keepVariable(nullptr); }},
        {"state changed by the call, read late",
         [&] {
             pushObject(&host);
             member(nullptr, QStringLiteral("Count"), mrPropertyRead, 0);
             code().pushOutput(0);
             call(&host, gauge, "Add", {Variant(2)});
         }},
        {"variable written back",
         [&] {
             pushObject(&host);
             code().pushDouble(7);
             code().pushVarByRef(3);
             member(gauge, QStringLiteral("Halve"), mrMethodCall, 2);
             code().pushVar(3);
         }},
        {"argument that cannot be converted",
         [&] {
             call(&host, gauge, "Mix", {Variant(1), Variant("one"), Variant(2.5), Variant("")});
         }},
        {"error raised inside the host method", [&] { call(&relay, relayClass, "Keep", {Variant("x")}); }},
        // Nothing after the call runs, whether bound early or late.
        {"halted inside the host method",
         [&] {
             call(&relay, relayClass, "Keep", {Variant("x")});
             call(&relay, nullptr, "Keep", {Variant("y")});
             call(&host, gauge, "Add", {Variant(2)});
         }},
        // A text constant pushed into a slot that holds it already (from the
        // call before or the run before), holds another text, or an equal one.
        {"texts pushed again where they lay",
         [&] {
             for (const char* text : {"x", "x", "y", "x", "xy"}) {
                 call(&host, gauge, "Greet", {Variant(text)});
                 call(&host, nullptr, "Greet", {Variant(text)});
             }
             code().pushString(QStringLiteral("x"));
             code().pushString(QStringLiteral("y"));
             code().op(inOperAdd);
             call(&host, gauge, "Greet", {Variant("xy")});
         }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen[2];
        for (const bool listLoop : {false, true}) {
            // Add changes the count. Each loop starts from 5, so the two loops' three runs see the
            // same counts.
            host.count = 5;
            // The flags are set from the case's name before each loop, so other cases run Keep
            // unhindered.
            refuse = std::string(c.what) == "error raised inside the host method";
            halt = std::string(c.what) == "halted inside the host method";
            restart();
            c.build();
            code().ret();
            if (listLoop) armListLoop();
            // Three runs compare the first run with the runs that reuse what it prepared.
            for (int run = 0; run < 3; ++run)
                seen[listLoop].push_back(runOutcome(QStringLiteral("Main")));
        }
        // seen[0] holds the fast loop's outcomes and seen[1] the list loop's, run by run.
        EXPECT_EQ(seen[0], seen[1]) << c.what;
    }
}

// A read of a fixed object's property that holds a host object answers as
// its getter does behind another procedure, in the fast loop on every run
// and in the list loop: the object held, the value after it changed (another
// object, a value that is no address), and the registers left behind.
TEST_F(HostCalls, StoredObjectReadOfAFixedObjectAnswersAsItsGetterWould) {
    scripter.objects.Add(&host, rtti::classOf<Gauge>(), QStringLiteral("Fixed"));
    // The fixed object is the one just added, at the last index.
    const int fixed = scripter.objects.Count() - 1;
    TatProperty* property = gauge->AddObject(QStringLiteral("Held"), &other, rtti::classOf<Gauge>());
    TatProperty* twin = gauge->AddObject(QStringLiteral("HeldBehind"), &other, rtti::classOf<Gauge>());
    twin->FGetter =
        GenericProc(TMachineProc{[](void* self, TatVirtualMachine& machine) {
                                     static_cast<TatProperty*>(self)->GetHostObjectPropProc(machine);
                                 },
                                 twin});
    // An empty value keeps the registered object. The others store meter's address, host's address
    // as text, a 32-bit integer and Null.
    const Variant stored[] = {Variant(), Variant::fromInt(addressOf(&meter), varInt64),
                              Variant(QString::number(addressOf(&host))), Variant(std::int32_t(12)),
                              Variant::null()};
    // An error names the instruction and its position, which differ between
    // the two (their member, procedure and place in the list).
    for (const bool listLoop : {false, true}) {
        // Both properties are reset to other at the start of each loop, so the list loop starts as
        // the fast one did.
        property->FValue = twin->FValue = Variant::fromInt(addressOf(&other), varInt64);
        restart();
        for (const QString& routine : {QStringLiteral("Held"), QStringLiteral("HeldBehind")}) {
            code().prepare(routine, 4);
            // A call on another object first: the read makes the fixed object the current one.
            pushObject(&other);
            code().pushInt(1);
            member(gauge, QStringLiteral("Twice"), mrMethodCall, 1);
            // vInteger names the fixed object in place of NoFixedInstance, so the read does not
            // take its object from the stack.
            member(gauge, routine, mrPropertyRead, 0).vInteger = fixed;
            code().pushOutput(0);
            code().ret();
        }
        if (listLoop) armListLoop();
        for (const Variant& value : stored) {
            // The first runs read the object as registered.
            if (value.kind() != varEmpty) property->FValue = twin->FValue = value;
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(VarContent(value).toStdString() + ", run " + std::to_string(run) +
                             (listLoop ? ", list loop" : ""));
                const std::string held = runOutcome(QStringLiteral("Held"));
                EXPECT_EQ(withoutInstruction(held),
                          withoutInstruction(runOutcome(QStringLiteral("HeldBehind"))));
                if (value.kind() == varEmpty) {
                    // While the registered value holds, the outcome must show other's address.
                    EXPECT_NE(held.find(std::to_string(addressOf(&other))), std::string::npos) << held;
                }
            }
        }
    }
}

// However the call's object comes (a live object's address as a 64-bit
// integer, a variable holding it, its address as text or as a Double, a
// number that is no live object, a value that converts to no number), an
// early- and a late-bound call answer the same in the fast loop, on every
// run, as in the list loop: result or error, the registers and the object
// value the call leaves behind.
TEST_F(HostCalls, CallObjectOfEveryFormAnswersAlikeInTheFastAndTheListLoop) {
    const std::uint64_t address = addressOf(&host);
    struct Form {
        const char* what;
        bool reached;
        std::function<void()> push;
    };
    const Form forms[] = {
        {"address", true, [&] { code().pushInt(std::int64_t(address)); }},
        {"variable holding the address", true,
         [&] {
             code().pushInt(std::int64_t(address));
             code().storeVar(1);
             code().pushVarByRef(1);
         }},
        {"address as text", true, [&] { code().pushString(QString::number(address)); }},
        {"address as a Double", true, [&] { code().pushDouble(double(address)); }},
        {"address of no live object", false, [&] { code().pushInt(std::int64_t(address + 8)); }},
        {"a small number", false, [&] { code().pushInt(12); }},
        {"text that is no number", false, [&] { code().pushString(QStringLiteral("twelve")); }},
        {"Null", false, [&] { code().pushConst(ccNull); }},
    };
    for (const Form& form : forms) {
        for (TatClass* bound : {gauge, static_cast<TatClass*>(nullptr)}) {
            std::vector<std::string> seen[2];
            for (const bool listLoop : {false, true}) {
                restart();
                form.push();
                code().pushInt(3);
                member(bound, QStringLiteral("Twice"), mrMethodCall, 1);
                code().pushOutput(0);
                code().ret();
                if (listLoop) armListLoop();
                for (int run = 0; run < 3; ++run) {
                    // The reference to the register is taken once and read after each run. The
                    // machine is not replaced within these runs.
                    const Variant& object = m.vm->CurrentOleObject();
                    std::string said = runOutcome(QStringLiteral("Main"));
                    // followed gives the value behind a reference. The suffix records whether the
                    // register held the value by reference.
                    said += " value " + VarContent(object.followed()).toStdString() +
                            (object.isRef() ? " by reference" : "");
                    seen[listLoop].push_back(said);
                }
            }
            const std::string what = std::string(form.what) + (bound ? ", early" : ", late");
            EXPECT_EQ(seen[0], seen[1]) << what;
            // A form counts as reached only when the first outcome has no missing-object message
            // and starts with the kind and the 60 that Twice(3) on host gives.
            EXPECT_EQ(seen[0][0].find("Object or Record required") == std::string::npos &&
                          seen[0][0].find("20:60 ") == 0,
                      form.reached)
                << what << ": " << seen[0][0];
        }
    }
}

// A late-bound call whose member is a host method takes the method's call
// straight from what the late binding found; it answers as the early-bound
// call does through the method's own procedure: methods the direct invoker
// makes and others (a variable written back, a class method), a method of
// an ancestor, objects of other classes in turn and arguments that cannot be
// converted, on every run, in the fast and in the list loop.
TEST_F(HostCalls, LateBoundHostMethodsAnswerAsEarlyBoundOnes) {
    struct Case {
        const char* what;
        const char* method;
        std::vector<Variant> args;
        bool meterHasIt; // called on a Meter between the Gauges too
    };
    const Case cases[] = {
        {"direct", "Twice", {Variant(3)}, true},
        {"direct, text", "Greet", {Variant("you")}, false},
        {"direct, text made from a number", "Greet", {Variant(5)}, false},
        {"direct, number made from text", "Twice", {Variant("7")}, true},
        {"direct, text that is no number", "Twice", {Variant("seven")}, true},
        {"of an ancestor", "Describe", {}, true},
        {"class method", "Mix", {Variant(1), Variant(2), Variant(2.5), Variant("s")}, false},
        {"argument that cannot be converted",
         "Mix",
         {Variant(1), Variant("one"), Variant(2.5), Variant("")},
         false},
        {"variable written back", "Halve", {}, false},
    };
    // An error names the instruction's operands and its source position,
    // which differ between the two routines (the member as linked, the row).
    for (const Case& c : cases) {
        for (const bool listLoop : {false, true}) {
            restart();
            for (const char* routine : {"Early", "Late"}) {
                code().prepare(QString::fromLatin1(routine), 4);
                TatClass* bound = routine[0] == 'E' ? gauge : nullptr;
                // host, then meter, then host again. meter is skipped when its class lacks the
                // method.
                for (const std::int64_t object : {addressOf(&host), addressOf(&meter), addressOf(&host)}) {
                    if (object == addressOf(&meter) && !c.meterHasIt) continue;
                    code().pushInt(object);
                    // Halve needs a variable, so it is built apart from the argument list: 7.0 and
                    // local 3 by reference, then local 3 is pushed.
                    if (std::string(c.method) == "Halve") {
                        code().pushDouble(7);
                        code().pushVarByRef(3);
                        member(bound, QStringLiteral("Halve"), mrMethodCall, 2);
                        code().pushVar(3);
                        continue;
                    }
                    for (const Variant& a : c.args)
                        pushValue(a);
                    member(bound, QString::fromLatin1(c.method), mrMethodCall, int(c.args.size()));
                    code().pushOutput(0);
                }
                code().ret();
            }
            if (listLoop) armListLoop();
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run) +
                             (listLoop ? ", list loop" : ""));
                // Late and Early are compared with the instruction's operands and position cut
                // out, since these differ between the two routines.
                EXPECT_EQ(withoutInstruction(runOutcome(QStringLiteral("Late"))),
                          withoutInstruction(runOutcome(QStringLiteral("Early"))));
            }
        }
    }
}

} // namespace
} // namespace vorn

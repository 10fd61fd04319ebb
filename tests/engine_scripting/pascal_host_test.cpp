// Pascal scripts calling registered host members: bound early through typed
// values, late by name through untyped ones, through with, casts and default
// instances.

#include "engine/scripting/pascal_script.h"

#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtti/builders.h"
#include "tests/engine_scripting/test_scripter.h"

#include <gtest/gtest.h>

namespace vorn {

class HostCounter {
public:
    // The class has a virtual destructor, so it is polymorphic.
    virtual ~HostCounter() = default;
    int value = 0;
    // Index 0 holds "zero" and index 1 holds "one". The cases that read c[1] or TCounter(c)[0]
    // answer from this list.
    QStringList items{QStringLiteral("zero"), QStringLiteral("one")};
};
// Registers the class under the script name TCounter. The fixture adds every member the scripts
// use.
VORN_RTTI_DECLARE_CLASS(HostCounter);
VORN_RTTI_CLASS(HostCounter, rtti::ClassBuilder<HostCounter>("TCounter"))

namespace {

// Machine procedures of TCounter's members.
struct CounterProcs {
    // Casts the machine's current object, the instance the member was reached through. This is
    // only valid because these procedures are bound only to TCounter members, whose objects are
    // HostCounter.
    static HostCounter& self(TatVirtualMachine& machine) {
        return *static_cast<HostCounter*>(machine.CurrentObject());
    }
    void getValue(TatVirtualMachine& m) { m.ReturnOutputArg(self(m).value); }
    void setValue(TatVirtualMachine& m) { self(m).value = m.GetInputArgAsInteger(0); }
    void getItems(TatVirtualMachine& m) {
        // QStringList::value answers an empty string for an index out of range, so a bad index
        // reads '' instead of failing.
        m.ReturnOutputArg(self(m).items.value(m.GetArrayIndexAsInteger(0)));
    }
    // Add(amount, var total): adds to the value and writes the new value into total.
    void add(TatVirtualMachine& m) {
        // The value is raised before it is written into the var argument and returned. For
        // example, with Value 1, Add(2, t) leaves Value, t and the result all at 3.
        self(m).value += m.GetInputArgAsInteger(0);
        m.SetInputArg(1, self(m).value);
        m.ReturnOutputArg(self(m).value);
    }
};

class PascalHostTest : public ::testing::Test {
protected:
    // Runs before every test. It defines TCounter's members before any script is added, so each
    // compile sees them.
    PascalHostTest() : scripts(&scripter) {
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TreVozozaScript>(&s); });
        TatClass* cls = scripter.classes.AddClassByRTTI(rtti::classOf<HostCounter>());
        // Binds to &procs, which is valid because all members are constructed before this body
        // runs. Value has a getter and a setter, so it can be read and written.
        cls->DefineProp(QStringLiteral("Value"), tkInteger,
                        TMachineProc::bind<CounterProcs, &CounterProcs::getValue>(&procs),
                        TMachineProc::bind<CounterProcs, &CounterProcs::setValue>(&procs));
        // The empty setter makes Items read-only, which is why writing Items[0] is a compile
        // error. The final 1 gives it one index, which the compiler reports as "Expected 1
        // dimensions".
        TatProperty* items =
            cls->DefineProp(QStringLiteral("Items"), tkString,
                            TMachineProc::bind<CounterProcs, &CounterProcs::getItems>(&procs), TMachineProc{},
                            nullptr, false, 1);
        // Makes c[1] mean c.Items[1]. A class without a default property, like TPlain, refuses the
        // indexes.
        cls->SetDefaultProperty(items);
        // Add takes two arguments and has an integer result. Calling it with one argument fails at
        // compile time.
        TatMethod* add = cls->DefineMethod(QStringLiteral("Add"), 2, tkInteger, nullptr,
                                           TMachineProc::bind<CounterProcs, &CounterProcs::add>(&procs));
        // Marks argument 1 (total) as a var parameter. The compiler then demands a variable there
        // and pushes it by reference, and SetInputArg writes the new value back into it.
        add->SetVarArgs({1});
    }

    // Each call adds a fresh script and registers Counter in it alone, then compiles and runs it.
    // It answers VarToStr of the result, or the error's class and message.
    QString run(const QString& source) {
        TraDizedi* script = scripts.Add();
        script->AddObject(QStringLiteral("Counter"), &counter, rtti::classOf<HostCounter>());
        script->SetSourceText(source);
        try {
            script->Compile();
            return VarToStr(script->VirtualMachine()->Execute());
        } catch (const Exception& e) {
            return e.className() + QStringLiteral(": ") + e.message();
        }
    }

    // Declared before scripts because scripts is constructed with its address, and members are
    // constructed in declaration order.
    TestScripter scripter;
    TraDizedis scripts;
    CounterProcs procs;
    HostCounter counter;
};

TEST_F(PascalHostTest, MembersAreReachedEarlyAndLate) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        // A default instance's object property, then members bound by index.
        {"Counter.Value := 5; Result := Counter.Value;", "5"},
        // A typed variable binds early, an untyped one late by name.
        {"var c: TCounter; begin c := Counter; c.Value := 6; Result := c.Value; end.", "6"},
        {"var u; begin u := Counter; u.Value := 7; Result := u.Value; end.", "7"},
        // A var argument of a host method is written back.
        {"var t; begin Counter.Value := 1; Counter.Add(2, t); Result := t; end.", "3"},
        // with, a cast and the default property.
        {"begin with Counter do Value := 8; Result := Counter.Value; end.", "8"},
        {"var u; begin u := Counter; u.Value := 4; Result := TCounter(u).Value * 10 + u as TCounter.Value; "
         "end.",
         "44"},
        {"var c: TCounter; begin c := Counter; Result := c[1]; end.", "one"},
        {"var u; begin u := Counter; Result := u is TCounter; end.", "True"},
    };
    // counter is shared across the cases and never reset. Every case that reads Value writes it
    // first, so the order of cases does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(run(QString::fromUtf8(c.source)).toStdString(), c.expected);
    }
}

// The instructions of routine T, from its inPrepare to its inRet.
std::vector<const TSimplifiedCode*> routineCode(const TraDizedi& script) {
    // If the routine is not found, the list stays empty. Otherwise it holds the instructions from
    // the declaration through the first inRet, inclusive.
    std::vector<const TSimplifiedCode*> codes;
    const TatRoutineInfo* routine = script.ScriptInfo()->RoutineByName(u"T");
    for (const TSimplifiedCode* c = routine ? routine->DeclarationInstruction : nullptr; c; c = c->Next) {
        codes.push_back(c);
        if (c->OpCode == inRet) break;
    }
    return codes;
}

std::vector<TInstruction> opCodesOf(const std::vector<const TSimplifiedCode*>& codes) {
    std::vector<TInstruction> result;
    for (const TSimplifiedCode* c : codes)
        result.push_back(c->OpCode);
    return result;
}

TEST_F(PascalHostTest, NameChainsCompileToTheirInstructionShapes) {
    // These scripts add no Counter object and are compiled only, never run. Only the shape of the
    // generated code is checked.
    const auto shapeOf = [&](const char* body) {
        TraDizedi* script = scripts.Add();
        script->SetSourceText(
            QStringLiteral("procedure T; var o: TCounter; x, y, s, i; begin %1; end; begin end.")
                .arg(QString::fromUtf8(body)));
        script->Compile();
        return routineCode(*script);
    };
    // The class index that the encoded member reference of an early-bound call must carry.
    const int counterClass = scripter.classes.IndexOf(u"TCounter");

    // A property write: value, object, setter call with no fixed instance.
    auto code = shapeOf("o.Value := 5");
    ASSERT_EQ(opCodesOf(code),
              (std::vector<TInstruction>{inPrepare, inPushInteger, inPushVar, inCallProc, inRet}));
    EXPECT_EQ(code[3]->vByte, 255);
    EXPECT_EQ(code[3]->vInteger, -1);
    // The early-bound call names its member by an encoded reference to TCounter's class, not by
    // text.
    EXPECT_EQ(code[3]->vSave2, EncodeMemberRef(mrPropertyWrite, 0, counterClass));

    // A method call with a var argument: the variable stays by reference.
    code = shapeOf("o.Add(1, y)");
    ASSERT_EQ(opCodesOf(code), (std::vector<TInstruction>{inPrepare, inPushVar, inPushInteger, inPushVarByRef,
                                                          inCallProc, inRet}));
    // 2 matches Add's two arguments. The late-bound Foo(1) below carries 1 in the same field.
    EXPECT_EQ(code[4]->vByte, 2);
    EXPECT_EQ(code[4]->vSmallInt, 1);

    // Members of an untyped value are bound late, by name.
    code = shapeOf("x := y.Foo(1).Bar");
    // Each call is followed by inPushOutput, which puts its result where the next member or the
    // store takes it.
    ASSERT_EQ(opCodesOf(code),
              (std::vector<TInstruction>{inPrepare, inPushVar, inPushInteger, inCallProc, inPushOutput,
                                         inCallProc, inPushOutput, inStoreVar, inRet}));
    // With no class known, the member names stay as text and are resolved when the code runs.
    EXPECT_EQ(code[3]->vString, QStringLiteral("Foo"));
    EXPECT_EQ(code[3]->vSave2, mrMethodCall);
    EXPECT_EQ(code[3]->vByte, 1);
    EXPECT_EQ(code[5]->vString, QStringLiteral("Bar"));
    EXPECT_EQ(code[5]->vSave2, mrPropertyRead);

    // The default property takes the index, set aside while the object is pushed.
    code = shapeOf("s := o[i]");
    // The index is evaluated first and set aside while the object is pushed, then reloaded. This
    // leaves the object below its index for the call.
    ASSERT_EQ(opCodesOf(code),
              (std::vector<TInstruction>{inPrepare, inPushVar, inSaveStackValue, inPushVar, inLoadStackValue,
                                         inCallProc, inPushOutput, inStoreVar, inRet}));
    EXPECT_EQ(code[5]->vString, QStringLiteral("Items"));
    // One index, matching the single dimension Items was defined with.
    EXPECT_EQ(code[5]->vInteger1, 1);

    // with: the object goes into a hidden variable named before each member call.
    code = shapeOf("with o do Value := 1");
    ASSERT_EQ(opCodesOf(code), (std::vector<TInstruction>{inPrepare, inCopyVar, inPushInteger, inWithObject,
                                                          inCallProc, inRet}));
    // inWithObject refers to the hidden variable that inCopyVar filled, which ties each member
    // call in the with block to that object.
    EXPECT_EQ(code[3]->vInteger, code[1]->vInteger2);
}

TEST_F(PascalHostTest, MemberErrorsAreCompileErrors) {
    struct Case {
        const char* source;
        const char* expected;
    };
    // Each of these misuses is found from the declared class, before anything runs. The source
    // position points inside the offending statement.
    const Case cases[] = {
        {"var c: TCounter; begin c := Counter; c.Nothing := 1; end.",
         "EatCompileError: Unknown member identifier: 'Nothing'.\r\nSource position: 1,47"},
        {"var c: TCounter; begin c := Counter; c.Add(1); end.",
         "EatCompileError: Not enough actual parameters for method 'Add'. Expected 2 parameters.\r\nSource "
         "position: 1,46"},
        {"var c: TCounter; begin c := Counter; c.Add(1, 2); end.",
         "EatCompileError: Method 'Add' expects variable reference.\r\nSource position: 1,46"},
        {"var c: TCounter; begin c := Counter; c.Value; end.",
         "EatCompileError: Property 'Value' cannot be called as a method.\r\nSource position: 1,45"},
        {"var c: TCounter; begin c := Counter; c.Items[0] := 'x'; end.",
         "EatCompileError: Property 'Items' cannot be written.\r\nSource position: 1,48"},
        {"var u; begin with u do Value := 1; end.",
         "EatCompileError: Undefined class in \"with\" clause. \r\nCast the expression to a known class or "
         "use a "
         "variable that was declared with a defined class.\r\nSource position: 1,19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(run(QString::fromUtf8(c.source)).toStdString(), c.expected);
    }
}

// A cast's indexes go to its class's default property; a cast or a class
// name that would leave its value or its indexes on the stack is refused.
TEST_F(PascalHostTest, TypeCastsAndClassNamesKeepTheStackBalanced) {
    // TPlain is registered with no members and so has no default property.
    scripter.classes.AddClass(QStringLiteral("TPlain"));
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"var c; begin c := Counter; Result := TCounter(c)[0] + TCounter(c)[1]; end.", "zeroone"},
        {"var c, i; begin c := Counter; i := 1; Result := TCounter(c)[i]; end.", "one"},
        {"var c; begin c := Counter; Result := TCounter(c)[0, 1]; end.",
         "EatCompileError: Invalid array indexing for property 'Items'. Expected 1 dimensions.\r\nSource "
         "position: 1,55"},
        {"var c; begin c := Counter; Result := TPlain(c)[0]; end.",
         "EatCompileError: Class 'TPlain' has no default property.\r\nSource position: 1,50"},
        {"var c; begin c := Counter; TCounter(c); end.",
         "EatCompileError: Type cast 'TCounter' cannot be called as a function or routine.\r\nSource "
         "position: 1,39"},
        {"var c; begin c := Counter; TCounter(c) as TCounter; end.",
         "EatCompileError: Type cast 'TCounter' cannot be called as a function or routine.\r\nSource "
         "position: 1,39"},
        {"var c; begin c := 1; TCounter(c) := 5; end.",
         "EatCompileError: Assign to type cast 'TCounter' is not allowed.\r\nSource position: 1,33"},
        {"begin Result := TCounter[1]; end.",
         "EatCompileError: Invalid use of class reference 'TCounter'.\r\nSource position: 1,28"},
        {"var i; begin for i := 1 to 3 do nothing[1]; end.",
         "EatCompileError: Keyword indexation as an array is not supported.\r\nSource position: 1,43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(run(QString::fromUtf8(c.source)).toStdString(), c.expected);
    }
}

TEST_F(PascalHostTest, AnUnknownMemberOfAnUntypedValueFailsWhenItRuns) {
    // Unlike the typed cases, the untyped value only fails at run time. Only the error class is
    // checked here, not the message.
    const QString result = run(QStringLiteral("var u; begin u := Counter; Result := u.Missing; end."));
    EXPECT_TRUE(result.startsWith(QStringLiteral("EraDizedierRuntime"))) << result.toStdString();
}

} // namespace
} // namespace vorn

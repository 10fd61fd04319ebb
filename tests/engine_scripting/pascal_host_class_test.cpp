// Pascal scripts calling the sample host class registered from its type
// information: members bound early through typed variables and late through
// untyped ones, var parameters, record results and arguments, indexed
// properties, enumerations, and the errors of misuse.

#include "engine/model/script_values.h"
#include "engine/runtime/host_class_registration.h"
#include "engine/runtime/host_member_access.h"
#include "engine/scripting/pascal_script.h"
#include "tests/engine_runtime/host_sample.h"
#include "tests/engine_scripting/host_test_scripter.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using hosttest::Gauge;
using hosttest::Meter;
using hosttest::Tone;

class PascalHostClass : public ::testing::Test {
protected:
    PascalHostClass() : scripts(&scripter) {
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TreVozozaScript>(&s); });
        TatClasses& registry = scripter.registry;
        DefineClassByRTTI(registry, rtti::classOf<Meter>())
            ->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr, TMachineProc{&freeObject, nullptr});
        // Recursive: the values of the enumeration TTone become global constants.
        DefineClassByRTTI(registry, rtti::classOf<Gauge>(), QString(), rtti::PublicAndPublished, true);
        DefineRecordByRTTI(registry, rtti::typeOf<hosttest::Spot>());
        DefineRecordByRTTI(registry, rtti::typeOf<hosttest::Reading>());
        DefineRecordByRTTI(registry, rtti::typeOf<hosttest::Trip>());
        // An alias loaded from published information: its published properties
        // use the published accessors, its methods are those of TGauge.
        AddClassByRTTI(registry, rtti::classOf<Gauge>(), QStringLiteral("TPubGauge"));
        // A default instance of the scripter: its members are global names.
        scripter.objects.Add(&panel, rtti::classOf<Meter>(), QStringLiteral("Panel"));
    }

    // VarToStr of the main block's result, or the error: its class and its
    // message (a run-time error's message without the position it adds).
    QString run(const QString& source) {
        TraDizedi* script = scripts.Add();
        script->AddObject(QStringLiteral("Gauge"), &gauge, rtti::classOf<Gauge>());
        script->AddObject(QStringLiteral("Meter"), &meter, rtti::classOf<Meter>());
        script->SetSourceText(source);
        try {
            script->Compile();
            lateBoundCalls = 0;
            for (const TSimplifiedCode* code = script->FirstInstruction(); code; code = code->Next)
                if (code->OpCode == inCallProc && IsLateBoundMemberRef(code->vSave2)) ++lateBoundCalls;
            return VarToStr(script->VirtualMachine()->Execute());
        } catch (const EraDizedierRuntime& e) {
            return e.className() + QStringLiteral(": ") + e.OriginalMessage();
        } catch (const Exception& e) {
            return e.className() + QStringLiteral(": ") + e.message();
        }
    }

    int lateBoundCalls = 0;
    Gauge gauge{5};
    Meter meter;
    Meter panel;
    HostScripter scripter;
    TraDizedis scripts;
};

struct Case {
    const char* body;
    const char* expected;
};

// Each body runs twice on fresh host state: with g, s and r typed TGauge,
// TSpot and TReading (every member call bound early, by index) and with them
// untyped (bound late, by name). g starts as the object Gauge (Count 5); a
// and b are untyped.
TEST_F(PascalHostClass, MembersBoundEarlyAndLateAgree) {
    const Case cases[] = {
        // Methods: own, inherited, overloaded, static, through a cast and another default object.
        {"Result := g.Twice(3);", "60"},
        {"Result := g.Describe + ' ' + g.Name;", "a meter meter"},
        {"Result := g.Add(1, 2) * 100 + g.Count;", "808"},
        {"Result := g.Square(3) + TGauge.Square(4);", "25"},
        {"Result := TMeter(g).Twice(1) + Meter.Twice(1) + g.Twice(1);", "42"},
        {"Result := g.Greet('you');", "Hello, you"},
        {"Result := g.Flip(0);", "True"},
        {"Result := g.Echo('e') + g.ClassName(TGauge);", "eTGauge"},
        {"Result := g.Total([1, 2, 3]);", "6"},
        {"a := g.Words; Result := a[0] + a[1];", "ab"},
        // Properties: published, generic, fields, object-typed.
        {"g.Title := 'abc'; Result := g.Title;", "abc"},
        {"g.Count := 9; Result := g.Count;", "9"},
        {"g.Enabled := True; Result := g.Enabled;", "True"},
        {"Result := g.Letter;", "65"},
        {"g.Level := 2.5; g.Tag := 4; Result := g.Level * g.Tag;", "10"},
        {"g.Note := 'x'; Result := g.Note;", "x"},
        {"g.Peer := g; Result := g.Peer.Count;", "5"},
        // Var and out parameters are written back.
        {"a := 1; b := 2; g.Swap(a, b); Result := a * 10 + b;", "21"},
        {"g.Halve(5, a); Result := a;", "2.5"},
        // Records: results, fields, methods, arguments; every wrapper holds a copy.
        {"s := g.Origin; Result := s.X * 100 + s.Y;", "510"},
        {"Result := g.Origin.Sum;", "15"},
        {"s := g.Origin; s.Shift(1); Result := s.Sum;", "17"},
        {"s := TSpot.Create; s.X := 3; s.Y := 4; Result := g.Norm(s);", "25"},
        {"s := TSpot.Create; s.X := 3; g.Stretch(s); Result := s.X;", "30"},
        {"s := TSpot.Create; s.X := 4; g.Home := s; s.X := 7; Result := g.Home.X * 10 + s.X;", "47"},
        {"g.Home.X := 9; g.Spot.X := 9; Result := g.Home.X + g.Spot.X;", "0"},
        {"r := TReading.Create; r.Value := 1.5; g.Last := r; Result := g.Last.Value;", "1.5"},
        // Indexed properties.
        {"g.Cells[2] := 11; Result := g.Cells[2] + g.Fixed[3];", "311"},
        // Indexes after an object property reach the default property of its object.
        {"g.Peer := g; g.Cells[1] := 7; g.Peer[2] := 8; Result := g.Peer[1] * 10 + g.Cells[2];", "78"},
        {"g.Peer := g; g.Cells[3] := 6; Result := g.Partner[3];", "6"},
        // Enumerations: value names are constants, values are ordinals.
        {"g.Tone := toLoud; Result := g.ToneOf(toMid) * 10 + g.Tone;", "12"},
        {"g.Tone := toMid; case g.Tone of toSoft: Result := 's'; toMid: Result := 'm'; end;", "m"},
        {"g.Tones := 5; Result := g.ToneBits(g.Tones);", "5"},
        // Constructors; objects the script creates it may free.
        {"g := TGauge.Create(7); Result := g.Count; g.Free;", "7"},
    };
    struct Binding {
        const char* declaration;
        bool early;
    };
    const Binding bindings[] = {{"g: TGauge; s: TSpot; r: TReading;", true}, {"g, s, r;", false}};
    for (const Case& c : cases) {
        for (const Binding& binding : bindings) {
            const QString source =
                QStringLiteral("var %1 a, b; begin g := Gauge; %2 end.")
                    .arg(QString::fromUtf8(binding.declaration), QString::fromUtf8(c.body));
            SCOPED_TRACE(source.toStdString());
            gauge = Gauge(5);
            EXPECT_EQ(run(source).toStdString(), c.expected);
            if (binding.early)
                EXPECT_EQ(lateBoundCalls, 0);
            else
                EXPECT_GT(lateBoundCalls, 0);
        }
    }
}

TEST_F(PascalHostClass, NestedRecordsAreCopiesAtEveryLevel) {
    const Case cases[] = {
        // A record field of a record reads as a copy; writing it back stores a copy.
        {"t := g.Trip; t.From.X := 9; Result := t.From.X;", "0"},
        {"t := g.Trip; s := t.From; s.Y := 4; t.From := s; s.Y := 5; t.Label := 'L'; Result := g.Route(t);",
         "L4"},
        {"t := g.Trip; t.Legs := [1, 2, 3]; g.Trip := t; t.Legs := [4]; Result := g.Trip.Span * 10 + t.Span;",
         "31"},
        {"t := TTrip.Create; t.Kinds := 5; Result := t.Kinds + t.From.Sum;", "5"},
        {"t := g.Trip; t.From := g;", "EraDizedierRuntime: Record is not of expected type 'TSpot'"},
    };
    for (const Case& c : cases) {
        for (const char* declaration : {"g: TGauge; s: TSpot; t: TTrip;", "g, s, t;"}) {
            const QString source = QStringLiteral("var %1 begin g := Gauge; %2 end.")
                                       .arg(QString::fromLatin1(declaration), QString::fromUtf8(c.body));
            SCOPED_TRACE(source.toStdString());
            gauge = Gauge(5);
            EXPECT_EQ(run(source).toStdString(), c.expected);
            EXPECT_EQ(gauge.trip.From.Y, 0) << "the host's record changes only when assigned";
        }
    }
}

TEST_F(PascalHostClass, ScriptWritesReachTheHostObject) {
    ASSERT_EQ(run(QStringLiteral("var g: TGauge; a, b; begin g := Gauge; g.Title := 'set'; g.Tone := toLoud; "
                                 "g[1] := 3; g.Tones := 6; a := 2; b := 1; g.Swap(a, b); g.Peer := Gauge; "
                                 "g.Home := g.Origin; end."))
                  .toStdString(),
              "");
    EXPECT_EQ(gauge.title, "set");
    EXPECT_EQ(gauge.tone, Tone::Loud);
    EXPECT_EQ(gauge.cells[1], 3) << "Cells is the default property";
    EXPECT_EQ(gauge.tones.bits, 6u);
    EXPECT_EQ(gauge.peer, &gauge);
    EXPECT_EQ(gauge.home.Y, 10);
}

// An element write on an object variable reaches its default property with
// exactly the indexes that property takes; more would be dropped and the
// value written to another element.
TEST_F(PascalHostClass, ADefaultPropertyWriteTakesExactlyItsIndexes) {
    const Case cases[] = {
        {"u[1] := 3;", ""},
        {"a := [u]; a[0, 1] := 3;", ""},
        {"u[1, 2] := 3;", "Variant or safe array index out of bounds"},
        {"a := [u]; a[0, 1, 2] := 3;", "Variant or safe array index out of bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        gauge = Gauge(5);
        const QString outcome =
            run(QStringLiteral("var u, a; begin u := Gauge; %1 end.").arg(QString::fromUtf8(c.body)));
        if (*c.expected) {
            EXPECT_TRUE(outcome.contains(QString::fromUtf8(c.expected))) << outcome.toStdString();
            EXPECT_EQ(gauge.cells[1], 0);
        } else {
            EXPECT_EQ(outcome.toStdString(), "");
            EXPECT_EQ(gauge.cells[1], 3);
        }
    }
}

TEST_F(PascalHostClass, BindingsThatDifferBetweenEarlyAndLate) {
    const Case cases[] = {
        // The registry keeps the overload declared last: the compiler checks
        // against it, late binding checks when the call runs.
        {"var g: TGauge; begin g := Gauge; Result := g.Add(1); end.",
         "EatCompileError: Not enough actual parameters for method 'Add'. Expected 2 parameters.\r\n"
         "Source position: 1,52"},
        {"var u; begin u := Gauge; Result := u.Add(1); end.",
         "EraDizedierRuntime: Not enough actual parameters for method 'Add'. Expected 2 parameters.\r\n"
         "Source position: 1,44"},
        // A var parameter needs a variable: checked by the compiler, or when written back.
        {"var g: TGauge; b; begin g := Gauge; g.Swap(g.Count, b); end.",
         "EatCompileError: Method 'Swap' expects variable reference.\r\nSource position: 1,43"},
        {"var u, b; begin u := Gauge; u.Swap(u.Count, b); end.",
         "EraDizedierRuntime: Method expects argument 0 as variable reference"},
        // Index counts and read-only indexed properties.
        {"var g: TGauge; begin g := Gauge; Result := g.Cells[1, 2]; end.",
         "EatCompileError: Invalid array indexing for property 'Cells'. Expected 1 dimensions.\r\n"
         "Source position: 1,57"},
        {"var u; begin u := Gauge; Result := u.Cells[1, 2]; end.",
         "EraDizedierRuntime: Indexed property 'Cells' expects 1 indexes, not 2"},
        {"var g: TGauge; begin g := Gauge; g.Fixed[2] := 1; end.",
         "EatCompileError: Property 'Fixed' cannot be written.\r\nSource position: 1,44"},
        {"var u; begin u := Gauge; u.Fixed[2] := 1; end.",
         "EraDizedierRuntime: Property 'Fixed' cannot be written.\r\nSource position: 1,36"},
        // Private members are not registered.
        {"var g: TGauge; begin g := Gauge; Result := g.Secret; end.",
         "EatCompileError: Unknown member identifier: 'Secret'.\r\nSource position: 1,52"},
        {"var u; begin u := Gauge; Result := u.Secret; end.",
         "EraDizedierRuntime: Unknown property or method: 'Secret'.\r\nSource position: 1,44"},
        // The default property needs the class at compile time.
        {"var g: TGauge; begin g := Gauge; g[1] := 7; Result := g[1]; end.", "7"},
        {"var u; begin u := Gauge; Result := u[1]; end.", "EraDizedierRuntime: Variable is not an array"},
        // Members of the scripter's default instance are global names.
        {"Result := Twice(4);", "8"},
        {"Result := Describe;", "a meter"},
        // A var parameter of a host method, reached through a routine's var parameter.
        {"procedure P(var x, y); begin Gauge.Swap(x, y); end; var a, b; begin a := 1; b := 2; P(a, b); "
         "Result := a * 10 + b; end.",
         "21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(run(QString::fromUtf8(c.body)).toStdString(), c.expected);
    }
}

TEST_F(PascalHostClass, MisuseIsARuntimeErrorNeverAReinterpretation) {
    const Case cases[] = {
        // An object argument or value of another class, or no object at all.
        {"Result := Gauge.PeerCount(Meter);", "Object is not of expected class 'TGauge'"},
        {"var u; begin u := Gauge; Result := u.PeerCount(12345); end.",
         "Object is not of expected class 'TGauge'"},
        {"Gauge.Peer := Meter;", "Object is not of expected class 'TGauge'"},
        {"var g: TGauge; begin g := Meter; Result := g.Count; end.", "Unknown property: 'Count'"},
        {"var g: TGauge; begin g := 123456; Result := g.Count; end.",
         "Object or Record required to access property: 'Count'"},
        // A record argument or value of another type.
        {"Result := Gauge.Norm(TReading.Create);", "Record is not of expected type 'TSpot'"},
        {"var u; begin u := Gauge; Result := u.Norm(Gauge); end.", "Record is not of expected type 'TSpot'"},
        {"Gauge.Last := TSpot.Create;", "Record is not of expected type 'TReading'"},
        {"Result := TSpot(Gauge).Sum;", "Cannot execute record method. No type info available."},
        // Enumeration values out of range.
        {"Result := Gauge.ToneOf(7);", "Value 7 is out of range for type 'TTone'"},
        {"var u; begin u := Gauge; u.Tone := -1; end.", "Value -1 is out of range for type 'TTone'"},
        // Free of what the host owns: an object it added, a default instance.
        {"Gauge.Free;", "Cannot free an object owned by the host"},
        {"var u; begin u := Meter; u.Free; end.", "Cannot free an object owned by the host"},
        {"Free;", "Cannot free an object owned by the host"},
        {"TSpot(Gauge).Free;", "Cannot free an object owned by the host"},
        // What the script freed is unknown from then on.
        {"var g: TGauge; begin g := TGauge.Create(1); g.Free; Result := g.Count; end.",
         "Object or Record required to access property: 'Count'"},
        {"var s: TSpot; begin s := TSpot.Create; s.Free; Result := Gauge.Norm(s); end.",
         "Record is not of expected type 'TSpot'"},
        // Also where the same call reached the object before it was freed.
        {"var g: TGauge; i; begin g := TGauge.Create(1); for i := 1 to 2 do begin if i = 2 then g.Free; "
         "Result := g.Twice(i); end; end.",
         "Object or Record required to access method: 'Twice'"},
        {"var g: TGauge; u, i; begin g := TGauge.Create(1); u := g; for i := 1 to 2 do begin if i = 2 then "
         "g.Free; Result := u.Twice(i); end; end.",
         "Object or Record required to access method: 'Twice'.\r\nSource position: 1,126"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(run(QString::fromUtf8(c.body)).toStdString(),
                  std::string("EraDizedierRuntime: ") + c.expected);
    }
    EXPECT_EQ(gauge.peer, nullptr);
    EXPECT_EQ(gauge.tone, Tone::Soft);
}

TEST_F(PascalHostClass, OneCallReachesTheMemberOfEachObjectsClass) {
    // Gauge's Twice gives 20 times, Meter's 2 times; the same call alternates.
    for (const char* declaration : {"g: TMeter;", "g;"}) {
        SCOPED_TRACE(declaration);
        EXPECT_EQ(
            run(QStringLiteral("var %1 i, t; begin t := 0; for i := 1 to 4 do begin if i mod 2 = 0 then "
                               "g := Meter else g := Gauge; t := t * 100 + g.Twice(i); end; "
                               "Result := t; end.")
                    .arg(QString::fromLatin1(declaration)))
                .toStdString(),
            "20046008");
    }
    // A late-bound name that the next object's class does not have.
    EXPECT_EQ(run(QStringLiteral("var g, i, t; begin t := 0; for i := 1 to 2 do begin if i = 1 then "
                                 "g := Gauge else g := Meter; t := t + g.Count; end; Result := t; end."))
                  .toStdString(),
              "EraDizedierRuntime: Unknown property or method: 'Count'.\r\nSource position: 1,111");
}

// In a routine, a host method's call runs as its own operation of the
// linked code, which asks for the call's object and its class on every call;
// it answers as the same call in the main block, which takes the general
// path: objects of two classes through one call, an object freed between
// calls, an argument that cannot be converted after calls that could, a
// method of the object's ancestor, a text made from a number, a call whose
// result is not used, results taken where the call's object and arguments
// lay (a call's result as another's argument, texts passed and answered).
TEST_F(PascalHostClass, BoundCallsInRoutinesAnswerAsTheGeneralPathOnEveryCall) {
    const Case cases[] = {
        {"for i := 1 to 4 do begin if i mod 2 = 0 then g := Meter else g := Gauge; "
         "t := t * 100 + g.Twice(i); end;",
         "20046008"},
        {"g := TGauge.Create(1); for i := 1 to 3 do begin t := t + g.Twice(i); if i = 2 then g.Free; end;",
         "EraDizedierRuntime: Object or Record required to access method: 'Twice'"},
        {"for i := 1 to 3 do begin if i = 3 then a := 'seven' else a := i; t := t + g.Twice(a); end;",
         "EraDizedierRuntime: Could not convert variant of type (UnicodeString) into type (Int64)"},
        {"t := ''; for i := 1 to 2 do t := t + g.Describe;", "a metera meter"},
        {"t := ''; for i := 8 to 9 do t := t + g.Greet(i);", "Hello, 8Hello, 9"},
        {"for i := 1 to 3 do g.Add(i, 1); t := g.Count;", "14"},
        {"for i := 1 to 2 do t := t + g.Twice(g.Twice(i));", "1200"},
        {"t := ''; for i := 1 to 2 do t := g.Greet(t + 'x') + g.Greet(i);",
         "Hello, Hello, xHello, 1xHello, 2"},
    };
    for (const Case& c : cases) {
        for (const char* declaration : {"g: TGauge;", "g;"}) {
            const QString locals = QStringLiteral("var %1 i, t, a;").arg(QString::fromLatin1(declaration));
            const QString body = QStringLiteral("g := Gauge; t := 0; %1").arg(QString::fromUtf8(c.body));
            const QString inRoutine =
                QStringLiteral(
                    "function Run: Variant; %1 begin %2 Result := t; end; begin Result := Run; end.")
                    .arg(locals, body);
            const QString inMainBlock = QStringLiteral("%1 begin %2 Result := t; end.").arg(locals, body);
            SCOPED_TRACE(inRoutine.toStdString());
            // An error's message without the instruction, stack and position
            // it names, which differ between the two.
            const auto outcome = [&](const QString& source) {
                gauge = Gauge(5);
                const QString said = run(source);
                return said.left(said.indexOf(QRegularExpression(QStringLiteral(" when evaluating|\\.\r\n"))))
                    .toStdString();
            };
            const std::string general = outcome(inMainBlock);
            EXPECT_EQ(outcome(inRoutine), general);
            EXPECT_EQ(general, c.expected);
        }
    }
}

// Indexes given through late binding to a property that takes none or to a
// method, and that no default property of the object it answers takes, are
// refused, as the compiler refuses them when it knows the class: they would
// otherwise be dropped, reading or overwriting the whole value.
TEST_F(PascalHostClass, LateBoundIndexesThatNoMemberTakesAreRefused) {
    const Case cases[] = {
        {"Result := u.Count[1];", "Invalid array indexing for property 'Count'. Expected 0 dimensions.\r\n"
                                  "Source position: 1,46"},
        {"u.Count[1] := 9;", "Invalid array indexing for property 'Count'. Expected 0 dimensions.\r\n"
                             "Source position: 1,36"},
        {"u.Title[2] := 'x';", "Invalid array indexing for property 'Title'. Expected 0 dimensions.\r\n"
                               "Source position: 1,36"},
        {"u.Note := [1, 2]; Result := u.Note[1];",
         "Invalid array indexing for property 'Note'. Expected 0 dimensions.\r\nSource position: 1,63"},
        {"u.Peer := Gauge; Result := u.Peer[1, 2];",
         "Invalid array indexing for property 'Peer'. Expected 0 dimensions.\r\nSource position: 1,65"},
        {"u.Peer[1] := 4;", "Object or Record required to access property: 'Peer'.\r\nSource position: 1,35"},
        {"Result := u.Home[1];",
         "Invalid array indexing for property 'Home'. Expected 0 dimensions.\r\nSource position: 1,45"},
        // A method read as a value: its result has no default property.
        {"Result := u.Describe[1];",
         "Method indexation as an array is not supported.\r\nSource position: 1,49"},
        {"Result := u.Partner[1];",
         "Object or Record required to access property: 'Partner'.\r\nSource position: 1,48"},
        {"u.Peer := Gauge; Result := u.Partner[1, 2];",
         "Method indexation as an array is not supported.\r\nSource position: 1,68"},
        {"u := TSpot.Create; u.X[1] := 4;",
         "Invalid array indexing for property 'X'. Expected 0 dimensions.\r\nSource position: 1,51"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        gauge = Gauge(5);
        gauge.title = QStringLiteral("abc");
        EXPECT_EQ(run(QStringLiteral("var u; begin u := Gauge; %1 end.").arg(QString::fromUtf8(c.body)))
                      .toStdString(),
                  std::string("EraDizedierRuntime: ") + c.expected);
        EXPECT_EQ(gauge.count, 5);
        EXPECT_EQ(gauge.title, "abc");
    }
    // The indexes of an indexed property and of a default property still reach it.
    EXPECT_EQ(run(QStringLiteral("var u; begin u := Gauge; u.Cells[1] := 4; u[2] := 5; "
                                 "Result := u.Cells[1] * 10 + u.Cells[2]; end."))
                  .toStdString(),
              "45");
}

void answerSeven(void*, TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(7));
}

TEST_F(PascalHostClass, LateBoundCallsSeeMembersRegisteredAfterTheyRan) {
    TraDizedi* script = scripts.Add();
    script->AddObject(QStringLiteral("Gauge"), &gauge, rtti::classOf<Gauge>());
    script->SetSourceText(QStringLiteral("var u; begin u := Gauge; Result := u.Twice(3); end."));
    script->Compile();
    TatVirtualMachine& machine = *script->VirtualMachine();
    auto outcome = [&]() -> std::string {
        try {
            return VarToStr(machine.Execute()).toStdString();
        } catch (const EraDizedierRuntime& e) {
            return e.OriginalMessage().toStdString();
        }
    };
    EXPECT_EQ(outcome(), "60");

    TatClass* cls = scripter.registry.ClassByName(u"TGauge");
    ASSERT_NE(cls, nullptr);
    // The member's procedure replaced in place...
    TatMethod* twice = cls->MethodByName(u"Twice");
    ASSERT_NE(twice, nullptr);
    const TGenericProc generic = twice->FProc;
    twice->FProc = GenericProc(TMachineProc{&answerSeven, nullptr});
    EXPECT_EQ(outcome(), "7");
    // ... and the member removed and defined anew.
    twice->FProc = generic;
    EXPECT_EQ(outcome(), "60");
    cls->RemoveMethod(twice);
    EXPECT_EQ(outcome(), "Unknown method: 'Twice'.\r\nSource position: 1,46");
    cls->DefineMethod(QStringLiteral("Twice"), 1, tkInteger, nullptr, TMachineProc{&answerSeven, nullptr});
    EXPECT_EQ(outcome(), "7");
}

TEST_F(PascalHostClass, PublishedAccessorsConvertByPropertyKind) {
    const Case cases[] = {
        {"p.Tones := [toSoft, toLoud]; Result := p.Tones;", "5"},
        {"p.Tone := 'toLoud'; Result := p.Tone;", "2"},
        {"p.Enabled := 2; Result := p.Enabled;", "True"},
        {"p.Count := 3; Result := p.Count + p.Twice(1) + p.Letter;", "88"},
        {"p.Peer := Gauge; Result := p.Peer.Name;", "meter"},
        {"p.Tone := 5;", "EraDizedierRuntime: Value 5 is out of range for type 'TTone'"},
        {"p.Peer := Meter;", "EraDizedierRuntime: Object is not of expected class 'TGauge'"},
        {"p := Meter; Result := p.Count;", "EraDizedierRuntime: Object is not of expected class 'TPubGauge'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(
            run(QStringLiteral("var p: TPubGauge; begin p := Gauge; %1 end.").arg(QString::fromUtf8(c.body)))
                .toStdString(),
            c.expected);
    }
    EXPECT_EQ(gauge.tone, Tone::Loud);
    EXPECT_EQ(gauge.peer, &gauge);
}

TEST_F(PascalHostClass, RecordWrappersDoNotPileUpInLoops) {
    EXPECT_EQ(run(QStringLiteral("var i, s, r: TSpot; begin r := TSpot.Create; r.X := 1; "
                                 "for i := 1 to 20 do begin s := Gauge.Origin; s.Free; end; "
                                 "for i := 1 to 5 do Gauge.Stretch(r); Result := r.X; end."))
                  .toStdString(),
              "100000");
    EXPECT_EQ(scripter.wrappers.Count(), 1u) << "the var argument's wrapper is updated in place";
}

} // namespace
} // namespace vorn

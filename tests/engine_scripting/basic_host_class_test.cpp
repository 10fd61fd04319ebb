// Basic scripts calling the sample host class registered from its type
// information: members bound early through typed variables and late through
// untyped ones, object creation with "new", with statements and byref
// arguments of host methods.

#include "engine/model/script_values.h"
#include "engine/scripting/basic_script.h"
#include "tests/engine_runtime/host_sample.h"
#include "tests/engine_scripting/host_test_scripter.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using hosttest::Gauge;
using hosttest::Meter;

class BasicHostClass : public ::testing::Test {
protected:
    BasicHostClass() : scripts(&scripter) {
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TatBasicScript>(&s); });
        TatClasses& registry = scripter.registry;
        DefineClassByRTTI(registry, rtti::classOf<Meter>())
            ->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr, TMachineProc{&freeObject, nullptr});
        DefineClassByRTTI(registry, rtti::classOf<Gauge>(), QString(), rtti::PublicAndPublished, true);
        DefineRecordByRTTI(registry, rtti::typeOf<hosttest::Spot>());
    }

    // VarToStr of the main block's result, or the error's class and message.
    QString run(const QString& source) {
        TraDizedi* script = scripts.Add();
        script->AddObject(QStringLiteral("Gauge"), &gauge, rtti::classOf<Gauge>());
        script->SetSourceText(source);
        try {
            script->Compile();
            return VarToStr(script->VirtualMachine()->Execute());
        } catch (const EraDizedierRuntime& e) {
            return e.className() + QStringLiteral(": ") + e.OriginalMessage();
        } catch (const Exception& e) {
            return e.className() + QStringLiteral(": ") + e.message();
        }
    }

    Gauge gauge{5};
    HostScripter scripter;
    TraDizedis scripts;
};

struct Case {
    const char* body;
    const char* expected;
};

// Each body runs with g typed TGauge (members bound early) and untyped
// (bound late); g starts as the object Gauge (Count 5).
TEST_F(BasicHostClass, MembersBoundEarlyAndLateAgree) {
    const Case cases[] = {
        {"Main = g.Twice(3)", "60"},
        {"Main = g.Add(1, 2) * 100 + g.Count", "808"},
        {"g.Title = \"abc\" : Main = g.Title & g.Name", "abcmeter"},
        {"a = 1 : b = 2 : g.Swap(a, b) : Main = a * 10 + b", "21"},
        {"g.Cells[2] = 11 : Main = g.Cells[2] + g.Fixed[3]", "311"},
        // Indexes after an object property or an object result reach its default property.
        {"g.Peer = g : g.Peer[2] = 8 : Main = g.Peer[2] + g.Partner[2]", "16"},
        {"s = g.Origin : Main = s.X * 100 + s.Y", "510"},
        {"g = new TGauge(7) : Main = g.Count : g.Free()", "7"},
        // A member of a parenthesised value is no name chain.
        {"Main = (new TGauge(3)).Twice(1)", "Syntax error"},
    };
    for (const Case& c : cases) {
        for (const char* declaration : {"dim g as TGauge, s as TSpot, a, b", "dim g, s, a, b"}) {
            const QString source = QStringLiteral("%1\r\ng = Gauge\r\n%2")
                                       .arg(QString::fromUtf8(declaration), QString::fromUtf8(c.body));
            SCOPED_TRACE(source.toStdString());
            gauge = Gauge(5);
            const std::string result = run(source).toStdString();
            if (std::string(c.expected) == "Syntax error")
                EXPECT_NE(result.find("Syntax error"), std::string::npos) << result;
            else
                EXPECT_EQ(result, c.expected);
        }
    }
}

TEST_F(BasicHostClass, WithStatementsReachTheMembersOfTheirObject) {
    EXPECT_EQ(
        run(QStringLiteral("dim g as TGauge\r\ng = Gauge\r\nwith g\r\n  Title = \"w\"\r\n  Main = Title & "
                           "Twice(2)\r\nend with"))
            .toStdString(),
        "w40");
    EXPECT_EQ(gauge.title, "w");
    // Nested with statements: the inner object's members come first.
    EXPECT_EQ(
        run(QStringLiteral(
                "dim g as TGauge, m as TMeter\r\ng = Gauge\r\nm = new TMeter\r\nwith g\r\n  with "
                "m\r\n    Main = Twice(1)\r\n  end with\r\n  Main = Main + Twice(1)\r\nend with\r\nm.Free()"))
            .toStdString(),
        "22");
    // A new object as the with object.
    EXPECT_EQ(
        run(QStringLiteral("with new TGauge(4)\r\n  Main = Count\r\n  Free()\r\nend with")).toStdString(),
        "4");
}

TEST_F(BasicHostClass, NewOfAClassWithoutCreateIsAnError) {
    EXPECT_EQ(run(QStringLiteral("dim x = new TSpotless")).toStdString(),
              "EatCompileError: Unknown class or create method not found in class: 'TSpotless'.\r\nSource "
              "position: 1,21");
}

} // namespace
} // namespace vorn

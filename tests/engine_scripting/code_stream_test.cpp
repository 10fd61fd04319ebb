// The compiled-code stream is written when first asked for, not when the
// code is made. Whenever that is (right after the compile, after a link or a
// run, with breakpoints patched into the code or after they are gone, while
// the debugger stands in a routine, after the scripter registered, freed or
// replaced classes), its bytes must be those of the code as the compile left
// it: linking puts procedures in the operand words of host calls and
// breakpoints patch instructions, none of which may show, and the symbol
// table, written then too, names the classes as the compile found them. The
// reference is a twin compiled from the same sources whose streams are asked
// for at once, before anything touches its code.

#include "debugger_fake_ui.h"

#include "engine/model/engine_errors.h"
#include "engine/model/root_object.h"
#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/ide_scripter.h"
#include "engine/scripting/line_breaks.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/watch_debug.h"
#include "tests/rtl/file_size_limit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

struct Unit {
    const char* name;
    const char* source;
};

struct StreamCase {
    const char* name;
    TScriptLanguage language;
    std::vector<Unit> units; // compiled before the main script, in this order
    const char* main;
    const char* result; // R after a run
    int breakScript;    // the script (units first, then main) and row, from 1,
    int breakRow;       // of a statement inside a routine
};

const std::vector<StreamCase>& cases() {
    static const std::vector<StreamCase> list = {
        {"PascalRoutinesTryCaseOnStringsHostCalls",
         slPascal,
         {},
         "var R: Variant; O: TObject; I: Integer; S: string;\n" // 1
         "function Twice(X: Integer): Integer;\n"               // 2
         "begin\n"                                              // 3
         "  Result := X * 2;\n"                                 // 4
         "end;\n"
         "procedure Tally(Name: string);\n"
         "begin\n"
         "  case Name of\n"
         "    'one': R := R + 1;\n"
         "    'two': R := R + Twice(2);\n"
         "  else\n"
         "    R := R + 100;\n"
         "  end;\n"
         "end;\n"
         "begin\n"
         "  R := 0;\n"
         "  O := TObject.Create;\n"
         "  try\n"
         "    for I := 1 to 3 do\n"
         "      Tally(Copy('one two six', I * 4 - 3, 3));\n"
         "    try\n"
         "      S := IntToStr(1 div (I - I));\n"
         "    except\n"
         "      S := UpperCase('caught');\n"
         "    end;\n"
         "  finally\n"
         "    O.Free;\n"
         "  end;\n"
         "  R := IntToStr(R) + S;\n"
         "end.",
         "105CAUGHT",
         0,
         4},
        {"BasicRoutinesTrySelectOnStringsHostCalls",
         slBasic,
         {},
         "dim R, I, T\n"       // 1
         "function Twice(X)\n" // 2
         "  Twice = X * 2\n"   // 3
         "end function\n"
         "sub Tally(Name)\n"
         "  select case Name\n"
         "    case \"one\"\n"
         "      R = R + 1\n"
         "    case \"two\"\n"
         "      R = R + Twice(2)\n"
         "    case else\n"
         "      R = R + 100\n"
         "  end select\n"
         "end sub\n"
         "R = 0\n"
         "for I = 1 to 3\n"
         "  Tally(Copy(\"one two six\", I * 4 - 3, 3))\n"
         "next\n"
         "try\n"
         "  T = UpperCase(\"tried\")\n"
         "catch\n"
         "  T = \"caught\"\n"
         "end try\n"
         "R = IntToStr(R) + T",
         "105TRIED",
         0,
         3},
        {"PascalScriptBasedClass",
         slPascal,
         {{"Counter", "{$CLASS TCounter}\n"          // 1
                      "var Count: Integer;\n"        // 2
                      "procedure Add(N: Integer);\n" // 3
                      "begin\n"                      // 4
                      "  Count := Count + N;\n"      // 5
                      "end;\n"
                      "begin Count := 100;\nend."}},
         "uses Counter;\n"
         "var R: Variant; A, B: TCounter;\n"
         "begin\n"
         "  A := TCounter.Create;\n"
         "  B := TCounter.Create;\n"
         "  A.Add(2);\n"
         "  B.Add(5);\n"
         "  R := IntToStr(A.Count) + ',' + IntToStr(B.Count);\n"
         "  A.Free;\n"
         "  B.Free;\n"
         "end.",
         "102,105",
         0,
         5},
        // The scripts below declare the class TGadget, which their code never
        // uses: the scripter may free it once they are compiled.
        {"PascalDeclaringAClass",
         slPascal,
         {},
         "var R: Variant; G, H: TGadget; I: Integer;\n"      // 1
         "function Pick(A: TGadget; N: Integer): Integer;\n" // 2
         "var Local: TGadget;\n"                             // 3
         "begin\n"                                           // 4
         "  Result := N + 1;\n"                              // 5
         "end;\n"
         "begin\n"
         "  R := Pick(G, 6);\n"
         "end.",
         "7",
         0,
         5},
        {"BasicDeclaringAClass",
         slBasic,
         {},
         "dim R, G as TGadget\n"                  // 1
         "function Pick(byval a as TGadget, n)\n" // 2
         "  dim l as TGadget\n"                   // 3
         "  Pick = n + 1\n"                       // 4
         "end function\n"
         "R = Pick(G, 6)",
         "7",
         0,
         4},
        {"PascalUnitsDeclaringAClass",
         slPascal,
         {{"Util", "var Spare: TGadget;\n"                  // 1
                   "function Twice(X: Integer): Integer;\n" // 2
                   "begin\n"                                // 3
                   "  Result := X * 2;\n"                   // 4
                   "end;\n"
                   "begin\nend."}},
         "uses Util;\n"
         "var R: Variant; G: TGadget;\n"
         "begin\n"
         "  R := Twice(3) + 1;\n"
         "end.",
         "7",
         0,
         4},
        {"PascalScriptBasedClassDeclaringAClass",
         slPascal,
         {{"Counter", "{$CLASS TCounter}\n"                   // 1
                      "var Count: Integer; Spare: TGadget;\n" // 2
                      "procedure Add(N: Integer);\n"          // 3
                      "begin\n"                               // 4
                      "  Count := Count + N;\n"               // 5
                      "end;\n"
                      "begin Count := 6;\nend."}},
         "uses Counter;\n"
         "var R: Variant; G: TGadget; C: TCounter;\n"
         "begin\n"
         "  C := TCounter.Create;\n"
         "  C.Add(1);\n"
         "  R := IntToStr(C.Count);\n"
         "  C.Free;\n"
         "end.",
         "7",
         0,
         5},
    };
    return list;
}

// A host class nobody registers: the object G of that class makes a compile
// that reaches it register the class implicitly.
class Gizmo {};
VORN_RTTI_DECLARE_CLASS(Gizmo);
VORN_RTTI_CLASS(Gizmo, rtti::ClassBuilder<Gizmo>("TStreamGizmo"))

// The scripts of a case in a scripter set up as the IDE's, compiled.
class CompiledCase {
public:
    // With `fresh`, each script's stream is asked for right after its compile.
    explicit CompiledCase(const StreamCase& c, std::vector<QByteArray>* fresh = nullptr) : m_case(c) {
        ApplyIdeScripterSettings(s, c.language);
        s.DefineClass(&TObject::ClassInfo(), QStringLiteral("TGadget"));
        s.AddObject(QStringLiteral("Gizmo"), &gizmo, rtti::classOf<Gizmo>());
        for (const Unit& unit : c.units) {
            TraDizedi* script = s.AddScript(c.language);
            script->SetUnitName(QString::fromLatin1(unit.name));
            script->SetSourceText(QString::fromUtf8(unit.source));
            scripts.push_back(script);
        }
        s.CurrentScript()->SetSourceText(QString::fromUtf8(c.main));
        scripts.push_back(s.CurrentScript());
        for (TraDizedi* script : scripts) {
            script->Compile();
            if (fresh) fresh->push_back(script->CodeStream());
        }
    }

    void link() {
        for (TraDizedi* script : scripts)
            script->ExpandDebugInfo(true);
    }
    // A breakpoint on every row of every script that has code.
    void toggleEveryRow() {
        for (TraDizedi* script : scripts)
            for (int row = 1; row <= int(script->SourceCode().size()); ++row)
                script->Breaks().ToggleBreak(row);
    }
    void clearBreaks() {
        for (TraDizedi* script : scripts)
            script->Breaks().Clear();
    }
    // Runs the main script through the debug commands queued before; at the
    // stop after them, `last` runs, every breakpoint goes and the run goes on
    // to its end.
    void runEndingWith(const std::function<void()>& last) {
        ui.Then([&] {
            last();
            clearBreaks();
            s.SetPaused(false);
        });
        s.ExecuteSubroutine(QString());
    }
    // Frees the class TGadget where the engine allows it: not while compiled
    // code refers to a class registered after it.
    bool removeGadget() {
        try {
            s.Classes().RemoveClass(s.ClassByName(QStringLiteral("TGadget")));
            return true;
        } catch (const EatInternalError&) {
            return false;
        }
    }
    // Whether the scripts declare TGadget.
    bool declaresGadget() const { return std::string_view(m_case.name).ends_with("DeclaringAClass"); }
    // Whether the scripter may then free it: a unit's compile registers
    // classes after it that the code uses.
    bool mayFreeGadget() const { return declaresGadget() && m_case.units.empty(); }
    TraDizedi& breakScript() const { return *scripts.at(std::size_t(m_case.breakScript)); }
    int breakRow() const { return m_case.breakRow; }
    QString result() const { return VarToStr(s.ScriptInfo()->Globals().FindByName(u"R")->Value()); }

    Gizmo gizmo;
    TraDizedier s;
    test::FakeDebugUi ui{s};
    std::vector<TraDizedi*> scripts;

private:
    const StreamCase& m_case;
};

// What happens to the code before its stream is first asked for; `check`
// compares the streams there and then (the test compares them once more
// afterwards).
struct Moment {
    const char* name;
    std::function<void(CompiledCase&, const std::function<void()>& check)> before;
    bool checksWhilePaused = false;
};

const std::vector<Moment>& moments() {
    static const std::vector<Moment> list = {
        {"RightAfterTheCompile", [](CompiledCase&, const std::function<void()>&) {}},
        {"AfterTheLink", [](CompiledCase& c, const std::function<void()>&) { c.link(); }},
        {"AfterARun",
         [](CompiledCase& c, const std::function<void()>&) {
             c.s.ExecuteSubroutine(QString());
             EXPECT_FALSE(c.result().isEmpty());
         }},
        {"WithBreakpointsOnEveryRow",
         [](CompiledCase& c, const std::function<void()>&) {
             c.link();
             c.toggleEveryRow();
         }},
        {"WhilePausedAtBreakpointsOnEveryRow",
         [](CompiledCase& c, const std::function<void()>& check) {
             c.link();
             c.toggleEveryRow();
             c.ui.Then([&] { c.s.SetPaused(false); }, 2);
             c.runEndingWith(check);
         },
         true},
        {"AfterBreakpointsWereSetHitAndCleared",
         [](CompiledCase& c, const std::function<void()>&) {
             c.link();
             c.toggleEveryRow();
             c.ui.Then([&] { c.s.SetPaused(false); }, 4);
             c.runEndingWith([] {});
             c.clearBreaks();
         }},
        {"WhileSteppingIntoRoutines",
         [](CompiledCase& c, const std::function<void()>& check) {
             c.link();
             c.breakScript().Breaks().ToggleBreak(c.breakRow());
             c.ui.Then([&] { c.s.DebugStepOverLine(); });
             c.ui.Then([&] { c.s.DebugTraceIntoLine(); }, 2);
             c.runEndingWith(check);
         },
         true},
        {"AfterAWatchWasEvaluatedInARoutine",
         [](CompiledCase& c, const std::function<void()>&) {
             c.link();
             c.breakScript().Breaks().ToggleBreak(c.breakRow());
             TraDizedierWatch* watch = c.s.Watches().Add();
             watch->SetExpression(QStringLiteral("2 + 3"));
             c.runEndingWith([&] {
                 c.s.Watches().EvaluateAll();
                 EXPECT_EQ(watch->LastResult().toInt32(), 5);
             });
         }},
        {"AfterAnotherScriptRegisteredAnImplicitClass",
         [](CompiledCase& c, const std::function<void()>&) {
             ASSERT_EQ(c.s.ClassByName(QStringLiteral("TStreamGizmo")), nullptr);
             TraDizedi* other = c.s.AddScript(slPascal);
             other->SetSourceText(QStringLiteral("var T: Variant;\nbegin T := Gizmo;\nend."));
             other->Compile();
             const TatClass* implicit = c.s.ClassByName(QStringLiteral("TStreamGizmo"));
             ASSERT_NE(implicit, nullptr);
             EXPECT_TRUE(implicit->IsImplicit());
         }},
        {"AfterTheDeclaredClassWasFreed",
         [](CompiledCase& c, const std::function<void()>&) {
             EXPECT_TRUE(c.removeGadget() || !c.mayFreeGadget());
         }},
        {"AfterTheDeclaredClassWasReplacedUnderAnotherLetterCase",
         [](CompiledCase& c, const std::function<void()>&) {
             if (c.removeGadget()) c.s.DefineClass(&TObject::ClassInfo(), QStringLiteral("TGADGET"));
         }},
        {"AfterTheDeclaredClassWasRedefinedUnderAnotherLetterCase",
         [](CompiledCase& c, const std::function<void()>&) {
             const TatClass* gadget = c.s.ClassByName(QStringLiteral("TGadget"));
             EXPECT_EQ(c.s.DefineClassByRTTI(&TObject::ClassInfo(), QStringLiteral("tgadget"),
                                             rtti::PublicAndPublished, false, roInclude),
                       gadget);
             EXPECT_EQ(gadget->Name(), "tgadget");
         }},
        {"AfterTheDeclaredClassWasFreedAndTheScriptsRan",
         [](CompiledCase& c, const std::function<void()>&) {
             c.removeGadget();
             c.s.ExecuteSubroutine(QString());
             EXPECT_FALSE(c.result().isEmpty());
         }},
        {"AfterTheMainScriptWasCompiledAgain",
         [](CompiledCase& c, const std::function<void()>&) { c.scripts.back()->Compile(); }},
    };
    return list;
}

TEST(LazyCodeStream, EqualsTheStreamOfTheFreshCompileWheneverItIsFirstAskedFor) {
    for (const StreamCase& c : cases()) {
        for (const Moment& m : moments()) {
            SCOPED_TRACE(std::string(c.name) + " " + m.name);
            std::vector<QByteArray> expected;
            CompiledCase twin(c, &expected);
            CompiledCase tested(c);
            int checks = 0;
            const auto check = [&] {
                ++checks;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    ASSERT_GT(expected[i].size(), 92) << "script " << i;
                    EXPECT_EQ(tested.scripts[i]->CodeStream(), expected[i]) << "script " << i;
                    QByteArray saved;
                    tested.scripts[i]->SaveCodeToStream(saved);
                    EXPECT_EQ(saved, expected[i]) << "script " << i;
                }
            };
            m.before(tested, check);
            EXPECT_EQ(checks, m.checksWhilePaused ? 1 : 0);
            EXPECT_FALSE(tested.ui.exhausted);
            check();
        }
    }
}

// The instances of a script-based class are made from its class script's
// stream, which its first instance asks for during the run.
TEST(LazyCodeStream, ScriptsRunTheSameWhenTheirStreamsAreMadeDuringTheRun) {
    for (const StreamCase& c : cases()) {
        SCOPED_TRACE(c.name);
        CompiledCase tested(c);
        tested.s.ExecuteSubroutine(QString());
        EXPECT_EQ(tested.result().toStdString(), c.result);
        // A second run reads the same streams, now kept.
        tested.s.ExecuteSubroutine(QString());
        EXPECT_EQ(tested.result().toStdString(), c.result);
    }
}

// Code loaded from a stream answers with that stream, before and after it
// runs and after the scripter freed a class it declares.
TEST(LazyCodeStream, LoadedCodeAnswersWithTheStreamItWasLoadedFrom) {
    for (const StreamCase& c : cases()) {
        if (!c.units.empty()) continue; // a unit would be compiled again by its user
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> made;
        CompiledCase writer(c, &made);
        CompiledCase reader(c);
        TraDizedi& loaded = *reader.scripts.back();
        loaded.LoadCodeFromStream(made.back());
        EXPECT_EQ(loaded.CodeStream(), made.back());
        EXPECT_EQ(reader.declaresGadget(), made.back().contains(QByteArray("T\0G\0a\0d\0g\0e\0t\0", 14)));
        reader.removeGadget();
        reader.s.ExecuteSubroutine(QString());
        EXPECT_EQ(reader.result().toStdString(), c.result);
        EXPECT_EQ(loaded.CodeStream(), made.back());
    }
}

// Clearing the script drops the stream it had and the part not yet written;
// a silent compile makes none.
TEST(LazyCodeStream, ClearedAndSilentlyCompiledScriptsHaveNoStream) {
    const StreamCase& c = cases().front();
    CompiledCase tested(c);
    TraDizedi& script = *tested.scripts.back();
    script.Clear();
    EXPECT_TRUE(script.CodeStream().isEmpty());
    script.SilentCompile();
    EXPECT_TRUE(script.CodeStream().isEmpty());
    script.Compile();
    const QByteArray first = script.CodeStream();
    script.Compile();
    tested.s.ExecuteSubroutine(QString());
    EXPECT_EQ(script.CodeStream(), first);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The code file is replaced whole: where the disk cannot take it, the save
// fails and the file keeps what it held.
TEST(LazyCodeStream, SavingCodeToAFileIsWholeOrFails) {
    CompiledCase tested(cases().front());
    TraDizedi& script = *tested.scripts.back();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.bin"));
    script.SaveCodeToFile(path);
    EXPECT_EQ(fileBytes(path), script.CodeStream());

    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("old");
    old.close();
    bool failed = false;
    {
        testing::ScopedFileSizeLimit limit(8);
        if (!limit.active()) GTEST_SKIP() << "no file-size limit can be set";
        try {
            script.SaveCodeToFile(path);
        } catch (const Exception&) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
}

} // namespace
} // namespace vorn

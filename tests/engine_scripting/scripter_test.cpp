// The scripter's contract through its public API: set-up, forwarding to the
// current script, error events and texts, running state, script files.

#include "host_sample.h"
#include "scripter_test_dialect.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/ide_scripter.h"
#include "engine/scripting/pascal_script.h"
#include "engine/scripting/scripter.h"
#include "platform/rtti/live_objects.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vorn::test {
namespace {

// The message of the engine exception a call raises, with its class name.
template <class F> std::pair<QString, QString> errorOf(F&& f) {
    // Only engine Exception types are caught, so any other exception still fails the test. A call
    // that does not throw gives a pair of empty strings, which no expected class name or message
    // will match.
    try {
        f();
    } catch (const Exception& e) {
        return {e.className(), e.message()};
    }
    return {};
}

TEST(Scripter, FreshScripterSettings) {
    TraDizedier ide;
    // A new IDE scripter starts with exactly one script, and that script is of the Pascal dialect
    // class.
    EXPECT_EQ(ide.Scripts().Count(), 1);
    EXPECT_NE(dynamic_cast<TreVozozaScript*>(ide.CurrentScript()), nullptr);
    EXPECT_EQ(ide.LibOptions().SearchPath, QStringList({"$(CURDIR)", "$(APPDIR)"}));
    EXPECT_FALSE(ide.LibOptions().UseScriptFiles);
    EXPECT_EQ(ide.DefaultLanguage(), slPascal);
    EXPECT_TRUE(ide.ShortBooleanEval());
    EXPECT_TRUE(ide.OptionExplicit());
    EXPECT_FALSE(ide.SaveCompiledCode());
    EXPECT_FALSE(ide.AllowDLLCalls());
    EXPECT_TRUE(ide.EventSupport());
    // With event support on, the filter carries the 0x100 bit on top of the base value. Turning
    // event support off below leaves only the base value.
    EXPECT_EQ(ide.TypeInfoFilter(), 343806u | 0x100u);
    ide.SetEventSupport(false);
    EXPECT_EQ(ide.TypeInfoFilter(), 343806u);
    // Both boolean constants are registered on the scripter as properties as soon as it is
    // constructed.
    EXPECT_TRUE(ide.PropertyExists("True"));
    EXPECT_TRUE(ide.PropertyExists("false"));
    EXPECT_EQ(ide.InternalInstance()->Name(), "TatInternalObject");
    EXPECT_EQ(ide.ProductVersion(), "7.33");

    // A plain TatCustomScripter has no default language: its script is a
    // plain unit of no dialect.
    TatCustomScripter custom;
    EXPECT_EQ(dynamic_cast<TreVozozaScript*>(custom.CurrentScript()), nullptr);
    // Short boolean evaluation and explicit declarations are both off for the plain class, unlike
    // the IDE scripter above.
    EXPECT_FALSE(custom.ShortBooleanEval());
    EXPECT_FALSE(custom.OptionExplicit());
}

TEST(Scripter, WithoutCurrentScriptSingleScriptOperationsReportIt) {
    TraDizedier s;
    ASSERT_NE(s.CurrentScript(), nullptr);
    // This clears the current-script pointer only. The collection still holds its script, so only
    // operations that go through the current script are affected.
    s.SetCurrentScript(nullptr);
    // Operations that need the current script raise EatInternalError, with a two-line text that
    // CheckMachine repeats word for word.
    const auto [cls, message] = errorOf([&] { s.SetSourceCode({"begin end."}); });
    EXPECT_EQ(cls, "EatInternalError");
    EXPECT_EQ(message, "INTERNAL ERROR\r\nDefault script is not available");
    EXPECT_EQ(errorOf([&] { s.CheckMachine(); }).second, message);
    // Compile, DeclareEventHandler and ExecuteSubroutine do not throw here. They answer neutral
    // results instead: nothing compiled, handler 0 and an empty variant.
    EXPECT_NO_THROW(s.Compile());
    EXPECT_EQ(s.DeclareEventHandler("X"), 0);
    EXPECT_EQ(s.ExecuteSubroutine("Calculate").kind(), varEmpty);
}

// However the current script goes (through the scripter or its collection),
// the scripter is left without one instead of with a freed one.
TEST(Scripter, ADestroyedCurrentScriptLeavesNoCurrentScript) {
    // There are two removal paths, one through the scripter and one straight through its
    // collection. Each must clear the scripter's pointer to the current script.
    const std::function<void(TraDizedier&, TraDizedi*)> removals[] = {
        [](TraDizedier& s, TraDizedi* script) { s.DeleteScript(script); },
        [](TraDizedier& s, TraDizedi* script) { s.Scripts().Delete(script); },
    };
    for (const auto& remove : removals) {
        TraDizedier s;
        // The script is compiled first so that the removed script holds compiled state when it
        // goes.
        s.SetSourceText("var R;\nbegin R := 1;\nend.");
        s.Compile();
        // AddScript leaves the original script current. The removal below takes the original, and
        // only this added script remains at index 0.
        TraDizedi* other = s.AddScript();
        remove(s, s.CurrentScript());
        EXPECT_EQ(s.CurrentScript(), nullptr);
        EXPECT_NO_THROW(s.Compile());
        EXPECT_EQ(errorOf([&] { s.SourceCode(); }).second,
                  "INTERNAL ERROR\r\nDefault script is not available");
        EXPECT_EQ(s.Scripts().Count(), 1);
        EXPECT_EQ(s.Scripts().Items(0), other);
    }
}

TEST(Scripter, RegistersObjectsConstantsAndMethodsOnTheInternalClass) {
    TraDizedier s;
    s.AddConstant("Answer", Variant(42));
    // The constant lands on the internal class, and the lowercase lookup "answer" still finds the
    // name "Answer".
    TatProperty* answer = s.InternalClass()->PropertyByName(u"answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->FValue.toInt32(), 42);
    std::int32_t host = 3;
    s.AddVariable("Counter", &host);
    // The all-caps name finds the variable registered as "Counter", so property names are matched
    // without regard to case.
    EXPECT_TRUE(s.PropertyExists("COUNTER"));
    s.RemoveProperty("Counter");
    EXPECT_FALSE(s.PropertyExists("Counter"));
    // This defines a two-argument method with a string result on the internal class. The lookup by
    // lowercase name returns the same object.
    TatMethod* m = s.DefineMethod("Hello", 2, tkString, nullptr, {}, false, 1, "A: Integer; B: string");
    EXPECT_EQ(s.InternalClass()->MethodByName(u"hello"), m);
    EXPECT_EQ(m->ArgCount(), 2);
    // AddFunction without arguments is refused with a definition error that names SetProc.
    EXPECT_EQ(errorOf([&] { s.AddFunction(); }).second, "Definition ERROR\r\nUse SetProc instead");
}

// The handler name is the instance name followed by the property name with a leading "On" dropped.
// For example, "onclick" gives "Button1click", so the prefix is matched without regard to case.
// "AfterPost" has no such prefix and is kept whole, and "O" is shorter than the prefix and is kept
// as it is.
TEST(Scripter, BuildEventHandlerName) {
    const struct {
        const char* instance;
        const char* property;
        const char* expected;
    } cases[] = {
        {"Button1", "OnClick", "Button1Click"},
        {"Button1", "onclick", "Button1click"},
        {"Form", "AfterPost", "FormAfterPost"},
        {"X", "O", "XO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TatCustomScripter::BuildEventHandlerName(c.instance, c.property), c.expected) << c.property;
}

// A scripter whose current script is the fixed program, compiled from three lines.
struct FixedProgram {
    // Members are built in declaration order, so the dialect is in place before the scripter s
    // creates its default script.
    WithFixedDialect dialect;
    TraDizedier s;
    FixedScript* script = nullptr;
    FixedProgram() {
        // The cast gives null if the default script is not of the fixed dialect. Each test asserts
        // non-null before using it.
        script = dynamic_cast<FixedScript*>(s.CurrentScript());
        if (script) s.SetSourceCode({"alpha", "beta", "gamma delta"});
    }
    // This looks up a global of the compiled script's info by name and gives null when no global
    // has that name.
    TatVariableInfo* global(const char* name) const {
        return script->ScriptInfo()->Globals().FindByName(QString(name));
    }
};

TEST(Scripter, CompileErrorTexts) {
    FixedProgram p;
    ASSERT_NE(p.script, nullptr);
    TraDizedier& s = p.s;
    TraDizedi& script = *p.script;

    // The message gets a period, then CR LF and "Source position: row,col". For example, row 3 and
    // column 7 give "Syntax error.\r\nSource position: 3,7".
    auto [cls, message] = errorOf([&] { s.InternalCompileError("Syntax error", 3, 7, script); });
    EXPECT_EQ(cls, "EatCompileError");
    EXPECT_EQ(message, "Syntax error.\r\nSource position: 3,7");

    // Once the script has a unit name, messages are prefixed with "Unit Lib: ".
    script.SetUnitName("Lib");
    message = errorOf([&] { s.InternalCompileError("M", 3, 7, script); }).second;
    EXPECT_EQ(message, "Unit Lib: M.\r\nSource position: 3,7");

    // The handler sees the prefixed message and may change it.
    QString seen;
    int seenRow = 0, seenCol = 0;
    // The handler receives the prefixed message without the period and position. Whatever it
    // writes back becomes the start of the raised message.
    auto rename = [&](TatCustomScripter&, QString& msg, int row, int col, bool&) {
        seen = msg;
        seenRow = row;
        seenCol = col;
        msg = "Changed";
    };
    // The event is bound to the lambda's address, so the lambda must stay alive for as long as the
    // event may fire.
    s.OnCompileError = TScriptErrorEvent::call(&rename);
    message = errorOf([&] { s.InternalCompileError("M", 2, 4, script); }).second;
    EXPECT_EQ(seen, "Unit Lib: M");
    EXPECT_EQ(seenRow, 2);
    EXPECT_EQ(seenCol, 4);
    EXPECT_EQ(message, "Changed.\r\nSource position: 2,4");

    // A handler that silences the error turns it into the silent abort.
    auto silence = [](TatCustomScripter&, QString& msg, int, int, bool& show) {
        msg = "lost";
        show = false;
    };
    s.OnCompileError = TScriptErrorEvent::call(&silence);
    EXPECT_EQ(errorOf([&] { s.InternalCompileError("M", 1, 1, script); }).first, "EAbort");

    // A syntax error of a real compile goes the same way.
    s.OnCompileError = TScriptErrorEvent::call(&rename);
    // The second line, "  42", makes the compiler report a syntax error at row 2. This goes
    // through the same handler as the direct calls above.
    s.SetSourceCode({"alpha", "  42"});
    message = errorOf([&] { s.Compile(); }).second;
    EXPECT_EQ(seen, "Unit Lib: Syntax error");
    EXPECT_EQ(seenRow, 2);
    // A failed compile leaves the scripter marked as not compiled.
    EXPECT_FALSE(s.Compiled());

    // Debug scripts (watches) never reach the host's handler.
    seen.clear();
    // For a debug script the handler is skipped. The raw EatCompileError is raised, and seen stays
    // empty.
    script.SetIsDebugScript(true);
    EXPECT_EQ(errorOf([&] { s.InternalCompileError("M", 1, 1, script); }).first, "EatCompileError");
    EXPECT_EQ(seen, "");
}

TEST(Scripter, RunsEntryRoutinesInAnyCaseAndKeepsGlobalsBetweenRuns) {
    FixedProgram p;
    ASSERT_NE(p.script, nullptr);
    TraDizedier& s = p.s;
    // The first call compiles on demand, so Compiled is true afterwards. "ok" and "OK" find the
    // same entry routine, so routine names are matched without regard to case.
    EXPECT_EQ(s.ExecuteSubroutine("ok").toInt32(), 5);
    EXPECT_TRUE(s.Compiled());
    EXPECT_EQ(s.ExecuteSubroutine("OK").toInt32(), 5);
    // Divisor is set to 1 before the main body runs. Left at its initial value, the main body
    // fails at row 3, as the next test shows.
    p.global("Divisor")->SetValue(Variant(1));
    EXPECT_NO_THROW(s.Execute());
    // An empty routine name runs the main body, just as Execute does.
    EXPECT_NO_THROW(s.ExecuteSubroutine(""));
    // Count is 2 after the two main-body runs above. This shows that globals keep their values
    // from one run to the next.
    EXPECT_EQ(p.global("Count")->Value().toInt32(), 2);
    EXPECT_FALSE(s.Running());
}

TEST(Scripter, RuntimeErrorTextsAndPositions) {
    FixedProgram p;
    ASSERT_NE(p.script, nullptr);
    TraDizedier& s = p.s;

    QString seen;
    int seenRow = -1, seenCol = -1;
    auto record = [&](TatCustomScripter&, QString& msg, int row, int col, bool&) {
        seen = msg;
        seenRow = row;
        seenCol = col;
    };
    s.OnRuntimeError = TScriptErrorEvent::call(&record);

    // With Divisor left at its initial value, the main body fails at row 3, column 1.
    try {
        s.Execute();
        FAIL() << "division by zero ran";
    } catch (const EraDizedierRuntime& e) {
        EXPECT_EQ(e.Row(), 3);
        EXPECT_EQ(e.Col(), 1);
        // OriginalMessage is the text the handler saw. The full message wraps it as "RUNTIME
        // ERROR", the text and "Position: row, col", each on its own CR LF line.
        EXPECT_EQ(e.OriginalMessage(), seen);
        EXPECT_EQ(
            e.message(),
            QStringLiteral("RUNTIME ERROR\r\n%1\r\nPosition: %2, %3").arg(seen).arg(e.Row()).arg(e.Col()));
    }
    EXPECT_EQ(seenRow, 3);
    EXPECT_EQ(seenCol, 1);

    // An unknown entry routine fails before anything runs: position 0, 0,
    // not the position the earlier run failed at.
    p.script->SetUnitName("Lib");
    try {
        s.ExecuteSubroutine("Missing");
        FAIL() << "unknown routine ran";
    } catch (const EraDizedierRuntime& e) {
        EXPECT_EQ(e.Row(), 0);
        EXPECT_EQ(e.Col(), 0);
        EXPECT_EQ(e.OriginalMessage(), "File library Lib: Subroutine 'Missing' does not exist in script");
        EXPECT_EQ(e.message(),
                  "RUNTIME ERROR\r\nFile library Lib: Subroutine 'Missing' does not exist in script\r\n"
                  "Position: 0, 0");
    }
    // The handler is also called for the lookup failure, and it gets 0, 0 rather than the earlier
    // row 3, column 1.
    EXPECT_EQ(seenRow, 0);
    EXPECT_EQ(seenCol, 0);

    auto silence = [](TatCustomScripter&, QString&, int, int, bool& show) { show = false; };
    s.OnRuntimeError = TScriptErrorEvent::call(&silence);
    // A handler that clears show turns the runtime error into EAbort.
    EXPECT_EQ(errorOf([&] { s.Execute(); }).first, "EAbort");
}

TEST(Scripter, ScriptAddressedRoutinesOnlyReachScriptsOfThisScripter) {
    FixedProgram p;
    ASSERT_NE(p.script, nullptr);
    TraDizedier& s = p.s;
    // A "[address]" prefix picks a script by the decimal value of its pointer.
    const QString address = QString::number(reinterpret_cast<std::uintptr_t>(p.script));
    EXPECT_EQ(s.ExecuteSubroutine("[" + address + "]Ok").toInt32(), 5);
    // An address 16 bytes past the script belongs to none of this scripter's scripts. That call,
    // the zero address and a non-numeric address all give an empty variant rather than a run.
    const QString forged = QString::number(reinterpret_cast<std::uintptr_t>(p.script) + 16);
    EXPECT_EQ(s.ExecuteSubroutine("[" + forged + "]Ok").kind(), varEmpty);
    EXPECT_EQ(s.ExecuteSubroutine("[0]Ok").kind(), varEmpty);
    EXPECT_EQ(s.ExecuteSubroutine("[junk]Ok").kind(), varEmpty);
}

TEST(Scripter, RunningChangedFiresOnceWhenARunStartsAndOnceWhenItEnds) {
    FixedProgram p;
    ASSERT_NE(p.script, nullptr);
    TraDizedier& s = p.s;
    std::vector<bool> states;
    // s.Running() is read inside the event, so the recorded values show the state at each change:
    // true when the run starts, then false when it ends.
    auto record = [&](TatVirtualMachine&) { states.push_back(s.Running()); };
    s.OnRunningChanged = TMachineNotifyEvent::call(&record);
    s.ExecuteSubroutine("Ok");
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    // Setting Paused while nothing runs only sets the flags: no hook, no
    // pause-changed event.
    int hooks = 0;
    auto hook = [&](TatCustomScripter&) { ++hooks; };
    s.OnSingleDebugHook = TScripterNotifyEvent::call(&hook);
    int pauseEvents = 0;
    p.script->VirtualMachine()->SetOnPauseChanged(
        {[](void* n, TatVirtualMachine&) { ++*static_cast<int*>(n); }, &pauseEvents});
    // Pausing while idle only sets the flag. The single-step hook and the machine's pause-changed
    // event both stay at zero.
    s.SetPaused(true);
    EXPECT_TRUE(s.Paused());
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(pauseEvents, 0);
    s.SetPaused(false);
}

TEST(Scripter, ClearAndScriptsOfTheDefaultLanguage) {
    FixedProgram p;
    ASSERT_NE(p.script, nullptr);
    TraDizedier& s = p.s;
    // A script added to the scripter is of the default language, here the fixed dialect.
    TraDizedi* second = s.AddScript();
    EXPECT_NE(dynamic_cast<FixedScript*>(second), nullptr);
    EXPECT_EQ(s.Scripts().Count(), 2);
    // SetCompiled acts on the current script only, so the second script stays not compiled.
    s.SetCompiled(true);
    EXPECT_TRUE(p.script->Compiled());
    EXPECT_FALSE(second->Compiled());
    // PCode() gives a reference, so this assignment writes the scripter's compiled code.
    s.PCode() = "bytes";
    // Clear empties the compiled code and resets the compiled flag of the current script.
    s.Clear();
    EXPECT_TRUE(s.PCode().isEmpty());
    EXPECT_FALSE(p.script->Compiled());
    s.DeleteScript(second);
    EXPECT_EQ(s.Scripts().Count(), 1);
}

class SearchPath : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TraDizedier s;

    // This creates an empty file, making any missing parent folders first. An ASSERT failure here
    // returns from this helper only, not from the test.
    void touch(const QString& relative) {
        QDir().mkpath(QFileInfo(dir.filePath(relative)).absolutePath());
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Each test starts with these extensions. Tests that need other ones change them after
        // SetUp.
        s.LibOptions().SourceFileExt = ".pas";
        s.LibOptions().CompiledFileExt = ".psc";
    }
};

TEST_F(SearchPath, CompiledFilePreferredWithinAFolderEarlierFoldersWin) {
    touch("a/Lib.pas");
    touch("b/Lib.pas");
    touch("b/Lib.psc");
    touch("b/Other.pas");
    // The blank entry is skipped, and a trailing slash on a folder is accepted.
    s.LibOptions().SearchPath = {"  ", dir.filePath("a"), dir.filePath("b") + "/"};
    // Folder a comes first, so a/Lib.pas wins even though folder b also holds a compiled Lib.psc.
    EXPECT_EQ(s.FindScriptFile("Lib"), QFileInfo(dir.filePath("a/Lib.pas")).absoluteFilePath());
    EXPECT_EQ(s.FindScriptFile("Other"), QFileInfo(dir.filePath("b/Other.pas")).absoluteFilePath());
    s.LibOptions().SearchPath = {dir.filePath("b")};
    // Within a single folder, the compiled extension is tried before the source extension.
    EXPECT_EQ(s.FindScriptFile("Lib"), QFileInfo(dir.filePath("b/Lib.psc")).absoluteFilePath());
    // A name found in no folder gives an empty string.
    EXPECT_EQ(s.FindScriptFile("Missing"), QString());
}

TEST_F(SearchPath, CurrentFolderPlaceholderIgnoresCase) {
    touch("sub/Unit1.pas");
    const QString saved = QDir::currentPath();
    // $(curdir) resolves against the process's current folder, so the test moves into the
    // temporary folder and restores the old one straight after the call.
    QDir::setCurrent(dir.path());
    s.LibOptions().SearchPath = {"$(curdir)/sub"};
    const QString found = s.FindScriptFile("Unit1");
    QDir::setCurrent(saved);
    // Both sides are canonicalised because the found path is built from the current folder and may
    // be spelled differently.
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
              QFileInfo(dir.filePath("sub/Unit1.pas")).canonicalFilePath());
}

// A form file is named as given, or with the form file extension; its text
// comes with every line ended by CR LF.
TEST_F(SearchPath, FormFilesAndTheirText) {
    touch("a/Main.sfm");
    touch("b/Main");
    {
        QFile f(dir.filePath("a/Main.sfm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("object Main: TMain\nend");
    }
    // SetLibOptions replaces the whole set, so the options are copied, changed and set back.
    // SourceFileExt from SetUp survives, as the next check shows.
    TScripterLibraryOptions options = s.LibOptions();
    options.FormFileExt = ".sfm";
    options.SearchPath = {dir.filePath("a"), dir.filePath("b")};
    s.SetLibOptions(options);
    EXPECT_EQ(s.LibOptions().FormFileExt, ".sfm");
    EXPECT_EQ(s.LibOptions().SourceFileExt, ".pas");
    EXPECT_EQ(s.FindFormFile("Main"), QFileInfo(dir.filePath("a/Main.sfm")).absoluteFilePath());
    // Each LF becomes CR LF, and a CR LF is also added after the last line, which had none.
    EXPECT_EQ(s.CurrentScript()->GetFormFileAsString("Main"), "object Main: TMain\r\nend\r\n");
    s.LibOptions().SearchPath = {dir.filePath("b"), dir.filePath("a")};
    // With folder b first, the file named exactly as given, without the form extension, is found.
    EXPECT_EQ(s.FindFormFile("Main"), QFileInfo(dir.filePath("b/Main")).absoluteFilePath());
    // The empty file gives empty text.
    EXPECT_EQ(s.CurrentScript()->GetFormFileAsString("Main"), "");
    // A form file found in no folder raises a runtime error at position 0, 0.
    EXPECT_EQ(errorOf([&] { s.CurrentScript()->GetFormFileAsString("Other"); }),
              std::make_pair(QString("EraDizedierRuntime"),
                             QString("RUNTIME ERROR\r\nCannot find form file \"Other\".\r\nPosition: 0, 0")));
}

TEST_F(SearchPath, ProgramFolderPlaceholder) {
    // The test program's own folder holds no script named like this.
    s.LibOptions().SearchPath = {"$(APPDIR)/no-such-folder"};
    EXPECT_EQ(s.FindScriptFile("Unit1"), QString());
    s.LibOptions().SourceFileExt = "";
    s.LibOptions().CompiledFileExt = "";
    s.LibOptions().SearchPath = {"$(APPDIR)"};
    // /proc/self/exe is a Linux link to the running test program, so this is the program's own
    // path.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // With both extensions empty, the bare file name is looked up in $(APPDIR), the folder of the
    // running program.
    EXPECT_EQ(s.FindScriptFile(QFileInfo(self).fileName()), self);
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// Host classes, objects and records registered through the scripter and used
// by a Pascal script.
TEST(ScripterHostObjects, ScriptsCallHostMethodsAndHoldRecords) {
    TraDizedier s;
    s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>());
    s.DefineRecordByRTTI(rtti::typeOf<hosttest::Spot>());
    hosttest::Gauge gauge(3);
    // G is the host object the script calls. The gauge starts at 3.
    s.AddObject("G", &gauge, rtti::classOf<hosttest::Gauge>());
    s.SetSourceCode({"var", "  R, Sum: integer;", "  Text: string;", "  P: TSpot;", "begin",
                     "  R := G.Add(4, 0);", "  Text := G.Greet('you');", "  P := G.Origin;",
                     "  Sum := P.Sum;", "end."});
    s.Execute();
    const TatVariablesInfo& globals = s.ScriptInfo()->Globals();
    // G.Add(4, 0) on a gauge that starts at 3 gives 7, and the host object's count becomes 7 as
    // well.
    EXPECT_EQ(globals.FindByName(u"R")->Value().toInt32(), 7);
    EXPECT_EQ(gauge.count, 7);
    EXPECT_EQ(globals.FindByName(u"Text")->Value().toString(), "Hello, you");
    EXPECT_EQ(globals.FindByName(u"Sum")->Value().toInt32(), 21);
    // The record came back boxed; clearing the scripter frees its boxes.
    EXPECT_EQ(s.RecordWrappers().Count(), 1u);
    s.Clear();
    EXPECT_EQ(s.RecordWrappers().Count(), 0u);
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// With a component base class installed, every new scripter gives it a
// class method "Create" with the owner as argument.
TEST(ScripterHostObjects, ClassRegistrationTakesItsOptionsInEitherOrder) {
    TraDizedier s;
    // Redefine option, recursion, name, visibility filter.
    TatClass* gauge = s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>(), roNone, true);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->Name(), "TGauge");
    EXPECT_NE(s.ClassByName("TKnob"), nullptr) << "recursive: the classes of member types come along";
    EXPECT_TRUE(s.PropertyExists("toLoud")) << "recursive: enumeration values become constants";
    // Registering the same host class again under the name "TDial", with only published members,
    // gives a distinct class whose ancestor is the first TGauge class.
    TatClass* dial = s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>(), roNone, false, "TDial",
                                         rtti::visibilityBit(rtti::Visibility::Published));
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->FAncestor, gauge);
    // Registering again without a new name returns the class already defined rather than adding
    // another.
    EXPECT_EQ(s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>(), roNone, false), gauge);
}

TEST(ScripterHostObjects, ComponentsGetCreateWithOwner) {
    const EngineHostClasses saved = GetEngineHostClasses();
    EngineHostClasses withComponent = saved;
    withComponent.component = rtti::classOf<hosttest::Knob>();
    // The host classes are process-wide. The Restore destructor puts the saved set back even when
    // an ASSERT leaves the test early.
    SetEngineHostClasses(withComponent);
    struct Restore {
        EngineHostClasses classes;
        ~Restore() { SetEngineHostClasses(classes); }
    } restore{saved};

    TraDizedier s;
    // ClassByName is checked for null before MethodByName is called on its result.
    TatMethod* create = s.ClassByName("TKnob") ? s.ClassByName("TKnob")->MethodByName(u"Create") : nullptr;
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->FIsClassMethod);
    EXPECT_EQ(create->ArgCount(), 1);
    hosttest::Meter meter;
    // Panel is the owner handed to TKnob.Create by the script below.
    s.AddObject("Panel", &meter, rtti::classOf<hosttest::Meter>());
    s.SetSourceCode({"var", "  K: TKnob;", "begin", "  K := TKnob.Create(Panel);", "end."});
    s.Execute();
    // VarToObject gives the host pointer that the script's K holds.
    auto* knob =
        static_cast<hosttest::Knob*>(VarToObject(s.ScriptInfo()->Globals().FindByName(u"K")->Value()));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->owner, &meter);
    LiveObjects::remove(knob); // the owner's to free; this meter does not own it
    delete knob;
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// One error, one report: the error of a nested routine reaches the host's
// handler once, with the failing instruction's position.
TEST(ScripterPascal, RuntimeErrorInANestedRoutineIsReportedOnce) {
    TraDizedier s;
    int reports = 0;
    int row = 0, col = 0;
    auto record = [&](TatCustomScripter&, QString&, int r, int c, bool&) {
        ++reports;
        row = r;
        col = c;
    };
    s.OnRuntimeError = TScriptErrorEvent::call(&record);
    s.SetSourceCode({"var", "  X, Y: integer;", "", "procedure Inner;", "begin", "  X := 1 div Y;", "end;",
                     "", "procedure Outer;", "begin", "  Inner;", "end;", "", "begin", "  Y := 0;",
                     "  Outer;", "end."});
    EXPECT_THROW(s.Execute(), EraDizedierRuntime);
    // Only one report comes for the error, even though it unwinds through both routines, and it
    // carries the failing line, 6.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(row, 6);
    EXPECT_GT(col, 0);
    EXPECT_FALSE(s.Running());
    // Once the run has ended there is no current execution line, and -1 stands for that.
    EXPECT_EQ(s.DebugExecutionLine(), -1);
    ASSERT_NE(s.InstructionByLine(6), nullptr);
    EXPECT_EQ(s.InstructionByLine(2), nullptr); // a declaration has no code
    // The script runs again after the error.
    s.ScriptInfo()->Globals().FindByName(u"Y")->SetValue(Variant(1));
    EXPECT_NO_THROW(s.ExecuteSubroutine("inner"));
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"X")->Value().toInt32(), 1);
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// A host routine reads its argument through the scripter in every typed form
// and answers them joined by "|".
TatCustomScripter* typedFormsScripter = nullptr;

// Host routines receive only a data pointer and the machine, so the scripter is reached through
// the file-level pointer. The test sets it before running and clears it after.
void answerTypedForms(void*, TatVirtualMachine&) {
    TatCustomScripter& s = *typedFormsScripter;
    QStringList forms;
    // The forms are appended in a fixed order: string, wide string, integer, 64-bit, unsigned
    // 64-bit, boolean, float, date-time and class name, with "-" when the argument is not a class.
    forms << s.GetInputArgAsString(0) << s.GetInputArgAsWideString(0);
    forms << QString::number(s.GetInputArgAsInteger(0)) << QString::number(s.GetInputArgAsInt64(0));
    forms << QString::number(s.GetInputArgAsUInt64(0)) << (s.GetInputArgAsBoolean(0) ? "T" : "F");
    forms << QString::number(s.GetInputArgAsFloat(0)) << QString::number(s.GetInputArgAsDateTime(0));
    const rtti::ClassInfo* cls = s.GetInputArgAsClass(0);
    forms << (cls ? cls->name() : QStringLiteral("-"));
    // The joined text becomes the routine's result in the script.
    s.ReturnOutputArg(Variant(forms.join(u'|')));
}

void answerClassName(void*, TatVirtualMachine&) {
    const rtti::ClassInfo* cls = typedFormsScripter->GetInputArgAsClass(0);
    typedFormsScripter->ReturnOutputArg(Variant(cls ? cls->name() : QStringLiteral("-")));
}

TEST(ScripterHostObjects, HostRoutinesReadTypedArgumentsThroughTheScripter) {
    TraDizedier s;
    typedFormsScripter = &s;
    s.DefineClassByRTTI(rtti::classOf<hosttest::Gauge>());
    // The routine is given as a code and data pair, with the data left null.
    s.DefineMethod("Forms", 1, tkString, nullptr, {&answerTypedForms, nullptr});
    s.DefineMethod("ClassOf", 1, tkString, nullptr, {&answerClassName, nullptr});
    const struct {
        const char* argument;
        const char* expected;
    } cases[] = {
        // The text '12' is a number, and as a date the time 12:00.
        {"7", "7|7|7|7|7|T|7|7|-"},           {"'12'", "12|12|12|12|12|T|12|0.5|-"},
        {"0", "0|0|0|0|0|F|0|0|-"},           {"2.5", "2.5|2.5|2|2|2|T|2.5|2.5|-"},
        {"0.4", "0.4|0.4|0|0|0|F|0.4|0.4|-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        s.SetSourceCode({"var R: Variant;", QStringLiteral("begin R := Forms(%1); end.").arg(c.argument)});
        s.Execute();
        EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"R")->Value().toString(), c.expected);
    }
    // ClassOf(TGauge) gives "TGauge" and ClassOf(1) gives "-", and the two are concatenated.
    s.SetSourceCode({"var R: Variant;", "begin R := ClassOf(TGauge) + ClassOf(1); end."});
    s.Execute();
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"R")->Value().toString(), "TGauge-");
    // No exception was raised during the runs, so the help context stays 0.
    EXPECT_EQ(s.LastExceptionHelpContext(), 0);
    typedFormsScripter = nullptr;
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// A form class of the host: a component with a described class of its own.
class SampleForm : public TComponent {
public:
    using TComponent::TComponent;
    // The override returns the class info registered for SampleForm, so the scripter sees
    // TSampleForm rather than TComponent.
    const rtti::ClassInfo& ClassType() const override;
};
VORN_RTTI_DECLARE_CLASS(SampleForm);
// SampleForm is described under the name "TSampleForm", with TComponent as its base.
VORN_RTTI_CLASS(SampleForm, rtti::ClassBuilder<SampleForm, TComponent>("TSampleForm"))
const rtti::ClassInfo& SampleForm::ClassType() const {
    return rttiClassInfo(this);
}

TComponent* namedComponent(TComponent* owner, const char* name) {
    auto* component = new TComponent(owner);
    component->SetName(QString::fromLatin1(name));
    return component;
}

QString globalText(TraDizedier& s, const char* name) {
    // VarToStr turns the variant into text, so a boolean global reads "True" or "False".
    return VarToStr(s.ScriptInfo()->Globals().FindByName(QString::fromLatin1(name))->Value());
}

// A form's class gets a read-only property per named component it owns, in
// order, that answers the instance's component of that name: nil once the
// component is gone.
TEST(ScripterComponents, FormsShowTheirNamedComponentsAsProperties) {
    SampleForm form;
    form.SetName("MainForm");
    TComponent* edit = namedComponent(&form, "Edit1");
    // This component has no name, so it gets no property: only Edit1 and Button1 appear below.
    new TComponent(&form);
    TComponent* button = namedComponent(&form, "Button1");
    TraDizedier s;
    TatClass* cls = s.AddForm(&form);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, s.ClassByName("TSampleForm"));
    EXPECT_TRUE(s.PropertyExists("MainForm"));
    QStringList components;
    for (int i = 0; i < cls->Properties().Count(); ++i) {
        const TatProperty* p = cls->Properties().Items(i);
        // Only properties of component class are collected. These are the ones added for owned
        // components.
        if (p->FPropertyClass != &TComponent::ClassInfo()) continue;
        components << p->Name();
        EXPECT_EQ(p->FDataType, tkClass) << p->Name().toStdString();
        // No setter is defined, so the component properties are read-only.
        EXPECT_FALSE(p->FSetter.code) << p->Name().toStdString();
    }
    EXPECT_EQ(components, QStringList({"Edit1", "Button1"}));

    s.SetSourceText("var A, B, C;\nbegin\n  A := MainForm.Edit1.Name + MainForm.Button1.Name;\n"
                    "  MainForm.Edit1.Name := 'Renamed';\n  B := MainForm.Name;\n"
                    "  C := Assigned(MainForm.Button1);\nend.");
    s.Execute();
    EXPECT_EQ(globalText(s, "A"), "Edit1Button1");
    // Writing Name through the property renames the host component itself.
    EXPECT_EQ(edit->Name(), "Renamed");
    EXPECT_EQ(globalText(s, "B"), "MainForm");
    EXPECT_EQ(globalText(s, "C"), "True");
    // Deleting the button takes it out of the form, so the form now owns two components, and the
    // property then gives nil.
    delete button;
    EXPECT_EQ(form.ComponentCount(), 2);
    s.SetSourceText("var C;\nbegin\n  C := Assigned(MainForm.Button1);\nend.");
    s.Execute();
    EXPECT_EQ(globalText(s, "C"), "False");

    // Under another class name, and as a data module.
    SampleForm module;
    module.SetName("Data");
    namedComponent(&module, "Query");
    // A form defined under another class name still gets its component properties.
    EXPECT_NE(s.DefineFormClass(&form, "TOtherForm")->PropertyByName(u"Edit1"), nullptr);
    // The data module gets a property for its component Query, and its name, "Data", becomes a
    // global.
    EXPECT_NE(s.AddDataModule(&module, "TDataModule1")->PropertyByName(u"Query"), nullptr);
    EXPECT_TRUE(s.PropertyExists("Data"));
}

TEST(ScripterComponents, OwnedComponentsBecomeObjectsInOrder) {
    TComponent panel;
    namedComponent(&panel, "Label1");
    namedComponent(&panel, "Label2");
    TraDizedier s;
    // Each named component owned by the panel becomes a global object under its name.
    s.AddComponents(&panel);
    s.SetSourceText("var L;\nbegin\n  L := Label2.Name + Label1.Name;\nend.");
    s.Execute();
    EXPECT_EQ(globalText(s, "L"), "Label2Label1");
}

TEST(ScripterComponents, DefinitionErrors) {
    TraDizedier s;
    SampleForm unnamed;
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { s.AddForm(&unnamed); }, "Cannot add form without a name"},
        {[&] { s.AddDataModule(&unnamed); }, "Cannot add data module without a name"},
        {[&] { s.SetScriptFormClass(&TComponent::ClassInfo()); },
         "Invalid value for property ScriptFormClass. Class TComponent does not implement interface "
         "IScriptBasedForm"},
        {[&] { s.SetScriptFormClass(&rttiClassInfo(static_cast<const SampleForm*>(nullptr))); },
         "Invalid value for property ScriptFormClass. Class TSampleForm does not implement interface "
         "IScriptBasedForm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.call), std::make_pair(QString("EatDefinitionError"),
                                                  QStringLiteral("Definition ERROR\r\n") + c.message));
    // A refused class leaves ScriptFormClass unset.
    EXPECT_EQ(s.ScriptFormClass(), nullptr);
    EXPECT_EQ(s.ClassByName("TSampleForm"), nullptr) << "a refused form defines no class";
    // Setting null is accepted and does not throw.
    EXPECT_NO_THROW(s.SetScriptFormClass(nullptr));
}

// Nothing in the program assigns the global hooks; a host that does sees
// each new scripter of a default language created, and each scripter loaded.
TEST(ScripterComponents, GlobalHooksSeeScriptersCreatedAndLoaded) {
    std::vector<const TatCustomScripter*> created;
    std::vector<const TatCustomScripter*> loaded;
    auto onCreate = [&](TatCustomScripter& s) {
        created.push_back(&s);
        EXPECT_TRUE(s.PropertyExists("True")) << "called at the end of construction";
    };
    auto onLoaded = [&](TatCustomScripter& s) { loaded.push_back(&s); };
    // These hooks are process-wide. The Reset destructor clears them so that later tests see no
    // hooks.
    OnGlobalScripterCreate() = TScripterNotifyEvent::call(&onCreate);
    OnGlobalScripterLoaded() = TScripterNotifyEvent::call(&onLoaded);
    struct Reset {
        ~Reset() {
            OnGlobalScripterCreate() = {};
            OnGlobalScripterLoaded() = {};
        }
    } reset;
    TatCustomScripter custom;
    TraDizedier ide;
    // Only the IDE scripter is reported as created. The plain scripter, with no default language,
    // is not.
    EXPECT_EQ(created, std::vector<const TatCustomScripter*>{&ide});
    EXPECT_TRUE(loaded.empty());
    // The loaded hook fires for the plain scripter when Loaded is called, and for the IDE scripter
    // when ApplyIdeScripterSettings is called.
    custom.Loaded();
    ApplyIdeScripterSettings(ide);
    EXPECT_EQ(loaded, (std::vector<const TatCustomScripter*>{&custom, &ide}));
}

} // namespace
} // namespace vorn::test

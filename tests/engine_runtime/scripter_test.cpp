// The scripter's contract through its public API: set-up, forwarding to the
// current script, error events and texts, running state, script files.

#include "code_builder.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/scripter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// A script unit for the scripter: hand-made code run by a real machine, with
// the run-time error path going through the scripter as a compiled unit's does.
class ScriptUnit : public ScripterScript {
public:
    // Routes run-time errors raised while the machine runs to the owning scripter's
    // InternalRuntimeError, passing the ScriptUnit. These errors therefore get the scripter's
    // message format, handler call and exception type, just as a compiled unit's errors do.
    struct Unit : FakeScript {
        ScriptUnit* owner = nullptr;
        void runtimeError(const QString& message) override {
            owner->m_scripter.InternalRuntimeError(message, owner);
        }
    };

    // The machine is created on &unit after owner and scripter are set. unit.machine can only be
    // filled in once make_unique has returned.
    explicit ScriptUnit(TatCustomScripter& scripter) : m_scripter(scripter) {
        unit.owner = this;
        unit.scripter = &scripter;
        vm = std::make_unique<TatVirtualMachine>(&unit);
        unit.machine = vm.get();
    }

    // Declared before vm, so vm is destroyed first while the unit it was built on still exists.
    Unit unit;
    std::unique_ptr<TatVirtualMachine> vm;
    QString unitName;
    bool debugScript = false;
    // Count calls to Compile and Clear. Compiled reports true once Compile has run at least once.
    int compiles = 0;
    int clears = 0;

    VirtualMachineScript* MachineScript() override { return &unit; }
    TatVirtualMachine* Machine() const override { return vm.get(); }
    TScriptLanguage Language() const override { return slPascal; }
    const QStringList& SourceCode() const override { return m_source; }
    void SetSourceCode(const QStringList& lines) override { m_source = lines; }
    QString FileName() const override { return m_fileName; }
    void SetFileName(const QString& fileName) override { m_fileName = fileName; }
    QString UnitName() const override { return unitName; }
    TraDizediInfo* ScriptInfo() const override { return nullptr; }
    // The first instruction of the hand-built program in unit.code.
    TSimplifiedCode* FirstInstruction() const override { return unit.code.first(); }
    bool IsDebugScript() const override { return debugScript; }
    bool IsCompiling() const override { return false; }
    bool Compiled() const override { return compiles > 0; }
    bool SilentCompiled() const override { return false; }
    void SetSilentCompiled(bool) override {}
    void Compile() override { ++compiles; }
    void SilentCompile() override {}
    void Clear() override { ++clears; }
    bool ExpandedDebugInfo() const override { return true; }
    void ExpandDebugInfo(bool) override {}
    // Every code position maps to row 0 and column 0.
    void GetRowColFromSource(int, int& row, int& col) const override { row = col = 0; }
    void LoadCodeFromFile(const QString&) override {}

private:
    // Held by reference, so the scripter must outlive the unit.
    TatCustomScripter& m_scripter;
    QStringList m_source;
    QString m_fileName;
};

// Ignores the language, so every script the scripter creates is a ScriptUnit.
std::unique_ptr<ScripterScript> makeUnit(TatCustomScripter& scripter, TScriptLanguage) {
    return std::make_unique<ScriptUnit>(scripter);
}

// Installs the test script units for one test.
struct WithScriptUnits {
    // Captured in the member initializer, which runs before the constructor body installs
    // makeUnit. The destructor puts it back, so later tests get the previous factory.
    ScriptUnitFactory saved = GetScriptUnitFactory();
    WithScriptUnits() { SetScriptUnitFactory(&makeUnit); }
    ~WithScriptUnits() { SetScriptUnitFactory(saved); }
};

// The message of the engine exception a call raises, with its class name.
template <class F> std::pair<QString, QString> errorOf(F&& f) {
    // Returns an empty pair when f does not throw, so a test that expects an error fails on an
    // empty string. Exceptions not derived from Exception pass through.
    try {
        f();
    } catch (const Exception& e) {
        return {e.className(), e.message()};
    }
    return {};
}

// Main block: global 0 := global 0 + 1, then 1 div global 1 (fails while
// global 1 is 0). "Ok" returns 5.
void buildProgram(CodeBuilder& c, FakeScript& script) {
    // Two globals, which the machine's stack slots 0 and 1 hold as the later tests read them.
    script.globals = 2;
    c.globalPrepare(2);
    // Jumps over Ok's body. The target is filled in below once here() gives the start of the main
    // block.
    TSimplifiedCode& skip = c.jump(inJump, 0);
    // Ok has one local: it stores 5 in it and returns that value.
    c.prepare("Ok", 1);
    c.pushInt(5);
    c.storeVar(0);
    c.pushVar(0);
    c.ret();
    skip.vInteger = c.here();
    c.prepare("___MAIN___", 0);
    c.pushGlobal(0);
    c.pushInt(1);
    c.op(inOperAdd);
    c.storeGlobal(0);
    // Computes 1 div global 1 and drops the quotient, so the block only succeeds while global 1 is
    // nonzero.
    c.pushInt(1);
    c.pushGlobal(1);
    c.op(inOperDiv);
    c.drop(1);
    c.ret();
}

TEST(Scripter, FreshScripterSettings) {
    TraDizedier ide;
    EXPECT_EQ(ide.LibOptions().SearchPath, QStringList({"$(CURDIR)", "$(APPDIR)"}));
    EXPECT_FALSE(ide.LibOptions().UseScriptFiles);
    EXPECT_EQ(ide.DefaultLanguage(), slPascal);
    EXPECT_TRUE(ide.ShortBooleanEval());
    EXPECT_TRUE(ide.OptionExplicit());
    EXPECT_FALSE(ide.SaveCompiledCode());
    EXPECT_FALSE(ide.AllowDLLCalls());
    EXPECT_TRUE(ide.EventSupport());
    // Turning event support off clears exactly the 0x100 bit from the filter.
    EXPECT_EQ(ide.TypeInfoFilter(), 343806u | 0x100u);
    ide.SetEventSupport(false);
    EXPECT_EQ(ide.TypeInfoFilter(), 343806u);
    // Boolean constants are found regardless of case.
    EXPECT_TRUE(ide.PropertyExists("True"));
    EXPECT_TRUE(ide.PropertyExists("false"));
    EXPECT_EQ(ide.InternalInstance()->Name(), "TatInternalObject");
    EXPECT_EQ(ide.ProductVersion(), "7.33");

    // A plain TatCustomScripter starts with both options off, unlike TraDizedier.
    TatCustomScripter custom;
    EXPECT_FALSE(custom.ShortBooleanEval());
    EXPECT_FALSE(custom.OptionExplicit());
}

// No script factory is installed, so there is no default script. Operations on the single script
// raise an internal error, while Compile, DeclareEventHandler and ExecuteSubroutine return quietly
// with 0 or an empty Variant.
TEST(Scripter, WithoutScriptUnitSingleScriptOperationsReportIt) {
    TraDizedier s;
    ASSERT_EQ(s.CurrentScript(), nullptr);
    const auto [cls, message] = errorOf([&] { s.SetSourceCode({"begin end."}); });
    EXPECT_EQ(cls, "EatInternalError");
    EXPECT_EQ(message, "INTERNAL ERROR\r\nDefault script is not available");
    EXPECT_EQ(errorOf([&] { s.CheckMachine(); }).second, message);
    EXPECT_NO_THROW(s.Compile());
    EXPECT_EQ(s.DeclareEventHandler("X"), 0);
    EXPECT_EQ(s.ExecuteSubroutine("Calculate").kind(), varEmpty);
}

TEST(Scripter, RegistersObjectsConstantsAndMethodsOnTheInternalClass) {
    TraDizedier s;
    s.AddConstant("Answer", Variant(42));
    // Registered as Answer and found as answer: names on the internal class are matched without
    // regard to case.
    TatProperty* answer = s.InternalClass()->PropertyByName(u"answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->FValue.toInt32(), 42);
    std::int32_t host = 3;
    // The variable is bound to the address of host, so host must stay alive while the property
    // exists.
    s.AddVariable("Counter", &host);
    EXPECT_TRUE(s.PropertyExists("COUNTER"));
    s.RemoveProperty("Counter");
    EXPECT_FALSE(s.PropertyExists("Counter"));
    TatMethod* m = s.DefineMethod("Hello", 2, tkString, nullptr, {}, false, 1, "A: Integer; B: string");
    EXPECT_EQ(s.InternalClass()->MethodByName(u"hello"), m);
    EXPECT_EQ(m->ArgCount(), 2);
    // AddFunction with no arguments always refuses and points to SetProc.
    EXPECT_EQ(errorOf([&] { s.AddFunction(); }).second, "Definition ERROR\r\nUse SetProc instead");
}

// The handler name is the instance name plus the property name with a leading On removed, in any
// case: onclick gives Button1click. AfterPost is appended whole, and the single letter O has
// nothing removed.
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

TEST(Scripter, CompileErrorTexts) {
    WithScriptUnits units;
    TraDizedier s;
    auto* script = static_cast<ScriptUnit*>(s.CurrentScript());
    ASSERT_NE(script, nullptr);

    // The message is the text, a period, CRLF and Source position: row,col.
    auto [cls, message] = errorOf([&] { s.InternalCompileError("Syntax error", 3, 7, script); });
    EXPECT_EQ(cls, "EatCompileError");
    EXPECT_EQ(message, "Syntax error.\r\nSource position: 3,7");

    // Once the unit has a name, the text is prefixed with Unit and that name.
    script->unitName = "Lib";
    message = errorOf([&] { s.InternalCompileError("M", 3, 7, script); }).second;
    EXPECT_EQ(message, "Unit Lib: M.\r\nSource position: 3,7");

    // The handler sees the prefixed message and may change it.
    QString seen;
    int seenRow = 0, seenCol = 0;
    // The handler receives the prefixed text without the period or position, plus the row and
    // column. The text it sets is what gets the suffix.
    auto rename = [&](TatCustomScripter&, QString& msg, int row, int col, bool&) {
        seen = msg;
        seenRow = row;
        seenCol = col;
        msg = "Changed";
    };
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

    // Debug scripts (watches) never reach the host's handler.
    script->debugScript = true;
    EXPECT_EQ(errorOf([&] { s.InternalCompileError("M", 1, 1, script); }).first, "EatCompileError");
}

TEST(Scripter, RunsEntryRoutinesInAnyCaseAndKeepsGlobalsBetweenRuns) {
    WithScriptUnits units;
    TraDizedier s;
    auto* script = static_cast<ScriptUnit*>(s.CurrentScript());
    buildProgram(script->unit.code, script->unit);
    // Entry routines are found whatever their case.
    EXPECT_EQ(s.ExecuteSubroutine("ok").toInt32(), 5);
    EXPECT_EQ(s.ExecuteSubroutine("OK").toInt32(), 5);
    // Slot 1 is global 1. Setting it to 1 lets the division succeed, so Execute runs the main
    // block once and ExecuteSubroutine with an empty name runs it again, leaving global 0 at 2.
    script->vm->StackSlot(1) = Variant(1); // let the main block divide by one
    EXPECT_NO_THROW(s.Execute());
    EXPECT_NO_THROW(s.ExecuteSubroutine(""));
    EXPECT_EQ(script->vm->StackSlot(0).toInt32(), 2);
    EXPECT_FALSE(s.Running());
}

TEST(Scripter, RuntimeErrorTextsAndPositions) {
    WithScriptUnits units;
    TraDizedier s;
    auto* script = static_cast<ScriptUnit*>(s.CurrentScript());
    buildProgram(script->unit.code, script->unit);
    // The program ends with div, drop and ret, so counting two back from here() reaches the
    // division's row.
    const int divRow = script->unit.code.here() - 2; // 1-based row of the inOperDiv

    QString seen;
    int seenRow = -1, seenCol = -1;
    auto record = [&](TatCustomScripter&, QString& msg, int row, int col, bool&) {
        seen = msg;
        seenRow = row;
        seenCol = col;
    };
    s.OnRuntimeError = TScriptErrorEvent::call(&record);

    // Global 1 is still 0, so the main block's division fails and the error comes through
    // Unit::runtimeError.
    try {
        s.Execute();
        FAIL() << "division by zero ran";
    } catch (const EraDizedierRuntime& e) {
        EXPECT_EQ(e.Row(), divRow);
        EXPECT_EQ(e.Col(), 1 + int(inOperDiv));
        // The exception keeps the exact text the handler saw and wraps it as RUNTIME ERROR, the
        // text and Position: row, col, each on its own line.
        EXPECT_EQ(e.OriginalMessage(), seen);
        EXPECT_EQ(
            e.message(),
            QStringLiteral("RUNTIME ERROR\r\n%1\r\nPosition: %2, %3").arg(seen).arg(e.Row()).arg(e.Col()));
    }
    EXPECT_EQ(seenRow, divRow);

    // An unknown entry routine fails before anything runs: position 0, 0,
    // not the position the earlier run failed at.
    script->unitName = "Lib";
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
    // The handler is called for this error too, with position 0, 0.
    EXPECT_EQ(seenRow, 0);
    EXPECT_EQ(seenCol, 0);

    auto silence = [](TatCustomScripter&, QString&, int, int, bool& show) { show = false; };
    s.OnRuntimeError = TScriptErrorEvent::call(&silence);
    // Clearing show turns a run-time error into EAbort as well.
    EXPECT_EQ(errorOf([&] { s.Execute(); }).first, "EAbort");
}

TEST(Scripter, ScriptAddressedRoutinesOnlyReachScriptsOfThisScripter) {
    WithScriptUnits units;
    TraDizedier s;
    auto* script = static_cast<ScriptUnit*>(s.CurrentScript());
    buildProgram(script->unit.code, script->unit);
    // The decimal address of this scripter's script in brackets selects that script. An address 16
    // bytes off, 0, or text that is not a number finds nothing and returns an empty Variant
    // without raising.
    const QString address = QString::number(reinterpret_cast<std::uintptr_t>(script));
    EXPECT_EQ(s.ExecuteSubroutine("[" + address + "]Ok").toInt32(), 5);
    const QString forged = QString::number(reinterpret_cast<std::uintptr_t>(script) + 16);
    EXPECT_EQ(s.ExecuteSubroutine("[" + forged + "]Ok").kind(), varEmpty);
    EXPECT_EQ(s.ExecuteSubroutine("[0]Ok").kind(), varEmpty);
    EXPECT_EQ(s.ExecuteSubroutine("[junk]Ok").kind(), varEmpty);
}

TEST(Scripter, RunningChangedFiresOnceWhenARunStartsAndOnceWhenItEnds) {
    WithScriptUnits units;
    TraDizedier s;
    auto* script = static_cast<ScriptUnit*>(s.CurrentScript());
    buildProgram(script->unit.code, script->unit);
    std::vector<bool> states;
    // Records Running() at each notification, so the sequence true, false shows one call at the
    // start of the run and one at the end.
    auto record = [&](TatVirtualMachine&) { states.push_back(s.Running()); };
    s.OnRunningChanged = TMachineNotifyEvent::call(&record);
    s.ExecuteSubroutine("Ok");
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    // Setting Paused while nothing runs only sets the flags.
    int hooks = 0;
    auto hook = [&](TatCustomScripter&) { ++hooks; };
    s.OnSingleDebugHook = TScripterNotifyEvent::call(&hook);
    s.SetPaused(true);
    EXPECT_TRUE(s.Paused());
    EXPECT_EQ(hooks, 0);
    // Reset so the scripter is not left paused.
    s.SetPaused(false);
}

TEST(Scripter, ClearAndCompileForwardToScripts) {
    WithScriptUnits units;
    TraDizedier s;
    auto* first = static_cast<ScriptUnit*>(s.CurrentScript());
    auto* second = static_cast<ScriptUnit*>(s.AddScript());
    // Clear empties PCode and reaches every script. SetCompiled and SetSourceCode act only on the
    // first script, which stays current after AddScript.
    s.PCode() = "bytes";
    s.Clear();
    EXPECT_TRUE(s.PCode().isEmpty());
    EXPECT_EQ(first->clears, 1);
    EXPECT_EQ(second->clears, 1);
    s.SetCompiled(true);
    EXPECT_EQ(first->compiles, 1);
    EXPECT_EQ(second->compiles, 0);
    s.SetSourceCode({"a", "b"});
    EXPECT_EQ(first->SourceCode(), QStringList({"a", "b"}));
}

// Each test gets a fresh temporary folder and scripter, with both file extensions set in SetUp.
class SearchPath : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TraDizedier s;

    // Creates an empty file and any missing parent folders. An ASSERT failure here returns only
    // from this helper.
    void touch(const QString& relative) {
        QDir().mkpath(QFileInfo(dir.filePath(relative)).absolutePath());
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        s.LibOptions().SourceFileExt = ".pas";
        s.LibOptions().CompiledFileExt = ".psc";
    }
};

TEST_F(SearchPath, CompiledFilePreferredWithinAFolderEarlierFoldersWin) {
    touch("a/Lib.pas");
    touch("b/Lib.pas");
    touch("b/Lib.psc");
    touch("b/Other.pas");
    // The blank entry and the trailing slash are both tolerated. Lib comes from a because earlier
    // folders win, even though b also has a compiled Lib.
    s.LibOptions().SearchPath = {"  ", dir.filePath("a"), dir.filePath("b") + "/"};
    EXPECT_EQ(s.FindScriptFile("Lib"), QFileInfo(dir.filePath("a/Lib.pas")).absoluteFilePath());
    EXPECT_EQ(s.FindScriptFile("Other"), QFileInfo(dir.filePath("b/Other.pas")).absoluteFilePath());
    // Searching b alone picks Lib.psc over Lib.pas, so the compiled file is preferred within a
    // folder.
    s.LibOptions().SearchPath = {dir.filePath("b")};
    EXPECT_EQ(s.FindScriptFile("Lib"), QFileInfo(dir.filePath("b/Lib.psc")).absoluteFilePath());
    // A name found nowhere gives an empty string.
    EXPECT_EQ(s.FindScriptFile("Missing"), QString());
}

TEST_F(SearchPath, CurrentFolderPlaceholderIgnoresCase) {
    touch("sub/Unit1.pas");
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    s.LibOptions().SearchPath = {"$(curdir)/sub"};
    const QString found = s.FindScriptFile("Unit1");
    // The working folder is restored right after the search. The paths are compared canonically so
    // a symlinked temporary folder still matches.
    QDir::setCurrent(saved);
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
              QFileInfo(dir.filePath("sub/Unit1.pas")).canonicalFilePath());
}

TEST_F(SearchPath, ProgramFolderPlaceholder) {
    // The test program's own folder holds no script named like this.
    s.LibOptions().SearchPath = {"$(APPDIR)/no-such-folder"};
    EXPECT_EQ(s.FindScriptFile("Unit1"), QString());
    s.LibOptions().SourceFileExt = "";
    s.LibOptions().CompiledFileExt = "";
    s.LibOptions().SearchPath = {"$(APPDIR)"};
    // On Linux, /proc/self/exe links to the running test program. With both extensions empty,
    // searching $(APPDIR) for that file's bare name must return the program itself.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    EXPECT_EQ(s.FindScriptFile(QFileInfo(self).fileName()), self);
}

} // namespace
} // namespace vorn::test

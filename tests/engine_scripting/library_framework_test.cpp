// Routine libraries: process-wide registration, instances per scripter,
// accessors and default instances, loading by name, removal, failing Init.

#include "engine/model/engine_errors.h"
#include "engine/runtime/library_framework.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtti/live_objects.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

int g_inits = 0;
int g_finalizes = 0;
QString g_nameDuringInit;
// A class TTestLibrary's Init marks with the library under registration.
TatClass* g_markedDuringInit = nullptr;

// Registers its own class with one routine, and a constant on the scripter.
class TTestLibrary : public ScripterLibrary<TTestLibrary> {
public:
    using ScripterLibrary::ScripterLibrary;
    static const rtti::ClassInfo& ClassInfo();
    // Counts each call, records the name the scripter reports while this Init runs, and marks
    // g_markedDuringInit if a test set it. Only then does it define the class and bind Twice, so
    // the tests can see the registration context that is active at that point.
    void Init() override {
        ++g_inits;
        g_nameDuringInit = Scripter()->LibraryNameUnderRegistration();
        if (g_markedDuringInit) Scripter()->Classes().SetLibraryContext(g_markedDuringInit);
        TatClass* cls = Scripter()->DefineClass(&ClassInfo());
        // Defines one integer-returning routine with one argument, bound to this instance, so
        // script calls run Twice on the library object the scripter created.
        cls->DefineMethod("Twice", 1, tkInteger, nullptr,
                          TMachineProc::bind<TTestLibrary, &TTestLibrary::Twice>(this));
    }
    // Counted so a test can check that removing an instance runs Finalize exactly once.
    void Finalize() override { ++g_finalizes; }
    // Doubles input argument 0 as an integer. For example, Twice(4) returns 8, and Twice(8)
    // returns 16 in the uses-clause test.
    void Twice(TatVirtualMachine& machine) {
        machine.ReturnOutputArg(Variant(machine.GetInputArgAsInteger(0) * 2));
    }
};
// Registered as a TraDizedierLibrary subclass under the name "TTestLibrary". With no
// StaticLibraryName, the library name comes from dropping the leading T, which gives
// "TestLibrary".
VORN_RTTI_CLASS(TTestLibrary, rtti::ClassBuilder<TTestLibrary, TraDizedierLibrary>("TTestLibrary"))
const rtti::ClassInfo& TTestLibrary::ClassInfo() {
    return rttiClassInfo(static_cast<const TTestLibrary*>(nullptr));
}

// Loaded by every scripter; named explicitly.
class TatAutoLibrary : public ScripterLibrary<TatAutoLibrary> {
public:
    using ScripterLibrary::ScripterLibrary;
    static const rtti::ClassInfo& ClassInfo();
    // Overrides the derived name, so the library is "Auto" rather than the class name less its T.
    static const char* StaticLibraryName() { return "Auto"; }
    // Defines only its class, with no routines. That is enough for the scripter to give it a
    // default instance and an accessor.
    void Init() override { Scripter()->DefineClass(&ClassInfo()); }
};
VORN_RTTI_CLASS(TatAutoLibrary, rtti::ClassBuilder<TatAutoLibrary, TraDizedierLibrary>("TatAutoLibrary"))
const rtti::ClassInfo& TatAutoLibrary::ClassInfo() {
    return rttiClassInfo(static_cast<const TatAutoLibrary*>(nullptr));
}

// Registers a class, a routine on the scripter and a constant, then fails.
template <bool Explicit> class TBrokenLibrary : public ScripterLibrary<TBrokenLibrary<Explicit>> {
public:
    using ScripterLibrary<TBrokenLibrary<Explicit>>::ScripterLibrary;
    static const rtti::ClassInfo& ClassInfo();
    // The template flag picks both the library name and the routine name. The explicit and
    // automatic instantiations can therefore coexist in one scripter without their names clashing.
    static const char* StaticLibraryName() { return Explicit ? "Broken" : "BrokenAuto"; }
    // Registers a class and a routine first and only then raises. The tests can then check that
    // the scripter takes back everything a failed Init left behind.
    void Init() override {
        TatCustomScripter* s = this->Scripter();
        s->DefineClass(&ClassInfo());
        s->DefineMethod(Explicit ? "BrokenRoutine" : "BrokenAutoRoutine", 0, tkNone, nullptr,
                        TMachineProc::bind<TBrokenLibrary, &TBrokenLibrary::Nothing>(this));
        // For an explicit load this surfaces as EatRuntimeError with this exact text. For an
        // automatic load it is recorded as "BrokenAuto: cannot start".
        RaiseRuntimeError("cannot start");
    }
    void Nothing(TatVirtualMachine&) {}
};
// Each instantiation needs its own RTTI registration with its own class name, because the tests
// look the two classes up separately by name.
VORN_RTTI_CLASS(TBrokenLibrary<true>,
                rtti::ClassBuilder<TBrokenLibrary<true>, TraDizedierLibrary>("TBrokenLibrary"))
VORN_RTTI_CLASS(TBrokenLibrary<false>,
                rtti::ClassBuilder<TBrokenLibrary<false>, TraDizedierLibrary>("TBrokenAutoLibrary"))
template <bool Explicit> const rtti::ClassInfo& TBrokenLibrary<Explicit>::ClassInfo() {
    // The null pointer only selects the overload by type; it is never dereferenced here.
    return rttiClassInfo(static_cast<const TBrokenLibrary<Explicit>*>(nullptr));
}

// The test program registers its libraries once, in this order, before its
// first library test creates a scripter.
void registerTestLibraries() {
    // Guard so that both fixtures can call this from SetUpTestSuite while the registrations run
    // only once per process.
    static bool done = false;
    if (done) return;
    done = true;
    // The second argument marks a library as explicit (true) or automatic (false). Automatic
    // libraries are created by every scripter. Explicit ones wait for a uses or imports clause or
    // a FindLibrary call.
    RegisterScripterLibrary(LibraryClassOf<TatAutoLibrary>(), false);
    RegisterScripterLibrary(LibraryClassOf<TTestLibrary>(), true);
    RegisterScripterLibrary(LibraryClassOf<TBrokenLibrary<true>>(), true);
    // Automatic, so every scripter built after this tries its Init at construction and records the
    // failure. That is why every Libraries test sees exactly one init error.
    RegisterScripterLibrary(LibraryClassOf<TBrokenLibrary<false>>(), false);
}

class Libraries : public ::testing::Test {
protected:
    // Must run before SetUp builds a scripter, because automatic libraries are instantiated when
    // the scripter is constructed.
    static void SetUpTestSuite() { registerTestLibraries(); }
    void SetUp() override {
        // Counters are reset before construction. TTestLibrary is explicit, so a fresh scripter
        // leaves both at zero.
        g_inits = g_finalizes = 0;
        // A new scripter for each test, held by unique_ptr so a test can destroy it mid-test and
        // check what is left alive.
        s = std::make_unique<TraDizedier>();
    }
    std::unique_ptr<TraDizedier> s;

    // Returns null when the library has no default instance. Lookup ignores case, since "auto"
    // finds the instance of "Auto".
    TatObject* defaultInstance(const QString& name) const { return s->DefaultInstances()->Find(name); }
    // The accessor is a method named after the library on the scripter's internal class; this
    // returns null when none is registered.
    TatMethod* accessor(const QString& name) const { return s->InternalClass()->MethodByName(name); }
};

// Row fields used here are the name, the argument count, the optional-argument count, the result
// kind, the by-reference argument indices, the hint and the routine.
TEST(RoutineTables, RowsRegisterInOrderAndARepeatedNameReplacesItsFirstRow) {
    using Row = RoutineRow<TTestLibrary>;
    // One routine pointer serves every row, because these checks look at metadata, not at
    // behaviour.
    constexpr auto twice = &routine<&TTestLibrary::Twice>;
    TatClasses classes;
    const Row distinct[] = {{"One", 1, 0, tkInteger, 0, {}, "A: Integer", twice},
                            {"Two", 2, 1, tkVariant, 1, {1}, nullptr, twice}};
    TatClass* cls = classes.AddClass("TDistinct");
    // Rows become methods in table order. The hint "A: Integer" supplies the argument definition
    // named "A".
    DefineRoutines<TTestLibrary>(cls, nullptr, distinct);
    ASSERT_EQ(cls->Methods().Count(), 2);
    EXPECT_EQ(cls->Methods().Items(0)->Name(), "One");
    EXPECT_EQ(cls->Methods().Items(0)->ArgDefs().Items(0).FName, "A");
    EXPECT_EQ(cls->Methods().Items(1)->FDefArgCount, 1);
    // By-reference index 1 becomes mask bit 1 << 1, which is 2.
    EXPECT_EQ(cls->Methods().Items(1)->FByRefArgMask, 2u);
    // Method lookup ignores case, so "TWO" finds "Two".
    EXPECT_EQ(cls->MethodByName(u"TWO"), cls->Methods().Items(1));

    // "SAME" matches "Same" ignoring case. The later row replaces the first one in place, so
    // position 0 takes the later name and its two arguments, and only two methods result.
    Row repeated[] = {{"Same", 1, 0, tkInteger, 0, {}, nullptr, twice},
                      {"Other", 0, 0, tkNone, 0, {}, nullptr, twice},
                      {"SAME", 2, 0, tkVariant, 0, {}, nullptr, twice}};
    TatClass* again = classes.AddClass("TRepeated");
    DefineRoutines<TTestLibrary>(again, nullptr, repeated);
    ASSERT_EQ(again->Methods().Count(), 2);
    EXPECT_EQ(again->Methods().Items(0)->Name(), "SAME");
    EXPECT_EQ(again->Methods().Items(0)->ArgCount(), 2);

    // The same table with another text registers that text.
    repeated[1].name = "Changed";
    TatClass* changed = classes.AddClass("TChanged");
    DefineRoutines<TTestLibrary>(changed, nullptr, repeated);
    EXPECT_NE(changed->MethodByName(u"Changed"), nullptr);
    EXPECT_EQ(changed->MethodByName(u"Other"), nullptr);
}

// At most one leading T, of either case, is removed. "T" becomes empty, and a name without a
// leading T is kept as it is.
TEST(LibraryNames, ClassNameLessALeadingT) {
    const struct {
        const char* className;
        const char* libraryName;
    } cases[] = {{"TatSystemLibrary", "atSystemLibrary"},
                 {"TraDizediBasedLibrary", "raDizediBasedLibrary"},
                 {"tLower", "Lower"},
                 {"Plain", "Plain"},
                 {"T", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DefaultLibraryName(c.className), c.libraryName) << c.className;
    EXPECT_EQ(LibraryClassOf<TTestLibrary>().LibraryName(), "TestLibrary");
    EXPECT_EQ(LibraryClassOf<TatAutoLibrary>().LibraryName(), "Auto");
}

// The list accepts the same class twice. FindByLibraryName ignores case and returns the first
// match. Removing a class that is not listed changes nothing, and removing a listed class takes
// out only its first entry.
TEST(LibraryList, FindsTheFirstMatchIgnoringCaseAndRemovesByExactClass) {
    TatLibraryList list;
    list.Add(&LibraryClassOf<TTestLibrary>(), true);
    TatLibraryListItem* second = list.Add(&LibraryClassOf<TTestLibrary>(), false);
    EXPECT_EQ(list.FindByLibraryName("testlibrary"), list.GetItem(0));
    EXPECT_EQ(list.FindByLibraryName("Nope"), nullptr);
    list.Remove(&LibraryClassOf<TatAutoLibrary>());
    EXPECT_EQ(list.Count(), 2);
    list.Remove(&LibraryClassOf<TTestLibrary>());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0), second);
    // An index past the end throws instead of returning null.
    EXPECT_THROW(list.GetItem(1), EListError);
}

TEST_F(Libraries, EveryScripterCreatesTheAutomaticLibrariesInRegistrationOrder) {
    // One instance per automatic library of the global list, in list order
    // (the engine's own libraries are among them).
    std::vector<const TraDizedierLibraryClass*> expected;
    // The expected order is the automatic entries of the global list, skipping BrokenAuto, whose
    // Init fails and whose instance is dropped.
    for (int i = 0; i < atLibraryList().Count(); ++i) {
        const TatLibraryListItem* item = atLibraryList().GetItem(i);
        if (!item->ExplicitLoad() && item->LibraryClass() != &LibraryClassOf<TBrokenLibrary<false>>())
            expected.push_back(item->LibraryClass());
    }
    ASSERT_EQ(s->LibInstances().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(&s->LibInstances()[i]->LibraryClass(), expected[i]) << i;
    TraDizedierLibrary* autoLib = s->FindLibraryByClass(LibraryClassOf<TatAutoLibrary>());
    ASSERT_NE(autoLib, nullptr);
    EXPECT_EQ(autoLib->LibraryName(), "Auto");
    EXPECT_EQ(autoLib->Scripter(), s.get());
    // A default instance named after the library, of the library's own class,
    // and an accessor method of the same name on the internal class.
    TatObject* instance = defaultInstance("auto");
    ASSERT_NE(instance, nullptr);
    // The default instance wraps the library object itself, so script calls through it reach this
    // instance.
    EXPECT_EQ(instance->FInstance, autoLib);
    ASSERT_NE(instance->FatClass, nullptr);
    EXPECT_EQ(instance->FatClass->Name(), "TatAutoLibrary");
    TatMethod* get = accessor("Auto");
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->ArgCount(), 0);
    // The accessor takes no arguments and returns an object typed with the library's own class
    // info.
    EXPECT_EQ(get->FResultDataType, tkClass);
    EXPECT_EQ(get->FResultClass, &TatAutoLibrary::ClassInfo());
    // The library counts as a live object as long as the scripter holds it.
    EXPECT_TRUE(LiveObjects::contains(reinterpret_cast<std::uintptr_t>(autoLib)));
    // Explicit libraries wait for a uses clause.
    EXPECT_EQ(s->FindLibraryByClass(LibraryClassOf<TTestLibrary>()), nullptr);
    EXPECT_EQ(accessor("TestLibrary"), nullptr);
}

TEST_F(Libraries, AutomaticLibraryThatFailsIsLeftOutWithEverythingItRegistered) {
    // The error text is the library name, a colon and a space, then the message Init raised.
    ASSERT_EQ(s->LibraryInitErrors().size(), 1);
    EXPECT_EQ(s->LibraryInitErrors()[0], "BrokenAuto: cannot start");
    EXPECT_EQ(s->FindLibraryByClass(LibraryClassOf<TBrokenLibrary<false>>()), nullptr);
    EXPECT_EQ(accessor("BrokenAuto"), nullptr);
    EXPECT_EQ(accessor("BrokenAutoRoutine"), nullptr);
    EXPECT_EQ(defaultInstance("BrokenAuto"), nullptr);
    // The failed library's class, routine, accessor and default instance are all gone, while Auto,
    // registered before it, is intact.
    EXPECT_EQ(s->ClassByName("TBrokenAutoLibrary"), nullptr);
    EXPECT_NE(defaultInstance("Auto"), nullptr);
}

TEST_F(Libraries, LoadLibraryByNameInAnyCaseRunsInitOnce) {
    // A second argument of true also gives a default instance (false gives only the accessor). A
    // third argument of true returns null instead of throwing for an unknown name.
    TraDizedierLibrary* lib = s->FindLibrary("testlibrary", true, false);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(g_nameDuringInit, "TestLibrary");
    // The name under registration is set only while Init runs and is empty again afterwards.
    EXPECT_EQ(s->LibraryNameUnderRegistration(), "");
    EXPECT_EQ(s->FindLibrary("TESTLIBRARY", true, false), lib);
    // Asking again by either call returns the existing instance without running Init a second
    // time.
    EXPECT_EQ(s->LoadLibrary2("TestLibrary", false), lib);
    EXPECT_EQ(g_inits, 1);
    // An instance loaded on demand is appended after the automatic ones.
    EXPECT_EQ(s->LibInstances().back(), lib);

    TatClass* cls = s->ClassByName("TTestLibrary");
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->MethodByName(u"Twice"), nullptr);
    // A routine defined during Init takes the library name as its context.
    EXPECT_EQ(cls->MethodByName(u"Twice")->FLibContext, "TestLibrary");
    EXPECT_EQ(defaultInstance("TestLibrary")->FatClass, cls);
}

// The registry remembers that no library was under registration; the
// library's registration must not leave it believing so.
TEST_F(Libraries, ClassMarkedOutsideALibraryTakesTheNameOfOneRegisteredLater) {
    TatClass* cls = s->Classes().AddClass("TMarked");
    // Marked while no library is being registered, so the context stays null.
    s->Classes().SetLibraryContext(cls);
    EXPECT_TRUE(cls->FLibContext.isNull());
    g_markedDuringInit = cls;
    // Clears the global even if an assertion below returns early, so a later TTestLibrary Init
    // cannot mark a class from a finished test.
    const ScopeExit unmark([] { g_markedDuringInit = nullptr; });
    ASSERT_NE(s->FindLibrary("TestLibrary", true, false), nullptr);
    // Init marked this class while "TestLibrary" was under registration, so it now carries that
    // name.
    EXPECT_EQ(cls->FLibContext, "TestLibrary");
    // And the registration's end: a class marked afterwards takes none.
    TatClass* later = s->Classes().AddClass("TLater");
    // Once registration has ended, marking a class gives it no context again.
    s->Classes().SetLibraryContext(later);
    EXPECT_TRUE(later->FLibContext.isNull());
}

TEST_F(Libraries, ImportsGiveTheAccessorButNoDefaultInstance) {
    // Loading with false for the default instance matches an imports clause: the library can be
    // reached only by its qualified name.
    TraDizedierLibrary* lib = s->FindLibrary("TestLibrary", false, false);
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(accessor("TestLibrary"), nullptr);
    EXPECT_EQ(defaultInstance("TestLibrary"), nullptr);
    // The instance is still created and live, even without a default instance.
    EXPECT_TRUE(LiveObjects::contains(reinterpret_cast<std::uintptr_t>(lib)));
}

TEST_F(Libraries, RemovedLibraryLosesAccessorAndDefaultInstanceAndLoadsAfresh) {
    TraDizedierLibrary* lib = s->FindLibrary("TestLibrary", true, false);
    // Removal runs Finalize and drops the accessor, the default instance and the instance entry,
    // but leaves the object allocated.
    s->RemoveLibraryInstance(lib, "TestLibrary");
    EXPECT_EQ(g_finalizes, 1);
    EXPECT_EQ(accessor("TestLibrary"), nullptr);
    EXPECT_EQ(defaultInstance("TestLibrary"), nullptr);
    EXPECT_EQ(s->FindLibraryByClass(LibraryClassOf<TTestLibrary>()), nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(lib);
    delete lib; // the caller frees a removed instance
    EXPECT_FALSE(LiveObjects::contains(address));

    // A fresh load runs Init again, and the new default instance wraps the new object, not the
    // deleted one.
    TraDizedierLibrary* again = s->FindLibrary("TestLibrary", true, false);
    EXPECT_EQ(g_inits, 2);
    ASSERT_NE(defaultInstance("TestLibrary"), nullptr);
    EXPECT_EQ(defaultInstance("TestLibrary")->FInstance, again);
    EXPECT_NE(accessor("TestLibrary"), nullptr);
}

TEST_F(Libraries, UnknownLibrary) {
    // With the third argument true, an unknown name gives null. With it false, the same lookup
    // throws.
    EXPECT_EQ(s->FindLibrary("Nope", true, true), nullptr);
    try {
        s->FindLibrary("Nope", true, false);
        FAIL();
    } catch (const EatInternalError& e) {
        // The internal-error text has a fixed header line, a CRLF, then the message naming the
        // library.
        EXPECT_EQ(e.message(), "INTERNAL ERROR\r\nLibrary 'Nope' not found");
    }
    // The host's handler is the last resort.
    TraDizedierLibrary* given = s->LibInstances()[0];
    // The handler sets the out-parameter and the handled flag only for "Nope" and leaves any other
    // name to the usual failure.
    auto handler = [&](TatCustomScripter&, const QString& name, bool, TraDizedierLibrary*& lib,
                       bool& handled) {
        if (name == "Nope") {
            lib = given;
            handled = true;
        }
    };
    s->OnLoadLibrary = TLoadLibraryEvent::call(&handler);
    // The handler is consulted once the built-in lookup finds nothing, and its answer is returned
    // as is.
    EXPECT_EQ(s->FindLibrary("Nope", true, false), given);
}

TEST_F(Libraries, LibraryWhoseInitFailsIsRemovedSoLaterUseFailsClearly) {
    try {
        // The exception from Init reaches the caller with its own type and message, not wrapped as
        // an internal error.
        s->FindLibrary("Broken", true, false);
        FAIL() << "the failing Init was not reported";
    } catch (const EatRuntimeError& e) {
        EXPECT_EQ(e.message(), "cannot start");
    }
    // After the failure the instance, accessor, routine and class are all removed, and the
    // registration name is cleared.
    EXPECT_EQ(s->FindLibraryByClass(LibraryClassOf<TBrokenLibrary<true>>()), nullptr);
    EXPECT_EQ(accessor("Broken"), nullptr);
    EXPECT_EQ(accessor("BrokenRoutine"), nullptr);
    EXPECT_EQ(s->ClassByName("TBrokenLibrary"), nullptr);
    EXPECT_EQ(s->LibraryNameUnderRegistration(), "");
    // Asking again tries again (and fails again), never answers a half library.
    EXPECT_THROW(s->FindLibrary("Broken", true, false), EatRuntimeError);
}

TEST_F(Libraries, DestroyedScripterLeavesNoLiveLibrary) {
    // The address is taken before destruction, because the pointer cannot be read afterwards.
    const auto address = reinterpret_cast<std::uintptr_t>(s->LibInstances()[0]);
    s.reset();
    EXPECT_FALSE(LiveObjects::contains(address));
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// Library routines from Pascal: unqualified through the default instance,
// qualified through the accessor, and only qualified after an imports clause.
class LibraryCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTestLibraries(); }
    // Only the Init counter matters to these tests. The fixture's scripter member is built anew
    // for each test.
    void SetUp() override { g_inits = 0; }
    TraDizedier s;

    // Splits the source at newlines, runs the main block through ExecuteSubroutine with an empty
    // name, then reads the named global. The global is assumed to exist, since the lookup result
    // is dereferenced without a check.
    Variant global(const char* source, const char* name) {
        s.SetSourceCode(QString::fromUtf8(source).split('\n'));
        s.ExecuteSubroutine(QString());
        return s.ScriptInfo()->Globals().FindByName(QString::fromUtf8(name))->Value();
    }
};

TEST_F(LibraryCalls, UsesClauseGivesQualifiedAndUnqualifiedCalls) {
    const char* source = "uses TestLibrary;\n"
                         "var\n"
                         "  A, B: integer;\n"
                         "begin\n"
                         "  A := Twice(4);\n"
                         "  B := testlibrary.Twice(A);\n"
                         "end.";
    // Twice(4) puts 8 in A, and the qualified call doubles A to 16. The mixed-case qualifier shows
    // the name matches ignoring case.
    EXPECT_EQ(global(source, "B").toInt32(), 16);
    // Both calls go through one instance, loaded once by the uses clause.
    EXPECT_EQ(g_inits, 1);
}

TEST_F(LibraryCalls, ImportsClauseGivesOnlyQualifiedCalls) {
    EXPECT_EQ(
        global("imports TestLibrary;\nvar\n  A: integer;\nbegin\n  A := TestLibrary.Twice(21);\nend.", "A")
            .toInt32(),
        42);
    // With only imports there is no default instance, so an unqualified Twice does not resolve and
    // compilation fails.
    s.SetSourceCode({"imports TestLibrary;", "var", "  A: integer;", "begin", "  A := Twice(21);", "end."});
    EXPECT_THROW(s.Compile(), EatCompileError);
}

TEST_F(LibraryCalls, UnknownOrFailingLibraryInAUsesClauseIsACompileError) {
    QString message;
    // The handler keeps the latest message, so each check reads the error from the preceding
    // Compile.
    auto record = [&](TatCustomScripter&, QString& msg, int, int, bool&) { message = msg; };
    s.OnCompileError = TScriptErrorEvent::call(&record);
    s.SetSourceCode({"uses Nowhere;", "begin", "end."});
    EXPECT_THROW(s.Compile(), EatCompileError);
    EXPECT_TRUE(message.contains("Library 'Nowhere' not found")) << message.toStdString();
    // For a library whose Init fails, the message Init raised is carried into the compile error.
    s.SetSourceCode({"uses Broken;", "begin", "  BrokenRoutine;", "end."});
    EXPECT_THROW(s.Compile(), EatCompileError);
    EXPECT_TRUE(message.contains("cannot start")) << message.toStdString();
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

TEST(LibraryUnits, AUnitThatUsesItselfIsACircularReference) {
    TraDizedier s;
    QString message;
    auto record = [&](TatCustomScripter&, QString& msg, int, int, bool&) { message = msg; };
    s.OnCompileError = TScriptErrorEvent::call(&record);
    // The script is given the unit name it then lists in its own uses clause.
    s.CurrentScript()->SetUnitName("Loop");
    s.SetSourceCode({"uses Loop;", "begin", "end."});
    EXPECT_THROW(s.Compile(), EatCompileError);
    EXPECT_TRUE(message.contains("Circular reference for unit Loop.")) << message.toStdString();
}

TEST(LibraryUnits, ScriptFilesBecomeLibrariesOfTheirRoutines) {
    QTemporaryDir dir;
    QFile file(dir.filePath("Helpers.pas"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The unit defines Help, which adds 1, and has an empty main block.
    file.write("function Help(X: Integer): Integer;\nbegin Result := X + 1;\nend;\n\nbegin\nend.\n");
    file.close();
    TraDizedier s;
    // Script files are searched only when enabled, with the given extension, in the listed
    // directories, so "uses Helpers" resolves to Helpers.pas.
    s.LibOptions().UseScriptFiles = true;
    s.LibOptions().SourceFileExt = ".pas";
    s.LibOptions().SearchPath = {dir.path()};
    s.SetSourceCode({"uses Helpers;", "var R: Variant;", "begin R := Help(41);", "end."});
    s.ExecuteSubroutine(QString());
    // Help(41) gives 42 through an unqualified call.
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"R")->Value().toInt32(), 42);
    // The loaded unit joins the main script in Scripts and is the single entry in LoadedScripts.
    EXPECT_EQ(s.Scripts().Count(), 2);
    ASSERT_EQ(s.LoadedScripts().size(), 1u);
    // Asked again, the same library answers.
    EXPECT_EQ(s.FindLibrary("Helpers", true, true), s.FindLibrary("helpers", true, true));
    // A loaded unit destroyed through the collection leaves the list too.
    s.Scripts().Delete(s.LoadedScripts().front());
    EXPECT_TRUE(s.LoadedScripts().empty());
}

} // namespace
} // namespace vorn::test

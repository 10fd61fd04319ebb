// Whole scripts through the scripter: jumps out of try blocks, index bounds,
// refused huge results, root objects, external routines, the compiled-code
// stream, script libraries and script-based classes, and event properties.

#include "debugger_fake_ui.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/event_broker.h"
#include "engine/scripting/lib_general.h"
#include "engine/scripting/line_breaks.h"
#include "engine/scripting/script_library.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtti/live_objects.h"
#include "tests/engine_scripting/script_runner.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <climits>

namespace vorn {
namespace {

// One table row for expectScripts: the script source, read as UTF-8, and the exact text expected
// back, compared as std::string so a mismatch prints both sides.
struct Script {
    // The source has to declare a global named R whenever the run is expected to succeed, because
    // ScriptRun dereferences the lookup of R without a null check.
    const char* source;
    const char* expected; // global R as text, or the run-time error's message
};

// Runs `source` as the current script: R's text, or the run-time error's message.
class ScriptRun {
public:
    // Runs the script through the runner. A non-empty error message is returned as it stands.
    // Otherwise the run went through, and the value of the global R is returned as text.
    QString operator()(const QString& source) {
        const QString error = runner.runError(source);
        // An empty message means the run finished, so only then is R read; a script that fails
        // never reaches the R lookup.
        if (!error.isEmpty()) return error;
        // VarToStr turns any variant kind into text, so integer, boolean and string results all
        // compare as strings, for example True reads "True" and 7500 reads "7500".
        return VarToStr(scripter.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value());
    }
    // Owns the scripter that each call uses, so one ScriptRun object keeps its registered objects
    // and switches (such as allowed DLL calls) across several calls.
    test::ScriptRunner runner;
    // Bound to the runner's scripter at construction. It must stay declared after runner, because
    // members are initialised in declaration order and the reference would otherwise bind to an
    // unbuilt object.
    TraDizedier& scripter = runner.scripter;
};

// Adds a script unit of that name and source to the scripter.
TraDizedi* addUnit(TraDizedier& s, const QString& name, const QString& source) {
    // AddScript appends a new script to the scripter's list, next to the current script. The unit
    // name given here is the one `uses` clauses and qualified calls such as Util.Bump resolve.
    TraDizedi* unit = s.AddScript();
    unit->SetUnitName(name);
    // Only the source is set here and nothing is compiled; the callers compile later, either
    // explicitly or through a run.
    unit->SetSourceText(source);
    return unit;
}

// The message of the run-time error running `routine` ends in; empty when it runs through.
QString runtimeErrorOf(TraDizedier& s, const QString& routine) {
    // An empty routine name runs the script's main block, as every caller in this file passes it
    // for that purpose.
    try {
        s.ExecuteSubroutine(routine);
    } catch (const EraDizedierRuntime& e) {
        // Keeps the text before the first " when evaluating". For example, "'abs' is no longer
        // available when evaluating …" becomes "'abs' is no longer available". If the marker is
        // absent, section returns the whole message.
        return e.OriginalMessage().section(QStringLiteral(" when evaluating"), 0, 0);
    }
    // Reached when the routine ran through. The empty result then fails any comparison against an
    // expected message.
    return QString();
}

// Each case gets a fresh ScriptRun, so no globals, compiled code or settings carry from one script
// to the next. The source is streamed into the failure output to name the failing case.
void expectScripts(std::initializer_list<Script> cases) {
    for (const Script& c : cases) {
        ScriptRun run;
        EXPECT_EQ(run(QString::fromUtf8(c.source)).toStdString(), c.expected) << c.source;
    }
}

// Every way of leaving a protected block (continue, break, exit) has to run the finally code
// first. In the first case, i=1 gives b1 then f1, continue at i=2 gives f2, and break at i=3 gives
// f3, so the result is "b1f1f2f3e". The nested case runs the inner finally (a) before the outer
// one (b) on each pass, including the pass that breaks. Break inside try..except runs no except
// block, giving "1e".
TEST(ScriptJumps, LoopJumpsRunFinallyBlocksInOrder) {
    expectScripts({
        {"var R: string; i: Integer;\nbegin R := '';\n for i := 1 to 3 do\n  try\n   if i = 2 then "
         "continue;\n"
         "   if i = 3 then break;\n   R := R + 'b' + IntToStr(i);\n  finally\n   R := R + 'f' + "
         "IntToStr(i);\n  end;\n"
         " R := R + 'e';\nend.",
         "b1f1f2f3e"},
        {"var R: string; i: Integer;\nbegin R := '';\n i := 0;\n while True do begin\n  i := i + 1;\n  try\n"
         "   try\n    if i = 2 then break;\n   finally R := R + 'a'; end;\n  finally R := R + 'b'; end;\n "
         "end;\n"
         " R := R + 'e';\nend.",
         "ababe"},
        {"var R: string;\nprocedure P;\nbegin\n try\n  R := R + 'p';\n  exit;\n  R := R + 'x';\n finally\n"
         "  R := R + 'f';\n end;\n R := R + 'y';\nend;\nbegin R := ''; P; R := R + 'e';\nend.",
         "pfe"},
        {"var R: string; i: Integer;\nbegin R := '';\n for i := 1 to 3 do\n  try\n   if i = 2 then break;\n"
         "   R := R + IntToStr(i);\n  except\n   R := R + 'x';\n  end;\n R := R + 'e';\nend.",
         "1e"},
        // Many jumps out of finally blocks: none of them is left open.
        {"var R, i: Integer;\nbegin R := 0;\n for i := 1 to 5000 do\n  try\n   if i mod 2 = 0 then "
         "continue;\n"
         "   R := R + 1;\n  finally\n   R := R + 1;\n  end;\nend.",
         "7500"},
    });
}

// 4294967296 is 2^32 and 4294967297 is 2^32+1. Cut to 32 bits they would become 0 and 1, which are
// valid positions, so the expected Range check error shows that the full 64-bit index is checked.
// The last case, Copy('abc', 2, 1) = 'b', shows that ordinary indexes still work.
TEST(ScriptBounds, IndexesBeyond32BitsAreRangeErrors) {
    expectScripts({
        {"var R, a: Variant;\nbegin a := VarArrayCreate([0, 2], 12); a[0] := 7; R := a[4294967296];\nend.",
         "Range check error"},
        {"var R: string;\nbegin R := 'abc'; R[4294967297] := 'z';\nend.", "Range check error"},
        {"var R: string;\nbegin R := Copy('abc', 4294967297, 1);\nend.", "Range check error"},
        {"var R: string;\nbegin R := Copy('abc', 2, 1);\nend.", "b"},
    });
}

// Each call asks for a result far beyond any sensible size: 'ab' repeated 100000000 times is
// 200000000 characters. These calls fail with a script-level "Out of memory" error, and the fourth
// case shows a script's except block can catch it. Day number 3000000 lies outside the calendar,
// so both date routines report it as an invalid date.
TEST(ScriptBounds, HugeResultsAndDatesBeyondTheCalendarAreErrors) {
    expectScripts({
        {"var R: string;\nbegin R := DupeString('ab', 100000000);\nend.", "Out of memory"},
        {"var R: string;\nbegin R := IntToHex(1, 100000000);\nend.", "Out of memory"},
        {"var R: string;\nbegin R := Soundex('Robert', 2000000000);\nend.", "Out of memory"},
        {"var R: string;\nbegin try R := DupeString('ab', 100000000); except R := 'caught'; end;\nend.",
         "caught"},
        {"var R: string; Y, M, D: Word;\nbegin DecodeDate(3000000, Y, M, D);\nend.",
         "'3000000' is not a valid date and time"},
        {"var R: string;\nbegin R := FormatDateTime('yyyy', 3000000);\nend.",
         "'3000000' is not a valid date and time"},
    });
}

TEST(ScriptObjects, ScriptsCreateAndFreeRootAndFileObjects) {
    // Live objects are counted before the scripts run, so the later equality shows that every
    // object a script created and freed has left the registry.
    const std::size_t before = LiveObjects::count();
    expectScripts({
        {"var R: Variant; O: TObject;\nbegin O := TObject.Create; R := Assigned(O); O.Free;\nend.", "True"},
        {"var R: Variant; F: TFileClass;\nbegin AssignFile(F, 'nothing.txt'); F.Free; R := 1;\nend.", "1"},
    });
    // The TObject and the file object made by AssignFile were both freed by the scripts, so the
    // count is back where it started.
    EXPECT_EQ(LiveObjects::count(), before);
    // Objects of the host stay: Free refuses them.
    TFileClass hostFile(QStringLiteral("host.txt"));
    LiveObjectEntry entry;
    entry.address = &hostFile;
    entry.classInfo = &TFileClass::ClassInfo();
    LiveObjects::add(entry);
    ScriptRun run;
    // The object is published to scripts as HostFile. The script may call its members, but Free
    // has to refuse it because the host owns its storage.
    run.scripter.AddObject(QStringLiteral("HostFile"), &hostFile, &TFileClass::ClassInfo());
    EXPECT_EQ(run("var R: Variant;\nbegin HostFile.Free;\nend."), "Cannot free an object owned by the host");
    // The entry must be removed before hostFile goes out of scope, or the registry would keep an
    // address whose object no longer exists.
    LiveObjects::remove(&hostFile);
}

TEST(ScriptExternals, CallsAreRefusedUnlessTheScripterAllowsThem) {
    // Declares two libc routines as external cdecl functions. abs(-5) gives 5 and strlen('four')
    // gives 4, so an allowed run yields "5,4".
    const char* source = "var R: Variant;\nfunction abs(X: Integer): Integer; cdecl; external 'libc.so.6';\n"
                         "function strlen(S: PAnsiChar): Integer; cdecl; external 'libc.so.6';\n"
                         "begin R := IntToStr(abs(-5)) + ',' + IntToStr(strlen('four'));\nend.";
    ScriptRun refused;
    // With DLL calls off, the first external call (to abs) is refused at run time; the name in the
    // message carries an "@" prefix.
    EXPECT_EQ(refused(source), "Cannot call external function \"@abs\". DLL calls not allowed in scripter.");
    ScriptRun allowed;
    // Only this scripter allows DLL calls; the refused runner above keeps its default.
    allowed.scripter.SetAllowDLLCalls(true);
    EXPECT_EQ(allowed(source), "5,4");
    // A library that cannot be loaded gives its own run-time error naming the library, which is
    // different from the refusal message.
    EXPECT_EQ(allowed("var R: Variant;\nprocedure Nope; external 'libnothing-here.so';\nbegin Nope;\nend."),
              "Cannot load library libnothing-here.so");
    // By-reference arguments come back changed.
    EXPECT_EQ(allowed("var R: Variant; E: Integer; W: Double;\n"
                      "function frexp(X: Double; var E: Integer): Double; cdecl; external 'libm.so.6';\n"
                      "function modf(X: Double; var W: Double): Double; cdecl; external 'libm.so.6';\n"
                      "begin E := 0; W := 0;\n R := FloatToStr(frexp(8, E)) + ',' + IntToStr(E) + ',' + "
                      "FloatToStr(modf(2.5, W)) + ',' + FloatToStr(W);\nend."),
              "0.5,4,0.5,2");
}

// Arguments and results keep their declared native types: bytes and words
// are numbers, characters are texts, and by-reference values that live
// outside a register (short strings) reach the function at their own address.
TEST(ScriptExternals, NativeValuesConvertByTheirDeclaredTypes) {
    // toupper(97) is 65; declared as Byte or Word, the result adds as a number (66), while
    // declared as Char it comes back as the text 'A'. The Currency argument goes as its scaled
    // 64-bit integer: 1.23456 rounds to 1.2346, which is stored as 12346. strchr returns a pointer
    // into 'hello', read back as "llo".
    const Script cases[] = {
        {"var R: Variant;\nfunction toupper(C: Integer): Byte; cdecl; external 'libc.so.6';\n"
         "begin R := toupper(97) + 1;\nend.",
         "66"},
        {"var R: Variant;\nfunction toupper(C: Integer): Word; cdecl; external 'libc.so.6';\n"
         "begin R := toupper(97) + 1;\nend.",
         "66"},
        {"var R: Variant;\nfunction toupper(C: Char): Char; cdecl; external 'libc.so.6';\n"
         "begin R := toupper('a');\nend.",
         "A"},
        {"var R: Variant;\nfunction abs(C: Integer): ShortInt; cdecl; external 'libc.so.6';\n"
         "begin R := abs(-5) + 1;\nend.",
         "6"},
        {"var R: Variant;\nfunction llabs(C: Currency): Int64; cdecl; external 'libc.so.6';\n"
         "begin R := llabs(1.23456);\nend.",
         "12346"},
        {"var R: Variant;\nfunction strchr(S: PAnsiChar; C: Char): PAnsiChar; cdecl; external 'libc.so.6';\n"
         "begin R := strchr('hello', 'l');\nend.",
         "llo"},
        {"var R: Variant; B: Byte;\n"
         "procedure memset(var B: Byte; C: Integer; N: Int64); cdecl; external 'libc.so.6';\n"
         "begin B := 1; memset(B, 66, 1); R := B + 1;\nend.",
         "67"},
        {"var R: Variant; C: Char;\n"
         "procedure memset(var C: Char; V: Integer; N: Int64); cdecl; external 'libc.so.6';\n"
         "begin C := 'a'; memset(C, 66, 1); R := C;\nend.",
         "B"},
        {"var R: Variant; S: ShortString;\n"
         "function strlen(var S: ShortString): Integer; cdecl; external 'libc.so.6';\n"
         "begin S := 'abc'; R := strlen(S);\nend.",
         "4"},
        // The length byte and the characters written in place come back.
        {"var R: Variant; S: ShortString;\n"
         "procedure memset(var S: ShortString; V: Integer; N: Int64); cdecl; external 'libc.so.6';\n"
         "begin S := 'abc'; memset(S, 40, 41); R := S;\nend.",
         "(((((((((((((((((((((((((((((((((((((((("},
        {"var R: Variant;\nfunction abs(C: Integer): Integer; cdecl; external '';\n"
         "begin R := abs(-1);\nend.",
         "Cannot load library "},
    };
    // A fresh scripter with DLL calls allowed runs each case, so no external routine linked in one
    // case is reused in the next.
    for (const Script& c : cases) {
        ScriptRun allowed;
        allowed.scripter.SetAllowDLLCalls(true);
        EXPECT_EQ(allowed(QString::fromUtf8(c.source)).toStdString(), c.expected) << c.source;
    }
}

// Another script's code linked to an external routine outlives the declaring
// script's routine entry when that script is recompiled or removed.
TEST(ScriptExternals, CallsLinkedToARoutineThatWasRecompiledOrRemovedFailCleanly) {
    // All four pairings of allowed/refused calls and removing/recompiling the declaring script. In
    // every pairing the stale link must give the same run-time error.
    for (const bool allowed : {false, true})
        for (const bool removeDeclaring : {false, true}) {
            TraDizedier s;
            s.SetAllowDLLCalls(allowed);
            // The declaring script holds the external declaration of abs. Compiling it creates the
            // routine entry that other scripts link to.
            TraDizedi* declaring = s.AddScript();
            declaring->SetSourceText(QStringLiteral(
                "function abs(X: Integer): Integer; cdecl; external 'libc.so.6';\nbegin\nend."));
            declaring->Compile();
            // The current script calls abs without declaring it, so its compiled call links to the
            // declaring script's routine entry.
            s.CurrentScript()->SetSourceText(QStringLiteral("var R: Variant;\nbegin R := abs(-5);\nend."));
            // Its result is ignored: with calls allowed the run succeeds, with calls off it is
            // refused. Either way the call in the current script has been linked by the time the
            // run ends.
            runtimeErrorOf(s, QString()); // refused while calls are off
            // Removing or recompiling the declaring script discards the routine entry the earlier
            // link points at.
            if (removeDeclaring)
                s.Scripts().Delete(declaring);
            else
                declaring->Compile();
            // The second run has to report the routine as gone instead of calling through the
            // stale entry, whether or not DLL calls are allowed.
            EXPECT_EQ(runtimeErrorOf(s, QString()).toStdString(), "'abs' is no longer available")
                << allowed << removeDeclaring;
        }
    // A later declaration of the name leaves code linked to the earlier one running.
    TraDizedier s;
    s.SetAllowDLLCalls(true);
    // SetSourceCode takes a list of lines, hence the split on newlines. This script declares and
    // calls abs itself.
    s.SetSourceCode(QStringLiteral("var R: Variant;\nfunction abs(X: Integer): Integer; cdecl; external "
                                   "'libc.so.6';\nbegin R := abs(-5);\nend.")
                        .split(u'\n'));
    // The first run links the call to the script's own declaration of abs.
    s.ExecuteSubroutine(QString());
    s.AddScript()->SetSourceText(
        QStringLiteral("function abs(X: Integer): Integer; cdecl; external 'libc.so.6';\nbegin\nend."));
    // Items(1) is the script added just before, the second in the list. Compiling it creates a
    // second routine entry named abs.
    s.Scripts().Items(1)->Compile();
    // The second run still goes through the first declaration, so abs(-5) still yields 5.
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "5");
}

// ---- the compiled-code stream

const QString kCounting = QStringLiteral(
    "var R: Variant; Total: Integer;\nfunction Add(A, B: Integer): Integer;\nbegin Result := A + B; end;\n"
    "begin Total := Add(40, 2); R := UpperCase('n') + IntToStr(Total);\nend.");

TEST(CompiledCode, SavedCodeRunsTheSameWithoutItsSource) {
    TraDizedier writer;
    writer.SetSourceCode(kCounting.split(u'\n'));
    writer.Compile();
    QByteArray stream;
    // The code is saved twice from the same compile. The two streams have to match byte for byte,
    // so saving is repeatable and changes nothing in the code it saves.
    writer.CurrentScript()->SaveCodeToStream(stream);
    QByteArray again;
    writer.CurrentScript()->SaveCodeToStream(again);
    EXPECT_EQ(stream, again);

    TraDizedier reader;
    // The reader never sees any source. Loading the stream alone has to leave it compiled and
    // runnable.
    reader.CurrentScript()->LoadCodeFromStream(stream);
    EXPECT_TRUE(reader.Compiled());
    reader.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(reader.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "N42");
    // The routine Add is found by name in the loaded code, and Add(1, 2) returns 3. This shows
    // routine names and their entry points survive the stream.
    EXPECT_EQ(reader.ExecuteSubroutine(QStringLiteral("Add"), Variant::fromElements({Variant(1), Variant(2)}))
                  .toInt32(),
              3);
}

// Each instruction's record carries all of its fields: a copy loaded from the
// stream has every instruction the compile made, field for field, including
// the class names of host-member calls and the finally blocks a jump leaves.
TEST(CompiledCode, EveryInstructionFieldComesBackFromTheStream) {
    const char* const sources[] = {
        // Negative, wide and Double operands, texts, routines and calls.
        "var R, S: Variant;\nfunction F(A: integer; var B: Variant): integer;\nbegin\n"
        "  B := 'text ' + IntToStr(A);\n  Result := A * -3000000000 + 1;\nend;\n"
        "begin\n  R := F(7, S) / 2.5;\n  S := S + 'x';\nend.",
        // Host-member calls (their class names) and jumps out of finally blocks.
        "var R, N: integer; O: TObject;\nbegin\n  O := TObject.Create;\n  try\n"
        "    for R := 1 to 5 do\n    begin\n      try\n        if R = 2 then continue;\n"
        "        if R = 4 then break;\n      finally\n        N := N + R;\n      end;\n    end;\n"
        "  finally\n    O.Free;\n  end;\nend.",
    };
    // Counters that show the field comparisons actually met non-empty class names and nonzero
    // second integers. Without them, fields that are always empty or zero would pass trivially.
    int classNames = 0, leftBlocks = 0;
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        TraDizedier writer;
        writer.SetSourceCode(QString::fromUtf8(source).split(u'\n'));
        writer.Compile();
        TraDizedier reader;
        // CodeStream returns the saved stream directly, which is the same content SaveCodeToStream
        // writes into a caller's array.
        reader.CurrentScript()->LoadCodeFromStream(writer.CurrentScript()->CodeStream());
        const TSimplifiedCode* a = writer.CurrentScript()->FirstInstruction();
        const TSimplifiedCode* b = reader.CurrentScript()->FirstInstruction();
        int index = 0;
        // Walks both instruction lists in lockstep, one index per pair, so a failure reports where
        // the lists first differ.
        for (; a && b; a = a->Next, b = b->Next, ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(b->OpCode, a->OpCode);
            EXPECT_EQ(b->vByte, a->vByte);
            EXPECT_EQ(b->vSmallInt, a->vSmallInt);
            EXPECT_EQ(b->vInteger, a->vInteger);
            EXPECT_EQ(b->vDebugInfo, a->vDebugInfo);
            EXPECT_EQ(b->vSave1, a->vSave1);
            EXPECT_EQ(b->vSave2, a->vSave2);
            EXPECT_EQ(b->vString.text(), a->vString.text());
            EXPECT_EQ(b->vString2.text(), a->vString2.text());
            // The second integer is compared as a 32-bit signed value on both sides.
            EXPECT_EQ(std::int32_t(b->vInteger1), std::int32_t(a->vInteger1));
            classNames += a->vString2.isEmpty() ? 0 : 1;
            leftBlocks += a->vInteger1 != 0 ? 1 : 0;
        }
        // Both walks must end together. A null on only one side means one list has more
        // instructions than the other.
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
    }
    // The second program has instructions with a class name and with a second integer.
    EXPECT_GT(classNames, 0);
    EXPECT_GT(leftBlocks, 0);
}

TEST(CompiledCode, ForeignOrDamagedStreamsAreRefused) {
    TraDizedier writer;
    writer.SetSourceCode(kCounting.split(u'\n'));
    writer.Compile();
    // The intact stream of kCounting. Each damaged copy below changes exactly one thing in it.
    const QByteArray good = writer.CurrentScript()->CodeStream();
    QByteArray noEof = good;
    noEof[48] = 0; // the signature's last unit (U+001A)
    QByteArray version3 = good;
    // The byte at offset 50 is the version the message reports. Setting it to 3 gives "3 not is a
    // valid executable file version, expected 4".
    version3[50] = 3;
    struct Case {
        QByteArray stream;
        const char* message;
    } cases[] = {
        {noEof, "INTERNAL ERROR\r\nInvalid executable file signature"},
        {version3, "INTERNAL ERROR\r\n3 not is a valid executable file version, expected 4"},
        {good.left(good.size() - 7), "INTERNAL ERROR\r\nUnable to read stream (Stream read error)"},
        {good.left(60), "INTERNAL ERROR\r\nUnable to read stream (Stream read error)"},
    };
    // A fresh reader per case. If no exception is thrown, ADD_FAILURE marks the case with the
    // message that was expected.
    for (const Case& c : cases) {
        TraDizedier reader;
        try {
            reader.CurrentScript()->LoadCodeFromStream(c.stream);
            ADD_FAILURE() << "loaded: " << c.message;
        } catch (const EatInternalError& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
    // A single trailing byte after the last instruction is ignored.
    TraDizedier reader;
    // One extra byte after the code loads, and the program still runs to "N42".
    reader.CurrentScript()->LoadCodeFromStream(good + QByteArray(1, '\x7f'));
    reader.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(reader.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "N42");
}

// A host class whose property refers to a class the host never registers:
// compiling a script that reaches it loads that class implicitly.
class Caption {
public:
    // Read and written through the published property "Text". Its initial value "cap" is what the
    // scripts read.
    QString text = QStringLiteral("cap");
};
VORN_RTTI_DECLARE_CLASS(Caption);
VORN_RTTI_CLASS(Caption, rtti::ClassBuilder<Caption>("TTestCaption")
                             .section(rtti::Visibility::Published)
                             .property<&Caption::text, &Caption::text>("Text"))
class Panel {
public:
    // Published as "Caption", of type TTestCaption. This is how a script reaches the Caption class
    // without the host ever defining it.
    Caption* caption = nullptr;
};
VORN_RTTI_DECLARE_CLASS(Panel);
VORN_RTTI_CLASS(Panel, rtti::ClassBuilder<Panel>("TTestPanel")
                           .section(rtti::Visibility::Published)
                           .property<&Panel::caption, &Panel::caption>("Caption"))

TEST(CompiledCode, ImplicitClassesAndUsedUnitsAreRelinkedByName) {
    Caption caption;
    Panel panel{&caption};
    // Registers an object with its class in the live-object registry, the same way the other tests
    // do it by hand.
    const auto live = [](void* object, const rtti::ClassInfo* cls) {
        LiveObjectEntry entry;
        entry.address = object;
        entry.classInfo = cls;
        LiveObjects::add(entry);
    };
    live(&panel, rtti::classOf<Panel>());
    live(&caption, rtti::classOf<Caption>());
    // Takes both entries out of the registry on every way out of the test, including an ASSERT
    // that returns early, before the stack objects are destroyed.
    ScopeExit forget([&] {
        LiveObjects::remove(&panel);
        LiveObjects::remove(&caption);
    });
    // The same host setup for writer and reader: the Panel class, the object P and the Util unit
    // with Twice. TTestCaption is never defined here.
    const auto setUp = [&](TraDizedier& s) {
        s.DefineClassByRTTI(rtti::classOf<Panel>());
        s.AddObject(QStringLiteral("P"), &panel, rtti::classOf<Panel>());
        TraDizedi* util = s.AddScript();
        util->SetUnitName(QStringLiteral("Util"));
        util->SetSourceText(
            QStringLiteral("function Twice(X: Integer): Integer;\nbegin Result := X * 2; end;\n"
                           "begin\nend."));
    };
    TraDizedier writer;
    setUp(writer);
    // Before compiling, the writer does not know TTestCaption, so any later presence of the class
    // comes from the compile.
    ASSERT_EQ(writer.ClassByName(QStringLiteral("TTestCaption")), nullptr);
    writer.SetSourceCode(QStringLiteral("uses Util;\nvar R: Variant;\nbegin R := P.Caption.Text + "
                                        "IntToStr(Twice(21));\nend.")
                             .split(u'\n'));
    writer.Compile();
    // Compiling P.Caption.Text registers TTestCaption implicitly.
    ASSERT_NE(writer.ClassByName(QStringLiteral("TTestCaption")), nullptr);
    QByteArray stream;
    writer.CurrentScript()->SaveCodeToStream(stream);
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(stream.constData() + 52), 1u); // one implicit class
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(stream.constData() + 56), 1);   // one used unit
    // The offset works out to 92 + 28 + 2 × 29 + 5 = 183. The byte there is compared with 1.
    EXPECT_EQ(stream[92 + 28 + 2 * (12 + 7 + 10) + 5], 1);                    // ... which is a script

    // Registered in another order, without the implicit class: found by name.
    TraDizedier reader;
    // Defining an extra class first gives the reader's registry a different order from the
    // writer's, so the class indexes stored in the stream no longer fit and have to be resolved by
    // name.
    reader.DefineClass(&TObject::ClassInfo(), QStringLiteral("TShiftsTheIndexes"));
    setUp(reader);
    reader.CurrentScript()->LoadCodeFromStream(stream);
    // Loading the stream re-creates the implicit class the reader never defined.
    EXPECT_NE(reader.ClassByName(QStringLiteral("TTestCaption")), nullptr);
    reader.ExecuteSubroutine(QString());
    // "cap" from the caption's Text plus Twice(21) = 42 from the used unit gives "cap42".
    EXPECT_EQ(VarToStr(reader.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "cap42");
}

// Loaded code that names a class the registry lacks fails at its first link,
// before anything runs, not only when the call that needs it comes (here it
// never does); once the class is registered the code links and runs.
TEST(CompiledCode, AClassMissingFromTheRegistryFailsTheFirstLink) {
    TraDizedier writer;
    // TGone exists only in the writer's registry. It is used only in a branch that never runs,
    // because R is 1, not 2.
    writer.DefineClass(&TObject::ClassInfo(), QStringLiteral("TGone"));
    writer.SetSourceCode(
        QStringLiteral("var R: Variant;\nbegin\n  R := 1;\n  if R = 2 then R := TGone.Create;\nend.")
            .split(u'\n'));
    writer.Compile();

    TraDizedier reader;
    reader.CurrentScript()->LoadCodeFromStream(writer.CurrentScript()->CodeStream());
    QString error;
    try {
        // The first run links the loaded code, and the missing TGone fails that link before the
        // main block executes.
        reader.ExecuteSubroutine(QString());
    } catch (const EraDizedierRuntime& e) {
        error = e.message();
    }
    EXPECT_TRUE(
        error.contains(QStringLiteral("Error in loaded compiled code: Class \"TGone\" not registered")))
        << error.toStdString();

    // Once TGone is registered, the same loaded code links and runs, leaving R = 1.
    reader.DefineClass(&TObject::ClassInfo(), QStringLiteral("TGone"));
    reader.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(reader.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "1");
}

// Loaded code names its members by stored index and name: the item at the
// index when the name still fits, else the nearest item of that name,
// searching outward from the index (the higher one winning a tie), from just
// outside the list's end for an index outside it.
TEST(CompiledCode, RelinkingFindsTheNearestMemberOfTheStoredName) {
    TraDizedier s;
    TatClass* cls = s.DefineClass(&TObject::ClassInfo(), QStringLiteral("TRelinked"));
    cls->Methods().Clear(); // the list of this test alone
    // Index order: 0 Alpha, 1 Beta, 2 Gamma, 3 Moved, 4 Twin, 5 Other, 6 Twin.
    for (const char* name : {"Alpha", "Beta", "Gamma", "Moved", "Twin", "Other", "Twin"})
        cls->Methods().Add(QString::fromLatin1(name));
    // Index 5 holds Other, so Moved is searched outward: 4 and 6 are Twin, and 3 is Moved, giving
    // 3. Twin from 5 ties at 4 and 6, and the higher, 6, wins. Twin from 3 finds 4 first, because
    // 2 is Gamma. Index 7, 1000 or INT_MAX start just past the end, so the nearest Twin is 6.
    // "alpha" matches Alpha whatever the case, and INT_MIN searches from the front.
    const struct Case {
        int storedIndex;
        const char* name;
        int found;
    } cases[] = {
        {0, "Alpha", 0},    {-1, "Alpha", 0},     {-1, "alpha", 0}, {INT_MIN, "Alpha", 0},
        {-3, "Beta", 1},    {5, "Moved", 3},      {5, "Twin", 6},   {3, "Twin", 4},
        {1000, "Alpha", 0}, {INT_MAX, "Twin", 6}, {7, "Twin", 6},   {2, "Gamma", 2},
    };
    TraDizedi& script = *s.CurrentScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedIndex << ' ' << c.name);
        // findMethod returns the matching list entry itself, so it is compared by pointer with the
        // entry at the expected index.
        EXPECT_EQ(script.findMethod(cls, c.storedIndex, QString::fromLatin1(c.name)),
                  cls->Methods().Items(c.found));
    }
    // The registry's first class is found from a negative index too.
    const TatClass* first = s.Classes().Items(0);
    // With a stored index of -1, the search still finds the class at index 0 by its name.
    EXPECT_EQ(script.findClass(-1, first->Name()), first);
}

// A stream first asked for late still shows the code as its compile or load
// left it: not the implicit class a later compile of another script
// registers, nor the links of a run, nor breakpoints patched into the code.
TEST(CompiledCode, StreamsAskedForLateShowTheCodeAsItWasMade) {
    Caption caption;
    Panel panel{&caption};
    LiveObjectEntry entry;
    entry.address = &panel;
    entry.classInfo = rtti::classOf<Panel>();
    LiveObjects::add(entry);
    ScopeExit forget([&] { LiveObjects::remove(&panel); });
    // The same compile for the baseline and the second scripter: Panel defined, P added, kCounting
    // compiled. The streams can then differ only through what happens after the compile.
    const auto compiled = [&](TraDizedier& s) {
        s.DefineClassByRTTI(rtti::classOf<Panel>());
        s.AddObject(QStringLiteral("P"), &panel, rtti::classOf<Panel>());
        s.SetSourceCode(kCounting.split(u'\n'));
        s.Compile();
    };
    TraDizedier alone;
    compiled(alone);
    // The stream of a compile done alone is the baseline that every later stream has to equal.
    const QByteArray made = alone.CurrentScript()->CodeStream();

    TraDizedier s;
    compiled(s);
    // A second script reaches P.Caption.Text. Compiling it registers TTestCaption implicitly,
    // after the current script was already compiled.
    TraDizedi* other = s.AddScript();
    other->SetSourceText(QStringLiteral("var T: Variant;\nbegin T := P.Caption.Text;\nend."));
    other->Compile();
    ASSERT_NE(s.ClassByName(QStringLiteral("TTestCaption")), nullptr);
    // The current script's stream is asked for only now, and it still equals the baseline, so the
    // implicit class registered later does not appear in it.
    EXPECT_EQ(s.CurrentScript()->CodeStream(), made);

    TraDizedier reader;
    reader.CurrentScript()->LoadCodeFromStream(made);
    // Running the loaded code links its instructions before the stream is asked for again.
    reader.ExecuteSubroutine(QString());
    std::vector<TSimplifiedCode*> codes;
    // All instructions are gathered first, and the toggling is done in a separate pass.
    for (TSimplifiedCode* code = reader.CurrentScript()->FirstInstruction(); code; code = code->Next)
        codes.push_back(code);
    int patched = 0;
    // Counts the instructions for which DebugToggleBreakPoint returns false. At least one has to
    // be counted, so the comparison below really runs against changed code.
    for (TSimplifiedCode* code : codes)
        patched += reader.DebugToggleBreakPoint(code) ? 0 : 1;
    ASSERT_GT(patched, 0);
    // After the run's links and the breakpoints, the stream still equals what was loaded.
    EXPECT_EQ(reader.CurrentScript()->CodeStream(), made);
    EXPECT_EQ(VarToStr(reader.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "N42");
}

// ---- script units serving other scripts

TEST(ScriptLibraries, AUnitServesOtherScriptsThroughUses) {
    TraDizedier s;
    TraDizedi* util = s.AddScript();
    util->SetUnitName(QStringLiteral("Util"));
    util->SetSourceText(QStringLiteral("var Factor: Integer;\nfunction Scale(X: Integer): Integer;\n"
                                       "begin Result := X * Factor; end;\n"
                                       "function Twice(X: Integer): Integer;\nbegin Result := X * 2; end;\n"
                                       "begin Factor := 3;\nend."));
    TraDizedi* main = s.CurrentScript();
    main->SetSourceText(QStringLiteral("uses Util;\nvar R: Variant; N: Integer;\nbegin N := Twice(5);\n"
                                       "R := IntToStr(Scale(N)) + ',' + IntToStr(Factor);\nend."));
    // Runs the unit's main block on its own machine, setting Factor to 3 before the main script
    // reads it.
    util->VirtualMachine()->Execute();
    s.ExecuteSubroutine(QString());
    // Twice(5) = 10 and Scale(10) = 10 × 3 = 30, and Factor is read back as 3, so R is "30,3".
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "30,3");
    // Using the unit registers a library class whose name is TraDizediBasedLibrary followed by the
    // unit name.
    EXPECT_NE(s.ClassByName(QStringLiteral("TraDizediBasedLibraryUtil")), nullptr);
}

// Code insight compiles silently: a used unit that fails to compile (reported
// or turned silent by the host) leaves the using script's declarations intact.
TEST(ScriptLibraries, ASilentCompileGoesOnPastAUnitThatFailsToCompile) {
    for (const bool hostSilences : {false, true}) {
        TraDizedier s;
        // The error handler decides whether the compile error is shown. With hostSilences set,
        // show becomes false; otherwise it stays true. Both ways, the silent compile must not
        // throw.
        auto silence = [&](TatCustomScripter&, QString&, int, int, bool& show) { show = !hostSilences; };
        s.OnCompileError = TScriptErrorEvent::call(&silence);
        // The unit's body "X := ;" cannot compile, so every compile of the main script meets a
        // failing used unit.
        addUnit(s, QStringLiteral("Util"), QStringLiteral("begin\n  X := ;\nend."));
        TraDizedi* main = s.CurrentScript();
        main->SetSourceText(
            QStringLiteral("uses Util;\nvar R: Variant;\nfunction F: Integer;\nvar Q;\nbegin\nend;\n"
                           "begin\nend."));
        // A silent compile goes on past the failing unit. It sets SilentCompiled while Compiled
        // stays false, so nothing can run from it.
        EXPECT_NO_THROW(main->SilentCompile()) << hostSilences;
        EXPECT_TRUE(main->SilentCompiled());
        EXPECT_FALSE(main->Compiled());
        // The global R, the routine F and F's untyped local Q are all recorded, so the using
        // script's declarations stay available for code insight.
        EXPECT_NE(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R")), nullptr);
        const TatRoutineInfo* f = s.ScriptInfo()->RoutineByName(QStringLiteral("F"));
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f->VariableByName(u"Q"), nullptr);
    }
}

// Code linked to a unit's routines and globals outlives the unit's library
// when the unit is recompiled or removed: its calls fail with a run-time
// error until it is compiled again.
TEST(ScriptLibraries, CodeLinkedToAUnitThatWasRecompiledOrRemovedFailsCleanly) {
    struct Case {
        const char* routine;
        const char* message;
    } cases[] = {{"CallIt", "'Twice' is no longer available"},
                 {"ReadIt", "'Factor' is no longer available"},
                 {"WriteIt", "'Factor' is no longer available"}};
    // For recompiling and for removing the unit, each routine is checked: a call to Twice, a read
    // of Factor and a write of Factor. Each has to report the member by name as gone.
    for (const bool removeUnit : {false, true})
        for (const Case& c : cases) {
            TraDizedier s;
            TraDizedi* util =
                addUnit(s, QStringLiteral("Util"),
                        QStringLiteral("var Factor: Integer;\nfunction Twice(X: Integer): Integer;\n"
                                       "begin Result := X * 2; end;\nbegin\nend."));
            s.CurrentScript()->SetSourceText(QStringLiteral(
                "uses Util;\nvar R: Variant;\nprocedure CallIt; begin R := Twice(21); end;\n"
                "procedure ReadIt; begin R := Factor; end;\nprocedure WriteIt; begin Factor := 2; end;\n"
                "begin\nend."));
            // The first run compiles the main script and links the routine's access to the unit's
            // current library.
            s.ExecuteSubroutine(QString::fromLatin1(c.routine));
            // Removing or recompiling the unit replaces its library, leaving the main script's
            // links pointing at the old one.
            if (removeUnit)
                s.Scripts().Delete(util);
            else
                util->Compile();
            EXPECT_EQ(runtimeErrorOf(s, QString::fromLatin1(c.routine)).toStdString(), c.message)
                << c.routine << removeUnit;
            // A removed unit cannot be recompiled, so only the recompiled case goes on to check
            // that the main script relinks.
            if (removeUnit) continue;
            s.Compile(); // links to the unit's new library
            s.ExecuteSubroutine(QStringLiteral("CallIt"));
            // After the main script is compiled again, Twice(21) gives 42.
            EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "42");
        }
}

TEST(ScriptLibraries, ByReferenceArgumentsAreWrittenBack) {
    TraDizedier s;
    TraDizedi* util = s.AddScript();
    util->SetUnitName(QStringLiteral("Util"));
    util->SetSourceText(QStringLiteral("procedure Bump(var X: Integer; Y: Integer; var S: string);\n"
                                       "begin X := X + Y; S := S + '!'; Y := 0; end;\nbegin\nend."));
    // N=1, M=2, T='a'. The plain call makes N=3 and T='a!', and the qualified Util.Bump call makes
    // N=5 and T='a!!'. M is passed by value, so its change to 0 stays inside Bump and M is still
    // 2: "5,2,a!!".
    s.CurrentScript()->SetSourceText(QStringLiteral(
        "uses Util;\nvar R: Variant; N, M: Integer; T: string;\nbegin N := 1; M := 2; T := 'a';\n"
        " Bump(N, M, T); Util.Bump(N, M, T);\n R := IntToStr(N) + ',' + IntToStr(M) + ',' + T;\nend."));
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "5,2,a!!");
}

// Hints and the library browser show a library method's parameters as the
// unit's routine declares them.
TEST(ScriptLibraries, LibraryMethodsNameTheirParametersAsTheRoutineDoes) {
    TraDizedier s;
    TraDizedi* util =
        addUnit(s, QStringLiteral("Util"),
                QStringLiteral("procedure Bump(var X: Integer; Y: Integer; var S: string);\nbegin end;\n"
                               "function Pair(A, B): Integer;\nbegin end;\nbegin\nend."));
    // Registers the unit as a library class, without compiling a script that uses it.
    s.SelfRegisterAsLibrary(*util, QStringLiteral("Util"));
    const TatClass* library = s.ClassByName(QStringLiteral("TraDizediBasedLibraryUtil"));
    ASSERT_NE(library, nullptr);
    const struct {
        const char* method;
        QStringList described; // name:type:by reference, per parameter
    } cases[] = {{"Bump", {"X:Integer:1", "Y:Integer:0", "S:string:1"}}, {"Pair", {"A::0", "B::0"}}};
    for (const auto& c : cases) {
        const TatMethod* method = library->MethodByName(QString::fromLatin1(c.method));
        ASSERT_NE(method, nullptr) << c.method;
        QStringList described;
        for (int i = 0; i < method->ArgDefs().Count(); ++i) {
            const TatDataDef& def = method->ArgDefs().Items(i);
            described
                << QStringLiteral("%1:%2:%3").arg(def.FName, def.FDataTypeName).arg(def.FModifier == moVar);
        }
        EXPECT_EQ(described, c.described) << c.method;
    }
}

TEST(ScriptLibraries, ScriptClassInstancesKeepTheirOwnFields) {
    TraDizedier s;
    TraDizedi* counter = s.AddScript();
    counter->SetUnitName(QStringLiteral("Counter"));
    // {$CLASS TCounter} makes the unit a script-based class. Each instance runs the main block
    // when created, starting Count at 100.
    counter->SetSourceText(QStringLiteral("{$CLASS TCounter}\nvar Count: Integer;\n"
                                          "procedure Add(N: Integer);\nbegin Count := Count + N; end;\n"
                                          "begin Count := 100;\nend."));
    s.CurrentScript()->SetSourceText(
        QStringLiteral("uses Counter;\nvar R: Variant; A, B: TCounter;\nbegin A := TCounter.Create; "
                       "B := TCounter.Create;\n A.Add(2); B.Add(5); A.Count := A.Count + 1;\n"
                       " R := IntToStr(A.Count) + ',' + IntToStr(B.Count);\n A.Free; B.Free;\nend."));
    // A: 100 + 2 + 1 = 103 and B: 100 + 5 = 105. The instances keep their own Count, giving
    // "103,105".
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "103,105");

    ScriptRun run;
    run.scripter.AddScript()->SetUnitName(QStringLiteral("Counter"));
    // Copies the Counter source into the second script of a fresh runner, so the next script uses
    // the same class.
    run.scripter.Scripts().Items(1)->SetSourceText(counter->SourceCode().join(u'\n'));
    // C is declared but never created, so calling Add on it stops with a null-reference error
    // instead of running.
    EXPECT_EQ(run("uses Counter;\nvar R: Variant; C: TCounter;\nbegin C.Add(1);\nend."),
              "Access Violation: Object reference in null");
}

// Instances of a script-based class.
class CountedInstance : public TScriptBaseObject {
public:
    // Counts every construction, so the test can tell how many instances the scripter built of
    // this class.
    explicit CountedInstance(TatVirtualMachine& machine) : TScriptBaseObject(machine) { ++made; }
    // Returns the class info registered by VORN_RTTI_CLASS, looked up through a typed null
    // pointer.
    static const rtti::ClassInfo& ClassInfo();
    // Shared by all tests. Callers reset it before counting.
    static inline int made = 0;
};
VORN_RTTI_DECLARE_CLASS(CountedInstance);
VORN_RTTI_CLASS(CountedInstance, rtti::ClassBuilder<CountedInstance, TScriptBaseObject>("TCountedInstance"))
const rtti::ClassInfo& CountedInstance::ClassInfo() {
    return rttiClassInfo(static_cast<const CountedInstance*>(nullptr));
}

// The scripter's instance class builds every instance of the script-based
// classes registered after it is set.
TEST(ScriptLibraries, ScriptClassInstancesAreOfTheScriptersInstanceClass) {
    TraDizedier s;
    // Until it is set, the instance class is TScriptBaseObject.
    EXPECT_EQ(s.ScriptBaseObjectClass().cls, &TScriptBaseObject::ClassInfo());
    // Set before the Counter unit is added and compiled, so TCounter is registered with
    // CountedInstance as its instance class.
    s.SetScriptBaseObjectClass(ScriptBaseObjectClassOf<CountedInstance>());
    addUnit(s, QStringLiteral("Counter"),
            QStringLiteral("{$CLASS TCounter}\nvar Count: Integer;\nbegin Count := 100;\nend."));
    s.CurrentScript()->SetSourceText(QStringLiteral("uses Counter;\nvar R: Variant; A: TCounter;\nbegin A := "
                                                    "TCounter.Create; R := A.Count; A.Free;\nend."));
    // Reset right before the run, so only the one TCounter.Create of this run is counted.
    CountedInstance::made = 0;
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(CountedInstance::made, 1);
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "100");
    // The registered TCounter class refers to CountedInstance's class info.
    EXPECT_EQ(s.ClassByName(QStringLiteral("TCounter"))->FClassRef, &CountedInstance::ClassInfo());
}

// An instance that frees itself in its own method keeps its script until the
// method has returned: the rest of the method still runs on it.
TEST(ScriptLibraries, AnInstanceFreedInItsOwnMethodGoesWhenTheMethodReturns) {
    TraDizedier s;
    addUnit(
        s, QStringLiteral("Counter"),
        QStringLiteral("{$CLASS TCounter}\nvar Count: Integer;\n"
                       "function Done: Integer;\nbegin Self.Free; Count := Count + 1; Result := Count; end;\n"
                       "begin Count := 100;\nend."));
    s.CurrentScript()->SetSourceText(QStringLiteral(
        "uses Counter;\nvar R: Variant; A: TCounter;\nbegin A := TCounter.Create; R := A.Done;\nend."));
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "101");
    // Freeing the instance leaves the Counter unit in the scripter's list, so two scripts remain.
    EXPECT_EQ(s.Scripts().Count(), 2);
    // A second run creates a fresh instance from the same unit and again returns 101.
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "101");
}

// Routines and globals declared of the class give instances whose members the compiler knows.
TEST(ScriptLibraries, MembersOfTheClassTypeReachTheClassMembers) {
    const struct {
        const char* member;
        const char* main;
        const char* expected;
    } cases[] = {
        {"function Me: TCounter;\nbegin Result := Self; end;\n",
         " A.Me.Count := A.Me.Count + 1; R := A.Me.Count;\n", "8"},
        {"var Next: TCounter;\n",
         " A.Next := TCounter.Create; A.Next.Count := A.Next.Count + 2;\n"
         " R := IntToStr(A.Count) + ',' + IntToStr(A.Next.Count); A.Next.Free;\n",
         "7,9"},
    };
    for (const auto& c : cases) {
        TraDizedier s;
        TraDizedi* counter =
            addUnit(s, QStringLiteral("Counter"),
                    QStringLiteral("{$CLASS TCounter}\nvar Count: Integer;\n%1begin Count := 7;\nend.")
                        .arg(QString::fromUtf8(c.member)));
        s.CurrentScript()->SetSourceText(
            QStringLiteral("uses Counter;\nvar R: Variant; A: TCounter;\nbegin A := TCounter.Create;\n%1"
                           " A.Free;\nend.")
                .arg(QString::fromUtf8(c.main)));
        // The second pass compiles the unit first and then the main script, so the main script
        // links against the unit's newly made members.
        for (const bool recompiled : {false, true}) {
            if (recompiled) { // the unit's members are made anew
                counter->Compile();
                s.Compile();
            }
            s.ExecuteSubroutine(QString());
            EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()),
                      c.expected)
                << c.member << recompiled;
        }
    }
}

// A removed unit's globals that linked code still reaches through a copy in
// use (a getter passed on by SetPropExtra) stay in the registry, cut off from
// the unit's values, rather than being freed under that code.
TEST(ScriptUnits, GlobalsCodeStillCallsIntoAreKeptButCutWhenTheUnitGoes) {
    TraDizedier s;
    TraDizedi* unit = s.AddScript();
    ASSERT_NE(unit->IntInstance(), nullptr);
    // The class of the unit's internal instance, where the constant K is added.
    TatClass* internal = unit->IntInstance()->atClass();
    ASSERT_NE(internal, nullptr);
    TatProperty* k = internal->AddConstant(QStringLiteral("K"), Variant(7));
    // TUser inherits from the internal class, which gives it its own copy of K.
    TatClass* user = s.Classes().AddClass(QStringLiteral("TUser"));
    user->Inherits(internal->Name());
    ASSERT_EQ(user->FAncestor, internal);
    // Per the comment, after this call the copy's getter calls into k itself instead of reading
    // its own value.
    k->SetPropExtra(k->FGetter, {}, k->FValue); // the copy's getter now calls into k
    TatProperty* copy = user->PropertyByName(u"K");
    ASSERT_EQ(copy->FGetter.data, k);
    // Marks the copy as used by compiled code, the condition under which k must outlive the unit.
    copy->MarkUsedByCode();

    // The unit goes. k has to stay in the internal class, with its getter unassigned and its value
    // emptied, while the copy still points at it.
    s.DeleteScript(unit);
    EXPECT_EQ(internal->PropertyByName(u"K"), k);
    EXPECT_FALSE(AssignedMethod(k->FGetter));
    EXPECT_TRUE(k->FValue.isEmpty());
    EXPECT_EQ(copy->FGetter.data, k);
}

// A class whose script was removed makes no more instances: code compiled
// against it fails with a run-time error, also when the script used its Self.
TEST(ScriptLibraries, ARemovedClassScriptMakesNoMoreInstances) {
    TraDizedier s;
    TraDizedi* counter = addUnit(s, QStringLiteral("Counter"),
                                 QStringLiteral("{$CLASS TCounter}\nvar Count: Integer;\n"
                                                "function Me: TCounter;\nbegin Result := Self; end;\n"
                                                "begin Count := 7;\nend."));
    s.CurrentScript()->SetSourceText(
        QStringLiteral("uses Counter;\nvar R: Variant;\nprocedure MakeOne;\nvar A: TCounter;\n"
                       "begin A := TCounter.Create; R := A.Me.Count; A.Free; end;\nbegin\nend."));
    for (int run = 0; run < 2; ++run) {
        // On the second pass the unit and the main script are compiled again before MakeOne runs.
        if (run) { // recompiled, the class script gets its Self back
            counter->Compile();
            s.Compile();
        }
        s.ExecuteSubroutine(QStringLiteral("MakeOne"));
        // A new instance starts at Count 7, and A.Me reaches it through Self, so R is "7" on both
        // passes.
        EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "7") << run;
    }
    // With its script removed, TCounter can no longer build instances. MakeOne fails at
    // TCounter.Create with the BaseScript message.
    s.Scripts().Delete(counter);
    EXPECT_EQ(runtimeErrorOf(s, QStringLiteral("MakeOne")).toStdString(),
              "Cannot create script-based object: BaseScript not assigned.");
}

// A variant holding an instance reaches the members of its script's class,
// also inside the class's own script.
TEST(ScriptLibraries, InstancesInVariantsReachTheirClassMembers) {
    TraDizedier s;
    addUnit(s, QStringLiteral("Counter"),
            QStringLiteral("{$CLASS TCounter}\nvar Count: Integer; Next: Variant;\n"
                           "procedure Add(N: Integer);\nbegin Count := Count + N; end;\n"
                           "function Total: Integer;\nbegin Result := Count;\n"
                           " if not VarIsNull(Next) then Result := Result + Next.Total; end;\n"
                           "begin Count := 0; Next := Null;\nend."));
    s.CurrentScript()->SetSourceText(
        QStringLiteral("uses Counter;\nvar R, A, B: Variant;\nbegin A := TCounter.Create; "
                       "B := TCounter.Create;\n A.Add(2); B.Add(5); A.Count := A.Count + 1; A.Next := B;\n"
                       " R := IntToStr(A.Count) + ',' + IntToStr(A.Total);\n A.Free; B.Free;\nend."));
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "3,8");
}

// Every instance runs its own machine: an instance whose start makes another,
// or instances that call each other without end, stop with a run-time error
// instead of overflowing the native stack.
TEST(ScriptLibraries, EndlessChainsOfInstancesEndInARunTimeError) {
    const struct {
        const char* unit;
        const char* main;
    } cases[] = {
        {"{$CLASS TNode}\nvar Child: TNode;\nbegin Child := TNode.Create;\nend.",
         "uses Node;\nvar R: TNode;\nbegin R := TNode.Create;\nend."},
        {"{$CLASS TNode}\nvar Other: Variant;\nfunction Ping(N: Integer): Integer;\n"
         "begin Result := Other.Ping(N + 1); end;\nbegin\nend.",
         "uses Node;\nvar A, B: Variant;\nbegin A := TNode.Create; B := TNode.Create;\n"
         " A.Other := B; B.Other := A;\n try A.Ping(0); finally A.Free; B.Free; end;\nend."},
    };
    for (const auto& c : cases) {
        TraDizedier s;
        addUnit(s, QStringLiteral("Node"), QString::fromUtf8(c.unit));
        s.CurrentScript()->SetSourceText(QString::fromUtf8(c.main));
        // Both cases have to end with the nesting error. contains is used because the kept part of
        // the message may carry more text.
        EXPECT_TRUE(runtimeErrorOf(s, QString()).contains("Too many nested calls or blocks")) << c.unit;
    }
}

TEST(ScriptLibraries, BreakpointsOfTheClassScriptStopInItsInstances) {
    TraDizedier s;
    // The fake debugger UI records the line of each pause, which ui.lines shows.
    test::FakeDebugUi ui{s};
    int stops = 0;
    // Counts each breakpoint stop the scripter reports.
    std::function<void(TatCustomScripter&)> countStop = [&](TatCustomScripter&) { ++stops; };
    s.OnBreakpointStop = TScripterNotifyEvent::call(&countStop);
    TraDizedi* counter = s.AddScript();
    counter->SetUnitName(QStringLiteral("Counter"));
    counter->SetSourceText(
        QStringLiteral("{$CLASS TCounter}\nvar Count: Integer;\nprocedure Add(N: Integer);\n"
                       "begin\n  Count := Count + N;\nend;\nbegin Count := 0;\nend."));
    // Debug information has to be expanded before a break can be set on a source line of the unit.
    counter->ExpandDebugInfo(true);
    counter->Breaks().ToggleBreak(5);
    s.CurrentScript()->SetSourceText(
        QStringLiteral("uses Counter;\nvar R: Variant; A: TCounter;\nbegin A := TCounter.Create;\n"
                       " A.Add(2); A.Add(3); R := A.Count; A.Free;\nend."));
    // Runs the resume action at the pauses, two being expected, so each pause is let go and the
    // script runs on.
    ui.Then([&] { s.SetPaused(false); }, 2);
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(ui.lines, (std::vector<int>{5, 5}));
    EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "5");
}

// ---- host calls of script routines

TEST(ScriptRoutines, TypedArgumentListsRunInTheAddressedScriptAndVariantsTakeBackVarArguments) {
    TraDizedier s;
    const QString source =
        QStringLiteral("function Bump(var X: Integer; N: Integer): string;\n"
                       "begin X := X + N; Result := '%1' + IntToStr(X); end;\nbegin\nend.");
    // The current script's Bump prefixes 'C' and the other script's Bump prefixes 'O', which shows
    // which script a call ran in.
    s.SetSourceText(source.arg(QStringLiteral("C")));
    TraDizedi* other = s.AddScript();
    other->SetSourceText(source.arg(QStringLiteral("O")));
    // A label of the form "[address]Bump" addresses the routine in one particular script, here
    // other, by that script's address.
    const QString otherBump = QStringLiteral("[%1]Bump").arg(reinterpret_cast<std::uintptr_t>(other));
    const struct {
        QString label;
        bool asVariant;
        const char* result;
    } cases[] = {
        {QStringLiteral("Bump"), false, "C42"},
        {QStringLiteral("bump"), true, "C42"},
        {otherBump, false, "O42"},
        {otherBump, true, "O42"},
    };
    for (const auto& c : cases) {
        Variant counter(41);
        // The first argument is a variant pointer, so the var parameter X is written back into
        // counter. The second, N, is 1. 41 + 1 = 42 gives "C42" or "O42".
        TVarRec arguments[2];
        arguments[0].VType = vtVariant;
        arguments[0].VVariant = &counter;
        arguments[1].VInteger = 1;
        const std::span<const TVarRec> list(arguments);
        const Variant result =
            c.asVariant ? s.ExecuteSubroutineAsVariant(c.label, list) : s.ExecuteSubroutine(c.label, list);
        EXPECT_EQ(VarToStr(result).toStdString(), c.result) << c.label.toStdString();
        EXPECT_EQ(counter.toInt32(), 42) << c.label.toStdString();
    }
    TVarRec none[1];
    // "[0]" addresses no script, so the call yields an empty variant.
    EXPECT_EQ(s.ExecuteSubroutine(QStringLiteral("[0]Bump"), std::span<const TVarRec>(none)).kind(),
              varEmpty);
}

TEST(ScriptRoutines, TheCompiledSwitchesAreRefusedWhileTheScriptRuns) {
    TraDizedier s;
    test::FakeDebugUi ui{s};
    s.SetSourceText(QStringLiteral("var R: Integer;\nbegin\n  R := 1;\nend."));
    // Sets silent compiled only, which leaves the script not compiled for running.
    s.SetSilentCompiled(true);
    EXPECT_TRUE(s.SilentCompiled());
    EXPECT_FALSE(s.Compiled());
    s.ExpandDebugInfo(true);
    s.DebugToggleBreakLine(3);
    std::vector<std::string> refusals;
    ui.Then([&] {
        // Both switches have to throw the fatal error while the script is paused mid-run. Each
        // refusal's message is kept for the comparison below.
        for (const std::function<void()>& change : std::initializer_list<std::function<void()>>{
                 [&] { s.SetCompiled(false); }, [&] { s.SetSilentCompiled(false); }}) {
            try {
                change();
            } catch (const EraDizedierFatal& e) {
                refusals.push_back(e.message().toStdString());
            }
        }
        // Resumes the script after the refused changes, so the run finishes.
        s.SetPaused(false);
    });
    s.Execute();
    EXPECT_EQ(refusals,
              std::vector<std::string>(2, "Cannot change compiled property while script is running."));
    // Execute compiled the script fully, and the refused SetCompiled(false) left it that way, so R
    // holds 1.
    EXPECT_TRUE(s.Compiled());
    EXPECT_EQ(s.ScriptInfo()->Globals().FindByName(u"R")->Value().toInt32(), 1);
}

// ---- event properties

class Button {
public:
    TNotifyEvent OnClick;
    // Calls whatever OnClick holds at the moment, host function or dispatcher, with the button as
    // sender.
    void click() { OnClick(this); }
};
VORN_RTTI_DECLARE_CLASS(Button);
VORN_RTTI_CLASS(Button, rtti::ClassBuilder<Button>("TTestButton")
                            .section(rtti::Visibility::Published)
                            .property<&Button::OnClick, &Button::OnClick>("OnClick"))

int hostClicks = 0;
// The host's own handler. It only counts, so the tests can see when the original handler runs.
void hostClick(void*, void*) {
    ++hostClicks;
}

TEST(ScriptEvents, HandlersAreAssignedFiredAndUnassigned) {
    Button button;
    // The host handler as a code address with the button as its data. It is OnClick's value before
    // and after any script binding.
    const TGenericProc host{reinterpret_cast<TGenericProc::Code>(&hostClick), &button};
    button.OnClick.method = host;
    LiveObjectEntry entry;
    entry.address = &button;
    entry.classInfo = rtti::classOf<Button>();
    LiveObjects::add(entry);
    // Takes the button out of the live-object registry when the test ends, however the test body
    // is left.
    struct Unregister {
        Button* b;
        ~Unregister() { LiveObjects::remove(b); }
    } unregister{&button};
    TraDizedier s;
    s.DefineClassByRTTI(rtti::classOf<Button>());
    s.AddObject(QStringLiteral("Button"), &button, rtti::classOf<Button>());
    const char* source = "var R, Bound: Variant; Clicks: Integer;\nprocedure Clicked(Sender: TObject);\n"
                         "begin Clicks := Clicks + 1; end;\nbegin Clicks := 0; R := Button.OnClick; "
                         "Button.OnClick := 'Clicked'; Bound := Button.OnClick;\nend.";
    s.SetSourceCode(QString::fromUtf8(source).split(u'\n'));
    // No adapter for TNotifyEvent is defined yet, so assigning 'Clicked' fails. R was read first,
    // which holds the host handler's address form.
    try {
        s.ExecuteSubroutine(QString());
        ADD_FAILURE() << "bound without an adapter";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("Event adapter not defined for 'OnClick' property (TNotifyEvent)"))
            << e.message().toStdString();
    }
    // The failed binding leaves OnClick holding the host handler.
    EXPECT_EQ(button.OnClick.method, host);

    // Defines the dispatcher that turns a TNotifyEvent call into a call of the bound script
    // routine. Script bindings of OnClick need it.
    EventAdapters().DefineEventAdapter(
        rtti::typeOf<TNotifyEvent>(), &TatNotifyEventDispatcher::Create,
        reinterpret_cast<TGenericProc::Code>(&TatNotifyEventDispatcher::HandleEvent));
    // This run binds Clicked and resets Clicks to 0. The two clicks then run the script routine,
    // giving 2.
    s.ExecuteSubroutine(QString());
    button.click();
    button.click();
    const TraDizediInfo& info = *s.ScriptInfo();
    EXPECT_EQ(info.Globals().FindByName(QStringLiteral("Clicks"))->Value().toInt32(), 2);
    // A host handler reads as its object and code addresses, a script's as its routine.
    EXPECT_EQ(VarToStr(info.Globals().FindByName(QStringLiteral("R"))->Value()),
              QStringLiteral("@%1-%2")
                  .arg(quintptr(&button), 4, 16, QLatin1Char('0'))
                  .arg(quintptr(&hostClick), 4, 16, QLatin1Char('0'))
                  .toUpper());
    // A script binding reads back as "[script address]Clicked", the same label form the host uses
    // to address a routine in a script.
    EXPECT_EQ(VarToStr(info.Globals().FindByName(QStringLiteral("Bound"))->Value()),
              QStringLiteral("[%1]Clicked").arg(quintptr(s.CurrentScript())));
    EXPECT_EQ(s.EventBroker()->GetAssignedRoutineName(&button, nullptr, QStringLiteral("OnClick"), &s),
              "Clicked");

    // With euOriginalEvent, assigning nil restores the host's original handler and frees the
    // dispatchers.
    s.SetEventUnsetMode(euOriginalEvent);
    s.CurrentScript()->SetSourceText(QStringLiteral("begin Button.OnClick := nil;\nend."));
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(button.OnClick.method, host);
    EXPECT_EQ(s.EventBroker()->DispatcherCount(), 0);
    hostClicks = 0;
    button.click();
    // Only the host handler runs now, so one click counts once.
    EXPECT_EQ(hostClicks, 1);
}

// A scripter with the button registered as "Button", whose OnClick holds a
// host handler, and the notification adapter defined.
class EventBinding : public ::testing::Test {
protected:
    Button button;
    // OnClick's original value, kept so the tests can check when the host handler comes back.
    const TGenericProc host{reinterpret_cast<TGenericProc::Code>(&hostClick), &button};
    TraDizedier s;
    // The scripter's broker, bound after s is built because s is declared first.
    TraDizedierEventBroker& broker = *s.EventBroker();
    // OnClick's property info, which bind passes straight to the broker.
    const rtti::PropertyInfo* onClick = rtti::classOf<Button>()->findProperty(QStringLiteral("OnClick"));

    // Same setup as the test above, with the adapter defined before any binding is tried.
    EventBinding() {
        button.OnClick.method = host;
        LiveObjectEntry entry;
        entry.address = &button;
        entry.classInfo = rtti::classOf<Button>();
        LiveObjects::add(entry);
        EventAdapters().DefineEventAdapter(
            rtti::typeOf<TNotifyEvent>(), &TatNotifyEventDispatcher::Create,
            reinterpret_cast<TGenericProc::Code>(&TatNotifyEventDispatcher::HandleEvent));
        s.DefineClassByRTTI(rtti::classOf<Button>());
        s.AddObject(QStringLiteral("Button"), &button, rtti::classOf<Button>());
    }
    // Takes the button out of the registry before the fixture's members are destroyed.
    ~EventBinding() override { LiveObjects::remove(&button); }

    // Binds routine to OnClick on the button through the broker, in the current script, at the
    // given placement. It returns the new dispatcher.
    TatEventDispatcher* bind(const char* routine, TatEventPlacement placement = epReplaceCall) {
        return broker.InternalSetEvent(&button, onClick, QString::fromLatin1(routine), &s, placement,
                                       s.CurrentScript());
    }
    // Runs `statements` as the main block with the variable R declared.
    QString run(const QString& statements) {
        s.SetSourceCode(QStringList{"var R: Variant;", "procedure Clicked(Sender: TObject);", "begin end;",
                                    "begin", statements, "end."});
        s.ExecuteSubroutine(QString());
        return VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value());
    }
    // Reads OnClick's data as a dispatcher. The result is only meaningful while a script binding
    // holds OnClick.
    TatEventDispatcher* handler() const {
        return static_cast<TatEventDispatcher*>(button.OnClick.method.data);
    }
};

TEST_F(EventBinding, RemovingTheOlderBindingLinksTheNewerToTheHostHandler) {
    // Each placement is checked in turn. Every pass ends with no dispatchers and the host handler
    // in place, so the next pass starts clean.
    for (TatEventPlacement placement : {epReplaceCall, epTopCall, epBottomCall}) {
        SCOPED_TRACE(int(placement));
        TatEventDispatcher* older = bind("First");
        TatEventDispatcher* newer = bind("Second", placement);
        ASSERT_EQ(handler(), newer);
        // Removing the older binding, which sits below the newer one, has to leave the newer one
        // in place and link it straight to the host handler.
        EXPECT_TRUE(broker.InternalUnsetEvent(&button, onClick, older->RoutineName(), &s));
        EXPECT_EQ(handler(), newer);
        EXPECT_EQ(newer->OldCall, host);
        // epTopCall runs the script first and then the host handler after it, and epBottomCall
        // runs the host before it. epReplaceCall keeps the host only as OldCall.
        EXPECT_EQ(newer->AfterCall, placement == epTopCall ? host : TGenericProc{});
        EXPECT_EQ(newer->BeforeCall, placement == epBottomCall ? host : TGenericProc{});
        // Unbinding everything on OnClick restores the host handler and frees both dispatchers.
        EXPECT_TRUE(broker.UnsetEvents(&button, nullptr, QStringLiteral("OnClick")));
        EXPECT_EQ(button.OnClick.method, host);
        EXPECT_EQ(broker.DispatcherCount(), 0);
    }
}

TEST_F(EventBinding, ClearingFromAScriptFollowsTheUnsetMode) {
    const struct {
        TEventUnsetMode mode;
        const char* value;
        int dispatchersLeft;
        const char* handlerRoutine; // "host", "none", or the bound routine
    } cases[] = {
        {euOriginalEvent, "nil", 0, "host"},
        {euOriginalEvent, "''", 0, "host"},
        {euOriginalEvent, "Null", 0, "host"},
        {euPreviousEvent, "nil", 1, "First"},
        {euReplaceNil, "nil", 3, ""},
        {euOriginalEvent, "0", 3, "0"},
        // Last: the dispatchers it leaves stay with the broker.
        {euClearEvent, "nil", 2, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SCOPED_TRACE(int(c.mode));
        s.SetEventUnsetMode(c.mode);
        run(QStringLiteral("Button.OnClick := 'First'; Button.OnClick := 'Second'; Button.OnClick := %1;")
                .arg(QString::fromLatin1(c.value)));
        EXPECT_EQ(broker.DispatcherCount(), c.dispatchersLeft);
        const std::string expected = c.handlerRoutine;
        if (expected == "host")
            EXPECT_EQ(button.OnClick.method, host);
        else if (expected == "none")
            EXPECT_FALSE(AssignedMethod(button.OnClick.method));
        else
            EXPECT_EQ(
                broker.GetAssignedRoutineName(&button, nullptr, QStringLiteral("OnClick"), &s).toStdString(),
                expected);
        // Resets broker and button between cases, so each case starts from the host handler alone.
        broker.UnsetAllEvents();
        button.OnClick.method = host;
    }
}

TEST_F(EventBinding, HandlersReadAsAddressesOrTheBoundRoutine) {
    // An unassigned handler reads with both addresses zero, padded to 4 digits.
    button.OnClick.method = TGenericProc{};
    EXPECT_EQ(run("R := Button.OnClick;"), "@0000-0000");
    // A value read back is written back unchanged.
    EXPECT_EQ(run("Button.OnClick := 'Clicked'; Button.OnClick := Button.OnClick; R := Button.OnClick;"),
              QStringLiteral("[%1]Clicked").arg(quintptr(s.CurrentScript())));
    // The write-back made a second dispatcher for the same routine, so two are counted.
    EXPECT_EQ(broker.DispatcherCount(), 2);
}

TEST_F(EventBinding, VetoedBindingsAndRemovalsChangeNothing) {
    // The handler sets procede to false, which vetoes the binding: SetEvent returns null and
    // OnClick keeps the host handler.
    broker.OnSettingEvent = [](TraDizedierEventBroker&, void*, const QString&, const QString&,
                               TatCustomScripter*, TatEventPlacement, bool& procede) { procede = false; };
    EXPECT_EQ(broker.SetEvent(&button, nullptr, QStringLiteral("OnClick"), QStringLiteral("Clicked"), &s,
                              epReplaceCall),
              nullptr);
    EXPECT_EQ(button.OnClick.method, host);
    broker.OnSettingEvent = nullptr;
    TatEventDispatcher* bound = broker.SetEvent(&button, nullptr, QStringLiteral("OnClick"),
                                                QStringLiteral("Clicked"), &s, epReplaceCall);
    ASSERT_NE(bound, nullptr);
    // Vetoing the removal makes UnsetEvent return false and leaves the dispatcher in place as
    // OnClick's handler.
    broker.OnUnsettingEvent = [](TatEventDispatcher&, bool& procede) { procede = false; };
    EXPECT_FALSE(broker.UnsetEvent(&button, nullptr, QStringLiteral("OnClick"), bound->RoutineName(), &s));
    EXPECT_EQ(handler(), bound);
    broker.OnUnsettingEvent = nullptr;
    // Without the veto the removal succeeds and the host handler comes back.
    EXPECT_TRUE(broker.UnsetEvent(&button, nullptr, QStringLiteral("OnClick"), bound->RoutineName(), &s));
    EXPECT_EQ(button.OnClick.method, host);
}

TEST_F(EventBinding, AHandlerWhoseScriptIsGoneRunsNothing) {
    TraDizedi* unit = addUnit(s, QStringLiteral("Clicks"),
                              QStringLiteral("var Clicks: Integer;\nprocedure Clicked(Sender: TObject);\n"
                                             "begin Clicks := 7; end;\nbegin end."));
    unit->Compile();
    // epBottomCall runs the host handler and then the unit's Clicked, so one click counts on the
    // host and sets Clicks to 7.
    TatEventDispatcher* bound =
        broker.InternalSetEvent(&button, onClick, QStringLiteral("Clicked"), &s, epBottomCall, unit);
    hostClicks = 0;
    button.click();
    EXPECT_EQ(hostClicks, 1);
    EXPECT_EQ(unit->ScriptInfo()->Globals().FindByName(QStringLiteral("Clicks"))->Value().toInt32(), 7);
    EXPECT_EQ(handler(), bound);
    // Clearing the unit removes its bindings: the host handler comes back.
    s.Scripts().Delete(unit);
    EXPECT_EQ(button.OnClick.method, host);
    EXPECT_EQ(broker.DispatcherCount(), 0);
    button.click();
    EXPECT_EQ(hostClicks, 2);
    // A binding that names a script unit the scripter does not have runs nothing.
    bind("[12345]Clicked", epBottomCall);
    button.click();
    EXPECT_EQ(hostClicks, 3);
}

} // namespace
} // namespace vorn

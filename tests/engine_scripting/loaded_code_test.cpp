// Code read back from its stream without the source: its symbol table must
// answer as the compiled one did (names, kinds, types, positions, slots, live
// values while it runs), and a damaged stream must be refused with the load
// error, never crash the reader or make it allocate without bound.

#include "debugger_fake_ui.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/line_breaks.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter.h"
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vorn {
namespace {

struct LoadCase {
    const char* name;
    TScriptLanguage language;
    const char* unit;   // source of the unit "Util", or none
    const char* source; // the main script; it leaves its result in R
    const char* result;
};

const LoadCase kCases[] = {
    {"PascalArgumentKindsAndTypedGlobals", slPascal, nullptr,
     "var R: Variant; O: TObject; Count: Integer; Name: string;\n"
     "function Fill(Prefix: string; Amount: Integer; var Total: Integer): string;\n"
     "var Local: Double;\n"
     "begin\n"
     "  Local := Amount / 2;\n"
     "  Total := Total + Amount;\n"
     "  Result := Prefix + FloatToStr(Local);\n"
     "end;\n"
     "procedure Nothing;\n"
     "begin\n"
     "end;\n"
     "const Offset = 3;\n"
     "begin\n"
     "  Count := 1;\n"
     "  Name := Fill('a', 5, Count) + Fill('b', 4, Count);\n"
     "  Nothing;\n"
     "  R := Name + IntToStr(Count + Offset);\n"
     "end.",
     "a2.5b213"},
    {"BasicByRefAndByValArguments", slBasic, nullptr,
     "dim R, N as integer\n"
     "sub Bump(byref a, byval b)\n"
     "  dim l\n"
     "  l = b * 2\n"
     "  a = a + l\n"
     "end sub\n"
     "function Half(x as double) as double\n"
     "  Half = x / 2\n"
     "end function\n"
     "N = 1\n"
     "Bump(N, 3)\n"
     "R = N + Half(4)",
     "9"},
    {"PascalWithAUsedUnit", slPascal,
     "var Shared: Integer;\nfunction Twice(X: Integer): Integer;\nbegin\n  Result := X * 2;\nend;\n"
     "begin\n  Shared := 3;\nend.",
     "uses Util;\nvar R: Variant;\nbegin\n  R := Twice(20) + 2;\nend.", "42"},
    {"PascalExternalRoutine", slPascal, nullptr,
     "var R: Variant;\nfunction Magnitude(X: Integer): Integer; cdecl; external 'libc.so.6' name 'abs';\n"
     "begin\n  R := Magnitude(-5);\nend.",
     "5"},
};

// A scripter with the case's unit, its main script compiled (or left for a load).
struct Scripted {
    explicit Scripted(const LoadCase& c) : Scripted(c, c.language) {}
    // The main script in `language` (what a load does not change).
    Scripted(const LoadCase& c, TScriptLanguage language) {
        s.SetDefaultLanguage(language);
        s.SetAllowDLLCalls(true);
        s.SetCurrentScript(s.AddScript(language));
        if (c.unit) {
            TraDizedi* unit = s.AddScript(c.language);
            unit->SetUnitName(QStringLiteral("Util"));
            unit->SetSourceText(QString::fromUtf8(c.unit));
        }
    }
    TraDizedi& script() { return *s.CurrentScript(); }
    // Compiles the case's main script.
    Scripted& compiled(const LoadCase& c) {
        script().SetSourceText(QString::fromUtf8(c.source));
        script().Compile();
        return *this;
    }
    std::string result() {
        return VarToStr(s.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()).toStdString();
    }
    TraDizedier s;
};

// Index of `code` along the script's list, -1 for none.
int indexOf(const TraDizedi& script, const TSimplifiedCode* code) {
    int index = 0;
    for (const TSimplifiedCode* i = script.FirstInstruction(); i; i = i->Next, ++index)
        if (i == code) return index;
    return -1;
}

void describeVariables(std::ostream& out, const TatVariablesInfo& list) {
    for (const auto& v : list)
        out << "  var " << v->Name().toStdString() << " pos=" << v->DeclarationSourcePos
            << " arg=" << v->ArgIndex << " mod=" << int(v->Modifier) << " global=" << v->Global
            << " class=" << v->DeclaredClassName().toStdString()
            << " type=" << v->TypeDecl.text().toStdString() << " system=" << v->SystemType
            << " vis=" << int(v->Visibility) << " slot=" << v->VarIndex() << '\n';
}

// Everything the symbol table answers, one line per item.
std::string describe(const TraDizedi& script) {
    const TraDizediInfo& info = *script.ScriptInfo();
    std::ostringstream out;
    out << "main=" << info.MainRoutineName().toStdString() << " unit=" << info.UnitName.toStdString()
        << " class=" << info.ScriptClassName.toStdString() << " behavior=" << int(info.Behavior)
        << " size=" << info.CodeSize << '\n';
    for (const auto& r : info.Routines()) {
        out << "routine " << r->Name().toStdString() << " function=" << r->IsFunction
            << " args=" << r->ArgCount << " byref=" << r->ByRefArgMask << " result=" << r->ResultIndex
            << " type=" << r->ResultTypeDecl().toStdString()
            << " resultClass=" << r->ResultClassName().toStdString() << " vis=" << int(r->Visibility)
            << " conv=" << int(r->CallingConvention) << " dll=" << r->ExternalDll.text().toStdString()
            << " entryName=" << r->ExternalName.text().toStdString()
            << " entry=" << indexOf(script, r->DeclarationInstruction) << " locals=" << r->LocalVarCount()
            << '\n';
        describeVariables(out, r->Variables());
    }
    out << "globals\n";
    describeVariables(out, info.Globals());
    return out.str();
}

// The live values of the script's globals, by name.
std::string globalValues(const TraDizedi& script) {
    std::string values;
    for (const auto& v : script.ScriptInfo()->Globals())
        values += v->Name().toStdString() + '=' + VarContent(v->Value()).toStdString() + ' ';
    return values;
}

TEST(LoadedCode, SymbolTableAndRunsAnswerAsTheCompiledScript) {
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Scripted writer(c);
        writer.compiled(c);
        const std::string compiled = describe(writer.script());
        const std::string before = globalValues(writer.script());
        writer.s.ExecuteSubroutine(QString());
        ASSERT_EQ(writer.result(), c.result);
        const std::string after = globalValues(writer.script());

        // Into a script of either dialect: the code does not depend on it.
        for (const TScriptLanguage language : {slPascal, slBasic}) {
            SCOPED_TRACE(language == slPascal ? "into Pascal" : "into Basic");
            Scripted reader(c, language);
            reader.script().LoadCodeFromStream(writer.script().CodeStream());
            EXPECT_EQ(describe(reader.script()), compiled);
            EXPECT_EQ(globalValues(reader.script()), before);
            reader.s.ExecuteSubroutine(QString());
            EXPECT_EQ(reader.result(), c.result);
            EXPECT_EQ(globalValues(reader.script()), after);
        }
    }
}

// A script loaded from its own code stream (which the load empties when it
// clears the script) keeps its code, its symbol table and its run.
TEST(LoadedCode, ReloadingAScriptFromItsOwnStreamKeepsItsCode) {
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Scripted s(c);
        s.compiled(c);
        const std::string compiled = describe(s.script());
        const QByteArray stream = s.script().CodeStream();
        s.script().LoadCodeFromStream(s.script().CodeStream());
        EXPECT_EQ(s.script().CodeStream(), stream);
        EXPECT_EQ(describe(s.script()), compiled);
        s.s.ExecuteSubroutine(QString());
        EXPECT_EQ(s.result(), c.result);
    }
}

// While loaded code stands in a routine, the routine's arguments and locals
// read their live values through the symbol table.
TEST(LoadedCode, RoutineVariablesHoldTheirLiveValuesWhilePaused) {
    const struct Case {
        const LoadCase& kase;
        int row; // a statement inside the routine
        const char* routine;
        std::vector<const char*> names;
        std::vector<std::string> seen; // the row, then the values, at each stop
    } cases[] = {
        {kCases[0], 7, "Fill", {"Prefix", "Total", "Amount", "Local"}, {"7 a 6 5 2.5", "7 b 10 4 2"}},
        {kCases[1], 5, "Bump", {"a", "b", "l"}, {"5 1 3 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kase.name);
        Scripted writer(c.kase);
        writer.compiled(c.kase);

        Scripted reader(c.kase);
        reader.script().LoadCodeFromStream(writer.script().CodeStream());
        test::FakeDebugUi ui(reader.s);
        reader.script().Breaks().ToggleBreak(c.row);
        const TatRoutineInfo* routine = reader.s.ScriptInfo()->RoutineByName(QString::fromLatin1(c.routine));
        ASSERT_NE(routine, nullptr);
        std::vector<std::string> seen;
        const auto look = [&] {
            std::string line = std::to_string(reader.s.DebugExecutionLine());
            for (const char* name : c.names)
                line +=
                    ' ' + VarToStr(routine->VariableByName(QString::fromLatin1(name))->Value()).toStdString();
            seen.push_back(line);
            reader.s.SetPaused(false);
        };
        ui.Then(look, int(c.seen.size()));
        reader.s.ExecuteSubroutine(QString());
        EXPECT_FALSE(ui.exhausted);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(reader.result(), c.kase.result);
    }
}

// Loads `sound` cut short at every size and with each byte changed in turn
// into the current script of `reader`: each load either succeeds or is
// refused with the load's internal error; wherever the damage is, the reader
// neither crashes nor reads past the stream nor allocates what the stream
// cannot hold. Answers how many loads were refused.
int loadDamaged(TraDizedier& reader, const QByteArray& sound) {
    const auto load = [&reader](const QByteArray& stream) {
        try {
            reader.CurrentScript()->LoadCodeFromStream(stream);
        } catch (const EatInternalError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("INTERNAL ERROR\r\n")))
                << e.message().toStdString();
            return false;
        }
        return true;
    };
    int refused = 0;
    for (qsizetype size = 0; size < sound.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "cut at " << size);
        refused += load(sound.left(size)) ? 0 : 1;
    }
    for (qsizetype at = 0; at < sound.size(); ++at) {
        for (const unsigned char change : {0x01, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " xor " << int(change));
            QByteArray damaged = sound;
            damaged[at] = char(damaged[at] ^ change);
            refused += load(damaged) ? 0 : 1;
        }
    }
    return refused;
}

TEST(LoadedCode, StreamsCutOrWithAByteChangedLoadOrAreRefusedWithTheLoadError) {
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Scripted writer(c);
        writer.compiled(c);
        Scripted reader(c);
        EXPECT_GT(loadDamaged(reader.s, writer.script().CodeStream()), 0);
    }
}

// A stream without a symbol table (its size 0): the globals stay empty and
// the routines are rebuilt from their entry instructions alone, in code order.
TEST(LoadedCode, WithoutASymbolTableRoutinesComeFromTheirEntryInstructions) {
    const LoadCase& c = kCases[0];
    Scripted writer(c);
    writer.compiled(c);
    const QByteArray sound = writer.script().CodeStream();
    ASSERT_EQ(qFromLittleEndian<std::uint32_t>(sound.constData() + 52), 0u);
    ASSERT_EQ(qFromLittleEndian<std::int32_t>(sound.constData() + 56), 0);
    const qsizetype infoSize = qFromLittleEndian<std::int32_t>(sound.constData() + 60);
    QByteArray stripped = sound.left(92) + sound.mid(92 + infoSize);
    qToLittleEndian(std::int32_t(0), stripped.data() + 60);

    std::vector<std::pair<int, std::string>> entries;
    for (const auto& r : writer.script().ScriptInfo()->Routines())
        entries.emplace_back(indexOf(writer.script(), r->DeclarationInstruction), r->Name().toStdString());
    std::sort(entries.begin(), entries.end());
    ASSERT_GE(entries.size(), 3u);

    Scripted reader(c);
    reader.script().LoadCodeFromStream(stripped);
    const TraDizediInfo& info = *reader.script().ScriptInfo();
    EXPECT_EQ(info.Globals().Count(), 0);
    std::vector<std::pair<int, std::string>> loaded;
    for (const auto& r : info.Routines()) {
        loaded.emplace_back(indexOf(reader.script(), r->DeclarationInstruction), r->Name().toStdString());
        EXPECT_EQ(r->Variables().Count(), 0) << r->Name().toStdString();
    }
    EXPECT_EQ(loaded, entries);
    EXPECT_EQ(info.CodeSize, writer.script().ScriptInfo()->CodeSize);
}

// A host class whose property's class the host never registers: a compile
// that reaches the property registers that class implicitly.
class Label {
public:
    QString text = QStringLiteral("lbl");
};
VORN_RTTI_DECLARE_CLASS(Label);
VORN_RTTI_CLASS(Label, rtti::ClassBuilder<Label>("TLoadLabel")
                           .section(rtti::Visibility::Published)
                           .property<&Label::text, &Label::text>("Text"))
class Frame {
public:
    Label* label = nullptr;
};
VORN_RTTI_DECLARE_CLASS(Frame);
VORN_RTTI_CLASS(Frame, rtti::ClassBuilder<Frame>("TLoadFrame")
                           .section(rtti::Visibility::Published)
                           .property<&Frame::label, &Frame::label>("Label"))

// An implicit class record whose owning class or member the registry lacks
// is refused by the load with the lookup's message, whatever the script's unit.
TEST(LoadedCode, ImplicitClassRecordsNamingWhatIsMissingAreRefused) {
    Frame frame;
    const auto compiled = [&frame](TraDizedier& s) {
        s.DefineClassByRTTI(rtti::classOf<Frame>());
        s.AddObject(QStringLiteral("F"), &frame, rtti::classOf<Frame>());
        s.SetSourceCode(QStringLiteral("var R: Variant;\nbegin\n  R := F.Label.Text;\nend.").split(u'\n'));
        s.Compile();
    };
    TraDizedier writer;
    compiled(writer);
    const QByteArray sound = writer.CurrentScript()->CodeStream();
    ASSERT_EQ(qFromLittleEndian<std::uint32_t>(sound.constData() + 52), 1u);
    // The record's texts: the implicit class, the member, the owning class.
    const qsizetype member = 92 + 28 + 2 * qsizetype(QStringLiteral("TLoadLabel").size());
    const qsizetype owner = member + 2 * qsizetype(QStringLiteral("Label").size());
    const auto renamed = [&sound](qsizetype at, char letter) {
        QByteArray damaged = sound;
        damaged[at] = letter;
        return damaged;
    };
    // The lookup's failure is a run-time error of the script (no instruction
    // runs: at 0, 0), its whole message wrapped.
    const std::string head = "INTERNAL ERROR\r\nError loading implicit class reference.\r\nRUNTIME ERROR\r\n";
    const std::string tail = "\r\nPosition: 0, 0";
    const struct Case {
        const char* what;
        QByteArray stream;
        std::string message;
    } cases[] = {
        {"owning class", renamed(owner, 'X'),
         head + "Error in loaded compiled code: Class \"XLoadFrame\" not registered" + tail},
        {"member", renamed(member, 'X'),
         head + "Error in loaded compiled code: Property \"TLoadFrame.Xabel\" not registered" + tail},
    };
    // Damaged elsewhere, such a stream is refused or loads like any other.
    {
        TraDizedier reader;
        compiled(reader);
        EXPECT_GT(loadDamaged(reader, sound), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraDizedier reader;
        compiled(reader);
        std::string message = "loaded";
        try {
            reader.CurrentScript()->LoadCodeFromStream(c.stream);
        } catch (const EatInternalError& e) {
            message = e.message().toStdString();
        }
        EXPECT_EQ(message, c.message);
    }
}

// The code of a script-based class, loaded into another scripter, registers
// its class there again, and scripts compiled against it make and use
// instances as they do with the compiled class script.
TEST(LoadedCode, AScriptBasedClassLoadedIntoAnotherScripterIsRegisteredThere) {
    const QString counter = QStringLiteral(
        "{$CLASS TCounter}\nvar Count: Integer;\nprocedure Add(N: Integer);\nbegin\n  Count := Count + N;\n"
        "end;\nbegin Count := 100;\nend.");
    const QString user =
        QStringLiteral("uses Counter;\nvar R: Variant; A, B: TCounter;\nbegin\n  A := TCounter.Create;\n"
                       "  B := TCounter.Create;\n  A.Add(2);\n  B.Add(5);\n"
                       "  R := IntToStr(A.Count) + ',' + IntToStr(B.Count);\n  A.Free;\n  B.Free;\nend.");
    QByteArray stream;
    {
        TraDizedier writer;
        TraDizedi* unit = writer.AddScript();
        unit->SetUnitName(QStringLiteral("Counter"));
        unit->SetSourceText(counter);
        unit->Compile();
        stream = unit->CodeStream();
    }
    TraDizedier reader;
    TraDizedi* unit = reader.AddScript();
    unit->SetUnitName(QStringLiteral("Counter"));
    ASSERT_EQ(reader.ClassByName(QStringLiteral("TCounter")), nullptr);
    unit->LoadCodeFromStream(stream);
    EXPECT_NE(reader.ClassByName(QStringLiteral("TCounter")), nullptr);
    EXPECT_EQ(unit->ScriptInfo()->Behavior, sbClass);
    reader.SetSourceCode(user.split(u'\n'));
    reader.ExecuteSubroutine(QString());
    EXPECT_EQ(VarToStr(reader.ScriptInfo()->Globals().FindByName(QStringLiteral("R"))->Value()), "102,105");
}

// A library found as a compiled file in the search path is loaded as code and
// its routines are called as those of a source file; a compiled file that
// cannot be loaded fails the compile and leaves no script behind.
TEST(LoadedCode, CompiledLibraryFilesAreLoadedAsCode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Helpers.psc"));
    {
        TraDizedier writer;
        writer.SetSourceCode(
            QStringLiteral("function Help(X: Integer): Integer;\nbegin Result := X + 1;\nend;\nbegin\nend.")
                .split(u'\n'));
        writer.CurrentScript()->SaveCodeToFile(path);
    }
    const auto run = [&dir] {
        TraDizedier s;
        s.LibOptions().UseScriptFiles = true;
        s.LibOptions().CompiledFileExt = QStringLiteral(".psc");
        s.LibOptions().SearchPath = {dir.path()};
        s.SetSourceCode({QStringLiteral("uses Helpers;"), QStringLiteral("var R: Variant;"),
                         QStringLiteral("begin R := Help(41);"), QStringLiteral("end.")});
        std::string outcome;
        try {
            s.ExecuteSubroutine(QString());
            outcome = VarToStr(s.ScriptInfo()->Globals().FindByName(u"R")->Value()).toStdString();
        } catch (const Exception&) {
            outcome = "failed";
        }
        return outcome + " scripts=" + std::to_string(s.Scripts().Count());
    };
    EXPECT_EQ(run(), "42 scripts=2");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray sound = file.readAll();
    file.resize(sound.size() / 2);
    file.close();
    EXPECT_EQ(run(), "failed scripts=1");
}

// A code file that cannot be created is the save's internal error naming the
// file; one that cannot be opened is the open's own failure, and the script
// keeps its code.
TEST(LoadedCode, CodeFilesThatCannotBeWrittenOrReadFailWithTheirMessages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("missing/code.psc"));
    Scripted s(kCases[0]);
    s.compiled(kCases[0]);
    const QByteArray stream = s.script().CodeStream();
    const auto failure = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const Exception& e) {
            return e.message().toStdString();
        }
        return std::string("done");
    };
    EXPECT_EQ(failure([&] { s.script().SaveCodeToFile(path); }),
              "INTERNAL ERROR\r\nUnable to save file " + path.toStdString());
    const std::string opened = failure([&] { s.script().LoadCodeFromFile(path); });
    EXPECT_NE(opened.find(path.toStdString()), std::string::npos) << opened;
    EXPECT_EQ(opened.find("Unable to read stream"), std::string::npos) << opened;
    EXPECT_EQ(s.script().CodeStream(), stream);
    s.s.ExecuteSubroutine(QString());
    EXPECT_EQ(s.result(), kCases[0].result);
}

} // namespace
} // namespace vorn

/*
 * Tests a script unit class through TinyScript, a small grammar subclass whose parse hooks emit
 * instructions into the script's code list as each rule's node finishes scanning. A fixture ties a
 * TestScripter to a script collection whose item factory builds TinyScript units. Each test adds
 * scripts, sets their source, then compiles, loads or runs them on the virtual machine, and reads
 * back flags, code, debug positions, error texts and the scripter's counters. Other tests cover
 * line splitting of source text, refusals while a script runs, the lifetime of each script's
 * internal class, and case-insensitive lookups. Two standalone tests compare SourceTextFromRaw
 * with a one-character-at-a-time reference conversion wherever the line breaks fall.
 */
#include "engine/scripting/script_unit.h"

#include "tests/engine_scripting/test_scripter.h"

#include "engine/compiler/source_text.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

namespace vorn {
namespace {

// A tiny dialect: "name := number;", "name := name;" and "poke;" statements
// making up the main block; a local named "result" is the block's result.
class TinyScript : public TraDizedi {
public:
    // The enumerators follow the order of the grammar lines below, so each one is the index of its
    // rule in NoTerminals and is what NoTerminalIndex returns for a node of that rule.
    enum Rule { rProgram, rStatement, rAssign, rPoke, rName, rValue, rNumber };

    explicit TinyScript(TraDizedis* scripts) : TraDizedi(scripts) {
        Parser()->SetGrammar({
            QStringLiteral("<program>:( <statement>) "),
            QStringLiteral("<statement>:{<assign>|<poke>}"),
            QStringLiteral("<assign>:<name> := <value> ;"),
            QStringLiteral("<poke>:poke~ ;"),
            QStringLiteral("<name>:@[({@|#})]"),
            QStringLiteral("<value>:{<number>|<name>}"),
            QStringLiteral("<number>:#[(#)]"),
        });
        // Program gets a start and an end hook, so the main routine opens before the first
        // statement and closes after the last. Value, assign and poke act only when their node
        // ends, so a value's push is already emitted when the enclosing assignment stores it.
        TNoTerminals& rules = Parser()->NoTerminals();
        rules.Items(rProgram)->AssignNodeScanningEvents([this](TNoTerminalNode*) { beginMain(); },
                                                        [this](TNoTerminalNode*) { endMain(); });
        rules.Items(rValue)->AssignNodeScanningEvents({}, [this](TNoTerminalNode* node) { pushValue(node); });
        rules.Items(rAssign)->AssignNodeScanningEvents({}, [this](TNoTerminalNode* node) { store(node); });
        rules.Items(rPoke)->AssignNodeScanningEvents({}, [this](TNoTerminalNode*) { poke(); });
    }

    // The single assignment is built in this dialect's own syntax, for example name "a" and
    // expression "1" give "a := 1;".
    QString EncodeSingleAssign(const QString& name, const QString& expression) override {
        return name + QStringLiteral(" := ") + expression + QStringLiteral(";");
    }

private:
    // The prepare instruction is emitted first, but its local count is unknown until every
    // statement has registered its variables, so it is kept in m_prepare and completed in endMain.
    // Registering the routine as MainRoutine is what lets a silent compile find "x" as a local
    // there.
    void beginMain() {
        m_prepare = AppendInstruction(inPrepare);
        m_prepare->vString = QStringLiteral("___MAIN___");
        CurrentRoutine = ScriptInfo()->DeclareRoutine(m_prepare->vString, m_prepare, true);
        ScriptInfo()->MainRoutine = CurrentRoutine;
    }
    void endMain() {
        // Only when a local named "result" was registered is its value pushed before the return,
        // and that becomes what Execute answers: "a := 5; result := a;" gives 5.
        if (TatVariableInfo* result = CurrentRoutine->VariableByName(u"result")) {
            TSimplifiedCode* push = AppendInstruction(inPushVar);
            push->vInteger = result->VarIndex();
            push->vString = result->VarName();
        }
        AppendInstruction(inRet);
        // Written only now, after every statement has declared its locals through
        // RegisterVariableReference.
        m_prepare->vInteger = CurrentRoutine->LocalVarCount();
    }
    void pushValue(TNoTerminalNode* node) {
        // A value node has exactly one child, either a number or a name.
        TNoTerminalNode* value = node->Items(0);
        if (value->NoTerminalIndex() == rNumber) {
            TSimplifiedCode* push = AppendInstruction(inPushInteger);
            // The raw scanning position is stored here and turned into row and column later, once
            // debug info is expanded.
            push->valueInt64 = value->InputToken().toLongLong();
            push->vDebugInfo = ScanningInputPos();
            return;
        }
        // Nothing is pushed when the reference yields no variable.
        if (TatVariableInfo* source = RegisterVariableReference(value->InputToken())) {
            TSimplifiedCode* push = AppendInstruction(inPushVar);
            push->vInteger = source->VarIndex();
            push->vString = source->VarName();
            push->vDebugInfo = ScanningInputPos();
        }
    }
    void store(TNoTerminalNode* node) {
        // The test expects "a := 5;" to end as one inStoreVarInteger and "result := a;" as one
        // inCopyVar, so OptimizeStoreVar folds the preceding push into the store: five
        // instructions in all with Prepare, PushVar and Ret.
        if (TatVariableInfo* target = RegisterVariableReference(node->Items(0)->InputToken()))
            OptimizeStoreVar(target);
    }
    void poke() {
        // The call targets property "Poke" on the script's default instance, so tests define that
        // property with DefineProp before compiling any "poke;" source.
        TatClass* cls = IntInstance()->atClass();
        TSimplifiedCode* call = AppendInstruction(inCallProc);
        call->vInteger = EncodeScriptDefaultInstance(0);
        call->vString = QStringLiteral("Poke");
        call->vDebugInfo = ScanningInputPos();
        RelativeGetterRef(cls->PropertyByName(u"Poke"), call);
    }

    // Set by beginMain and read by endMain, which writes the local count into it.
    TSimplifiedCode* m_prepare = nullptr;
};

class ScriptUnitTest : public ::testing::Test {
protected:
    // Every script is created with the fixture's scripter, whose counters and option the tests
    // read and set, and Add builds TinyScript items through the factory.
    ScriptUnitTest() : scripts(&scripter) {
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TinyScript>(&s); });
    }

    TraDizedi* newScript(const QStringList& lines) {
        TraDizedi* script = scripts.Add();
        script->SetSourceCode(lines);
        return script;
    }

    // Declared before scripts, so it is built first and destroyed after the scripts that refer to
    // it.
    TestScripter scripter;
    TraDizedis scripts;
};

// Answers the message of the compile error, or an empty string when the compile succeeds; other
// exception types pass through.
QString compileErrorOf(TraDizedi& script) {
    try {
        script.Compile();
    } catch (const EatCompileError& e) {
        return e.message();
    }
    return QString();
}

TEST_F(ScriptUnitTest, ACompiledScriptRunsAndKeepsItsSymbolTable) {
    TraDizedi* script = newScript({QStringLiteral("a := 5;"), QStringLiteral("result := a;")});
    // With explicit declaration off, "a" and "result" are declared on first use instead of
    // failing.
    scripter.optionExplicit = false;
    script->SetUnitName(QStringLiteral("Tiny"));
    script->Compile();
    EXPECT_TRUE(script->Compiled());
    EXPECT_TRUE(script->SilentCompiled());
    EXPECT_EQ(scripter.beforeCompileCount, 1);
    EXPECT_EQ(script->ScriptInfo()->CodeSize, 5); // Prepare, StoreVarInteger, CopyVar, PushVar, Ret
    EXPECT_EQ(script->ScriptInfo()->UnitName, QStringLiteral("Tiny"));
    EXPECT_EQ(script->FirstInstruction()->Next->OpCode, inStoreVarInteger);
    EXPECT_EQ(script->FirstInstruction()->Next->Next->OpCode, inCopyVar);

    // Its compiled code loads into another script without a compile.
    TraDizedi* copy = newScript({});
    // The copy takes the compiled code from the stream, so the load counter rises while the
    // compile counter stays at 1.
    copy->LoadCodeFromStream(script->CodeStream());
    EXPECT_EQ(scripter.beforeLoadCodeCount, 1);
    EXPECT_EQ(scripter.beforeCompileCount, 1);
    EXPECT_TRUE(copy->Compiled());
    EXPECT_EQ(copy->ScriptInfo()->CodeSize, 5);

    const Variant result = script->VirtualMachine()->Execute();
    EXPECT_EQ(result.toInt32(), 5);
    EXPECT_TRUE(script->ExpandedDebugInfo());
    // The first store is at row 1, column 6 (the constant's position).
    int row = 0;
    int col = 0;
    script->GetRowColFromInst(script->FirstInstruction()->Next, row, col);
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(1, 6));
}

TEST_F(ScriptUnitTest, ExpandingDebugInfoCompilesAndLinksFirstWhenAsked) {
    TraDizedi* script = newScript({QStringLiteral("a := 1;"), QStringLiteral("b := 2;")});
    scripter.optionExplicit = false;
    script->ExpandDebugInfo(true);
    EXPECT_TRUE(script->Compiled());
    EXPECT_TRUE(script->SolvedAddressing());
    EXPECT_TRUE(script->ExpandedDebugInfo());
    const TSimplifiedCode* second = script->FirstInstruction()->Next->Next;
    // The column sits above bit 20 and the row below it: column 6, row 2 give 6291456 + 2 =
    // 6291458.
    EXPECT_EQ(second->vDebugInfo, (6 << 20) + 2); // the constant 2 at row 2, column 6
    EXPECT_EQ(script->ErrorComplement(second->vDebugInfo), QStringLiteral(".\r\nSource position: 2,6"));
    // A new compile expands them again (its code stream keeps rows and columns).
    script->Compile();
    EXPECT_TRUE(script->ExpandedDebugInfo());
    EXPECT_EQ(script->FirstInstruction()->Next->Next->vDebugInfo, (6 << 20) + 2);
}

TEST_F(ScriptUnitTest, ASyntaxErrorAtTheStartOfLineTwoIsReportedThere) {
    // The "?" is the first character of row 2, where no statement can start.
    TraDizedi* script = newScript({QStringLiteral("a := 1;"), QStringLiteral("?")});
    scripter.optionExplicit = false;
    EXPECT_EQ(compileErrorOf(*script), QStringLiteral("Syntax error.\r\nSource position: 2,1"));
    EXPECT_FALSE(script->Compiled());
}

TEST_F(ScriptUnitTest, ACompileGivesItsParseTreeBackWhetherItSucceedsOrFails) {
    scripter.optionExplicit = false;
    TraDizedi* good = newScript({QStringLiteral("a := 1;"), QStringLiteral("result := a;")});
    good->Compile();
    // After a compile the parser holds no parse nodes, on success here and on failure below.
    EXPECT_EQ(good->Parser()->Node()->Count(), 0);
    EXPECT_EQ(good->VirtualMachine()->Execute().toInt32(), 1);

    TraDizedi* bad = newScript({QStringLiteral("a := 1;"), QStringLiteral("b := ;")});
    EXPECT_FALSE(compileErrorOf(*bad).isEmpty());
    EXPECT_EQ(bad->Parser()->Node()->Count(), 0);
    // The parser still parses afterwards: the first statement, up to the fault.
    EXPECT_NE(bad->Parser()->CheckLanguage().Result, srCorrect);
    EXPECT_EQ(bad->Parser()->Node()->Count(), 1);
}

TEST_F(ScriptUnitTest, CompileErrorsCarryTheExactTextsAndTheUnitName) {
    struct Case {
        QStringList source;
        QString unit;
        QString expected;
    };
    // "x := 1;" fails at column 7, the semicolon, because the name is only registered by store
    // after the whole assignment is scanned. "  b := ;" fails at column 8, the semicolon standing
    // where a value must be. A unit name is prefixed as "Unit Lib: ".
    const Case cases[] = {
        {{QStringLiteral("x := 1;")},
         QString(),
         QStringLiteral("Undeclared variable 'x'.\r\nSource position: 1,7")},
        {{QStringLiteral("x := 1;")},
         QStringLiteral("Lib"),
         QStringLiteral("Unit Lib: Undeclared variable 'x'.\r\nSource position: 1,7")},
        {{QStringLiteral("a := 1;"), QStringLiteral("  b := ;")},
         QString(),
         QStringLiteral("Syntax error.\r\nSource position: 2,8")},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's expected text.
        SCOPED_TRACE(c.expected.toStdString());
        TraDizedi* script = newScript(c.source);
        script->SetUnitName(c.unit);
        EXPECT_EQ(compileErrorOf(*script), c.expected);
        EXPECT_FALSE(script->Compiled());
    }
}

TEST_F(ScriptUnitTest, ASilentCompileDeclaresUndeclaredVariablesAndReportsNothing) {
    // Explicit declaration is left on, yet the silent compile declares "x" as a local of the main
    // routine without error, and the syntax error on row 2 still leaves the script uncompiled.
    TraDizedi* script = newScript({QStringLiteral("x := 1;"), QStringLiteral("y := ;")});
    script->SilentCompile();
    EXPECT_TRUE(script->SilentCompiled());
    EXPECT_FALSE(script->Compiled());
    ASSERT_NE(script->ScriptInfo()->MainRoutine, nullptr);
    const TatVariableInfo* x = script->ScriptInfo()->MainRoutine->VariableByName(u"x");
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(x->Global);
    // Both flags fall back to false once the silent compile is over.
    EXPECT_FALSE(script->SilentCompilation());
    EXPECT_FALSE(script->Compiling());
}

TEST_F(ScriptUnitTest, TheCompiledSwitchCompilesOrClears) {
    TraDizedi* script = newScript({QStringLiteral("poke;")});
    // Needed because compiling "poke;" looks up this property.
    script->DefineProp(QStringLiteral("Poke"), tkVariant, TMachineProc{}, TMachineProc{});
    script->SetCompiled(true);
    ASSERT_TRUE(script->Compiled());
    TSimplifiedCode* first = script->FirstInstruction();
    // Setting the switch to its current value leaves the code as it is, so the first instruction
    // and the compile count stay the same.
    script->SetCompiled(true); // unchanged: no new compile
    EXPECT_EQ(script->FirstInstruction(), first);
    EXPECT_EQ(scripter.beforeCompileCount, 1);
    // Clearing drops the code entirely and resets CodeLine to -1.
    script->SetCompiled(false);
    EXPECT_FALSE(script->Compiled());
    EXPECT_EQ(script->FirstInstruction(), nullptr);
    EXPECT_EQ(script->CodeLine(), -1);
}

TEST_F(ScriptUnitTest, SourceChangesClearTheScriptAndTellTheScripter) {
    TraDizedi* script = newScript({QStringLiteral("a := 1;")});
    scripter.optionExplicit = false;
    script->Compile();
    // A text given with CR LF breaks clears the compiled code and is split into two lines, with no
    // empty third line.
    script->SetSourceText(QStringLiteral("a := 2;\r\nb := a;\r\n"));
    EXPECT_FALSE(script->Compiled());
    EXPECT_EQ(script->SourceCode(), (QStringList{QStringLiteral("a := 2;"), QStringLiteral("b := a;")}));
    EXPECT_EQ(script->Parser()->Strings(), script->SourceCode());
    // Two changes reached the scripter: the source set by newScript and this text.
    EXPECT_EQ(scripter.sourceChangedCount, 2);
}

TEST_F(ScriptUnitTest, ASourceTextIsBrokenIntoLinesAtEachLineBreak) {
    // The lines a text has: broken at each CR LF, LF or CR alone, no empty
    // line after a final break.
    const auto linesOf = [](const QString& text) {
        QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
        return lines;
    };
    TraDizedi* script = scripts.Add();
    for (const char* text :
         {"", "a", "a\n", "a\r\n", "a\r", "\r", "\n", "\r\n", "a\r\r\n", "a\rb\n", "a\n\nb", "a\r\nb\n\n",
          "\n\na\r\n", "a line longer than one block\nsecond\r\nthird line\nend\r", "a\rb", "a\r\rb\r",
          "\r\r", "\n\r", "a\n\rb\r\n\rc"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        const QString source = QString::fromLatin1(text);
        script->SetSourceText(source);
        // The parser's input is the lines joined and ended with CR LF, so "" becomes "\r\n" and
        // "a\r" becomes "a\r\n".
        EXPECT_EQ(script->Parser()->Input(),
                  linesOf(source).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        EXPECT_EQ(script->Parser()->Strings(), linesOf(source));
        EXPECT_EQ(script->SourceCode(), linesOf(source));
    }

    scripter.optionExplicit = false;
    // Row 3 holds " b := ?", whose "?" is its seventh character, and the empty row 2 still counts.
    script->SetSourceText(QStringLiteral("a := 1;\n\n b := ?"));
    EXPECT_EQ(compileErrorOf(*script), QStringLiteral("Syntax error.\r\nSource position: 3,7"));
    // A text whose lines end with CR alone reports the row and column of the error.
    script->SetSourceText(QStringLiteral("a := 1;\rb := 2;\rc := 3;\r d := ?\r"));
    EXPECT_EQ(compileErrorOf(*script), QStringLiteral("Syntax error.\r\nSource position: 4,7"));
}

// One character at a time: every line break (CR LF, LF or CR alone) becomes
// CR LF, and a last line without its break gets one.
QString convertedOneByOne(const QString& text) {
    // "a\r\r\n" becomes "a\r\n\r\n": the lone CR is one break and the CR LF pair is another.
    QString expected;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            expected += QStringLiteral("\r\n");
            // A CR directly followed by LF is a single break, so the LF is skipped.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            expected += text[i];
        }
    }
    // Empty text and a text not ending in a break both get a final CR LF.
    if (!expected.endsWith(QStringLiteral("\r\n"))) expected += QStringLiteral("\r\n");
    return expected;
}

TEST(SourceTextFromRaw, EqualsACharacterByCharacterConversionWhereverTheBreaksFall) {
    const auto converted = convertedOneByOne;
    // Every run of four of these, at every place of lines long enough to be
    // read in blocks, and alone. U+0D0A and U+0A0D hold the bytes of CR and
    // LF without being either.
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u'\u0D0A', u'\u0A0D'};
    const QString filler = QStringLiteral("x\u00E9yz0123456789abcdefghijklmnopqrstuvwxyz");
    // Each of the 625 codes is read as four base-5 digits, lowest first: code 7 gives digits 2, 1,
    // 0, 0, the run "\n\raa".
    for (int code = 0; code < 5 * 5 * 5 * 5; ++code) {
        QString run;
        for (int c = code, k = 0; k < 4; ++k, c /= 5)
            run += QChar(alphabet[c % 5]);
        for (const int length : {0, 20, 33}) {
            for (int at = 0; at <= length; ++at) {
                // The run is placed at every offset inside filler text of 0, 20 or 33 characters,
                // with a non-ASCII character among them.
                const QString text = filler.left(at) + run + filler.left(length - at);
                ASSERT_EQ(SourceTextFromRaw(text), converted(text)) << code << ' ' << length << ' ' << at;
            }
        }
    }
    // More line feeds than the counting of one pass holds in a lane.
    for (const QString& unit : {QStringLiteral("\n"), QStringLiteral("a\r\n"), QStringLiteral("\r\n\n")}) {
        // Each unit repeated 300000 times gives a text with at least that many line feeds.
        const QString text = unit.repeated(300000);
        EXPECT_EQ(SourceTextFromRaw(text), converted(text));
    }
}

TEST(SourceTextFromRaw, EqualsACharacterByCharacterConversionForEveryShareOfBareLineFeeds) {
    // Lines of none to seven characters, each broken by a bare LF or by CR LF
    // in a fixed turn (the first break bare or not), in texts long enough to
    // be copied in blocks and cut anywhere: from one bare feed in many
    // characters to one in each, and from none to every break bare.
    const QString filler = QStringLiteral("x\u00E9yz012");
    for (int lineLength = 0; lineLength <= 7; ++lineLength) {
        for (const int crLfEvery : {0, 1, 2, 3}) { // every n-th break is CR LF (0: none)
            for (const int shift : {0, 1}) {
                QString lines;
                // Lines are added until the text reaches 600 characters, so the last line may end
                // past that mark.
                for (int line = 0; lines.size() < 600; ++line) {
                    lines += filler.left(lineLength);
                    const bool crLf = crLfEvery > 0 && (line + shift) % crLfEvery == 0;
                    lines += crLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
                }
                // Every cut up to 80 characters is tried, then one every 37 characters.
                for (qsizetype length = 0; length <= lines.size(); length += length < 80 ? 1 : 37) {
                    const QString text = lines.left(length);
                    ASSERT_EQ(SourceTextFromRaw(text), convertedOneByOne(text))
                        << lineLength << ' ' << crLfEvery << ' ' << shift << ' ' << length;
                }
            }
        }
    }
    // A first line longer than the look for its break.
    const QString text = QString(300, u'a') + QStringLiteral("\nb\r\nc\n");
    // The 300-character first line comes before any break.
    EXPECT_EQ(SourceTextFromRaw(text), convertedOneByOne(text));
}

// Machine procedure of the script's "Poke" property: tries what a running
// script refuses.
struct RunningProbe {
    // Set before the script runs, since poke acts on it.
    TraDizedi* script = nullptr;
    QStringList failures;

    // Each attempt is tried while the script is executing; one that goes through is recorded as
    // "accepted", and one that is refused records the fatal error's message.
    void poke(TatVirtualMachine&) {
        const auto attempt = [&](const std::function<void()>& f) {
            try {
                f();
                failures << QStringLiteral("accepted");
            } catch (const EraDizedierFatal& e) {
                failures << e.message();
            }
        };
        attempt([&] { script->SetSourceCode({QStringLiteral("changed;")}); });
        attempt([&] { script->Clear(); });
        attempt([&] { script->Compile(); });
        // The stream is taken from the running script itself.
        attempt([&] { script->LoadCodeFromStream(script->CodeStream()); });
    }
};

TEST_F(ScriptUnitTest, ARunningScriptCannotBeEditedClearedRecompiledOrReloaded) {
    TraDizedi* script = newScript({QStringLiteral("poke;")});
    RunningProbe probe;
    probe.script = script;
    // The getter is bound to this probe, so running "poke;" calls probe.poke during Execute.
    script->DefineProp(QStringLiteral("Poke"), tkVariant,
                       TMachineProc::bind<RunningProbe, &RunningProbe::poke>(&probe), TMachineProc{});
    script->Compile();
    script->VirtualMachine()->Execute();
    // The four messages come in the order of the attempts in poke.
    EXPECT_EQ(probe.failures,
              (QStringList{QStringLiteral("Cannot change script source code while script is running."),
                           QStringLiteral("Cannot clear script while script is running."),
                           QStringLiteral("Cannot compile script while script is running."),
                           QStringLiteral("Cannot load code from stream while script is running.")}));
    // The old text stays and the script is still compiled.
    EXPECT_EQ(script->SourceCode(), QStringList{QStringLiteral("poke;")});
    EXPECT_TRUE(script->Compiled());
}

TEST_F(ScriptUnitTest, TwoScriptsGetInternalClassesOfTheirOwn) {
    // Each Add gives a script with its own internal object and class.
    TraDizedi* a = scripts.Add();
    TraDizedi* b = scripts.Add();
    const QString nameA = a->IntInstance()->atClass()->Name();
    const QString nameB = b->IntInstance()->atClass()->Name();
    EXPECT_TRUE(nameA.startsWith(QStringLiteral("TatInternalObject")));
    EXPECT_NE(nameA, nameB);
    // The script's internal class index is where its class sits in the scripter's class list.
    EXPECT_EQ(a->internalClassIndex(), scripter.classes.IndexOfItem(a->IntInstance()->atClass()));
    // Default instance 0 is the internal object itself.
    EXPECT_EQ(a->defaultInstanceObject(0), a->IntInstance()->FInstance);
}

TEST_F(ScriptUnitTest, ADestroyedScriptLeavesItsInternalClassEmptyButRegistered) {
    TraDizedi* script = newScript({QStringLiteral("poke;")});
    int host = 0;
    script->AddObject(QStringLiteral("Host"), &host, nullptr);
    script->DefineProp(QStringLiteral("Poke"), tkVariant, TMachineProc{}, TMachineProc{});
    script->Compile();
    script->VirtualMachine()->SolveAbsoluteAddressing(); // code now refers to the members by index
    TatClass* cls = script->IntInstance()->atClass();
    void* object = script->IntInstance()->FInstance;
    const int classCount = scripter.classes.Count();
    // Not necessarily the last class: with host-class support linked in, the
    // internal class is an alias and its host class is registered after it.
    const int classIndex = scripter.classes.IndexOfItem(cls);
    ASSERT_GE(classIndex, 0);

    // Deleting the script leaves the class count and its class's index unchanged, so classes
    // registered after it keep their places, while each property loses its getter and its value.
    scripts.Delete(script);
    EXPECT_EQ(scripter.classes.Count(), classCount);
    EXPECT_EQ(scripter.classes.IndexOfItem(cls), classIndex);
    for (const auto& p : cls->Properties()) {
        EXPECT_FALSE(AssignedMethod(p->FGetter));
        EXPECT_TRUE(p->FValue.isEmpty());
    }
    // The internal object's address is no longer among the live objects.
    EXPECT_FALSE(LiveObjects::contains(std::uint64_t(reinterpret_cast<std::uintptr_t>(object))));
}

TEST_F(ScriptUnitTest, DestructionLogsWhatItsStepsRaiseInsteadOfThrowing) {
    TraDizedi* script = newScript({QStringLiteral("poke;")});
    int destroyed = 0;
    // The handler counts its call and then throws, as one step of destruction.
    script->OnDestroy = [&](TraDizedi&) {
        ++destroyed;
        throw EatRuntimeError(QStringLiteral("handler failed"));
    };
    // The error raised during destruction does not escape Delete, the handler ran once, and the
    // script is still removed.
    EXPECT_NO_THROW(scripts.Delete(script));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(scripts.Count(), 0);
}

TEST_F(ScriptUnitTest, UsedUnitsAndUnitNamesAreFoundIgnoringCase) {
    TraDizedi* script = scripts.Add();
    script->SetUnitName(QStringLiteral("Helpers"));
    // Unit names match whatever their case.
    EXPECT_EQ(scripts.FindByUnitName(QStringLiteral("HELPERS")), script);
    EXPECT_EQ(scripts.FindByUnitName(QStringLiteral("Other")), nullptr);
    TatUsedUnit* unit = script->UsedUnits().Add();
    unit->UnitName = QStringLiteral("Math");
    EXPECT_EQ(script->UsedUnits().FindByName(QStringLiteral("math")), unit);
    // The list holds one unit, so index 1 is out of range and raises EListError.
    EXPECT_THROW(script->UsedUnits().Items(1), EListError);
}

TEST(ScriptUnitWithoutScripter, HasNoMachineAndRefusesToCompile) {
    // A script built without a scripter has no virtual machine, and compiling or clearing it
    // raises an internal error.
    TraDizedi script(nullptr);
    EXPECT_EQ(script.VirtualMachine(), nullptr);
    EXPECT_THROW(script.Compile(), EatInternalError);
    EXPECT_THROW(script.Clear(), EatInternalError);
}

} // namespace
} // namespace vorn

// The Pascal source generator: parameter texts and declarations of registered
// members and script routines, event-handler routines written into a
// script's source, the form directive and the uses clause.

#include "engine/model/engine_errors.h"
#include "engine/scripting/basic_script.h"
#include "engine/scripting/pascal_script.h"
#include "engine/scripting/scripter.h"
#include "engine/scripting/source_generator_basic.h"
#include "engine/scripting/source_generator_pascal.h"
#include "tests/engine_scripting/test_scripter.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vorn {
namespace {

// Counts the scripter's requests to detach every event bound to a script.
class EventCountingScripter : public TestScripter {
public:
    // Counts only calls whose removeAll is true; calls that detach just some events leave it
    // unchanged.
    int removeAllCount = 0;
    void RemoveAttachedEvents(TraDizedi&, bool removeAll) override { removeAllCount += removeAll ? 1 : 0; }
};

// One declaration check: the script's source, its full text after Button1Click is declared (every
// line ending in CRLF), and the 1-based line DeclareEventHandler must return, which in the Pascal
// cases is the handler's begin line and in the Basic cases its header line.
struct DeclareCase {
    const char* source;
    const char* expected;
    int line;
};

// Each test gets a fresh counting scripter, a collection whose Add() makes TreVozozaScript items,
// and a class TGrid to define members on; scripts made by script() stay in the collection for the
// whole test.
class SourceGeneratorTest : public ::testing::Test {
protected:
    // scripts takes the scripter's address, so scripter must stay declared before scripts: members
    // are built in declaration order.
    SourceGeneratorTest() : scripts(&scripter) {
        // The factory runs on every Add(); the Basic fixture replaces it after this constructor
        // has run.
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TreVozozaScript>(&s); });
        cls = scripter.classes.AddClass(QStringLiteral("TGrid"));
    }
    TraDizedi* script(const QString& source) {
        TraDizedi* s = scripts.Add();
        s->SetSourceText(source);
        return s;
    }
    // LinesToText ends every line with CRLF, the last included, so a source set without a final
    // line break reads back with one, as "x = 1" does in the Basic tests.
    static std::string text(const TraDizedi* s) {
        return TraDizediRefactor::LinesToText(s->SourceCode()).toStdString();
    }
    // Declares Button1Click in each case's source: the line and text are the
    // case's, and asked again the routine is found there with no edit.
    // Returns the scripts, for further checks.
    template <std::size_t N> std::vector<TraDizedi*> declareCases(const DeclareCase (&cases)[N]) {
        std::vector<TraDizedi*> declared;
        for (const DeclareCase& c : cases) {
            // Labels each failure inside this iteration with the case's source.
            SCOPED_TRACE(c.source);
            TraDizedi* s = script(QString::fromLatin1(c.source));
            EXPECT_EQ(s->DeclareEventHandler(QStringLiteral("Button1Click")), c.line);
            EXPECT_EQ(text(s), std::string(c.expected));
            EXPECT_EQ(s->DeclareEventHandler(QStringLiteral("Button1Click")), c.line);
            EXPECT_EQ(text(s), std::string(c.expected));
            // Refactoring() must read 0 again once both calls are done.
            EXPECT_EQ(s->Refactoring(), 0);
            declared.push_back(s);
        }
        return declared;
    }

    // Holds the detach count checked by EditsKeepTheEventsBoundToTheScript.
    EventCountingScripter scripter;
    TraDizedis scripts;
    // Set in the constructor; every member defined in a test lands on this one class.
    TatClass* cls = nullptr;
    TreVozozaRefactor generator{nullptr}; // the library browser's: no script
};

// One library method: argCount and result go to DefineMethod, hints is the hint text it is given,
// varArgs lists the zero-based parameters to make var, and hint and header are the texts expected
// back.
struct MethodCase {
    const char* name;
    int argCount;
    TatTypeKind result;
    const char* hints;
    std::vector<std::uint8_t> varArgs;
    const char* hint;
    const char* header;
};

// The cases show the rules: hint text is re-spaced to "name: type" joined by "; " (Copy's
// "S:string;Index:Integer"), parameters beyond it are named Param plus their zero-based index
// (Copy's third becomes Param2), listed indexes get a var prefix, tkNone makes a procedure and any
// other result a function, and zero parameters leaves out the parentheses.
TEST_F(SourceGeneratorTest, MethodHintsAndHeaders) {
    const MethodCase cases[] = {
        {"Find",
         2,
         tkInteger,
         "AName: string; ACount: Integer = 0",
         {1},
         "AName: string; var ACount: Integer = 0",
         "function Find(AName: string; var ACount: Integer = 0)"},
        {"Run", 2, tkNone, "", {}, "Param0; Param1", "procedure Run(Param0; Param1)"},
        {"Close", 0, tkNone, "", {}, "", "procedure Close"},
        {"Copy",
         3,
         tkString,
         "S:string;Index:Integer",
         {},
         "S: string; Index: Integer; Param2",
         "function Copy(S: string; Index: Integer; Param2)"},
        {"Swap", 2, tkNone, "", {0, 1}, "var Param0; var Param1", "procedure Swap(var Param0; var Param1)"},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.name);
        TatMethod* m = cls->DefineMethod(QString::fromLatin1(c.name), c.argCount, c.result, nullptr,
                                         TMachineProc{}, false, 0, QString::fromLatin1(c.hints));
        // An empty list marks no parameter as var.
        m->SetVarArgs(std::span<const std::uint8_t>(c.varArgs));
        EXPECT_EQ(generator.BuildMethodHint(*m).toStdString(), std::string(c.hint));
        // The argument text is expected to equal the hint in every case.
        EXPECT_EQ(generator.BuildMethodArgs(*m).toStdString(), std::string(c.hint));
        EXPECT_EQ(generator.BuildMethodHeader(*m).toStdString(), std::string(c.header));
    }
}

// Index parameters: one is named Index, more are Index0, Index1 and so on, joined by ";" without
// spaces and bracketed after the name; with none the declaration is the bare property.
TEST_F(SourceGeneratorTest, PropertyHintsAndDeclarations) {
    const struct {
        const char* name;
        int indexCount;
        const char* hint;
        const char* declaration;
    } cases[] = {
        {"Caption", 0, "", "property Caption"},
        {"Items", 1, "Index", "property Items[Index]"},
        {"Cells", 2, "Index0;Index1", "property Cells[Index0;Index1]"},
        {"Cube", 3, "Index0;Index1;Index2", "property Cube[Index0;Index1;Index2]"},
    };
    for (const auto& c : cases) {
        // The last argument is the number of index parameters.
        TatProperty* p = cls->DefineProp(QString::fromLatin1(c.name), tkString, TMachineProc{},
                                         TMachineProc{}, nullptr, false, c.indexCount);
        EXPECT_EQ(generator.BuildPropertyHint(*p).toStdString(), std::string(c.hint)) << c.name;
        EXPECT_EQ(generator.BuildPropertyArgs(*p).toStdString(), std::string(c.hint)) << c.name;
        EXPECT_EQ(generator.BuildPropertyDeclaration(*p).toStdString(), std::string(c.declaration)) << c.name;
    }
}

// The hint lists each parameter on its own, with var repeated per name and the type spelled as
// written; the header groups neighbouring parameters of the same mode and type, comparing type
// names without case, so "e: String; f: string" becomes "e, f: String" in the first spelling, and
// ends with the result type and ";".
TEST_F(SourceGeneratorTest, RoutineHintsAndHeadersOfScriptRoutines) {
    TraDizedi* s =
        script(QStringLiteral("function F(a, b: Integer; var c, d; e: String; f: string): string;\r\n"
                              "begin end;\r\nprocedure P; begin end;\r\n"
                              "procedure Q(var x: Integer; y); begin end;\r\nbegin end."));
    // Compilation fills ScriptInfo with the routines looked up below.
    s->Compile();
    const struct {
        const char* routine;
        const char* hint;
        const char* header;
    } cases[] = {
        {"F", "a: Integer; b: Integer; var c; var d; e: String; f: string",
         "function F(a, b: Integer; var c, d; e, f: String): string;"},
        {"P", "", "procedure P;"},
        {"Q", "var x: Integer; y", "procedure Q(var x: Integer; y);"},
    };
    for (const auto& c : cases) {
        const TatRoutineInfo* r = s->ScriptInfo()->RoutineByName(QString::fromLatin1(c.routine));
        // ASSERT ends the test here, since the next lines dereference r.
        ASSERT_NE(r, nullptr) << c.routine;
        EXPECT_EQ(s->Refactor()->BuildRoutineHint(*r).toStdString(), std::string(c.hint)) << c.routine;
        // Static: it builds the header from the routine info alone.
        EXPECT_EQ(TreVozozaRefactor::BuildProcedureHeader(*r).toStdString(), std::string(c.header))
            << c.routine;
    }
    // F's first variable gets an empty hint.
    EXPECT_EQ(s->Refactor()->BuildVariableHint(*s->ScriptInfo()->RoutineByName(u"F")->Variables().Items(0)),
              QString());
}

// Of these two, the Pascal generator ends statements at ';' only; qualified identifiers take ASCII
// letters, digits, '.' and '_', but not a space, brackets, separators or the non-ASCII 'é'.
TEST_F(SourceGeneratorTest, CharacterClasses) {
    EXPECT_TRUE(generator.IsStatementEndChar(u';'));
    EXPECT_FALSE(generator.IsStatementEndChar(u':'));
    for (QChar c : QStringLiteral("AZaz09._"))
        EXPECT_TRUE(generator.IsQualifiedIdentifierChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral(" ([;:\u00e9"))
        EXPECT_FALSE(generator.IsQualifiedIdentifierChar(c)) << int(c.unicode());

    // The dialect-neutral base writes no statements or declarations.
    TraDizediRefactor base(nullptr);
    TatMethod* m = cls->DefineMethod(QStringLiteral("M"), 1, tkNone, nullptr, TMachineProc{});
    // The base generator returns an empty hint but throws EatInternalError for the statement end
    // and for the header.
    EXPECT_EQ(base.BuildMethodHint(*m), QString());
    EXPECT_THROW(base.IsStatementEndChar(u';'), EatInternalError);
    EXPECT_THROW(base.BuildMethodHeader(*m), EatInternalError);
}

// With no script behind it, DeclareRoutine returns 0, the two edits return without throwing, and
// there is no source to search.
TEST_F(SourceGeneratorTest, AGeneratorWithoutScriptEditsNothing) {
    EXPECT_EQ(generator.DeclareRoutine(QStringLiteral("Button1Click")), 0);
    EXPECT_NO_THROW(generator.UpdateFormHeader(QStringLiteral("TF"), QStringLiteral("f.form")));
    EXPECT_NO_THROW(generator.AddUsedUnit(QStringLiteral("A")));
    EXPECT_EQ(generator.GetSource(), QStringList());
    EXPECT_EQ(generator.SourcePos(QStringLiteral("A"), 1), 0);
}

TEST_F(SourceGeneratorTest, DeclareRoutineWritesTheHandlerBeforeTheMainBlock) {
    const DeclareCase cases[] = {
        // A non-blank line above gets an empty line between.
        {"procedure A;\r\nbegin\r\nend;\r\nbegin\r\n  A;\r\nend.\r\n",
         "procedure A;\r\nbegin\r\nend;\r\n\r\nprocedure Button1Click;\r\nbegin\r\n\r\nend;\r\n\r\n"
         "begin\r\n  A;\r\nend.\r\n",
         6},
        {"var x;\r\n\r\nbegin\r\nend.\r\n",
         "var x;\r\n\r\nprocedure Button1Click;\r\nbegin\r\n\r\nend;\r\n\r\nbegin\r\nend.\r\n", 4},
        // A main block that starts in the middle of a line: the line is split.
        {"procedure A;\r\nbegin\r\nend; begin A; end.\r\n",
         "procedure A;\r\nbegin\r\nend; \r\n\r\nprocedure Button1Click;\r\nbegin\r\n\r\nend;\r\n\r\n"
         "begin A; end.\r\n",
         6},
        {"begin end.\r\n", "procedure Button1Click;\r\nbegin\r\n\r\nend;\r\n\r\nbegin end.\r\n", 2},
        // The existing routine is found and nothing is written.
        {"procedure X;\r\nbegin\r\nend;\r\n\r\nprocedure button1click;\r\nbegin\r\nend;\r\nbegin end.\r\n",
         "procedure X;\r\nbegin\r\nend;\r\n\r\nprocedure button1click;\r\nbegin\r\nend;\r\nbegin end.\r\n",
         6},
        // A routine the parser did not accept: the main block it fell back
        // to starts at the first character.
        {"procedure A;\r\nbegin\r\n  x := ;\r\nend;\r\nbegin end.\r\n",
         "procedure Button1Click;\r\nbegin\r\n\r\nend;\r\n\r\nprocedure A;\r\nbegin\r\n  x := ;\r\nend;\r\n"
         "begin end.\r\n",
         2},
        // Errors do not stop it: what the parser recognised counts.
        {"var x;\r\nbegin\r\n  x := ;\r\nend.\r\n",
         "var x;\r\n\r\nprocedure Button1Click;\r\nbegin\r\n\r\nend;\r\n\r\nbegin\r\n  x := ;\r\nend.\r\n",
         4},
    };
    // Cases holding the deliberate ":= ;" error are left out, since their source cannot compile
    // whatever the handler looks like.
    for (TraDizedi* s : declareCases(cases))
        if (!s->SourceCode().join(QString()).contains(QStringLiteral(":= ;")))
            s->Compile(); // what was written compiles
}

TEST_F(SourceGeneratorTest, DeclareRoutineWritesParametersAndResult) {
    TraDizedi* s = script(QStringLiteral("begin end."));
    TraDizediInfo scratch;
    TatRoutineInfo* r = scratch.Routines().Add(QStringLiteral("Changed"));
    r->IsFunction = true;
    r->SetResultTypeDecl(QStringLiteral("Boolean"));
    r->DeclareVariable(QStringLiteral("Sender"), 0, 0, moNone)->TypeDecl = QStringLiteral("TObject");
    r->DeclareVariable(QStringLiteral("Key"), 0, 1, moVar)->TypeDecl = QStringLiteral("Integer");
    r->DeclareVariable(QStringLiteral("Shift"), 0, 2, moVar)->TypeDecl = QStringLiteral("integer");
    // Index -1 marks a local, which the header leaves out.
    r->DeclareVariable(QStringLiteral("Local"), 0, -1, moNone);
    EXPECT_EQ(s->Refactor()->DeclareRoutine(*r), 2);
    EXPECT_EQ(s->SourceCode().first(),
              QStringLiteral("function Changed(Sender: TObject; var Key, Shift: Integer): Boolean;"));
}

// Declaring a handler, adding a unit and updating the form directive never ask the scripter to
// detach the script's events; replacing the whole source with SetSourceText asks exactly once.
TEST_F(SourceGeneratorTest, EditsKeepTheEventsBoundToTheScript) {
    TraDizedi* s = script(QStringLiteral("begin end."));
    // Taken after script() has already called SetSourceText, so that call is not counted.
    const int before = scripter.removeAllCount;
    s->DeclareEventHandler(QStringLiteral("Click"));
    s->Refactor()->AddUsedUnit(QStringLiteral("A"));
    s->Refactor()->UpdateFormHeader(QStringLiteral("TF"), QStringLiteral("f.form"));
    EXPECT_EQ(scripter.removeAllCount, before);
    s->SetSourceText(QStringLiteral("begin end."));
    EXPECT_EQ(scripter.removeAllCount, before + 1);
}

// The directive is replaced in place whatever its case and whatever follows it on its line, or
// written as the first line when the source has none.
TEST_F(SourceGeneratorTest, FormDirective) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"{$FORM TOld, Old.form}\r\nbegin end.\r\n", "{$FORM TMainForm, MainForm.form}\r\nbegin end.\r\n"},
        {"begin end.\r\n", "{$FORM TMainForm, MainForm.form}\r\nbegin end.\r\n"},
        {"// x\r\n{$form TOld, Old.form} var x;\r\nbegin end.\r\n",
         "// x\r\n{$FORM TMainForm, MainForm.form} var x;\r\nbegin end.\r\n"},
        // An unclosed directive runs to the end of the text.
        {"begin end.\r\n{$FORM TOld", "begin end.\r\n{$FORM TMainForm, MainForm.form}\r\n"},
    };
    for (const auto& c : cases) {
        TraDizedi* s = script(QString::fromLatin1(c.source));
        s->Refactor()->UpdateFormHeader(QStringLiteral("TMainForm"), QStringLiteral("MainForm.form"));
        EXPECT_EQ(text(s), std::string(c.expected)) << c.source;
    }
}

// Names may be separated by commas, spaces or quotes; names already used, compared without case,
// are skipped ("alpha" after "Alpha", all of "A,B"); new names join the last clause, "imports"
// included, before its semicolon; with no clause a new "uses" block follows the program heading or
// the leading directives, the last of these in each case, else it goes on top.
TEST_F(SourceGeneratorTest, AddUsedUnit) {
    const struct {
        const char* source;
        const char* names;
        const char* expected;
    } cases[] = {
        {"uses A;\r\nbegin end.\r\n", "B", "uses A, B;\r\nbegin end.\r\n"},
        {"uses Beta;\r\nbegin end.\r\n", "Alpha, Beta, alpha", "uses Beta, Alpha;\r\nbegin end.\r\n"},
        {"uses A;\r\nimports C,\r\n  D;\r\nbegin end.\r\n", "B",
         "uses A;\r\nimports C,\r\n  D, B;\r\nbegin end.\r\n"},
        {"begin end.\r\n", "B", "uses\r\n  B;\r\nbegin end.\r\n"},
        {"begin end.\r\n", "\"B\" C", "uses\r\n  B, C;\r\nbegin end.\r\n"},
        {"{$CLASS TFoo}\r\nbegin end.\r\n", "B", "{$CLASS TFoo}\r\n\r\nuses\r\n  B;\r\nbegin end.\r\n"},
        {"uses a, b;\r\nbegin end.\r\n", "A,B", "uses a, b;\r\nbegin end.\r\n"},
        // A program heading stays first, whatever precedes it.
        {"program P;\r\nbegin end.\r\n", "B", "program P;\r\n\r\nuses\r\n  B;\r\nbegin end.\r\n"},
        {"{$FORM TF, f.form}\r\nPROGRAM P // p\r\n(* x *) ;\r\nbegin end.\r\n", "B",
         "{$FORM TF, f.form}\r\nPROGRAM P // p\r\n(* x *) ;\r\n\r\nuses\r\n  B;\r\nbegin end.\r\n"},
        {"{ intro }\r\nprogram P; begin end.\r\n", "B",
         "{ intro }\r\nprogram P;\r\nuses\r\n  B;\r\n begin end.\r\n"},
        {"program P;\r\n{$FORM TF, f.form}\r\nbegin end.\r\n", "B",
         "program P;\r\n{$FORM TF, f.form}\r\n\r\nuses\r\n  B;\r\nbegin end.\r\n"},
    };
    for (const auto& c : cases) {
        TraDizedi* s = script(QString::fromLatin1(c.source));
        s->Refactor()->AddUsedUnit(QString::fromLatin1(c.names));
        EXPECT_EQ(text(s), std::string(c.expected)) << c.source;
        // The edit leaves Refactoring() at 0.
        EXPECT_EQ(s->Refactoring(), 0);
        // The edited source reads as a script that uses every name.
        s->SilentCompile();
        // Splits with the same separators the generator accepted.
        for (const QString& name : QString::fromLatin1(c.names).split(
                 QRegularExpression(QStringLiteral("[ ,\"]+")), Qt::SkipEmptyParts))
            EXPECT_TRUE(s->UsedUnits().FindByName(name)) << c.source << ' ' << name.toStdString();
    }
}

// Twelve names of eleven or twelve characters cannot share one line, so the clause must wrap.
TEST_F(SourceGeneratorTest, LongUnitListsWrapBeforeColumnSixty) {
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names.append(QStringLiteral("UnitNumber%1").arg(i));
    TraDizedi* s = script(QStringLiteral("begin end."));
    s->Refactor()->AddUsedUnit(names.join(u','));
    s->SilentCompile();
    // All twelve names were read back from the wrapped clause.
    EXPECT_EQ(s->UsedUnits().Count(), 12);
    for (const QString& line : s->SourceCode()) {
        // Counting one character per separator, as the wrapping does.
        EXPECT_LE(QString(line).replace(QStringLiteral(", "), QStringLiteral(",")).size(), 60)
            << line.toStdString();
    }
    // The second argument is the starting column: from 39, 10 + 1 + 10 characters end at 60 and
    // stay on one line; from 45 the second name would pass 60, so it moves to a new line indented
    // by two spaces, the separator keeping its space.
    EXPECT_EQ(TraDizediRefactor::GetUnitsInsertStr(QStringLiteral("Aaaaaaaaaa,Bbbbbbbbbb"), 45),
              QStringLiteral("Aaaaaaaaaa, \r\n  Bbbbbbbbbb"));
    EXPECT_EQ(TraDizediRefactor::GetUnitsInsertStr(QStringLiteral("Aaaaaaaaaa,Bbbbbbbbbb"), 39),
              QStringLiteral("Aaaaaaaaaa, Bbbbbbbbbb"));
}

// GetUpcaseSource upper-cases the source and ends each line with CRLF; SourcePos finds text there
// by exact match from a 1-based start and returns its 1-based position or 0: "FOO" is at 7 after
// "BEGIN ", there is none from 8, lower-case "foo" never matches, start 0 gives 0, and "END.\r\n"
// at 12 is found from 12 but not from 13.
TEST_F(SourceGeneratorTest, UpperCaseSourceFollowsTheScript) {
    TraDizedi* s = script(QStringLiteral("begin Foo; end."));
    TraDizediRefactor* g = s->Refactor();
    EXPECT_EQ(g->GetUpcaseSource(), QStringLiteral("BEGIN FOO; END.\r\n"));
    EXPECT_EQ(g->SourcePos(QStringLiteral("FOO"), 1), 7);
    EXPECT_EQ(g->SourcePos(QStringLiteral("FOO"), 8), 0);
    EXPECT_EQ(g->SourcePos(QStringLiteral("foo"), 1), 0);
    EXPECT_EQ(g->SourcePos(QStringLiteral("FOO"), 0), 0);
    EXPECT_EQ(g->SourcePos(QStringLiteral("END.\r\n"), 12), 12);
    EXPECT_EQ(g->SourcePos(QStringLiteral("END.\r\n"), 13), 0);
    // New text marks the upper-case copy stale; the next GetUpcaseSource builds it again.
    s->SetSourceText(QStringLiteral("x"));
    EXPECT_TRUE(g->DirtySource());
    EXPECT_EQ(g->GetUpcaseSource(), QStringLiteral("X\r\n"));
}

// The Basic dialect writes Basic text.
class BasicSourceGeneratorTest : public SourceGeneratorTest {
protected:
    // Only the item class changes; scripter, cls and the Pascal generator field stay as in the
    // base fixture.
    BasicSourceGeneratorTest() {
        scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TatBasicScript>(&s); });
    }
};

// Basic writes ByRef for var parameters, "AS" before types and ", " between parameters, keeps a
// default value, and ends statements at ':' or a line break rather than ';'.
TEST_F(BasicSourceGeneratorTest, HintsAndStatementEnds) {
    TatMethod* m = cls->DefineMethod(QStringLiteral("Find"), 2, tkInteger, nullptr, TMachineProc{}, false, 1,
                                     QStringLiteral("S: String; N: Integer = 0"));
    m->SetVarArgs({0});
    TatBasicRefactor basic{nullptr};
    EXPECT_EQ(basic.BuildMethodHint(*m), "ByRef S AS String, N AS Integer = 0");
    // This script uses bare LF line breaks.
    TraDizedi* s = script(QStringLiteral("sub P(ByRef a, b As Integer)\nend sub\n"));
    s->SilentCompile();
    const TatRoutineInfo* p = s->ScriptInfo()->RoutineByName(QStringLiteral("P"));
    ASSERT_NE(p, nullptr);
    // The routine hint keeps a and b grouped as in the source.
    EXPECT_EQ(s->Refactor()->BuildRoutineHint(*p), "ByRef a, b AS Integer");
    EXPECT_TRUE(basic.IsStatementEndChar(u':'));
    EXPECT_TRUE(basic.IsStatementEndChar(u'\n'));
    EXPECT_FALSE(basic.IsStatementEndChar(u';'));
}

// The handler is written as "SUB ... END SUB" before the main code with blank lines around it, and
// 3 is its header line; the form directive becomes a new "#FORM" first line; a new uses clause has
// no semicolon and follows a leading "#CLASS" after a blank line.
TEST_F(BasicSourceGeneratorTest, RoutinesFormDirectiveAndUsedUnits) {
    TraDizedi* s = script(QStringLiteral("dim x\r\nx = 1\r\n"));
    EXPECT_EQ(s->DeclareEventHandler(QStringLiteral("Button1Click")), 3);
    EXPECT_EQ(text(s), "dim x\r\n\r\nSUB Button1Click\r\n\r\nEND SUB\r\n\r\nx = 1\r\n");
    EXPECT_EQ(s->DeclareEventHandler(QStringLiteral("Button1Click")), 3);

    TraDizedi* f = script(QStringLiteral("x = 1\r\n"));
    f->Refactor()->UpdateFormHeader(QStringLiteral("TMyForm"), QStringLiteral("main.frm"));
    EXPECT_EQ(text(f), "#FORM TMyForm, main.frm\r\nx = 1\r\n");

    TraDizedi* u = script(QStringLiteral("#CLASS TFoo\r\nx = 1\r\n"));
    u->Refactor()->AddUsedUnit(QStringLiteral("B"));
    EXPECT_EQ(text(u), "#CLASS TFoo\r\n\r\nuses\r\n  B\r\nx = 1\r\n");
}

// With no main code after the routines, the handler is appended at the end, followed by a blank
// line.
TEST_F(BasicSourceGeneratorTest, DeclareRoutineWritesTheHandlerBeforeTheMainBlock) {
    const DeclareCase cases[] = {
        {"sub A\r\nend sub\r\nA\r\n", "sub A\r\nend sub\r\n\r\nSUB Button1Click\r\n\r\nEND SUB\r\n\r\nA\r\n",
         4},
        // A main block that starts in the middle of a line: the line is split.
        {"sub A\r\nend sub A\r\n", "sub A\r\nend sub \r\n\r\nSUB Button1Click\r\n\r\nEND SUB\r\n\r\nA\r\n",
         4},
        // An empty main block: the routine goes after the others.
        {"sub A\r\nend sub\r\n", "sub A\r\nend sub\r\n\r\nSUB Button1Click\r\n\r\nEND SUB\r\n\r\n", 4},
        // The existing routine is found and nothing is written.
        {"sub button1click\r\nend sub\r\nx = 1\r\n", "sub button1click\r\nend sub\r\nx = 1\r\n", 1},
    };
    // The Basic scripts are not compiled afterwards, so the returned list goes unused.
    declareCases(cases);
}

TEST_F(BasicSourceGeneratorTest, DeclareRoutineWritesParametersAndResult) {
    TraDizedi* s = script(QStringLiteral("x = 1"));
    TraDizediInfo scratch;
    TatRoutineInfo* r = scratch.Routines().Add(QStringLiteral("F"));
    r->IsFunction = true;
    r->SetResultTypeDecl(QStringLiteral("String"));
    r->DeclareVariable(QStringLiteral("x"), 0, 0, moNone)->TypeDecl = QStringLiteral("Integer");
    r->DeclareVariable(QStringLiteral("y"), 0, 1, moVar);
    r->DeclareVariable(QStringLiteral("Local"), 0, -1, moNone);
    EXPECT_EQ(s->Refactor()->DeclareRoutine(*r), 1);
    EXPECT_EQ(text(s), "FUNCTION F(x AS Integer, BYREF y) AS String\r\n\r\nEND FUNCTION\r\n\r\nx = 1\r\n");
}

// An existing directive is replaced in place after a leading comment line; an existing clause
// keeps its names and gains only those it lacks.
TEST_F(BasicSourceGeneratorTest, FormDirectiveAndUsedUnitsJoinWhatIsThere) {
    TraDizedi* f = script(QStringLiteral("' x\r\n#form TOld, old.frm\r\nx = 1\r\n"));
    f->Refactor()->UpdateFormHeader(QStringLiteral("TMyForm"), QStringLiteral("main.frm"));
    EXPECT_EQ(text(f), "' x\r\n#FORM TMyForm, main.frm\r\nx = 1\r\n");

    TraDizedi* u = script(QStringLiteral("uses A\r\nx = 1\r\n"));
    u->Refactor()->AddUsedUnit(QStringLiteral("A, B"));
    EXPECT_EQ(text(u), "uses A, B\r\nx = 1\r\n");
    // Without a clause or a directive to follow there is no place for one.
    TraDizedi* n = script(QStringLiteral("x = 1\r\n"));
    n->Refactor()->AddUsedUnit(QStringLiteral("B"));
    EXPECT_EQ(text(n), "x = 1\r\n");
}

TEST(SourceGeneratorScripter, TheScripterDeclaresEventHandlersInItsCurrentScript) {
    TraDizedier scripter;
    TraDizedi* script = scripter.CurrentScript();
    script->SetSourceText(QStringLiteral("var x;\r\nbegin\r\nend."));
    EXPECT_EQ(scripter.DeclareEventHandler(QStringLiteral("Button1Click")), 4);
    EXPECT_EQ(script->SourceCode().at(2), QStringLiteral("procedure Button1Click;"));
    EXPECT_EQ(scripter.DeclareEventHandler(QStringLiteral("button1click")), 4);
    scripter.Compile();
    EXPECT_TRUE(script->ScriptInfo()->RoutineByName(u"Button1Click"));

    // A script unit of no dialect has only the dialect-neutral generator, which writes nothing.
    TestScripter unitScripter;
    // No item class is set, so Add() makes a script with the neutral generator.
    TraDizedis plain(&unitScripter);
    TraDizedi* unit = plain.Add();
    unit->SetSourceText(QStringLiteral("begin end."));
    EXPECT_EQ(unit->DeclareEventHandler(QStringLiteral("Click")), 0);
    // Nothing was written, so the source is unchanged, not even given a trailing CRLF.
    EXPECT_EQ(unit->SourceCode(), QStringList{QStringLiteral("begin end.")});
}

} // namespace
} // namespace vorn

// Code insight over small Pascal scripts: completion lists and parameter
// hints at cursor positions, with the scripter's and the script's objects,
// script routines and variables, and scripts cut at the cursor.

#include "engine/scripting/code_insight.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/runtime/library_framework.h"
#include "engine/scripting/pascal_script.h"
#include "engine/scripting/scripter.h"
#include "platform/rtti/builders.h"
#include "tests/engine_scripting/test_scripter.h"

#include <gtest/gtest.h>

namespace vorn {

// Host class registered with the RTTI under the script name TFont; the fixture gives it three
// integer properties and no methods.
class InsightFont {
public:
    virtual ~InsightFont() = default;
};
VORN_RTTI_DECLARE_CLASS(InsightFont);
VORN_RTTI_CLASS(InsightFont, rtti::ClassBuilder<InsightFont>("TFont"))

class InsightForm {
public:
    virtual ~InsightForm() = default;
};
// The fixture's main host class, seen by scripts as TForm.
VORN_RTTI_DECLARE_CLASS(InsightForm);
VORN_RTTI_CLASS(InsightForm, rtti::ClassBuilder<InsightForm>("TForm"))

namespace {

// Copies each entry's display text in list order, so a list compares against a plain vector of
// strings; an empty list gives an empty vector.
std::vector<std::string> texts(const TCodeCompletionList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i)
        result.push_back(list.Strings(i).toStdString());
    return result;
}

// Each test gets a fresh scripter with the standard routine libraries taken out, the classes TForm
// and TFont, the object Form1, a global routine Copy, a global indexed property Cells, and its
// current script set to a minimal program.
class CodeInsightTest : public ::testing::Test {
protected:
    CodeInsightTest() {
        // The lists below name only this fixture's own members: take out the
        // routine libraries every scripter carries.
        TatLibraryList& libraries = atLibraryList();
        // Only a library class the scripter actually holds an instance of is removed; other list
        // entries are passed over.
        for (int i = 0; i < libraries.Count(); ++i)
            if (const TraDizedierLibraryClass* cls = libraries.GetItem(i)->LibraryClass())
                if (TraDizedierLibrary* library = scripter.FindLibraryByClass(*cls)) {
                    // Removing hands the instance back to its remover.
                    scripter.RemoveLibraryInstance(library, library->LibraryName());
                    // The instance goes only after it is out of the scripter, so the scripter no
                    // longer refers to it when it is freed.
                    delete library;
                }
        // The three properties are defined as Size, Name, Color, but the lists show them as Color,
        // Name, Size: entries come out sorted by name, not in definition order.
        TatClass* font = scripter.DefineClass(rtti::classOf<InsightFont>());
        for (const char* name : {"Size", "Name", "Color"})
            font->DefineProp(QString::fromLatin1(name), tkInteger, TMachineProc{}, TMachineProc{});
        TatClass* form = scripter.DefineClass(rtti::classOf<InsightForm>());
        form->DefineProp(QStringLiteral("Caption"), tkString, TMachineProc{}, TMachineProc{});
        // Typing Font with the class InsightFont is what lets "Form1.Font." resolve to the members
        // of TFont.
        form->DefineProp(QStringLiteral("Font"), tkClass, TMachineProc{}, TMachineProc{},
                         rtti::classOf<InsightFont>());
        form->DefineProp(QStringLiteral("FormStyle"), tkInteger, TMachineProc{}, TMachineProc{});
        // The kind tkMethod makes this an event, which the editor gets with kind code 3.
        form->DefineProp(QStringLiteral("OnClick"), tkMethod, TMachineProc{}, TMachineProc{});
        // No result type: listed as plain "Show" with kind code 1, while ShowModal, with an
        // Integer result, shows as "ShowModal: Integer" with kind code 2.
        form->DefineMethod(QStringLiteral("Show"), 0, tkNone, nullptr, TMachineProc{});
        form->DefineMethod(QStringLiteral("ShowModal"), 0, tkInteger, nullptr, TMachineProc{});
        // The TForm result lets chains such as "FindComponent('x').Font." resolve; the parameter
        // text is shown in the entry and returned as its parameter hint.
        form->DefineMethod(QStringLiteral("FindComponent"), 1, tkClass, rtti::classOf<InsightForm>(),
                           TMachineProc{}, false, 0, QStringLiteral("AName: string"));
        // A scripter-level object, so every script of the scripter can complete "Form1.".
        scripter.AddObject(QStringLiteral("Form1"), &form1, rtti::classOf<InsightForm>());
        // A global routine with a parameter text and a string result, listed as "Copy(S: string;
        // Index: Integer; Count: Integer): string".
        scripter.DefineMethod(QStringLiteral("Copy"), 3, tkString, nullptr, TMachineProc{}, false, 0,
                              QStringLiteral("S: string; Index: Integer; Count: Integer"));
        // Two indices and no parameter text: the list shows "Cells[Index0;Index1]" and the hint is
        // "Index0;Index1", names made from the index positions.
        scripter.DefineProp(QStringLiteral("Cells"), tkString, TMachineProc{}, TMachineProc{}, nullptr, false,
                            2);
        script = scripter.CurrentScript();
        script->SetSourceText(QStringLiteral("begin end."));
    }

    // The text with "|" taken out, and the input position of the cursor there.
    static std::pair<QString, int> atCursor(const char* text) {
        // Precondition: the text holds a "|". Positions are counted from 1: for "Form1.|" the bar
        // sits at index 6, so the cursor is 7.
        QString source = QString::fromLatin1(text);
        const int cursor = int(source.indexOf(u'|'));
        source.remove(cursor, 1);
        return {source, cursor + 1};
    }
    // A new insight over the edited text for each call, sharing the fixture's context, so the
    // picks and LastUsedToken recorded there carry over from call to call.
    TCodeCompletionList complete(const char* text, int& defaultIndex) {
        const auto [source, pos] = atCursor(text);
        TScripterCodeInsight insight(script, source);
        insight.SetContext(&context);
        return insight.GetCodeCompletion(pos, defaultIndex);
    }
    // For tests that ignore the preselected index.
    std::vector<std::string> complete(const char* text) {
        int defaultIndex = 0;
        return texts(complete(text, defaultIndex));
    }

    // Destroyed after the script pointer and context that depend on it, since members are
    // destroyed in reverse order.
    TraDizedier scripter;
    TraDizedi* script = nullptr;
    // The same context across a test's calls keeps its recorded picks and the last used token.
    TCodeInsightContext context;
    InsightForm form1;
};

using Texts = std::vector<std::string>;

TEST_F(CodeInsightTest, MembersOfAnObjectFollowTheDot) {
    const struct {
        const char* text;
        Texts expected;
    } cases[] = {
        {"begin\r\n  Form1.Fo|\r\nend.", {"Font", "FormStyle"}},
        {"begin\r\n  form1.fo|", {"Font", "FormStyle"}}, // cut at the cursor, other case
        {"begin\r\n  Form1.|\r\nend.",
         {"Caption", "FindComponent(AName: string)", "Font", "FormStyle", "OnClick", "Show",
          "ShowModal: Integer"}},
        {"begin\r\n  Form1.Font.|", {"Color", "Name", "Size"}},
        {"begin\r\n  Form1.FindComponent('x').Font.S|", {"Size"}},
        {"begin\r\n  Form1.Caption.|", {}}, // a string has no members
        {"begin\r\n  Nothing.|\r\nend.", {}},
        {"var f: TForm;\r\nbegin\r\n  f.Sh|", {"Show", "ShowModal: Integer"}},
        {"function GetForm: TForm;\r\nbegin\r\nend;\r\nbegin\r\n  GetForm.Cap|", {"Caption"}},
        {"procedure P(g: TForm);\r\nbegin\r\n  g.Font.Na|\r\nend;\r\nbegin end.", {"Name"}},
        {"begin\r\n  ShowMessage(Form1.Fo|", {"Font", "FormStyle"}},
        {"begin\r\n  Form1.Fo|rmStyle := 1;\r\nend.", {"FormStyle"}},     // the name runs past the cursor
        {"var x;\r\nbegin\r\n  x := ;\r\n  x := Form1.Ca|", {"Caption"}}, // errors before the cursor
        {"var Glob1;\r\nbegin\r\n  Glob1 := Gl|", {"Glob1"}},
        {"var Glob1;\r\nbegin\r\n  Gl|", {"Glob1"}},
    };
    // The context has no recorded picks here, so no entry is preselected and the index stays -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int defaultIndex = 0;
        EXPECT_EQ(texts(complete(c.text, defaultIndex)), c.expected);
        EXPECT_EQ(defaultIndex, -1);
    }
}

TEST_F(CodeInsightTest, NamesWithoutADotComeFromObjectsRoutinesAndVariables) {
    // %1 is placed in the body of Second, so its parameters, its locals and its Result are in
    // scope, while the locals of First are not.
    const char* script = "var Glob1, glob2: Integer;\r\n"
                         "procedure First(alpha1: string);\r\nvar alpha2;\r\nbegin\r\nend;\r\n\r\n"
                         "function Second(beta1; var beta2: Integer): string;\r\nvar betaLocal;\r\nbegin\r\n"
                         "  %1|\r\nend;\r\n\r\nbegin\r\nend.";
    const struct {
        const char* typed;
        Texts expected;
    } cases[] = {
        {"be", {"beta1", "beta2: Integer", "betaLocal"}},
        {"al", {}}, // locals of another routine further up are out of scope
        {"gl", {"Glob1: Integer", "glob2: Integer"}},
        {"Fi", {"First(alpha1: string)"}},
        {"Sec", {"Second(beta1; var beta2: Integer): string"}},
        {"Res", {"Result: string"}},
        {"Form", {"Form1"}},
        {"Cop", {"Copy(S: string; Index: Integer; Count: Integer): string"}},
        {"Cel", {"Cells[Index0;Index1]"}},
        {"tr", {"True"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // QString::arg puts the typed prefix at %1; the text then goes back to Latin-1 for the
        // fixture's const char* overload.
        const QString text = QString::fromLatin1(script).arg(QString::fromLatin1(c.typed));
        EXPECT_EQ(complete(text.toLatin1().constData()), c.expected);
    }
}

// Objects added to the script itself are listed and resolved just like the scripter's Form1.
TEST_F(CodeInsightTest, TheScriptsOwnObjectsAreListed) {
    InsightFont counter;
    script->AddObject(QStringLiteral("Counter"), &counter, rtti::classOf<InsightFont>());
    EXPECT_EQ(complete("begin\r\n  Coun|"), Texts{"Counter"});
    EXPECT_EQ(complete("begin\r\n  Counter.S|"), Texts{"Size"});
}

// CreateCodeCompletionList is called with no context set, so only the entries and their kind codes
// are checked.
TEST_F(CodeInsightTest, KindCodesForTheEditor) {
    const auto codes = [this](const char* text) {
        const auto [source, pos] = atCursor(text);
        TScripterCodeInsight insight(script, source);
        int defaultIndex = 0;
        const TCodeCompletionList list = insight.CreateCodeCompletionList(pos, defaultIndex);
        std::vector<std::pair<std::string, int>> result;
        for (int i = 0; i < list.Count(); ++i)
            result.emplace_back(list.Strings(i).toStdString(), list.KindCode(i));
        return result;
    };
    using Codes = std::vector<std::pair<std::string, int>>;
    // After a dot, member kinds are 0 for a property, 1 for a method without a result, 2 for a
    // method with one, and 3 for an event.
    EXPECT_EQ(codes("begin Form1.|"), (Codes{{"Caption", 0},
                                             {"FindComponent(AName: string)", 2},
                                             {"Font", 0},
                                             {"FormStyle", 0},
                                             {"OnClick", 3},
                                             {"Show", 1},
                                             {"ShowModal: Integer", 2}}));
    // Without a dot, names get 16 for values, 17 for procedures and 18 for functions; ShowModal is
    // 2 after a dot, while the function Ff is 18 here.
    EXPECT_EQ(codes("var vv;\r\nprocedure Pp; begin end;\r\nfunction Ff: Integer; begin end;\r\n"
                    "begin\r\n  Form1.Show;\r\n  |"),
              (Codes{{"Cells[Index0;Index1]", 16},
                     {"Copy(S: string; Index: Integer; Count: Integer): string", 18},
                     {"False", 16},
                     {"Ff: Integer", 18},
                     {"Form1", 16},
                     {"Pp", 17},
                     {"Result", 16}, // the main block's
                     {"True", 16},
                     {"vv", 16}}));
}

// The context remembers the token of the last completion, in upper case, and the picks recorded
// under such tokens choose which entry is preselected.
TEST_F(CodeInsightTest, PreviousPicksArePreselected) {
    int defaultIndex = 0;
    complete("begin\r\n  Form1.|", defaultIndex);
    EXPECT_EQ(defaultIndex, -1);
    EXPECT_EQ(context.LastUsedToken.toStdString(), "TFORM");

    // What the editor records when the user accepts an entry.
    context.LastEntries().Add(context.LastUsedToken, QStringLiteral("Caption"));
    // Cleared so the value read later comes only from the completions that follow.
    context.LastUsedToken.clear();
    // The pick was recorded under "TFORM" and later under "TForm" and both match, so tokens
    // compare without regard to letter case.
    EXPECT_EQ(texts(complete("begin\r\n  Form1.Ca|", defaultIndex)), Texts{"Caption"});
    EXPECT_EQ(defaultIndex, 0);
    complete("begin\r\n  Form1.|", defaultIndex);
    EXPECT_EQ(defaultIndex, 0);
    // The latest pick wins; a pick that does not fit the typed prefix is passed over.
    context.LastEntries().Add(QStringLiteral("TForm"), QStringLiteral("Show"));
    complete("begin\r\n  Form1.|", defaultIndex);
    // Show is index 5 of the seven members: Caption, FindComponent, Font, FormStyle, OnClick,
    // Show, ShowModal.
    EXPECT_EQ(defaultIndex, 5);
    complete("begin\r\n  Form1.C|", defaultIndex);
    // With prefix C only Caption is left, so the earlier pick Caption is chosen over the latest
    // pick Show.
    EXPECT_EQ(defaultIndex, 0);
    // Picks of another context do not count; a member's context is its
    // object's class and the member names as typed.
    complete("begin\r\n  Form1.Font.|", defaultIndex);
    EXPECT_EQ(defaultIndex, -1);
    EXPECT_EQ(context.LastUsedToken.toStdString(), "TFORM.FONT");
    context.LastEntries().Add(QStringLiteral("TForm.Font"), QStringLiteral("size"));
    complete("begin\r\n  Form1.Font.|", defaultIndex);
    // The pick was recorded as "size" and matches Size at index 2 of Color, Name, Size, so the
    // entry name is matched without regard to letter case too.
    EXPECT_EQ(defaultIndex, 2);
}

// Completing over edited text compiles that text, then must restore the script's parser to its
// stored source and leave the script marked as not compiled.
TEST_F(CodeInsightTest, TheScriptIsLeftWithItsOwnSource) {
    script->SetSourceText(QStringLiteral("var stored;\r\nbegin end."));
    script->Compile();
    int defaultIndex = 0;
    EXPECT_EQ(texts(complete("var typed;\r\nbegin\r\n  ty|", defaultIndex)), Texts{"typed"});
    EXPECT_EQ(script->Parser()->Strings(), script->SourceCode());
    EXPECT_EQ(script->Parser()->TargetPos(), 0);
    EXPECT_FALSE(script->SilentCompiled());
    EXPECT_FALSE(script->Compiled()); // the host compiles again before running
    script->Compile();
    EXPECT_NE(script->ScriptInfo()->Globals().FindByName(u"stored"), nullptr);

    // Without recompiling, the symbol table at hand is used.
    const auto [source, pos] = atCursor("var typed;\r\nbegin\r\n  |");
    TScripterCodeInsight insight(script, source);
    // With recompilation avoided, names come from the table compiled from the stored source, so
    // "st" finds stored although the edited text declares only typed.
    insight.SetAvoidRecompilation(true);
    EXPECT_EQ(texts(insight.GetCompletionListFromToken(QStringLiteral("st"), false, pos, defaultIndex)),
              Texts{"stored"});
}

TEST_F(CodeInsightTest, AHostMayRenameEntries) {
    std::vector<std::pair<QString, QString>> seen;
    // The hook receives each listed entry's class name and its name as a reference it may change;
    // script routines come with an empty class name.
    OnGlobalAddCodeCompletionItem() = [&seen](const QString& className, QString& name) {
        seen.emplace_back(className, name);
        if (name == u"Caption") name = QStringLiteral("Title");
    };
    const Texts list = complete("procedure Pq; begin end;\r\nbegin\r\n  Form1.Ca|");
    const Texts routines = complete("procedure Pq; begin end;\r\nbegin\r\n  Pq|");
    // The hook is reset before any assertion, so a failing ASSERT cannot return and leave the
    // global hook set for later tests.
    OnGlobalAddCodeCompletionItem() = nullptr;
    EXPECT_EQ(list, Texts{"Title"});
    EXPECT_EQ(routines, Texts{"Pq"});
    // The hook saw only the entries that ended up in the lists, one per completion here.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(QStringLiteral("TForm"), QStringLiteral("Caption")));
    EXPECT_EQ(seen[1], std::make_pair(QString(), QStringLiteral("Pq")));
}

// The token is passed in whole; a member or a property that takes no parameters gives "<no
// parameters expected>", and an empty hint means none was found or the name is ambiguous.
TEST_F(CodeInsightTest, ParameterHints) {
    const struct {
        const char* token;
        const char* text;
        const char* hint;
    } cases[] = {
        {"Copy", "begin\r\n  Copy(|", "S: string; Index: Integer; Count: Integer"},
        {"copy", "begin\r\n  copy(|", "S: string; Index: Integer; Count: Integer"},
        {"Form1.FindComponent", "begin\r\n  Form1.FindComponent(|", "AName: string"},
        {"Form1.Show", "begin\r\n  Form1.Show(|", "<no parameters expected>"},
        {"Cells", "begin\r\n  Cells[|", "Index0;Index1"},
        {"Form1.Caption", "begin\r\n  Form1.Caption|", "<no parameters expected>"},
        {"Sq", "function Sq(x: Double; var y): Double; begin end;\r\nbegin\r\n  Sq(|", "x: Double; var y"},
        // Two entries of that name: no hint.
        {"Copy", "procedure Copy(a); begin end;\r\nbegin\r\n  Copy(|", ""},
        {"Cop", "begin\r\n  Cop|", ""}, // no entry named exactly so
        {"Nothing.Show", "begin\r\n  Nothing.Show(|", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [source, pos] = atCursor(c.text);
        TScripterCodeInsight insight(script, source);
        EXPECT_EQ(insight.GetParameterHint(QString::fromLatin1(c.token), pos).toStdString(),
                  std::string(c.hint));
    }
}

// Scans back from the cursor to the innermost open bracket that has a name before it; the index
// counts the commas between that bracket and the cursor at its own level, from 0. For "Foo(a,
// Bar(1, 2), |", the list of Bar is closed, two commas remain at the level of Foo, so the index is
// 2. Index brackets drop out of the token: "a[1].Items[" gives "a.Items".
TEST_F(CodeInsightTest, TheCallAroundTheCursor) {
    const struct {
        const char* text;
        bool found;
        const char* token;
        int index;
    } cases[] = {
        {"begin Foo(a, b|", true, "Foo", 1},
        {"begin Foo(|", true, "Foo", 0},
        // The count goes on in the call's own list once a nested bracket closes.
        {"begin Foo(a, Bar(1, 2), |", true, "Foo", 2},
        {"begin Foo(a, b, Bar(1), |", true, "Foo", 3},
        {"begin Foo(a, b, Bar(1)|", true, "Foo", 2},
        {"begin Foo(a, [1, 2], x[3, 4], |", true, "Foo", 3},
        {"begin Foo(a, Bar(1, |", true, "Bar", 1},
        {"begin Foo('(', |", true, "Foo", 1},
        {"begin Foo(\"(,\", |", true, "Foo", 1},
        {"begin Foo({(,} a|", true, "Foo", 0},
        {"begin Form1.FindComponent(Copy(s, 1, 2)|", true, "Form1.FindComponent", 0},
        {"begin x := a[1].Items[2, |", true, "a.Items", 1},
        {"begin Foo(a); Bar(b, c|", true, "Bar", 1},
        {"begin Foo(a; b|", false, "", 0}, // the ";" forgot the open bracket
        {"begin Foo(a]|", false, "", 0},
        {"begin a)|", false, "", 0},
        {"begin Foo(a) |", false, "", 0},
        {"begin (a, |", false, "", 0},       // no name before the bracket
        {"begin Foo((a, |", true, "Foo", 0}, // a bracket without a name is passed over
        {"begin Foo(x, [a, |", true, "Foo", 1},
        {"begin Foo(a, b); Bar(|", true, "Bar", 0},
        // A declaration's parameter list holds ";": its closing bracket is passed over.
        {"procedure P(a: Integer; b: string);\r\nbegin\r\n  Foo(x, |", true, "Foo", 1},
        {"function F(a; var b: Integer): Integer; forward;\r\nbegin Foo(|", true, "Foo", 0},
        {"procedure P(a: array[0..1] of Integer; b);\r\nbegin P([1, 2], |", true, "P", 1},
        {"procedure P(a; b);\r\nbegin x := 1 |", false, "", 0},
        // Comments are passed over whole, with the quotes and brackets they hold.
        {"begin\r\n  // don't stop here\r\n  Foo(a, |", true, "Foo", 1},
        {"begin\r\n  // don't\r\n  ShowMessage('x');\r\n  Foo(a, |", true, "Foo", 1},
        {"begin Foo(a, // see x(\r\n  b, |", true, "Foo", 2},
        {"begin Foo(a, (* it's ( *) b, |", true, "Foo", 2},
        {"begin Foo(a, { ( } b|", true, "Foo", 1},
        {"begin Foo(a, // in a comment|", true, "Foo", 1},
        {"begin Foo(a, b; Bar(|", true, "Bar", 0},
        // The call's name ends at its bracket: what follows the call is not part of it.
        {"begin Form1.FindComponent(|'x').Show;", true, "Form1.FindComponent", 0},
        {"begin x := Foo(a, |b).Bar", true, "Foo", 1},
        {"begin x := Foo(a, |b)[1].Bar", true, "Foo", 1},
        {"begin x := a[1].Items[2, |3]", true, "a.Items", 1},
        {"begin x := Foo(a, Bar(|1)Baz", true, "Bar", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [source, pos] = atCursor(c.text);
        TScripterCodeInsight insight(script, source);
        QString token;
        int index = -1;
        EXPECT_EQ(insight.GetParameterHintInfo(pos, token, index), c.found);
        // Token and index are checked only when a call was found.
        if (c.found) {
            EXPECT_EQ(token.toStdString(), std::string(c.token));
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST_F(CodeInsightTest, BasicScriptsGetBasicHintsAndLists) {
    TraDizedi* basic = scripter.AddScript(slBasic);
    const char* text = "sub Sq(x as Double, byref y)\r\nend sub\r\nForm1.Fo|";
    const auto [source, pos] = atCursor(text);
    TScripterCodeInsight insight(basic, source);
    insight.SetContext(&context);
    int defaultIndex = 0;
    EXPECT_EQ(texts(insight.GetCodeCompletion(pos, defaultIndex)), Texts({"Font", "FormStyle"}));
    const auto [hintSource, hintPos] = atCursor("sub Sq(x as Double, byref y)\r\nend sub\r\nSq(|");
    TScripterCodeInsight hints(basic, hintSource);
    // In Basic the hint takes Basic syntax, with commas and AS; even the host routine Copy,
    // defined with a Pascal parameter text, is shown that way.
    EXPECT_EQ(hints.GetParameterHint(QStringLiteral("Sq"), hintPos).toStdString(), "x AS Double, ByRef y");
    EXPECT_EQ(hints.GetParameterHint(QStringLiteral("Copy"), hintPos).toStdString(),
              "S AS string, Index AS Integer, Count AS Integer");

    // A comment opens with an apostrophe: it is no string, and what it holds is passed over.
    const auto [callSource, callPos] = atCursor("' don't (\r\nx = \"'(\" REM it's (\r\nFoo(a, |");
    TScripterCodeInsight call(basic, callSource);
    QString token;
    int index = -1;
    EXPECT_TRUE(call.GetParameterHintInfo(callPos, token, index));
    EXPECT_EQ(token.toStdString(), "Foo");
    EXPECT_EQ(index, 1);
}

// The dotted chain that ends at the cursor, with call arguments and indices dropped, running on
// past the cursor to the end of the identifier ("Fo|nt" gives "Form1.Font") and keeping a trailing
// dot.
TEST_F(CodeInsightTest, TheExpressionAtTheCursor) {
    const struct {
        const char* text;
        const char* expression;
    } cases[] = {
        {"Foo(1, 2).Bar|", "Foo.Bar"},
        {"x := Foo(1, (2)).Bar|;", "Foo.Bar"},
        {"x := a[1].b|", "a.b"},
        {"x := Form1.Fo|nt;", "Form1.Font"},
        {"x := Form1.|", "Form1."},
        {"ShowMessage(Form1.Fo|", "Form1.Fo"},
        {"x := {c}Form1.Font|", "Form1.Font"},
        {"x := 1 +|", ""},
        {"|x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [source, pos] = atCursor(c.text);
        TScripterCodeInsight insight(script, source);
        EXPECT_EQ(insight.ExtractExpression(pos).toStdString(), std::string(c.expression));
    }
    // With no script, every query comes back empty or false. Position 8 is just past the seven
    // characters of "Foo(a, ".
    TScripterCodeInsight none(nullptr, QStringLiteral("Foo(a, |"));
    int defaultIndex = 0;
    QString token;
    int index = 0;
    EXPECT_EQ(none.GetCodeCompletion(8, defaultIndex).Count(), 0);
    EXPECT_EQ(none.GetParameterHint(QStringLiteral("Foo"), 8), QString());
    EXPECT_FALSE(none.GetParameterHintInfo(8, token, index));

    TScripterCodeInsight insight(script, QStringLiteral("abc"));
    // Text() holds the source with CRLF added at its end.
    EXPECT_EQ(insight.Text(), QStringLiteral("abc\r\n"));
    EXPECT_EQ(insight.ExtractExpression(0), QString());
    EXPECT_EQ(insight.ExtractExpression(5), QString()); // just past the text
    EXPECT_EQ(insight.ExtractExpression(6), QString());
}

// While a script of the scripter runs, nothing is recompiled: the list comes
// from the symbol table at hand.
TEST(CodeInsightWhileRunning, UsesTheSymbolTableAtHand) {
    // Only isAnyRunning is changed, so a test can switch between running and idle states.
    struct RunningScripter : TestScripter {
        bool running = false;
        bool isAnyRunning() const override { return running; }
    } scripter;
    TraDizedis scripts(&scripter);
    scripts.SetItemClass([](TraDizedis& s) { return std::make_unique<TreVozozaScript>(&s); });
    TraDizedi* script = scripts.Add();
    script->SetSourceText(QStringLiteral("var compiled1;\r\nbegin\r\nend."));
    script->Compile();
    const QString editor = QStringLiteral("var compiled1, compiled2;\r\nbegin\r\n  comp\r\nend.");
    // indexOf gives the 0-based start of "comp"; adding 4 would give the 0-based spot just after
    // it, and the 1-based cursor there is start + 5.
    const int pos = int(editor.indexOf(QStringLiteral("comp\r\nend"))) + 5;

    scripter.running = true;
    TScripterCodeInsight paused(script, editor);
    int defaultIndex = 0;
    // While running, the list comes from the table already compiled, which knows only compiled1,
    // and the script stays compiled.
    EXPECT_EQ(texts(paused.GetCodeCompletion(pos, defaultIndex)), Texts{"compiled1"});
    EXPECT_TRUE(script->Compiled());

    scripter.running = false;
    TScripterCodeInsight idle(script, editor);
    // When idle, the edited text is compiled, so compiled2 is found too, and the script is left
    // marked as not compiled.
    EXPECT_EQ(texts(idle.GetCodeCompletion(pos, defaultIndex)), (Texts{"compiled1", "compiled2"}));
    EXPECT_FALSE(script->Compiled());
}

} // namespace
} // namespace vorn

// Code insight over small Pascal scripts: completion lists and parameter
// hints at cursor positions, with the scripter's and the script's objects,
// script routines and variables, and scripts cut at the cursor.

#include "engine/compiler/code_insight.h"

#include "engine/compiler/syntax_parser.h"
#include "engine/runtime/scripter.h"
#include "platform/rtti/builders.h"

#include <gtest/gtest.h>

namespace vorn {

// Builds one scripter with two registered classes, a form object, a scripter-level routine and an
// indexed property, then checks the completion lists code insight gives at marked cursor
// positions. Each case writes a "|" where the cursor stands, and atCursor takes it out and yields
// a one-based position. complete then runs a new TScripterCodeInsight over that text, using the
// fixture's context. The checks cover members after a dot (including chains through properties and
// method results), names in scope without a dot, objects added to the script itself, and the kind
// code of each entry.
class InsightFont {
public:
    virtual ~InsightFont() = default;
};
VORN_RTTI_DECLARE_CLASS(InsightFont);
// TFont is the name scripts use for this class; the case var f: TForm relies on the same naming
// for InsightForm.
VORN_RTTI_CLASS(InsightFont, rtti::ClassBuilder<InsightFont>("TFont"))

class InsightForm {
public:
    virtual ~InsightForm() = default;
};
VORN_RTTI_DECLARE_CLASS(InsightForm);
VORN_RTTI_CLASS(InsightForm, rtti::ClassBuilder<InsightForm>("TForm"))

namespace {

// Copies each entry's display text, in list order, so whole lists can be compared with EXPECT_EQ.
std::vector<std::string> texts(const TCodeCompletionList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i)
        result.push_back(list.Strings(i).toStdString());
    return result;
}

class CodeInsightTest : public ::testing::Test {
protected:
    // Every getter, setter and routine body is an empty TMachineProc: no script is run here, only
    // declared names, kinds, argument texts and result types are needed.
    CodeInsightTest() {
        TatClass* font = scripter.DefineClass(rtti::classOf<InsightFont>());
        // These three are the members expected after Form1.Font., where they come out in
        // alphabetical order rather than in this order.
        for (const char* name : {"Size", "Name", "Color"})
            font->DefineProp(QString::fromLatin1(name), tkInteger, TMachineProc{}, TMachineProc{});
        TatClass* form = scripter.DefineClass(rtti::classOf<InsightForm>());
        form->DefineProp(QStringLiteral("Caption"), tkString, TMachineProc{}, TMachineProc{});
        // Font is class-typed, with InsightFont as its class, which is what lets Form1.Font. list
        // the font's properties.
        form->DefineProp(QStringLiteral("Font"), tkClass, TMachineProc{}, TMachineProc{},
                         rtti::classOf<InsightFont>());
        form->DefineProp(QStringLiteral("FormStyle"), tkInteger, TMachineProc{}, TMachineProc{});
        // A tkMethod property; KindCodesForTheEditor expects it to get a kind code of its own,
        // apart from the other properties.
        form->DefineProp(QStringLiteral("OnClick"), tkMethod, TMachineProc{}, TMachineProc{});
        form->DefineMethod(QStringLiteral("Show"), 0, tkNone, nullptr, TMachineProc{});
        form->DefineMethod(QStringLiteral("ShowModal"), 0, tkInteger, nullptr, TMachineProc{});
        // One argument whose text appears in the entry, and a class result of InsightForm, so
        // Form1.FindComponent('x').Font. resolves through that result.
        form->DefineMethod(QStringLiteral("FindComponent"), 1, tkClass, rtti::classOf<InsightForm>(),
                           TMachineProc{}, false, 0, QStringLiteral("AName: string"));
        // Registers form1 under the name Form1 with the TForm class, so Form1. completes to that
        // class's members.
        scripter.AddObject(QStringLiteral("Form1"), &form1, rtti::classOf<InsightForm>());
        // A scripter-level routine with three arguments and a string result; its entry reads
        // Copy(S: string; Index: Integer; Count: Integer): string.
        scripter.DefineMethod(QStringLiteral("Copy"), 3, tkString, nullptr, TMachineProc{}, false, 0,
                              QStringLiteral("S: string; Index: Integer; Count: Integer"));
        // The last argument is 2, and the expected entry is Cells[Index0;Index1], one generated
        // name per index.
        scripter.DefineProp(QStringLiteral("Cells"), tkString, TMachineProc{}, TMachineProc{}, nullptr, false,
                            2);
        // The script that insight draws objects and routines from; TheScriptsOwnObjectsAreListed
        // adds an object to it.
        script = scripter.CurrentScript();
        script->SetSourceText(QStringLiteral("begin end."));
    }

    // The text with "|" taken out, and the input position of the cursor there.
    static std::pair<QString, int> atCursor(const char* text) {
        QString source = QString::fromLatin1(text);
        const int cursor = int(source.indexOf(u'|'));
        source.remove(cursor, 1);
        // The position is one-based, so "ab|c" gives "abc" and 3, the character right after the
        // cursor.
        return {source, cursor + 1};
    }
    TCodeCompletionList complete(const char* text, int& defaultIndex) {
        const auto [source, pos] = atCursor(text);
        // A new insight per call, over the fixture's script and the text with the marker removed.
        TScripterCodeInsight insight(script, source);
        insight.SetContext(&context);
        // defaultIndex is an output; the member cases in MembersOfAnObjectFollowTheDot expect it
        // to come back as -1.
        return insight.GetCodeCompletion(pos, defaultIndex);
    }
    std::vector<std::string> complete(const char* text) {
        // For cases that check only the texts, the default index is dropped.
        int defaultIndex = 0;
        return texts(complete(text, defaultIndex));
    }

    TraDizedier scripter;
    TraDizedi* script = nullptr;
    // Handed to every insight that complete builds; KindCodesForTheEditor builds its insight
    // without it.
    TCodeInsightContext context;
    InsightForm form1;
};

using Texts = std::vector<std::string>;

TEST_F(CodeInsightTest, MembersOfAnObjectFollowTheDot) {
    // Matching is by prefix and ignores case. Where the word goes on past the cursor, as in
    // Fo|rmStyle, only FormStyle is expected, so Font drops out.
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
        {"begin\r\n  Form1.Fo|rmStyle := 1;\r\nend.", {"FormStyle"}}, // the name runs past the cursor
    };
    // Each case expects the exact list, in alphabetical order, and a default index of -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int defaultIndex = 0;
        EXPECT_EQ(texts(complete(c.text, defaultIndex)), c.expected);
        EXPECT_EQ(defaultIndex, -1);
    }
}

TEST_F(CodeInsightTest, NamesWithoutADotComeFromObjectsRoutinesAndVariables) {
    // %1 is the place for each typed prefix, inside Second's body. Second's arguments, locals and
    // Result are in scope there; First's are not.
    const char* script = "var Glob1, glob2: Integer;\r\n"
                         "procedure First(alpha1: string);\r\nvar alpha2;\r\nbegin\r\nend;\r\n\r\n"
                         "function Second(beta1; var beta2: Integer): string;\r\nvar betaLocal;\r\nbegin\r\n"
                         "  %1|\r\nend;\r\n\r\nbegin\r\nend.";
    // Entries show a declared type only where there is one: beta1 and betaLocal have none, beta2
    // shows Integer, and Result takes Second's return type.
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
        // arg puts the typed prefix at %1, with the marker right after it.
        const QString text = QString::fromLatin1(script).arg(QString::fromLatin1(c.typed));
        EXPECT_EQ(complete(text.toLatin1().constData()), c.expected);
    }
}

TEST_F(CodeInsightTest, TheScriptsOwnObjectsAreListed) {
    InsightFont counter;
    // An object added to the script rather than the scripter is listed too, and its class's
    // members resolve after a dot.
    script->AddObject(QStringLiteral("Counter"), &counter, rtti::classOf<InsightFont>());
    EXPECT_EQ(complete("begin\r\n  Coun|"), Texts{"Counter"});
    EXPECT_EQ(complete("begin\r\n  Counter.S|"), Texts{"Size"});
}

TEST_F(CodeInsightTest, KindCodesForTheEditor) {
    // Reads the list straight from CreateCodeCompletionList, with no context set, and pairs each
    // text with its KindCode.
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
    // After a dot the expected codes are 0 for plain properties, 1 for the routine without a
    // result, 2 for routines with a result and 3 for the tkMethod property.
    EXPECT_EQ(codes("begin Form1.|"), (Codes{{"Caption", 0},
                                             {"FindComponent(AName: string)", 2},
                                             {"Font", 0},
                                             {"FormStyle", 0},
                                             {"OnClick", 3},
                                             {"Show", 1},
                                             {"ShowModal: Integer", 2}}));
    // With no dot and nothing typed, the names in scope come out alphabetically. Variables,
    // objects, constants and the property get 16, the procedure 17 and functions 18. Form1's
    // members stay out of the list.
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

} // namespace
} // namespace vorn

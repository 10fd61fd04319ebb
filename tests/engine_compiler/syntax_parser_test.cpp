#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"
#include "tree_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace vorn;

namespace {

// A parser over a small grammar given as lines.
struct Parse {
    TatSyntaxParser parser;
    explicit Parse(const QStringList& grammar) { parser.SetGrammar(grammar); }
    TParsingResults run(const QString& text) {
        parser.SetStrings(text.split(u'\n'));
        return parser.CheckLanguage();
    }
};

// Parses a one-line input with the grammar as given and with a node handler set, which
// turns every skip check off: both must give the same results and tree, the first
// trying no more attempts.
void expectSkipsKeepOutcome(const QStringList& grammar, const char* input) {
    SCOPED_TRACE(input);
    TatSyntaxParser fast;
    TatSyntaxParser full;
    fast.SetGrammar(grammar);
    full.SetGrammar(grammar);
    full.OnNewNode = [](TNoTerminalNode*) {};
    fast.SetStrings({QString::fromLatin1(input)});
    full.SetStrings({QString::fromLatin1(input)});
    const TParsingResults a = fast.CheckLanguage();
    const TParsingResults b = full.CheckLanguage();
    EXPECT_EQ(test::parseOutcome(a, fast.Node()), test::parseOutcome(b, full.Node()));
    EXPECT_LE(fast.BranchCount(), full.BranchCount());
}

struct ResultCase {
    const char* syntax;
    const char* input;
    TSyntaxResult result;
    int maxInputPos; // -1: not checked
};

// Whole-input results of single-rule grammars. The input is parsed as given (SetStrings
// adds CR LF, so the grammar's trailing blank token takes it).
TEST(SyntaxParser, ResultsOfSmallGrammars) {
    const ResultCase cases[] = {
        {"abc ", "abc", srCorrect, -1},
        {"ABC ", "aBc", srCorrect, -1},   // letters fold both ways
        {"abc ", "abd", srIncorrect, 3},  // points at the offending character
        {"abc", "abc", srOverFlow, 4},    // CR LF left over
        {"abcd ", "abc", srIncorrect, 4}, // CR met where d was expected
        {"#(#) ", "2026", srCorrect, -1},
        {"#(#) ", "20x6", srOverFlow, 3}, // the repetition stops, the rest is left
        {"@(@) ", "a_Z", srCorrect, -1},
        {"@ ", "9", srIncorrect, 1},
        {"[x]y ", "y", srCorrect, -1},
        {"[x]y ", "xy", srCorrect, -1},
        {"(ab) ", "ababab", srCorrect, -1},
        {"(ab) ", "ababa", srOverFlow, 6},
        {"{a|b|c}d ", "cd", srCorrect, -1},
        {"{a|b|c}d ", "ed", srIncorrect, 1},
        {"% ", "?", srCorrect, -1},
        {"\"<>\" ", "<>", srCorrect, -1},
        {"\"[x]\" ", "[x]", srCorrect, -1},
        {"\"a b\" ", "a b", srCorrect, -1},
        {"\"a b\" ", "a  b", srIncorrect, 3}, // a literal blank is one blank
        {"a b ", "a    \t b", srCorrect, -1},
        {"a b ", "ab", srCorrect, -1}, // a blank token matches no blank too
        {"| ", "|", srCorrect, -1},    // outside a choice a bar is plain
        {"] ", "]", srCorrect, -1},    // so is a closer without opener
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.syntax) + " / " + c.input);
        Parse p({QStringLiteral("<r>:") + QString::fromLatin1(c.syntax)});
        const TParsingResults r = p.run(QString::fromLatin1(c.input));
        EXPECT_EQ(r.Result, c.result);
        if (c.maxInputPos >= 0) {
            EXPECT_EQ(r.MaxInputPos, c.maxInputPos);
        }
    }
}

TEST(SyntaxParser, StartSyntaxMatchingAPrefixOverflows) {
    Parse p({"<r>:ab"});
    const TParsingResults r = p.run("abc");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_EQ(r.MaxInputPos, 3); // the first character the start syntax did not take
    EXPECT_EQ(p.parser.Node()->InputFinalPos(), 2);
}

TEST(SyntaxParser, ChoiceFailingAtDifferentPositionsReportsItsStart) {
    // "xab?" : the first alternative fails at 4, the second at 2.
    Parse p({"<r>:x{abc|ad} "});
    const TParsingResults r = p.run("xab?");
    EXPECT_EQ(r.Result, srIncorrect);
    EXPECT_EQ(r.InputPos, 2);    // where the choice started
    EXPECT_EQ(r.MaxInputPos, 4); // the furthest position reached
}

TEST(SyntaxParser, FurthestFailureNamesItsRule) {
    Parse p({"<r>:<a>[ <b>] ", "<a>:a", "<b>:bc"});
    const TParsingResults r = p.run("a bx");
    EXPECT_NE(r.Result, srCorrect);
    EXPECT_EQ(r.MaxInputPos, 4);
    EXPECT_EQ(r.NoTerminalIndex, 2);
    EXPECT_EQ(r.LastResult, srIncorrect);
}

// A sequence that matched all its tokens hands on the end of its syntax and no
// suggestion, and an overflow beyond every failure becomes the furthest one; a node its
// handler refuses after its syntax matched fails there without a suggestion. Whole
// outcomes, including the steps that take one rule, a word or a repetition in one go.
TEST(SyntaxParser, MatchedSequencesHandOnTheirEndAndNoSuggestion) {
    struct Case {
        QStringList grammar;
        const char* input;
        int refusedRule; // -1: no handler
        const char* outcome;
    };
    const Case cases[] = {
        {{"<r>:<a> ", "<a>:ab"},
         "ab",
         -1,
         "result 1, suggestion 0, input 5, syntax 5, rule 1, furthest 3 (3)\n0:1-4 1:1-2 "},
        {{"<r>:<a>", "<a>:ab"},
         "ab",
         -1,
         "result 3, suggestion 0, input 3, syntax 4, rule 1, furthest 3 (3)\n0:1-2 1:1-2 "},
        {{"<r>:x{<a>|<b>}", "<a>:<b>", "<b>:ab"},
         "xab",
         -1,
         "result 3, suggestion 0, input 4, syntax 11, rule 2, furthest 4 (3)\n0:1-3 1:2-3 2:2-3 "},
        {{"<r>:x[<a>];", "<a>:<b>", "<b>:{@|_}[({@|#|_})]"},
         "xab1;",
         -1,
         "result 3, suggestion 0, input 6, syntax 8, rule 0, furthest 6 (3)\n0:1-5 1:2-4 2:2-4 "},
        {{"<r>:x[(<a>)]", "<a>:ab"},
         "xabab",
         -1,
         "result 3, suggestion 0, input 6, syntax 9, rule 1, furthest 6 (3)\n0:1-5 1:2-3 1:4-5 "},
        {{"<r>:x{<a>|<b>}", "<a>:ab", "<b>:abc"},
         "xabc",
         1,
         "result 3, suggestion 0, input 5, syntax 11, rule 2, furthest 5 (3)\n0:1-4 2:2-4 "},
        {{"<r>:x{<a>|<b>}y", "<a>:<b>", "<b>:ab"},
         "xab",
         2,
         "result 4, suggestion 0, input 4, syntax 2, rule 2, furthest 4 (3)\n0:1-3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Parse p(c.grammar);
        if (c.refusedRule >= 0)
            p.parser.NoTerminals().Items(c.refusedRule)->OnAcceptNode = [](TNoTerminalNode*) {
                return false;
            };
        const TParsingResults r = p.run(QString::fromLatin1(c.input));
        EXPECT_EQ(test::parseOutcome(r, p.parser.Node()), QString::fromLatin1(c.outcome));
    }
}

TEST(SyntaxParser, StringLiterals) {
    const ResultCase cases[] = {
        {"$ ", "'abc'", srCorrect, -1},
        {"$ ", "'it''s'", srCorrect, -1}, // a doubled delimiter stands for one
        {"$ ", "''", srCorrect, -1},
        {"$ ", "'abc", srIncomplete, -1}, // no closing delimiter before the end
        {"$ ", "abc", srIncorrect, 1},
        {"($) ", "'a''b''c'", srCorrect, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Parse p({QStringLiteral("<r>:") + QString::fromLatin1(c.syntax)});
        const TParsingResults r = p.run(QString::fromLatin1(c.input));
        EXPECT_EQ(r.Result, c.result);
        if (c.maxInputPos >= 0) {
            EXPECT_EQ(r.MaxInputPos, c.maxInputPos);
        }
    }
}

TEST(SyntaxParser, StringTakesOneLiteralNode) {
    Parse p({"<r>:<s> ", "<s>:$"});
    ASSERT_EQ(p.run("'it''s'").Result, srCorrect);
    ASSERT_EQ(p.parser.Node()->Count(), 1);
    EXPECT_EQ(p.parser.Node()->Items(0)->InputToken(), "'it''s'");
}

TEST(SyntaxParser, WordEnd) {
    struct Case {
        const char* input;
        TSyntaxResult result;
        const char* rest; // what the token after the word end read
    } cases[] = {
        {"var x", srOverFlow, "x"},
        {"var(x", srOverFlow, "("}, // the parenthesis is left for the next token
        {"var;x", srOverFlow, ";"},
        {"varx", srIncorrect, nullptr}, // fails at the letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Parse p({"<r>:var~<rest>", "<rest>:%"});
        const TParsingResults r = p.run(QString::fromLatin1(c.input));
        EXPECT_EQ(r.Result, c.result);
        if (c.rest) {
            ASSERT_EQ(p.parser.Node()->Count(), 1);
            EXPECT_EQ(p.parser.Node()->Items(0)->InputToken(), QString::fromLatin1(c.rest));
        } else {
            EXPECT_EQ(r.MaxInputPos, 4);
        }
    }
    // At the end of the input the word end is incomplete.
    Parse p({"<r>:var~"});
    p.parser.SetStrings({"var"});
    p.parser.SetTargetPos(3);
    EXPECT_EQ(p.parser.CheckLanguage().Result, srIncomplete);
}

TEST(SyntaxParser, LineBreakAndSameLineTokens) {
    const ResultCase cases[] = {
        {"a \\b ", "a\nb", srCorrect, -1},  {"a \\b ", "a \t\n  b", srCorrect, -1},
        {"a \\b ", "a b", srIncorrect, -1}, {"a \\b ", "ab", srIncorrect, -1},
        {"a ^b ", "a  b", srCorrect, -1},   {"a ^b ", "a\nb", srIncorrect, -1},
        {"a ^b ", "ab", srIncorrect, -1}, // at least one blank is needed
        {"a \\", "a \\", srOverFlow, -1}, // a modifier at the end is a plain character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Parse p({QStringLiteral("<r>:") + QString::fromLatin1(c.syntax)});
        EXPECT_EQ(p.run(QString::fromLatin1(c.input)).Result, c.result);
    }
}

TEST(SyntaxParser, CustomLexemesAndCharacterHandler) {
    Parse p({"<r>:(&0)x "});
    p.parser.SetCustomLexeme(0, "+-*");
    EXPECT_EQ(p.run("+-*x").Result, srCorrect);
    EXPECT_EQ(p.run("+/x").Result, srIncorrect);

    Parse q({"<r>:<c> ", "<c>:(&)"});
    std::vector<int> positions;
    q.parser.NoTerminals().Items(1)->OnAcceptCharacter = [&](TNoTerminalNode* node, int pos) {
        EXPECT_EQ(node->NoTerminalIndex(), 1);
        positions.push_back(pos);
        return q.parser.Input()[pos - 1].isUpper();
    };
    EXPECT_NE(q.run("ABc").Result, srCorrect);
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3}));
}

TEST(SyntaxParser, UnicodeLettersOnlyWhenAllowed) {
    Parse p({"<r>:(@) "});
    EXPECT_EQ(p.run(QStringLiteral("caf\u00e9")).Result, srOverFlow); // stops before the accent
    p.parser.SetAllowUnicodeIds(true);
    EXPECT_EQ(p.run(QStringLiteral("caf\u00e9")).Result, srCorrect);
}

TEST(SyntaxParser, NodeAcceptanceRefusalTriesTheNextAlternative) {
    Parse p({"<r>:{<kw>|<id>} ", "<kw>:(@)", "<id>:(@)"});
    p.parser.NoTerminals().Items(1)->OnAcceptNode = [](TNoTerminalNode* node) {
        return node->InputToken().trimmed().toLower() == "begin";
    };
    ASSERT_EQ(p.run("Begin").Result, srCorrect);
    EXPECT_EQ(p.parser.Node()->Items(0)->NoTerminalIndex(), 1);
    ASSERT_EQ(p.run("other").Result, srCorrect);
    ASSERT_EQ(p.parser.Node()->Count(), 1);
    EXPECT_EQ(p.parser.Node()->Items(0)->NoTerminalIndex(), 2);
}

TEST(SyntaxParser, BacktrackingFiresRefuseNodeAndRemovesNodes) {
    Parse p({"<r>:{<a>x|<a>y} ", "<a>:a"});
    int created = 0;
    int refused = 0;
    p.parser.OnNewNode = [&](TNoTerminalNode*) { ++created; };
    p.parser.OnRefuseNode = [&](TNoTerminalNode*) { ++refused; };
    ASSERT_EQ(p.run("ay").Result, srCorrect);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(p.parser.Node()->Count(), 1);
}

TEST(SyntaxParser, RepetitionWhoseBodyMatchesNothingStops) {
    Parse p({"<r>:(<e>)x ", "<e>:[a]"});
    ASSERT_EQ(p.run("aaax").Result, srCorrect);
    EXPECT_EQ(p.parser.Node()->Count(), 3);
    ASSERT_EQ(p.run("x").Result, srCorrect);
    EXPECT_EQ(p.parser.Node()->Count(), 1); // the first, empty round only
}

TEST(SyntaxParser, TargetPosAcceptsIncompleteRulesButNotLiterals) {
    Parse p({"<r>:<a> <b>", "<a>:alpha", "<b>:beta"});
    p.parser.SetStrings({"alpha be"});
    p.parser.SetTargetPos(8); // the input ends after "be"
    p.parser.CheckLanguage();
    ASSERT_EQ(p.parser.Node()->Count(), 2); // <b> cut by the end counts as matched
    EXPECT_EQ(p.parser.Node()->Items(1)->InputToken(), "be");

    // The same text as a literal is not matched: nothing after it is parsed.
    Parse q({"<r>:<a> \"beta\"<c>", "<a>:alpha", "<c>:"});
    q.parser.SetStrings({"alpha be"});
    q.parser.SetTargetPos(8);
    EXPECT_EQ(q.parser.CheckLanguage().Result, srIncomplete);
    EXPECT_EQ(q.parser.Node()->Count(), 1);
}

TEST(SyntaxParser, RemarksAreSkippedAfterEveryCharacter) {
    Parse p({"<r>:ab c "});
    EXPECT_EQ(p.run("a{x}b {y} c").Result, srCorrect);
    p.parser.Comments().Add("//", "\r");
    EXPECT_EQ(p.run("ab // note\nc").Result, srCorrect);
    EXPECT_EQ(p.run("ab {never closed c").Result, srIncomplete);
}

TEST(SyntaxParser, ConsecutiveRemarksWithAndWithoutHandler) {
    Parse p({"<r>:a b "});
    // Without a handler one remark is skipped per call: the second stops the parse.
    EXPECT_NE(p.run("a {1}{2}b").Result, srCorrect);

    Parse q({"<r>:a b "});
    std::vector<std::pair<int, int>> remarks;
    q.parser.OnExtractRemark = [&](TatSyntaxParser* parser, int first, int last) {
        EXPECT_TRUE(parser->ProcessingRemarks());
        remarks.emplace_back(first, last);
    };
    q.parser.SetStrings({"a {1}{22}b"});
    EXPECT_EQ(q.parser.CheckLanguage().Result, srCorrect);
    EXPECT_EQ(remarks, (std::vector<std::pair<int, int>>{{3, 5}, {6, 9}}));
    EXPECT_FALSE(q.parser.ProcessingRemarks());
}

TEST(SyntaxParser, RemarksReadInARefusedBranchAreReportedBack) {
    // The optional reads past the remark, then fails: the remark is handed back.
    Parse p({"<r>:[a b c]a b "});
    int extracted = 0;
    std::vector<int> refused;
    p.parser.OnExtractRemark = [&](TatSyntaxParser*, int, int) { ++extracted; };
    p.parser.OnRefuseRemarks = [&](TInclude* include, int pos) {
        EXPECT_EQ(include, nullptr);
        refused.push_back(pos);
    };
    EXPECT_EQ(p.run("a {r} b").Result, srCorrect);
    EXPECT_EQ(extracted, 2); // once in the refused branch, once in the one that matched
    EXPECT_EQ(refused, std::vector<int>{1});
}

TEST(SyntaxParser, RemarkOpenersWithPriorDelimiters) {
    Parse p({"<r>:(@) "});
    p.parser.Comments().Clear();
    TSyntaxComment& rem = p.parser.Comments().Add("REM ", "\r");
    rem.PriorDelims = " :\r\n";
    EXPECT_EQ(p.run("abc rem anything here").Result, srCorrect); // after a blank
    EXPECT_EQ(p.run("rem x").Result, srIncorrect); // at the first position: the whole line is a remark
    EXPECT_EQ(p.run("xrem y").Result, srOverFlow); // not after a delimiter: a word
}

TEST(SyntaxParser, RemarkOpenersAreToldApartFromCharactersSharingTheirLowByte) {
    // U+017B and '{' share their low byte; only the opener itself starts a remark.
    struct Case {
        const char16_t* open;
        const char16_t* close;
        const char* syntax;
        const char16_t* input;
        TSyntaxResult result;
    };
    const Case cases[] = {
        {u"{", u"}", "a%b ", u"a\u017Bb", srCorrect},                    // taken as any character
        {u"{", u"}", "a%b ", u"a{x}%b", srCorrect},                      // the remark, then '%'
        {u"\u017B", u"\u017C", "a b ", u"a \u017Bx\u017C b", srCorrect}, // an opener outside ASCII
        {u"\u017B", u"\u017C", "a%b ", u"a{b", srCorrect},               // '{' opens nothing here
        {u"\u017B", u"\u017C", "a b ", u"a {x} b", srIncorrect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.input).toStdString());
        Parse p({QStringLiteral("<r>:") + QString::fromLatin1(c.syntax)});
        p.parser.Comments().Clear();
        p.parser.Comments().Add(QString::fromUtf16(c.open), QString::fromUtf16(c.close));
        EXPECT_EQ(p.run(QString::fromUtf16(c.input)).Result, c.result);
    }
}

TEST(SyntaxParser, RemarkOpenersSharingACharacterAreComparedWhole) {
    // `{`, `(*` and `//` as in Pascal: a `(` or `/` alone opens nothing, nor does an
    // opener cut by the end of the text.
    struct Case {
        const char* syntax;
        const char* input;
        TSyntaxResult result;
    };
    const Case cases[] = {
        {"a%b ", "a(b", srCorrect},                                      // `(` taken by `%`
        {"a%b ", "a(*x*)(b", srCorrect},                                 // the remark, then `(` taken
        {"a%b ", "a/b", srCorrect},      {"a%b ", "a//x", srIncomplete}, // the remark runs to the end
        {"ab% ", "ab(", srCorrect},                                      // `(*` would run past the end
        {"ab% ", "ab{", srIncomplete},                                   // `{` opens a remark up to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Parse p({QStringLiteral("<r>:") + QString::fromLatin1(c.syntax)});
        p.parser.Comments().Add("(*", "*)");
        p.parser.Comments().Add("//", "\r");
        p.parser.SetText(QString::fromLatin1(c.input)); // the text as it is, no line break after it
        EXPECT_EQ(p.parser.CheckLanguage().Result, c.result);
    }
}

TEST(SyntaxParser, ContinueOnRemarksSkipsARegion) {
    // {off} ... {on} hides everything between, as a conditional-compilation handler does.
    Parse p({"<r>:a b "});
    p.parser.OnExtractRemark = [](TatSyntaxParser* parser, int first, int last) {
        const QString text = parser->Input().mid(first - 1, last - first + 1);
        if (text == "{off}") parser->SetContinueOnRemarks(true);
        if (text == "{on}") parser->SetContinueOnRemarks(false);
    };
    EXPECT_EQ(p.run("a {off} junk ( ; {on} b").Result, srCorrect);
}

// A region a handler opened and never closed lasts as long as the parser is not cleared:
// a CheckExpression after it still skips everything, while CheckLanguage starts anew,
// finding remarks only where an opener stands.
TEST(SyntaxParser, RemarkRegionLeftOpenLastsUntilTheParserIsCleared) {
    Parse p({"<r>:a b "});
    p.parser.OnExtractRemark = [](TatSyntaxParser* parser, int first, int last) {
        if (parser->Input().mid(first - 1, last - first + 1) == "{off}") parser->SetContinueOnRemarks(true);
    };
    EXPECT_EQ(p.run("a {off} b").Result, srIncomplete);
    p.parser.SetStrings({"a b"});
    EXPECT_EQ(p.parser.CheckExpression().Result, srIncomplete);
    EXPECT_EQ(p.run("a b").Result, srCorrect);
    EXPECT_EQ(p.run("a {x} b").Result, srCorrect);
    EXPECT_EQ(p.run("a {x}b").Result, srCorrect);

    // Opened in a branch that then fails, the region goes on from where the parse
    // retreats to: the remark is met only once the region skipped the text it stands in.
    Parse q({"<r>:[a b c]a b"});
    int opened = 0;
    q.parser.OnExtractRemark = [&](TatSyntaxParser* parser, int, int) {
        if (opened++ == 0) parser->SetContinueOnRemarks(true);
    };
    EXPECT_EQ(q.run("a b{off}").Result, srIncomplete);
    EXPECT_EQ(opened, 2);
}

TEST(SyntaxParser, RemarkSettersRaiseOutsideAHandler) {
    TatSyntaxParser parser;
    EXPECT_THROW(parser.SetContinueOnRemarks(true), Exception);
    EXPECT_THROW(parser.SetCurrentInputPos(1), Exception);
    EXPECT_THROW(parser.SetCurrentMaxInputPos(1), Exception);
    EXPECT_THROW(parser.SetInput("x"), Exception);
    EXPECT_THROW(parser.IncludeInput("x"), Exception);
    try {
        parser.SetContinueOnRemarks(true);
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "SetContinueOnRemarks should only be called when processing input remarks");
    }
}

TEST(SyntaxParser, ClearWhileParsingRaises) {
    Parse p({"<r>:<a> ", "<a>:a"});
    p.parser.NoTerminals().Items(1)->OnAcceptNode = [&](TNoTerminalNode*) {
        try {
            p.parser.Clear();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Cannot clear parser when parsing");
            return true;
        }
        ADD_FAILURE() << "Clear did not raise";
        return true;
    };
    EXPECT_EQ(p.run("a").Result, srCorrect);
}

TEST(SyntaxParser, HandlerExceptionsPassThroughAndClearParsing) {
    Parse p({"<r>:<a> ", "<a>:a"});
    p.parser.NoTerminals().Items(1)->OnAcceptNode = [](TNoTerminalNode*) -> bool { throw Exception("boom"); };
    EXPECT_THROW(p.run("a"), Exception);
    EXPECT_FALSE(p.parser.Parsing());
    p.parser.Clear(); // usable again
}

TEST(SyntaxParser, IncludedInputIsParsedInPlace) {
    Parse p({"<r>:(<w> ) ", "<w>:(@)"});
    p.parser.OnExtractRemark = [](TatSyntaxParser* parser, int first, int last) {
        const QString text = parser->Input().mid(first - 1, last - first + 1);
        if (text.startsWith("{$I ")) parser->IncludeInput(text.mid(4, text.size() - 5));
    };
    p.parser.OnIncludeInput = [](TatSyntaxParser*, const QString& name, QString& input, void*&) {
        input = name == "inc" ? QStringLiteral("beta gamma ") : QString();
    };
    ASSERT_EQ(p.run("alpha {$I inc}delta").Result, srCorrect);
    QStringList words;
    for (TNoTerminalNode* node : p.parser.Node()->Nodes())
        words << node->InputToken();
    EXPECT_EQ(words, (QStringList{"alpha", "beta", "gamma", "delta"}));
    ASSERT_EQ(p.parser.Includes().Count(), 1);
    EXPECT_EQ(p.parser.Node()->Items(1)->Include(), p.parser.Includes().Items(0));
    EXPECT_EQ(p.parser.Node()->Items(3)->Include(), nullptr);
}

TEST(SyntaxParser, CheckExpressionLeavesTheTreeAlone) {
    Parse p({"<r>:<a> ", "<a>:a"});
    ASSERT_EQ(p.run("a").Result, srCorrect);
    TNoTerminalNode* child = p.parser.Node()->Items(0);
    p.parser.SetStrings({"b"});
    EXPECT_EQ(p.parser.CheckExpression().Result, srIncorrect);
    EXPECT_EQ(p.parser.Node()->Items(0), child);
    EXPECT_EQ(p.parser.Node()->Count(), 1);
}

TEST(SyntaxParser, DeepNestingFailsAtTheBoundWithoutOverflow) {
    Parse p({"<e>:{\"(\" <e> \")\"|x} "});
    for (const int depth : {50, 20000}) {
        SCOPED_TRACE(depth);
        const QString text = QString(depth, u'(') + "x" + QString(depth, u')');
        const TParsingResults r = p.run(text);
        if (depth == 50) {
            EXPECT_EQ(r.Result, srCorrect);
        } else {
            EXPECT_EQ(r.Result, srIncorrect);
            // Fails inside the run of parentheses, where the bound was hit.
            EXPECT_GT(r.MaxInputPos, 100);
            EXPECT_LT(r.MaxInputPos, depth);
            EXPECT_EQ(p.parser.Node()->Count(), 0); // no half-matched nodes remain
        }
    }
}

// ---------------------------------------------------------------------------------
// Tree

TEST(ParseTree, PositionsTokensAndLookups) {
    Parse p({"<r>: <a> <b>[ <c>] ", "<a>:(@)", "<b>:(#)", "<c>:@ "});
    p.parser.SetStrings({"  abc 123", "z {r}"});
    ASSERT_EQ(p.parser.CheckLanguage().Result, srCorrect);
    TNoTerminalNode* root = p.parser.Node();
    EXPECT_EQ(root->InitialPos(), 1); // absolute for the root
    ASSERT_EQ(root->Count(), 3);
    TNoTerminalNode* a = root->Items(0);
    EXPECT_EQ(a->InputInitialPos(), 3);
    EXPECT_EQ(a->InputFinalPos(), 5);
    EXPECT_EQ(a->InitialPos(), 3);
    EXPECT_EQ(a->TokenLenght(), 3);
    EXPECT_EQ(a->InputToken(), "abc");
    EXPECT_EQ(a->InputChar(2), u'b');
    EXPECT_EQ(a->InputChar(4), QChar());
    EXPECT_EQ(a->ParentNode(), root);
    EXPECT_EQ(a->OwnerNodes(), &root->Nodes());
    EXPECT_EQ(root->OwnerNodes(), nullptr);
    EXPECT_EQ(a->NoTerminal()->IdS(), "a");
    EXPECT_EQ(root->Nodes().IndexOf(3), 2);
    EXPECT_EQ(root->Nodes().IndexOf(0), -1);
    EXPECT_EQ(root->Nodes().FindByNoTerminalName("B"), root->Items(1));
    EXPECT_EQ(root->Nodes().FindByNoTerminalName("nothing"), nullptr);

    // The remark after "z" ends up in the node's span; StrToken cuts it off.
    TNoTerminalNode* c = root->Items(2);
    EXPECT_EQ(c->InputToken(), "z {r}\r\n");
    EXPECT_EQ(c->StrToken(), "z ");
}

TEST(ParseTree, ChildAtItsParentsFirstCharacterHasInitialPosOne) {
    Parse p({"<r>:x<a> ", "<a>:<b>y", "<b>:b"});
    ASSERT_EQ(p.run("xby").Result, srCorrect);
    TNoTerminalNode* a = p.parser.Node()->Items(0);
    TNoTerminalNode* b = a->Items(0);
    EXPECT_EQ(a->InitialPos(), 2);
    EXPECT_EQ(b->InitialPos(), 1);
    EXPECT_EQ(b->FinalPos(), 1);
    b->SetFinalPos(2);
    EXPECT_EQ(b->InputFinalPos(), 3);
    b->SetTokenLenght(1);
    EXPECT_EQ(b->InputFinalPos(), 2);
}

TEST(ParseTree, ScanOrderReverseRulesAndDisabledBranches) {
    Parse p({"<r>:<l> <rev> <skip> ", "<l>:<x><y>", "<rev>R:<x><y>", "<skip>:<x>", "<x>:x", "<y>:y"});
    ASSERT_EQ(p.run("xy xy x").Result, srCorrect);
    QStringList order;
    auto& rules = p.parser.NoTerminals();
    for (int i = 0; i < rules.Count(); ++i) {
        const QString name = rules.Items(i)->IdS();
        rules.Items(i)->AssignNodeScanningEvents(
            [&, name](TNoTerminalNode* node) {
                order << "+" + name + QString::number(p.parser.ScanningInputPos());
                EXPECT_EQ(p.parser.ScanningInputPos(), node->InputInitialPos());
                if (name == "skip") p.parser.SetDisableBranching(true);
            },
            [&, name](TNoTerminalNode*) {
                order << "-" + name + QString::number(p.parser.ScanningInputPos());
            });
    }
    EXPECT_TRUE(p.parser.ScanSyntaxTree());
    EXPECT_EQ(order.join(' '), "+r1 +l1 +x1 -x1 +y2 -y2 -l2 +rev4 +y5 -y5 +x4 -x4 -rev5 +skip7 -skip7 -r9");
}

TEST(ParseTree, FindNodeByPosition) {
    Parse p({"<r>:<a> <b> ", "<a>:<c>c", "<b>:b", "<c>:c"});
    ASSERT_EQ(p.run("cc b").Result, srCorrect);
    EXPECT_EQ(p.parser.FindNodeByPosition(1)->NoTerminalIndex(), 3);
    EXPECT_EQ(p.parser.FindNodeByPosition(2)->NoTerminalIndex(), 1);
    EXPECT_EQ(p.parser.FindNodeByPosition(4)->NoTerminalIndex(), 2);
    EXPECT_EQ(p.parser.FindNodeByPosition(6), p.parser.Node()); // the final line break
    try {
        p.parser.FindNodeByPosition(50);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tentativa de acessar uma posição inexistente no fonte"));
    }
}

TEST(ParseTree, RebuildFromNodesReplacesTextsAndShiftsPositions) {
    Parse p({"<r>:(<w> ) ", "<w>:{<n>|<t>}", "<n>:(#)", "<t>:(@)"});
    ASSERT_EQ(p.run("a 1 bb 22 c").Result, srCorrect);
    // Numbers are written out in words; the words that follow move.
    p.parser.NoTerminals().Items(2)->OnNodeStringChange = [](TNoTerminalNode* node) {
        return node->InputToken() == "1" ? QStringLiteral("one") : QStringLiteral("twenty-two");
    };
    EXPECT_EQ(p.parser.RebuildFromNodes(), "a one bb twenty-two c\r\n");
    TNoTerminalNode* root = p.parser.Node();
    ASSERT_EQ(root->Count(), 5);
    EXPECT_EQ(root->Items(1)->InputToken(), "one");
    EXPECT_EQ(root->Items(1)->Items(0)->InputToken(), "one");
    EXPECT_EQ(root->Items(2)->InputToken(), "bb");
    EXPECT_EQ(root->Items(3)->InputToken(), "twenty-two");
    EXPECT_EQ(root->Items(4)->InputToken(), "c");
    EXPECT_EQ(root->Items(3)->Count(), 1); // <w> keeps its child
    EXPECT_EQ(root->Items(3)->Items(0)->Count(), 0);
}

TEST(ParseTree, ChangeNodeStringOutsideARebuild) {
    Parse p({"<r>:<a> <b> ", "<a>:(@)", "<b>:(@)"});
    ASSERT_EQ(p.run("ab cd").Result, srCorrect);
    p.parser.Node()->Items(0)->ChangeNodeString("x");
    EXPECT_EQ(p.parser.Input(), "x cd\r\n");
    EXPECT_EQ(p.parser.Node()->Items(1)->InputToken(), "cd");
    EXPECT_EQ(p.parser.Node()->InputFinalPos(), 6);
}

// Child lists of every length, grown one child at a time and cut back by backtracking
// (to one child, or none), keep their children in order; every node, in any chunk of
// the arena, knows its parser.
TEST(ParseTree, ChildListsGrowAndShrinkThroughBacktracking) {
    Parse p({"<r>:<x>[(<x>)\";\"][<rest>][\";\"] ", "<x>:#", "<rest>:(#)"});
    for (int n : {1, 2, 3, 4, 5, 8, 9, 33, 2500}) {
        SCOPED_TRACE(n);
        QString digits;
        for (int i = 0; i < n; ++i)
            digits += QChar(u'0' + i % 10);
        for (bool semicolon : {false, true}) {
            ASSERT_EQ(p.run(semicolon ? digits + u';' : digits).Result, srCorrect);
            TNoTerminalNode* root = p.parser.Node();
            EXPECT_EQ(root->atSyntaxParser(), &p.parser);
            // With the semicolon every digit is an <x>; without, the repetition is
            // refused and the digits after the first form one <rest>.
            const int expected = semicolon ? n : (n > 1 ? 2 : 1);
            ASSERT_EQ(root->Count(), expected);
            int i = 0;
            for (TNoTerminalNode* child : root->Nodes()) {
                EXPECT_EQ(child, root->Items(i));
                EXPECT_EQ(child->ParentNode(), root);
                EXPECT_EQ(child->atSyntaxParser(), &p.parser);
                EXPECT_EQ(child->InputInitialPos(), i + 1);
                EXPECT_EQ(child->Count(), 0);
                ++i;
            }
            EXPECT_EQ(i, expected);
            if (!semicolon && n > 1) {
                EXPECT_EQ(root->Items(1)->NoTerminal()->IdS(), "rest");
                EXPECT_EQ(root->Items(1)->TokenLenght(), n - 1);
            }
        }
    }
}

// A list that backtracking cuts back keeps its first children whether or not the cut
// crosses a block size (down to one child or none), and grows again from there with the
// nodes the cut released: each comes back as a new node of its rule and place.
TEST(ParseTree, ChildListsCutBackByBacktrackingGrowAgain) {
    for (int kept : {0, 1, 2, 3, 4, 5, 8, 9}) {
        // `kept` digits, then a run refused at its end, then the same run again.
        QString syntax = QStringLiteral("<r>:");
        for (int i = 0; i < kept; ++i)
            syntax += QStringLiteral("<x>");
        Parse p({syntax + QStringLiteral("[(<x>)\"!\"](<x>)\";\" "), "<x>:#"});
        for (int added : {1, 2, 3, 4, 7, 8, 9, 30}) {
            SCOPED_TRACE(std::to_string(kept) + " + " + std::to_string(added));
            const int n = kept + added;
            QString digits;
            for (int i = 0; i < n; ++i)
                digits += QChar(u'0' + i % 10);
            ASSERT_EQ(p.run(digits + u';').Result, srCorrect);
            const TNoTerminalNode* root = p.parser.Node();
            ASSERT_EQ(root->Count(), n);
            std::vector<const TNoTerminalNode*> seen;
            for (int i = 0; i < n; ++i) {
                const TNoTerminalNode* child = root->Items(i);
                EXPECT_EQ(child->ParentNode(), root);
                EXPECT_EQ(child->NoTerminalIndex(), 1);
                EXPECT_EQ(child->InputInitialPos(), i + 1);
                EXPECT_EQ(child->InputFinalPos(), i + 1);
                EXPECT_EQ(child->Count(), 0);
                EXPECT_EQ(std::find(seen.begin(), seen.end(), child), seen.end());
                seen.push_back(child);
            }
        }
    }
}

// Rule indexes are kept in 16 bits: a node of a larger index is refused, not wrapped.
// Child lists that grow in turns: a list whose block was cut last grows where it is,
// the others move; none may lose or share a child, however the turns fall.
TEST(ParseTree, ChildListsGrowingInTurnsKeepTheirOwnChildren) {
    Parse p({"<r>:x"});
    ASSERT_EQ(p.run("x").Result, srOverFlow);
    TNoTerminalNodes& top = p.parser.Node()->Nodes();
    std::vector<TNoTerminalNode*> parents;
    for (int i = 0; i < 4; ++i)
        parents.push_back(top.Add(0));
    // Parent i gets a child on every (i + 1)-th step, the last one in runs of its own.
    for (int step = 0; step < 300; ++step) {
        for (int i = 0; i < 3; ++i)
            if (step % (i + 1) == 0)
                parents[static_cast<size_t>(i)]->Nodes().Add(i)->SetInputInitialPos(step);
        if (step >= 200)
            for (int run = 0; run < 5; ++run)
                parents[3]->Nodes().Add(3)->SetInputInitialPos(step * 5 + run);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TNoTerminalNode* parent = parents[static_cast<size_t>(i)];
        ASSERT_EQ(parent->Count(), (299 / (i + 1)) + 1);
        for (int k = 0; k < parent->Count(); ++k) {
            EXPECT_EQ(parent->Items(k)->InputInitialPos(), k * (i + 1));
            EXPECT_EQ(parent->Items(k)->NoTerminalIndex(), i);
            EXPECT_EQ(parent->Items(k)->ParentNode(), parent);
        }
    }
    ASSERT_EQ(parents[3]->Count(), 500);
    for (int k = 0; k < 500; ++k)
        EXPECT_EQ(parents[3]->Items(k)->InputInitialPos(), 1000 + k);
}

// A tree of many small lists fills many chunks of nodes, and the list blocks share the
// memory the nodes are cut from: no list may lose a child to a node or to another list.
TEST(ParseTree, SmallListsOfATreeOfManyChunksKeepTheirChildren) {
    Parse p({"<r>:(<p>) ", "<p>:<x><x>[<x>]\";\"", "<x>:#"});
    const int pairs = 20000;
    QString text;
    for (int i = 0; i < pairs; ++i)
        text += i % 3 == 0 ? QStringLiteral("123;") : QStringLiteral("45;");
    ASSERT_EQ(p.run(text).Result, srCorrect);
    const TNoTerminalNode* root = p.parser.Node();
    ASSERT_EQ(root->Count(), pairs);
    int pos = 1;
    for (int i = 0; i < pairs; ++i) {
        const TNoTerminalNode* pair = root->Items(i);
        ASSERT_EQ(pair->ParentNode(), root);
        ASSERT_EQ(pair->InputInitialPos(), pos);
        const int digits = i % 3 == 0 ? 3 : 2;
        ASSERT_EQ(pair->Count(), digits);
        for (int k = 0; k < digits; ++k) {
            ASSERT_EQ(pair->Items(k)->ParentNode(), pair);
            ASSERT_EQ(pair->Items(k)->InputInitialPos(), pos + k);
            ASSERT_EQ(pair->Items(k)->Count(), 0);
        }
        pos += digits + 1;
    }
}

TEST(ParseTree, AddingANodeOfAnIndexBeyondTheRuleRangeRaises) {
    Parse p({"<r>:x"});
    ASSERT_EQ(p.run("x").Result, srOverFlow);
    TNoTerminalNodes& nodes = p.parser.Node()->Nodes();
    EXPECT_EQ(nodes.Add(7)->NoTerminalIndex(), 7);
    EXPECT_THROW(nodes.Add(70000), Exception);
    EXPECT_EQ(nodes.Count(), 1);
}

// A grammar of more rules than a node's index holds: a parse that makes a node of a
// rule beyond that range raises, one that makes nodes of the first rules only does not.
TEST(ParseTree, ParsedNodeOfARuleBeyondTheNodeIndexRangeRaises) {
    constexpr int Rules = 32770; // the last rule's index does not fit in 16 bits
    QStringList grammar{"<top>:{a <low>|b <high>}", "<low>:x"};
    for (int i = 2; i < Rules - 1; ++i)
        grammar << QStringLiteral("<filler%1>:z").arg(i);
    grammar << "<high>:y";
    Parse p(grammar);
    ASSERT_EQ(p.parser.NoTerminals().Count(), Rules);
    const TParsingResults low = p.run("ax");
    EXPECT_EQ(low.Result, srOverFlow);
    EXPECT_EQ(test::treeShape(p.parser.Node()), "0:1-2 1:2-2 ");
    try {
        p.run("by");
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (%1)").arg(Rules - 1));
    }
    EXPECT_FALSE(p.parser.Parsing());
}

TEST(SyntaxParser, TestInputString) {
    TatSyntaxParser parser;
    parser.SetStrings({"Hello World"});
    EXPECT_TRUE(parser.TestInputString(7, "World", true));
    EXPECT_FALSE(parser.TestInputString(7, "world", true));
    EXPECT_TRUE(parser.TestInputString(7, "WORLD", false));
    EXPECT_FALSE(parser.TestInputString(12, "World", false)); // runs past the input
    EXPECT_TRUE(parser.TestInputString(99, "", true));
}

// ---------------------------------------------------------------------------------
// Positions

TEST(Positions, GetRowColFromStrings) {
    const QStringList lines{"begin", "", "  x := 1;", "end."};
    // Joined: "begin\r\n" (0..6), "\r\n" (7..8), "  x := 1;\r\n" (9..19), "end.\r\n" (20..25)
    struct Case {
        int offset, row, col;
    } cases[] = {
        {0, 1, 1},  {4, 1, 5},  {5, 1, 5},  {6, 1, 5}, // on the line break: last column
        {7, 2, 0},  {8, 2, 0},                         // an empty line: column 0
        {9, 3, 1},  {11, 3, 3}, {20, 4, 1}, {23, 4, 4},
        {26, 5, 1}, {99, 5, 1}, // at or past the end: the line after the last
        {-1, 1, 1},             // before the start: clamped to the first character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        int row = 0, col = 0;
        GetRowColFromStrings(lines, c.offset, row, col);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

} // namespace

// Attempts that cannot start with the next character are skipped, unless node handlers
// are installed (so are runs of identifier characters read in one pass); both ways
// must give the same results, tree and furthest failure, in both dialects, also where a
// remark opener starts with a character of a word or number (a remark opening inside one,
// or its first character read as any other).
TEST(SyntaxParser, SkippingImpossibleAlternativesKeepsResultsAndTree) {
    const QString& pascal = reVOZOZA_GRAMMAR();
    const QString& basic = atBASIC_GRAMMAR();
    // The grammar, a remark opener besides `{` (closed by `}` too; "" for none) and the input.
    struct Case {
        const QString* grammar;
        const char* opener;
        const char* input;
    } cases[] = {
        {&pascal, "",
         "var a, b1: integer;\nbegin\n  a := 12 + b1 * (3 - x_y);\n"
         "  if a > 2 then b1 := 'q''s' else f(a, [1, 2]);\nend."},
        {&pascal, "", "begin\n  for i := 1 to 10 do s := s + i;\n  while s > 0 do s := s div 2\nend."},
        {&pascal, "", "begin\n  a := 12 + ;\nend."},
        {&pascal, "", "begin\n  if a then\nend."},
        {&pascal, "", "begin\n  a := f(1, 2;\nend."},
        {&pascal, "", "begin\n  abc{remark}def := 1\nend."},
        {&pascal, "", "procedure p(x);\nbegin x := $1F; end;\nbegin p(1) end."},
        {&pascal, "", "begin\n  case a of 1: b := 2; end\nend."},
        {&pascal, "em", "begin\n  them := 1; hem := te + hem}b;\n  if em} then e := 2\nend."},
        {&pascal, "_1", "var a_2, b_1x}: integer;\nbegin\n  a_2 := a_1} + 2;\nend."},
        {&pascal, "21", "begin\n  a := 1221 + 12 * 321x} + 2;\nend."},
        {&basic, "", "a = 12 + b1 * (3 - x_y)\nprint f(a)\n"},
        {&basic, "em", "them = 1\nhem = te + hem}b\nprint them\n"},
        {&basic, "21", "a = 1221 + 12 * 321x} + 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + ", remarks opened by " + c.opener);
        TatSyntaxParser fast;
        TatSyntaxParser full;
        for (TatSyntaxParser* parser : {&fast, &full}) {
            parser->SetGrammarText(*c.grammar);
            if (*c.opener) parser->Comments().Add(QString::fromLatin1(c.opener), QStringLiteral("}"));
        }
        full.OnNewNode = [](TNoTerminalNode*) {};
        const QStringList lines = QString::fromLatin1(c.input).split(u'\n');
        fast.SetStrings(lines);
        full.SetStrings(lines);
        const TParsingResults a = fast.CheckLanguage();
        const TParsingResults b = full.CheckLanguage();
        EXPECT_EQ(test::parseOutcome(a, fast.Node()), test::parseOutcome(b, full.Node()));
        EXPECT_LT(fast.BranchCount(), full.BranchCount());
    }
}

// A choice goes straight to its first candidate for the next character (or to its end
// when there is none): the alternatives passed over leave what trying each would, alone
// or with the failures of the candidates after them.
TEST(SyntaxParser, ChoicesStartingAtTheirFirstCandidateKeepResultsAndTree) {
    const QStringList grammar{
        "<s>:({<k>|<n>|<w>|\"(\"<s>\")\"|<q>} ;)",
        "<k>:{if|in|do}",
        "<n>:{+|-}(#)",
        "<w>:{@|_}[({@|#|_})]",
        "<q>:{7|9}z", // the only candidate on a digit, and the last alternative
    };
    const char* inputs[] = {
        "if;",  "in ;",  "do;",   "id;",     "+12;", "-;",  "abc;", "(if;);",  "(+1;x;);", "!",     "i",
        "+",    "(",     "(!;);", "xz;",     "yq;",  "x",   "d!;",  ";",       "if;!",     "_a1 ;", "((d;);",
        "-1;+", "in;do", "z;",    "(xz; );", "7z;",  "7q;", "9",    "(9z;7);", "a;7",
    };
    for (const char* input : inputs)
        expectSkipsKeepOutcome(grammar, input);
}

// The skip checks keep what they last found after a run of blanks; a new text or a new
// end of the input (TargetPos) must not let the next parse use it. One parser reads the
// texts in turn, each first looking ahead from the position the one before looked from
// last, and gives what a parser trying every attempt gives.
TEST(SyntaxParser, SkipChecksForgetTheBlanksOfAnEarlierTextOrEnd) {
    const QStringList grammar{"<r>:[ a][ b]<c> ", "<c>:[ d]"};
    struct Step {
        const char* text;
        int target;
    } steps[] = {{"  b", 0}, {"  a", 0}, {"  b", 0}, {"  b", 2}, {"  b", 3}, {"  d", 0},
                 {"  a", 3}, {"   ", 0}, {"  d", 0}, {" a", 0},  {"  b", 1}};
    TatSyntaxParser fast;
    fast.SetGrammar(grammar);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text) + " up to " + std::to_string(step.target));
        TatSyntaxParser full;
        full.SetGrammar(grammar);
        full.OnNewNode = [](TNoTerminalNode*) {};
        for (TatSyntaxParser* parser : {&fast, &full}) {
            parser->SetStrings({QString::fromLatin1(step.text)});
            parser->SetTargetPos(step.target);
        }
        const TParsingResults a = fast.CheckLanguage();
        const TParsingResults b = full.CheckLanguage();
        EXPECT_EQ(test::parseOutcome(a, fast.Node()), test::parseOutcome(b, full.Node()));
    }
}

// A rule of optional tokens none of which can start at the position is matched empty in
// one step, by what the skip checks decide for all its tokens at once: every token
// passed over on the character itself, or every token taking the blanks and passed over
// on the character after them; other mixes go token by token. Each way must give what a
// parser trying every attempt gives, the furthest failure included.
TEST(SyntaxParser, OptionalRulesMatchedEmptyAtOnceKeepResultsAndTree) {
    const QStringList grammar{
        "<s>:({<w><one><chars><blanks><mixed>|-<chars><blanks>} ;)", // after "-" nothing recorded yet
        "<w>:{@|_}[({@|#|_})]",
        "<one>:[ \"(\"<w>\")\"]", // blanks, then a character
        "<chars>:[x][(y)]",       // no blanks: passed over on the character itself
        "<blanks>:[ p][ q]",      // blanks, then two different characters
        "<mixed>:[ r][z]",        // one token of each kind
    };
    const char* inputs[] = {
        "ab;",    "ab ;",    "ab  ;",    "ab (c) x yy p q r z;",
        "ab xy;", "ab  q;",  "ab p;",    "ab z;",
        "ab  r;", "ab r z;", "ab x q ;", "ab !",
        "ab  !",  "ab (c;",  "ab\r\n;",  "ab x  !;",
        "a;b ;",  "ab yx;",  "ab p p;",  "-!",
        "- !",    "-x!",     "-;",       "-yq ;",
        "- p!",
    };
    for (const char* input : inputs)
        expectSkipsKeepOutcome(grammar, input);
}

namespace vorn {
// Turns the in-place parse of an optional of one repetition off, so that the tests can
// compare it with parseInput's way.
struct SyntaxParserPaths {
    static void parseRepetitionsAsSequences(TatSyntaxParser& parser) { parser.m_repetitionsInPlace = false; }
    static void passEmptyRunsStepByStep(TatSyntaxParser& parser) { parser.m_emptyRunsAtOnce = false; }
    static void parseCandidateRulesWithEveryCheck(TatSyntaxParser& parser) {
        parser.m_candidateChecksSpared = false;
    }
    static void parseCharacterChoicesStepByStep(TatSyntaxParser& parser) {
        parser.m_characterChoicesAtOnce = false;
    }
    static void parseFlatSequencesStepByStep(TatSyntaxParser& parser) {
        parser.m_flatSequencesAtOnce = false;
    }
    static void parseClassRunSequencesStepByStep(TatSyntaxParser& parser) {
        parser.m_classRunSequencesAtOnce = false;
    }
    static void parseWordsPastRemarkOpenersStepByStep(TatSyntaxParser& parser) {
        parser.m_wordsPastRemarkOpeners = false;
    }
};
} // namespace vorn

namespace {
// A parse of the input with a parser that `setUp` readies, the remark opener `opener`
// (closed by `}`), the nesting bound `depth` (0: the default), a target position (0: none)
// and, for rule `handledRule` (-1: none), an acceptance handler that takes the nodes whose
// text `accepts` takes; written out with the attempts it counted, whether it hit the
// bound and the nodes the handler saw.
QString outcomeOfParse(const std::function<void(TatSyntaxParser&)>& setUp, const QStringList& grammar,
                       const QString& opener, int depth, int target, int handledRule,
                       const std::function<bool(const QString&)>& accepts, const char* input) {
    TatSyntaxParser parser;
    setUp(parser);
    parser.SetGrammar(grammar);
    parser.Comments().Add(opener, QStringLiteral("}"));
    if (depth > 0) parser.SetMaxParseDepth(depth);
    parser.SetStrings(QString::fromUtf8(input).split(u'\n'));
    parser.SetTargetPos(target);
    QString seen;
    if (handledRule >= 0) {
        parser.NoTerminals().Items(handledRule)->OnAcceptNode = [&seen, &accepts](TNoTerminalNode* node) {
            seen += QStringLiteral(" %1@%2").arg(node->InputToken()).arg(node->InputInitialPos());
            return accepts(node->InputToken());
        };
    }
    const TParsingResults results = parser.CheckLanguage();
    return test::parseOutcome(results, parser.Node()) +
           QStringLiteral("\nattempts %1, too deep %2, accepted%3")
               .arg(parser.BranchCount())
               .arg(parser.DepthExceeded())
               .arg(seen);
}

// A parse of the input in a grammar, up to TargetPos (0: none), with an acceptance handler
// for a rule (-1: none).
using OneStepCase = std::tuple<const QStringList*, int, int, const char*>;

// Expects each case to leave the same with a one-step path as with the parser that
// `stepByStep` readies, the handler taking what `accepts` takes, with remarks opened by
// `opener`: for every nesting bound up to well past the deepest level, so that it is hit
// inside the path, before it and after it; then the default one.
void expectOneStepKeepsOutcome(const std::function<void(TatSyntaxParser&)>& stepByStep,
                               std::initializer_list<OneStepCase> cases,
                               const std::function<bool(const QString&)>& accepts,
                               const QString& opener = QStringLiteral("{")) {
    const auto atOnce = [](TatSyntaxParser&) {};
    for (const auto& [grammar, target, handledRule, input] : cases)
        for (int depth = 0; depth <= 40; ++depth)
            EXPECT_EQ(
                outcomeOfParse(atOnce, *grammar, opener, depth, target, handledRule, accepts, input),
                outcomeOfParse(stepByStep, *grammar, opener, depth, target, handledRule, accepts, input))
                << input << " up to " << target << ", depth " << depth << ", remarks opened by "
                << opener.toStdString();
}
} // namespace

// An optional of one repetition (`[( ; )]`, `[( <op> ...)]`) is parsed without a parse
// level of its own. It must leave what parsing its bracket as a sequence leaves: results,
// furthest failure, tree, attempts counted, and the nesting bound hit at the same place,
// with remarks, a target position and a dialect's grammar too.
TEST(SyntaxParser, OptionalRepetitionsParsedInPlaceKeepResultsAndTree) {
    const QStringList small{
        "<s>:[( <e>[( ; )])] ",
        "<e>:<w>[( <op> {<w>|\"(\"<e>\")\"})]",
        "<op>:{+|-|and~}",
        "<w>:{@|_}[({@|#|_})]",
    };
    const QStringList& dialect = reVOZOZA_GRAMMAR_LINES();
    struct Case {
        const QStringList* grammar;
        const char* input;
        int target; // TargetPos, 0: none
    } cases[] = {
        {&small, "a", 0},
        {&small, "a + b", 0},
        {&small, "a ;; b ; ; c", 0},
        {&small, "a + (b - (c and d)) ;", 0},
        {&small, "a + ;", 0},
        {&small, "a +", 0},
        {&small, "a and", 0},
        {&small, "a andb", 0},
        {&small, "(", 0},
        {&small, "a ; !", 0},
        {&small, "a {x} + {y} b ;{z}; c", 0},
        {&small, "a {x + b", 0},
        {&small, "((((((((((a))))))))))", 0},
        {&small, "a + (b - (c and d)) ;", 9},
        {&small, "a ;; b", 4},
        {&dialect, "begin\n  a := 12 + b1 * (3 - x_y);;\n  f(a, [1, 2]);\nend.", 0},
        {&dialect, "begin\n  a := 12 + ;\nend.", 0},
        {&dialect, "begin\n  a := f(1, 2;\nend.", 0},
        {&dialect, "begin\n  x := 1 {r} ; {s} ;\n  y := x {t} div 2 mod\nend.", 0},
        {&dialect, "begin\n  a := (((((((((1)))))))))\nend.", 0},
        {&dialect, "begin\n  a := 1 + 2;;\nend.", 20},
    };
    for (const Case& c : cases) {
        // Every bound up to well past the deepest level, so that it is hit on every kind of
        // level, the in-place one included.
        for (int depth = 1; depth <= 41; ++depth) {
            SCOPED_TRACE(std::string(c.input) + " up to " + std::to_string(c.target) + ", depth " +
                         std::to_string(depth));
            TatSyntaxParser inPlace;
            TatSyntaxParser asSequences;
            SyntaxParserPaths::parseRepetitionsAsSequences(asSequences);
            for (TatSyntaxParser* parser : {&inPlace, &asSequences}) {
                parser->SetGrammar(*c.grammar);
                parser->Comments().Add("{", "}");
                parser->SetMaxParseDepth(depth == 41 ? TatSyntaxParser::DefaultMaxParseDepth : depth);
                parser->SetStrings(QString::fromLatin1(c.input).split(u'\n'));
                parser->SetTargetPos(c.target);
            }
            const TParsingResults a = inPlace.CheckLanguage();
            const TParsingResults b = asSequences.CheckLanguage();
            EXPECT_EQ(test::parseOutcome(a, inPlace.Node()), test::parseOutcome(b, asSequences.Node()));
            EXPECT_EQ(inPlace.BranchCount(), asSequences.BranchCount());
            EXPECT_EQ(inPlace.DepthExceeded(), asSequences.DepthExceeded());
        }
    }
}

// A choice's candidate alternative of one rule reference (`{<if>|<assign>|<call>}`, an
// operand's `<data_val>`) is parsed without the look for a remark and the rule's skip
// check that parsing the alternative as a sequence makes. It must leave what that leaves:
// results, furthest failure, tree, attempts counted, the nesting bound hit at the same
// place and the nodes an acceptance handler sees, with remarks (one opening with a
// character outside ASCII too), a target position and both dialects.
TEST(SyntaxParser, ChoiceCandidatesOfOneRuleKeepResultsAndTree) {
    const QStringList small{
        "<s>:[( {<if>|<as>|<call>|<n>|<q>}[( ; )])] ",
        "<if>:if~ <e>",
        "<as>:<w> := <e>",
        "<call>:<w>[ \"(\"<e>\")\"]",
        "<e>:{<w>|<n>|\"(\" <e> \")\"}[( {+|-} {<w>|<n>|<z>})]",
        "<z>:[?]",
        "<w>:{@|_}[({@|#|_})]",
        "<n>:(#)",
        "<q>:${<w>|<n>}", // no remark is skipped after a quoted text: the choice meets it
    };
    const QStringList& pascal = reVOZOZA_GRAMMAR_LINES();
    const QStringList& basic = atBASIC_GRAMMAR_LINES();
    struct Case {
        const QStringList* grammar;
        int target;      // TargetPos, 0: none
        int handledRule; // a rule given an acceptance handler that refuses "if" and "end", or -1
        const char* opener;
        const char* input;

        // A parse with the nesting bound `depth` (0: the default), the checks the masks make
        // needless spared or not (see outcomeOfParse).
        QString parse(int depth, bool spared) const {
            return outcomeOfParse(
                [spared](TatSyntaxParser& parser) {
                    if (!spared) SyntaxParserPaths::parseCandidateRulesWithEveryCheck(parser);
                },
                *grammar, QString::fromUtf8(opener), depth, target, handledRule,
                [](const QString& token) {
                    return token != QLatin1String("if") && token != QLatin1String("end");
                },
                input);
        }
    } cases[] = {
        {&small, 0, -1, "{", "a := b + 1 ; f (c) ; 7 ; if x"},
        {&small, 0, 6, "{", "a := b + 1 ; f (c) ; 7 ; if x"},
        {&small, 0, 6, "{", "if := (if) ; end ; f(end) ;"},
        {&small, 0, -1, "{", "a := {r}b + ? - {s}(c) ; {t}f ;"},
        {&small, 0, -1, "{", "a := ; f (; 7 +"},
        {&small, 0, 6, "{", "'x'{r}b ; 'y'{s}7 ; 'z'{t}if ; 'w'{u}"},
        {&small, 0, -1, "\xc2\xab", "a := \xc2\xab r } b ; f (c) ;"},
        {&small, 9, -1, "{", "a := b + 1 ; f (c) ;"},
        {&small, 3, 6, "{", "if x ; y"},
        {&pascal, 0, -1, "{", "begin\n  a := f(x)[2] + b.c * g;\n  h(1, k[i]);\n  if a then b else c;\nend."},
        {&pascal, 0, -1, "{", "begin\n  case a mod 3 of\n    0: b := 1;\n  else\n    c;\n  end;\nend."},
        {&pascal, 0, -1, "{", "begin\n  a := {r} b {s} + (c{t});\n  while a < 3 do {u} a := a + 1;\nend."},
        {&pascal, 0, -1, "{", "begin\n  a := b(;\nend."},
        {&pascal, 0, noId, "{", "begin\n  if a then end := 1;\n  case a of 1: end;\n  b(end);\nend."},
        {&pascal, 0, -1, "\xc2\xab", "begin\n  a := \xc2\xab r } b + c;\nend."},
        {&pascal, 21, -1, "{", "begin\n  a := b + c;\n  d;\nend."},
        {&basic, 0, -1, "{", "dim a\na = f(x)(2) + b.c * g\nh 1, k(i)\nif a then b\n"},
        {&basic, 0, -1, "{", "a = b.\n"},
    };
    // Every bound up to well past the deepest level, so that it is hit on the way into a
    // candidate, inside it and after it; then the default one.
    for (const Case& c : cases)
        for (int depth = 0; depth <= 40; ++depth)
            EXPECT_EQ(c.parse(depth, true), c.parse(depth, false))
                << c.input << " up to " << c.target << ", depth " << depth;
}

// A run of optionals and rules of optional tokens (`<id><args><index><code>[ . <id>]`) is
// passed over in one step when the next character lets each match only empty. It must
// leave what the steps of its tokens leave: results, furthest failure (named by the rule
// whose check records it first), tree, attempts counted, the nesting bound hit at the same
// place, with remarks, a target position, acceptance handlers and both dialects.
TEST(SyntaxParser, EmptyRunsPassedOverAtOnceKeepResultsAndTree) {
    const QStringList small{
        "<s>:[( {<v>|<n>[<t>]}[( ; )])] ",
        "<v>:<w><a><x><z>[ . <v>]",
        "<a>:[ \"(\"<w>\")\"]",
        "<x>:[( \"[\"<w>\"]\")][ !]",
        "<z>:",
        "<w>:{@|_}[({@|#|_})]",
        "<n>:[{-|+}](#)[.(#)][e(#)]",
        "<t>:<z>[<a>]<x>[ ?]",
    };
    // A run that ends with an optional leaves no suggestion to the literal after it.
    const QStringList suggest{
        "<k>:<w><a>[ !]\"=>\" ",
        "<a>:[ \"(\"<w>\")\"]",
        "<w>:{@|_}[({@|#|_})]",
    };
    // Runs after two children and more: the list's block grows (five children, nine) or
    // keeps its size (eight).
    const QStringList lists{
        "<s>:[( <p>[( ; )])] ",
        "<p>:<w> <w><a><x><z>[ <w> <w>[ <w>]<a>[ !]]",
        "<a>:[ \"(\"<w>\")\"]",
        "<x>:[( \"[\"<w>\"]\")][ !]",
        "<z>:",
        "<w>:{@|_}[({@|#|_})]",
    };
    const QStringList& pascal = reVOZOZA_GRAMMAR_LINES();
    const QStringList& basic = atBASIC_GRAMMAR_LINES();
    struct Case {
        const QStringList* grammar;
        int target;      // TargetPos, 0: none
        int handledRule; // a rule given an acceptance handler that refuses "no", or -1
        const char* input;

        // A parse with the nesting bound `depth` (0: the default), written out with the
        // attempts it counted, whether it hit the bound and the nodes the handler saw.
        QString parse(int depth, bool runsAtOnce) const {
            return outcomeOfParse(
                [runsAtOnce](TatSyntaxParser& parser) {
                    if (!runsAtOnce) SyntaxParserPaths::passEmptyRunsStepByStep(parser);
                },
                *grammar, QStringLiteral("{"), depth, target, handledRule,
                [](const QString& token) { return !token.contains(QLatin1String("no")); }, input);
        }
    } cases[] = {
        {&small, 0, -1, "a"},
        {&small, 0, -1, "a;b ;c ;"},
        {&small, 0, -1, "a (b) ; c[d] ; e (f)[g] [h] !"},
        {&small, 0, -1, "a . b . c (d) . e ;"},
        {&small, 0, -1, "a ."},
        {&small, 0, -1, "a ( b"},
        {&small, 0, -1, "a ["},
        {&small, 0, -1, "a {r} (b) {s} ; c{t}[d]"},
        {&small, 0, -1, "a {r"},
        {&small, 0, -1, "a ? ;"},
        {&small, 6, -1, "a (b) ; c"},
        {&small, 2, -1, "a (b) ; c"},
        {&small, 0, 5, "a ; no (b) ; c"},
        {&small, 0, 2, "a ; b (no) ; c"},
        {&small, 0, -1, "12 ; -3.5e2 (a) ? ; 4. ; 5e ; 7 [b] ?"},
        {&small, 0, 2, "7.25 ;+1 (no) ;"},
        {&small, 0, -1, "7 {r} ? ; 8{s}.5"},
        {&suggest, 0, -1, "k (a) !=>"},
        {&suggest, 2, -1, "k=>"},
        {&suggest, 6, -1, "k (a)=>"},
        {&lists, 0, -1, "a b ; c d (e)[f] ; g h i j ! ; k l m (n) ; o p q r"},
        {&lists, 0, 1, "a b ; no c ; d e f no"},
        {&pascal, 0, -1, "begin\n  a := f(x)[2] + b.c * g;\n  h(1, k[i]);\nend."},
        {&pascal, 0, -1, "begin\n  a := 12.5e3 + b1 * (3 - x_y);;\nend."},
        {&pascal, 0, -1, "begin\n  a := b {r} + c{s};\n  d := e.\nend."},
        {&pascal, 0, -1, "begin\n  a := b(;\nend."},
        {&pascal, 18, -1, "begin\n  a := b + c;\nend."},
        {&basic, 0, -1, "dim a\na = f(x)(2) + b.c * g\nh 1, k(i)\n"},
        {&basic, 0, -1, "a = b.\n"},
    };
    // Every bound up to well past the deepest level, so that it is hit inside a run, before
    // it and after it; then the default one.
    for (const Case& c : cases)
        for (int depth = 0; depth <= 40; ++depth)
            EXPECT_EQ(c.parse(depth, true), c.parse(depth, false))
                << c.input << " up to " << c.target << ", depth " << depth;
}

// A rule of one choice whose first candidate for the next character is that one
// character (`<op>:{"<>"|+|-|<kw>|#}` on `+`), alone, as a literal after literals that
// fail on the character after it (`"<"` on `< `) or a keyword (`mod~`), is matched in one
// step. It must leave what parsing the rule's choice leaves: results, furthest failure
// (that of alternatives passed over before the candidate included), tree, attempts
// counted, the nesting bound hit at the same place and the nodes an acceptance handler
// sees, with remarks, a target position and both dialects.
TEST(SyntaxParser, CharacterChoicesTakenInOneStepKeepResultsAndTree) {
    const QStringList small{
        "<s>:[( <w>[( <op> {<w>|<n>})][ ;])] ",
        // The first alternative's failure is one the choice's skip check cannot name.
        "<op>:{  !|\"<>\"|<kw>|+|-|<sign>|#|=|\"<\"}",
        "<kw>:div~",
        "<sign>:{*|/}",
        "<w>:{@|_}[({@|#|_})]",
        "<n>:(#)",
    };
    const QStringList* const pascal = &reVOZOZA_GRAMMAR_LINES();
    const QStringList* const basic = &atBASIC_GRAMMAR_LINES();
    // The grammar, TargetPos (0: none), a rule given an acceptance handler that refuses
    // "-" and "/" (or -1) and the input.
    expectOneStepKeepsOutcome(
        SyntaxParserPaths::parseCharacterChoicesStepByStep,
        {
            {&small, 0, -1, "a + b - c * d / e ; f 7 g < h <> i = j div k ;"},
            {&small, 0, -1, "a +b -7 ;"},
            {&small, 0, 1, "a + b - c * d / e ;"},
            {&small, 0, 2, "a div b - c ;"},
            {&small, 0, -1, "a +{r} b -{s}c ;"},
            {&small, 0, -1, "a +"},
            {&small, 0, -1, "a + ;"},
            {&small, 0, -1, "a < ; b <"},
            {&small, 0, -1, "a <b ; c < d ; e <> f ; g <{r}h ; i <"},
            {&small, 0, -1, "a <%"},
            {&small, 0, -1, "a ! b"},
            {&small, 5, -1, "a + b - c ;"},
            {&small, 3, -1, "a + b"},
            {pascal, 0, -1, "begin\n  a := b + c * (d - 1) / 2;\n  e := -f + +g;\nend."},
            {pascal, 0, -1, "begin\n  a := b +{r} c -{s}(d);\n  if a < b then a := a - 1;\nend."},
            {pascal, 0, -1, "begin\n  a := b + ;\nend."},
            {pascal, 0, -1, "begin\n  a := b -"},
            {pascal, 20, -1, "begin\n  a := b + c - d;\nend."},
            {pascal, 0, -1,
             "begin\n  if a > b then a := 1;\n  if a < b then a := 2;\n  if a = b then a := 3;\n"
             "  if a >= b then a := 4;\n  if a <>b then a := 5;\nend."},
            {pascal, 0, -1, "begin\n  if a >{r} b then a := 1;\n  if a <"},
            {pascal, 0, -1, "begin\n  if a >%"},
            {pascal, 0, -1, "begin\n  a := b mod c div d and e or f;\n  g := h mod(i) + j mod;\nend."},
            {pascal, 0, -1, "begin\n  a := b mod{r} c mod {s}d;\n  e := f modx;\n  g := h mo i;\nend."},
            {pascal, 0, -1, "begin\n  a := b mod"},
            {pascal, 0, -1,
             "begin\n  while a < b do a := 1;\n  case a mod 3 of\n    0: a := 1;\n  end;\n"
             "  if a shx b then a := 2;\n  if a do b then a := 3;\nend."},
            {pascal, 0, -1, "begin\n  while a d{r}o a := 1;\n  while a do{r} a := 2;\n  while a d"},
            {pascal, 18, -1, "begin\n  while a do a := 1;\nend."},
            {pascal, 0, -1, "begin\n  while a d%"},
            {pascal, 0, -1, "begin\n  a := b mod "},
            {pascal, 16, -1, "begin\n  if a > b then a := 1;\nend."},
            {basic, 0, -1, "a = b + c * (d - 1) / 2\ne = -f\n"},
            {basic, 0, -1, "a = b +\n"},
        },
        [](const QString& token) { return token != QLatin1String("-") && token != QLatin1String("/"); });
}

// A sequence of blanks and characters (`[( ; )]`, `[ := ]`) whose first character after the
// blanks is the one it wants is matched in one step. It must leave what parsing its tokens
// one by one leaves: results, furthest failure, tree, attempts counted and the nesting
// bound hit at the same place, with remarks and line breaks on the way, the input ending
// inside it, a target position and both dialects.
TEST(SyntaxParser, FlatSequencesTakenInOneStepKeepResultsAndTree) {
    const QStringList small{
        "<s>:[( <w>[ := <w>][( ; )][ , ; ][ . . !])] ",
        "<w>:{@|_}[({@|#|_})]",
    };
    const QStringList* const pascal = &reVOZOZA_GRAMMAR_LINES();
    const QStringList* const basic = &atBASIC_GRAMMAR_LINES();
    // The grammar, TargetPos (0: none) and the input.
    const std::tuple<const QStringList*, int, const char*> cases[] = {
        {&small, 0, "a := b ; ; c ;\nd , ; e . . ! f"},
        {&small, 0, "a :=b;;c ,;"},
        {&small, 0, "a : = b"},
        {&small, 0, "a :x b"},
        {&small, 0, "a , x"},
        {&small, 0, "a . . x"},
        {&small, 0, "a . ."},
        {&small, 0, "a :="},
        {&small, 0, "a ; {r} ; b :={s}c ,{t};"},
        {&small, 0, "a ;{r}"},
        {&small, 0, "a :{r}= b"},
        {&small, 0, "a\n;\n;\nb"},
        {&small, 4, "a ; ; b"},
        {&small, 3, "a := b"},
        {pascal, 0, "begin\n  a := b;\n  c := d ;;\n  e := f\nend."},
        {pascal, 0, "begin\n  a := b; {r} ;\n  c :{s}= d;\nend."},
        {pascal, 0, "begin\n  a : = b;\nend."},
        {pascal, 0, "begin\n  a := b ;"},
        {pascal, 15, "begin\n  a := b;\n  c := d;\nend."},
        {basic, 0, "dim a\na = b : c = d\n"},
        {basic, 0, "a = b :\n"},
    };
    const auto atOnce = [](TatSyntaxParser&) {};
    const auto stepByStep = [](TatSyntaxParser& parser) {
        SyntaxParserPaths::parseFlatSequencesStepByStep(parser);
    };
    const auto acceptsAll = [](const QString&) { return true; };
    // Every bound up to well past the deepest level, so that it is hit inside the
    // sequence, before it and after it; then the default one.
    for (const auto& [grammar, target, input] : cases)
        for (int depth = 0; depth <= 40; ++depth)
            EXPECT_EQ(
                outcomeOfParse(atOnce, *grammar, QStringLiteral("{"), depth, target, -1, acceptsAll, input),
                outcomeOfParse(stepByStep, *grammar, QStringLiteral("{"), depth, target, -1, acceptsAll,
                               input))
                << input << " up to " << target << ", depth " << depth;
}

// A rule of a class run with optionals around it (`[{-|+}](#)[<frac>][<exp>]` on `12 `)
// is matched in one step where the optionals match empty. It must leave what parsing its
// tokens one by one leaves: results, furthest failure (that of the optionals' checks
// included), tree, attempts counted, the nesting bound hit at the same place and the nodes
// an acceptance handler sees, with remarks, the input ending in the run, a target position
// and both dialects.
TEST(SyntaxParser, ClassRunSequencesTakenInOneStepKeepResultsAndTree) {
    const QStringList small{
        "<s>:[( {<n>|<m>|<b>|<u>|<w>}[( ; )])] ",
        "<n>:[{-|+}](#)[<frac>][<exp>]",
        "<frac>:.(#)",
        "<exp>:e[{-|+}](#)",
        // The optional's failure names another rule; the one of <u> is not plain.
        "<m>:[<sign>]({x|y|z})",
        "<sign>:{-|+}",
        "<u>:[{!|<sign>}]({j|k})",
        // Optionals after the run that start with blanks.
        "<b>:({q|r})[ !][ ?]",
        "<w>:{@|_}[({@|#|_})]",
    };
    const QStringList* const pascal = &reVOZOZA_GRAMMAR_LINES();
    const QStringList* const basic = &atBASIC_GRAMMAR_LINES();
    const auto accepts = [](const QString& token) {
        return token != QLatin1String("13") && token != QLatin1String("y");
    };
    // The grammar, TargetPos (0: none), a rule given an acceptance handler that refuses
    // "13" and "y" (or -1) and the input.
    expectOneStepKeepsOutcome(
        SyntaxParserPaths::parseClassRunSequencesStepByStep,
        {
            {&small, 0, -1, "12 ; -3 ; +45.6 ; 7e8 ; 9e-1 ; x ; -y ; qr ! ? ; q ; jk ; !j ; a"},
            {&small, 0, -1, "12{r} ; 3 {s} ; x{t}y ; q {u} ! ; j{v}"},
            {&small, 0, -1, "12"},
            {&small, 0, -1, "12;3"},
            {&small, 0, -1, "12."},
            {&small, 0, -1, "1e ; 2e+"},
            {&small, 0, -1, "q  !  ? ; q ? ; r   "},
            {&small, 0, -1, "q %"},
            {&small, 0, -1, "12a ; xa ; q! ; j1"},
            {&small, 0, 1, "12 ; 13 ; 14"},
            {&small, 0, 4, "x ; y ; z"},
            {&small, 4, -1, "12 ; 34"},
            {&small, 7, -1, "q ! ; r"},
            {pascal, 0, -1, "begin\n  a := 1 + 23 * (4 - 5.5) / 6e2;\n  b := -7;\nend."},
            {pascal, 0, -1, "begin\n  a := 1{r} + 2 {s};\n  if a > 10 then a := 0;\nend."},
            {pascal, 0, -1, "begin\n  a := 12"},
            {pascal, 0, -1, "begin\n  a := 12x;\nend."},
            {pascal, 20, -1, "begin\n  a := 1 + 2;\nend."},
            {basic, 0, -1, "a = 1 + 2.5 * 3\nb = -4\n"},
        },
        accepts);
    // A remark opener that starts with a digit: a run is read past that digit where no
    // remark opens, and ends where one does.
    expectOneStepKeepsOutcome(SyntaxParserPaths::parseClassRunSequencesStepByStep,
                              {
                                  {&small, 0, -1, "129 ; 9*r} 3 ; 19*s} ; 99 ; 9"},
                                  {pascal, 0, -1, "begin\n  a := 1291 + 29*r}2 * 9;\nend."},
                              },
                              accepts, QStringLiteral("9*"));
}

// A word, and a rule of optional tokens matched empty, are taken in one step before
// their node is made; the node's acceptance handler then decides as after a full
// parse. Refused words (here "end") must leave what a parser trying every attempt
// leaves, and the handler must see the same nodes in the same order.
TEST(SyntaxParser, WordsAndEmptyRulesTakenInOneStepKeepAcceptanceHandlers) {
    const QStringList grammar{
        "<s>:({<call>|<w>} ;)",
        "<call>:<w><args><args>",
        "<args>:[\"(\"<w>\")\"]",
        "<w>:{@|_}[({@|#|_})]",
    };
    const char* inputs[] = {"a;",    "end;",      "a(b);", "a(end);",  "end(a);",
                            "ab1 ;", "x(y)(z) ;", "a;end", "a(b) (c);"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        TatSyntaxParser fast;
        TatSyntaxParser full;
        std::vector<std::string> seen[2];
        int which = 0;
        for (TatSyntaxParser* parser : {&fast, &full}) {
            parser->SetGrammar(grammar);
            std::vector<std::string>& log = seen[which++];
            parser->NoTerminals().Items(3)->OnAcceptNode = [&log](TNoTerminalNode* node) {
                log.push_back(node->InputToken().toStdString() + "@" +
                              std::to_string(node->InputInitialPos()));
                return node->InputToken() != "end";
            };
            parser->SetStrings({QString::fromLatin1(input)});
        }
        full.OnNewNode = [](TNoTerminalNode*) {};
        const TParsingResults a = fast.CheckLanguage();
        const TParsingResults b = full.CheckLanguage();
        EXPECT_EQ(test::parseOutcome(a, fast.Node()), test::parseOutcome(b, full.Node()));
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_LT(fast.BranchCount(), full.BranchCount());
    }
}

// A word whose run holds or is followed by a character that may open a remark where none
// opens (the `(` of `f(x)` where `(*` opens one, the `e` of `then` where `em` does) is
// matched in one step too. It must leave what the steps of its sequence leave: results,
// furthest failure, tree, attempts counted, the nesting bound hit at the same place and
// the nodes an acceptance handler sees, with a remark on the way, a word of one character,
// a target position and both dialects.
TEST(SyntaxParser, WordsNextToRemarkOpenersTakenInOneStepKeepResultsAndTree) {
    const QStringList small{
        "<s>:[( {<call>|<w>}[( ; )])] ",
        "<call>:<w>\"(\"<w>\")\"",
        "<w>:{@|_}[({@|#|_})]",
    };
    const QStringList* const pascal = &reVOZOZA_GRAMMAR_LINES();
    const QStringList* const basic = &atBASIC_GRAMMAR_LINES();
    const auto refusesNo = [](const QString& token) { return token != QLatin1String("no"); };
    // The grammar, TargetPos (0: none), a rule given an acceptance handler that refuses "no"
    // (or -1) and the input.
    expectOneStepKeepsOutcome(SyntaxParserPaths::parseWordsPastRemarkOpenersStepByStep,
                              {
                                  {&small, 0, -1, "ab(cd) ; f(x) ; ab ( c ) ; ab(*r}(c) ; a_1(b)"},
                                  {&small, 0, 2, "ab(no) ; no(ab) ; ab(cd)"},
                                  {&small, 0, -1, "ab(*r"},
                                  {&small, 0, -1, "ab("},
                                  {&small, 4, -1, "ab(cd)"},
                                  {pascal, 0, -1, "begin\n  f(x);\n  ab(c, d)[1] := gh(*r}(2) + k(3);\nend."},
                                  {pascal, 0, -1, "procedure pq(a);\nbegin pq(1) end."},
                                  {basic, 0, -1, "ab(1) = cd(2)\nf(x)\n"},
                              },
                              refusesNo, QStringLiteral("(*"));
    expectOneStepKeepsOutcome(SyntaxParserPaths::parseWordsPastRemarkOpenersStepByStep,
                              {
                                  {&small, 0, -1, "hem ; them(xe) ; tell(e) ; then ; a em} b ; ae"},
                                  {&small, 0, 2, "hem ; no(te) ; tem}(no)"},
                                  {&small, 0, -1, "the"},
                                  {&small, 3, -1, "hem ; te"},
                                  {pascal, 0, -1, "begin\n  if he then be := ce + de(e);\nend."},
                                  {basic, 0, -1, "he = then(e) + sem}(2)\nprint he\n"},
                              },
                              refusesNo, QStringLiteral("em"));
}

// A grammar text gives one rule a line whichever breaks end its lines (line feeds as
// the grammar files keep them, CR LF, CR), with or without a break after the last.
TEST(SyntaxParser, GrammarTextGivesTheSameRulesWhicheverLineBreaksItUses) {
    struct Dialect {
        const QString& text;
        int rules;
    };
    const Dialect dialects[] = {{reVOZOZA_GRAMMAR(), noArrayDecl + 1}, {atBASIC_GRAMMAR(), bnWith_obj + 1}};
    for (const Dialect& dialect : dialects) {
        QStringList expected = dialect.text.split(u'\n');
        if (expected.last().isEmpty()) expected.removeLast();
        ASSERT_EQ(expected.size(), dialect.rules);
        for (const char* lineBreak : {"\n", "\r\n", "\r"}) {
            for (const bool lastBroken : {false, true}) {
                SCOPED_TRACE(QByteArray(lineBreak).toPercentEncoding().toStdString() +
                             (lastBroken ? " after the last line" : " between lines only"));
                QString text = expected.join(QLatin1String(lineBreak));
                if (lastBroken) text += QLatin1String(lineBreak);
                TatSyntaxParser parser;
                parser.SetGrammarText(text);
                EXPECT_EQ(parser.Grammar(), expected);
                EXPECT_EQ(parser.NoTerminals().Count(), dialect.rules);
            }
        }
    }
}

// The parser's root shares the first chunk of nodes with the tree and keeps it when the
// tree's memory is given back: parses of one parser, each after the tree of the one before
// was dropped (FreeTree) or only forgotten (a new text), give the trees a new parser
// gives, whether a tree fits in that chunk or takes many more.
TEST(SyntaxParser, ReusedParserGivesTheTreesOfANewOneWhenItsTreeIsFreedOrForgotten) {
    QString large = QStringLiteral("begin\n");
    for (int i = 0; i < 600; ++i)
        large += QStringLiteral("  a[%1] := b(%1, c) + d * %1;\n").arg(i);
    large += QStringLiteral("end.");
    const QString texts[] = {QStringLiteral("begin\nend."), large, QStringLiteral("begin\n  a := 1\nend."),
                             large, QStringLiteral("begin\n  a := \nend.")};
    for (const bool freeTree : {true, false}) {
        TatSyntaxParser reused;
        reused.SetGrammarText(reVOZOZA_GRAMMAR());
        for (const QString& text : texts) {
            SCOPED_TRACE(text.left(30).toStdString() + (freeTree ? ", tree freed" : ", tree forgotten"));
            TatSyntaxParser fresh;
            fresh.SetGrammarText(reVOZOZA_GRAMMAR());
            fresh.SetText(text);
            const TParsingResults expected = fresh.CheckLanguage();
            reused.SetText(text);
            const TParsingResults got = reused.CheckLanguage();
            EXPECT_EQ(test::parseOutcome(got, reused.Node()), test::parseOutcome(expected, fresh.Node()));
            if (freeTree) reused.FreeTree();
        }
    }
}

#include "engine/compiler/grammar.h"
#include "engine/compiler/grammar_build.h"
#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace vorn;

namespace {

struct RuleCase {
    const char* line;
    const char* ids;
    bool reverse;
    const char* syntaxText;
};

TEST(GrammarLoad, SplitsNameModifiersAndSyntax) {
    const RuleCase cases[] = {
        {"<uses>R:uses <id>[( , <id>)][ ;]", "uses", true, "uses <id>[( , <id>)][ ;]"},
        {"<program>: [program <id>] <main>", "program", false, " [program <id>] <main>"},
        {"<id>:{@|_}[({@|#|_})]", "id", false, "{@|_}[({@|#|_})]"},
        {"<main>xyz:<id> ", "main", false, "<id> "},
        {"<empty>:", "empty", false, ""},
    };
    QStringList lines;
    for (const auto& c : cases)
        lines << QString::fromLatin1(c.line);
    TNoTerminals rules;
    rules.LoadFromStrings(lines);
    ASSERT_EQ(rules.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(rules.Items(i)->IdS(), QString::fromLatin1(cases[i].ids));
        EXPECT_EQ(rules.Items(i)->ReverseScanning(), cases[i].reverse);
        EXPECT_EQ(rules.Items(i)->SyntaxText(), QString::fromLatin1(cases[i].syntaxText));
    }
    EXPECT_TRUE(rules.UnknownReferences().empty());
}

TEST(GrammarLoad, CompilesReferencesToIndexes) {
    TNoTerminals rules;
    rules.LoadFromStrings({
        "<program>:<Expression> \"<>\" <ID>",
        "<expression>:<id>[( \"+\" <id>)]",
        "<id>:@",
        "<quoted>:\"<id>\" <id>",
        "<name>:name '<constname>'",
        "<constname>:@",
    });
    EXPECT_EQ(rules.Items(0)->Syntax(), "<1> \"<>\" <2>");
    EXPECT_EQ(rules.Items(1)->Syntax(), "<2>[( \"+\" <2>)]");
    EXPECT_EQ(rules.Items(3)->Syntax(), "\"<id>\" <2>");
    EXPECT_EQ(rules.Items(4)->Syntax(), "name '<5>'");
    EXPECT_EQ(rules.IndexOf("EXPRESSION"), 1);
    EXPECT_EQ(rules.IndexOf("nothing"), -1);
}

TEST(GrammarLoad, ReferencesOutsideAsciiMatchNamesIgnoringCase) {
    // Names are compared lower-cased; ASCII names are folded apart from the others.
    const struct {
        const char* reference;
        const char* syntax;
    } cases[] = {
        {"<\u00c4rger>", "<1>"},      // as the rule is named
        {"<\u00e4rger>", "<1>"},      // the first letter lower-cased
        {"<\u00c4RGER>", "<1>"},      // every letter upper-cased
        {"<Gr\u00f6\u00dfe>", "<2>"}, // sharp s stays one letter
        {"<GR\u00d6SSE>", "<-1>"},    // and is not two
        {"<gro\u00dfe>", "<-1>"},     // an accent is not folded away
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        TNoTerminals rules;
        rules.LoadFromStrings({QStringLiteral("<a>:") + QString::fromUtf8(c.reference),
                               QString::fromUtf8("<\u00c4rger>:x"),
                               QString::fromUtf8("<gr\u00d6\u00dfe>:y")});
        EXPECT_EQ(rules.Items(0)->Syntax(), QString::fromLatin1(c.syntax));
        EXPECT_EQ(rules.UnknownReferences().size(), QString::fromLatin1(c.syntax) == "<-1>" ? 1u : 0u);
    }
}

TEST(GrammarLoad, UnknownReferenceCompilesToMinusOneAndIsRecorded) {
    TNoTerminals rules;
    rules.LoadFromStrings({"<a>:<b> <missing>", "<b>:x"});
    EXPECT_EQ(rules.Items(0)->Syntax(), "<1> <-1>");
    ASSERT_EQ(rules.UnknownReferences().size(), 1u);
    EXPECT_EQ(rules.UnknownReferences()[0].ruleName, "a");
    EXPECT_EQ(rules.UnknownReferences()[0].referenceName, "missing");
}

TEST(GrammarLoad, ParserReportsUnknownReferenceWhenGrammarLoads) {
    TatSyntaxParser parser;
    try {
        parser.SetGrammar({"<a>:<b> <missing>", "<b>:x"});
        FAIL() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.message(), "Incorrect grammar. Unknown rule 'missing' referenced on 'a'");
        EXPECT_EQ(e.className(), "EParserError");
    }
}

TEST(GrammarLoad, QuoteStateCarriesOverLines) {
    // The first line opens a quote it never closes, so the reference on the next line
    // is read inside quotes and stays as written.
    TNoTerminals rules;
    rules.LoadFromStrings({"<a>:\"x", "<b>:<a>\""});
    EXPECT_EQ(rules.Items(1)->Syntax(), "<a>\"");
}

TEST(GrammarList, DeleteOutsideRangeDoesNothing) {
    TNoTerminals rules;
    rules.LoadFromStrings({"<a>:x", "<b>:y"});
    rules.Delete(-1);
    rules.Delete(rules.Count());
    EXPECT_EQ(rules.Count(), 2);
    rules.Delete(0);
    ASSERT_EQ(rules.Count(), 1);
    EXPECT_EQ(rules.Items(0)->IdS(), "b");
}

TEST(GrammarList, AssignNodeScanningEventsSetsBothSides) {
    TNoTerminals rules;
    TNoTerminal* rule = rules.Add("a", "x");
    rule->AssignNodeScanningEvents([](TNoTerminalNode*) {}, nullptr);
    EXPECT_TRUE(static_cast<bool>(rule->OnBeforeNodeScan));
    EXPECT_FALSE(static_cast<bool>(rule->OnAfterNodeScan));
    EXPECT_EQ(rule->Index(), 0);
    EXPECT_EQ(rule->NoTerminals(), &rules);
}

// Faults in the notation are raised, with the rule's name, only when the parse
// reaches them; so is a reference to a rule that does not exist (kept as <-1>), with the
// list's index error, alone in its sequence or within one.
TEST(GrammarNotation, FaultsRaiseWhenReached) {
    struct Case {
        const char* syntax;
        const char* message;
    } cases[] = {
        {"a\"bc", "Incorrect grammar. Literal string not terminated on 'r'"},
        {"a[bc", "Incorrect grammar. Subexpression not terminated on 'r'"},
        {"a(b", "Incorrect grammar. Subexpression not terminated on 'r'"},
        {"a{b|c", "Incorrect grammar. Subexpression not terminated on 'r'"},
        {"a[]", "Incorrect grammar. Subexpression is empty on 'r'"},
        {"a()", "Incorrect grammar. Subexpression is empty on 'r'"},
        {"a{x|<missing>}", "List index out of bounds (-1)"},
        {"a{x|b<missing>}", "List index out of bounds (-1)"},
        {"a<missing>", "List index out of bounds (-1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syntax);
        const bool unknownRule = QString::fromLatin1(c.syntax).contains(u'<');
        TatSyntaxParser parser;
        try {
            parser.SetGrammar({QStringLiteral("<r>:") + QString::fromLatin1(c.syntax)});
            EXPECT_FALSE(unknownRule);
        } catch (const EParserError&) {
            EXPECT_TRUE(unknownRule); // refused at load, and loaded all the same
        }
        parser.SetStrings({"b"}); // the leading "a" fails first: the fault is not reached
        EXPECT_NE(parser.CheckLanguage().Result, srCorrect);
        parser.SetStrings({"abc"});
        try {
            parser.CheckLanguage();
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
            EXPECT_EQ(e.className(), unknownRule ? "Exception" : "EParserError");
        }
        EXPECT_FALSE(parser.Parsing());
    }
}

TEST(GrammarTexts, ChangingTheGrammarWhileParsingIsRefused) {
    TatSyntaxParser parser;
    parser.SetGrammar({"<a>:<b>", "<b>:x"});
    parser.NoTerminals().Items(1)->OnAcceptNode = [&](TNoTerminalNode*) {
        parser.SetGrammar({"<a>:y"});
        return true;
    };
    parser.SetStrings({"x"});
    EXPECT_THROW(parser.CheckLanguage(), Exception);
    EXPECT_FALSE(parser.Parsing());
}

// The parser tells its rule list that a parse reads it: each edit of the list
// itself is refused meanwhile, leaving the rules as they were, and allowed
// again once the parse has ended.
TEST(GrammarTexts, EditingTheRulesWhileParsingIsRefused) {
    const std::vector<std::function<void(TNoTerminals&)>> edits = {
        [](TNoTerminals& rules) { rules.Items(0)->SetSyntax("y"); },
        [](TNoTerminals& rules) { rules.Add("c", "z"); },
        [](TNoTerminals& rules) { rules.Delete(0); },
        [](TNoTerminals& rules) { rules.Clear(); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        TatSyntaxParser parser;
        parser.SetGrammar({"<a>:<b>", "<b>:x"});
        const QString syntax = parser.NoTerminals().Items(0)->Syntax();
        QString refusal;
        parser.NoTerminals().Items(1)->OnAcceptNode = [&](TNoTerminalNode*) {
            try {
                edits[i](parser.NoTerminals());
            } catch (const Exception& e) {
                refusal = e.message();
            }
            return true;
        };
        parser.SetStrings({"x"});
        parser.CheckLanguage();
        EXPECT_EQ(refusal, "Cannot change the grammar while parsing");
        ASSERT_EQ(parser.NoTerminals().Count(), 2);
        EXPECT_EQ(parser.NoTerminals().Items(0)->Syntax(), syntax);
        EXPECT_NO_THROW(edits[i](parser.NoTerminals()));
    }
}

// Parsers of the same grammar share one compiled form; a changed rule, or a rule of
// another name (fault messages name it), compiles anew, and the others keep theirs.
TEST(GrammarTexts, ParsersOfTheSameRulesShareTheCompiledGrammar) {
    TatSyntaxParser a;
    TatSyntaxParser b;
    TatSyntaxParser renamed;
    a.SetGrammar({"<r>:<x>(<x>)", "<x>:{a|b}"});
    b.SetGrammar({"<r>:<x>(<x>)", "<x>:{a|b}"});
    renamed.SetGrammar({"<r>:<y>(<y>)", "<y>:{a|b}"});
    const grammar::Program* shared = &a.NoTerminals().Program();
    EXPECT_EQ(&b.NoTerminals().Program(), shared);
    EXPECT_NE(&renamed.NoTerminals().Program(), shared);
    EXPECT_EQ(b.NoTerminals().Items(1)->Syntax(), "{a|b}");

    b.NoTerminals().Items(1)->SetSyntax("{a|c}");
    EXPECT_NE(&b.NoTerminals().Program(), shared);
    EXPECT_EQ(&a.NoTerminals().Program(), shared);
    a.SetStrings({"abc"});
    b.SetStrings({"abc"});
    EXPECT_EQ(a.CheckLanguage().MaxInputPos, 3); // stops at c
    EXPECT_EQ(b.CheckLanguage().MaxInputPos, 2); // stops at b
}

// The built-in grammars are read and compiled when the library is built; what a list
// loads from them must be what reading and compiling their texts gives at run time.
struct Builtin {
    const char* name;
    const QString& text;
    const QStringList& lines;
    const grammar::BuiltinGrammar& grammar;
};

std::vector<Builtin> builtins() {
    return {{"pascal", reVOZOZA_GRAMMAR(), reVOZOZA_GRAMMAR_LINES(), grammar::pascalGrammar},
            {"basic", atBASIC_GRAMMAR(), atBASIC_GRAMMAR_LINES(), grammar::basicGrammar}};
}

template <typename T>
void expectSameTable(const grammar::Table<T>& builtin, const grammar::Table<T>& runTime, const char* table) {
    SCOPED_TRACE(table);
    ASSERT_EQ(builtin.size(), runTime.size());
    for (size_t i = 0; i < builtin.size(); ++i)
        ASSERT_TRUE(builtin[i] == runTime[i]) << "entry " << i;
}

void expectSameProgram(const grammar::Program& builtin, const grammar::Program& runTime) {
    expectSameTable(builtin.tokens, runTime.tokens, "tokens");
    expectSameTable(builtin.sequences, runTime.sequences, "sequences");
    expectSameTable(builtin.choices, runTime.choices, "choices");
    expectSameTable(builtin.faults, runTime.faults, "faults");
    expectSameTable(builtin.ruleSequence, runTime.ruleSequence, "ruleSequence");
    expectSameTable(builtin.starts, runTime.starts, "starts");
    expectSameTable(builtin.emptyMatches, runTime.emptyMatches, "emptyMatches");
    expectSameTable(builtin.choiceMaskStart, runTime.choiceMaskStart, "choiceMaskStart");
    expectSameTable(builtin.choiceMasks, runTime.choiceMasks, "choiceMasks");
    expectSameTable(builtin.choiceDepth, runTime.choiceDepth, "choiceDepth");
    expectSameTable(builtin.emptyRuns, runTime.emptyRuns, "emptyRuns");
    expectSameTable(builtin.classChars, runTime.classChars, "classChars");
    EXPECT_EQ(builtin.emptySequence, runTime.emptySequence);
    EXPECT_EQ(builtin.skipDepth, runTime.skipDepth);
}

// The program a run-time compile builds from the rules of the list.
grammar::ProgramTables compiledAtRunTime(const TNoTerminals& rules) {
    std::vector<std::pair<QString, QString>> pairs;
    for (int i = 0; i < rules.Count(); ++i)
        pairs.emplace_back(rules.Items(i)->Syntax(), rules.Items(i)->IdS());
    return grammar::compileTables(pairs);
}

TEST(BuiltinGrammars, EqualTheirTextsReadAndCompiledAtRunTime) {
    for (const Builtin& builtin : builtins()) {
        SCOPED_TRACE(builtin.name);
        TatSyntaxParser parser;
        parser.SetGrammarText(builtin.text);
        EXPECT_EQ(builtin.lines, parser.Grammar());

        const grammar::ReadGrammar read = grammar::readGrammar(parser.Grammar());
        ASSERT_EQ(builtin.grammar.rules.size(), read.rules.size());
        for (size_t i = 0; i < read.rules.size(); ++i) {
            const grammar::BuiltinRule& rule = builtin.grammar.rules[i];
            SCOPED_TRACE(read.rules[i].ids.toStdString());
            const std::pair<grammar::BuiltinText, QString> texts[] = {
                {rule.ids, read.rules[i].ids},
                {rule.syntaxText, read.rules[i].syntaxText},
                {rule.syntax, read.rules[i].syntax}};
            for (const auto& [text, expected] : texts) {
                EXPECT_EQ(builtin.grammar.string(text), expected);
                EXPECT_EQ(builtin.grammar.string(text).isNull(), expected.isNull());
            }
            EXPECT_EQ(rule.reverseScanning, read.rules[i].reverseScanning);
        }
        EXPECT_TRUE(read.unknown.empty());

        const grammar::ProgramTables runTime = compiledAtRunTime(parser.NoTerminals());
        expectSameProgram(builtin.grammar.program, runTime.view());
        EXPECT_EQ(&parser.NoTerminals().Program(), &builtin.grammar.program);
    }
}

// A list loaded from a built-in grammar uses its compiled program until a rule changes;
// then the rules are compiled as any others, and lines that differ from a built-in
// grammar's are not taken for it.
TEST(BuiltinGrammars, ChangedRulesCompileAtRunTime) {
    const struct {
        const char* change;
        std::function<void(TatSyntaxParser&)> apply;
    } cases[] = {
        {"syntax", [](TatSyntaxParser& p) { p.NoTerminals().Items(1)->SetSyntax("x"); }},
        {"added rule", [](TatSyntaxParser& p) { p.NoTerminals().Add("extra", "x"); }},
        {"deleted rule", [](TatSyntaxParser& p) { p.NoTerminals().Delete(p.NoTerminals().Count() - 1); }},
        {"one more line", [](TatSyntaxParser& p) { p.SetGrammar(QStringList(p.Grammar()) << "<extra>:x"); }},
        {"one line less", [](TatSyntaxParser& p) { p.SetGrammar(p.Grammar().mid(1)); }},
    };
    for (const Builtin& builtin : builtins()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(builtin.name) + ", " + c.change);
            TatSyntaxParser parser;
            parser.SetGrammar(builtin.lines);
            ASSERT_EQ(&parser.NoTerminals().Program(), &builtin.grammar.program);
            c.apply(parser);
            const grammar::Program& program = parser.NoTerminals().Program();
            EXPECT_NE(&program, &builtin.grammar.program);
            expectSameProgram(program, compiledAtRunTime(parser.NoTerminals()).view());
        }
    }
}

} // namespace

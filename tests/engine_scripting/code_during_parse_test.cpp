// A compile generates the code of each top-level routine as soon as the parser has
// made it final, and gives the routine's nodes back for the rest of the parse. Its
// outcome must be the one of the whole tree scanned after the parse: the same code
// stream, the same run, the same error at the same place, reported to the host once.

#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/scripting/ide_scripter.h"
#include "engine/scripting/script_front_end.h"
#include "engine/scripting/scripter.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace vorn {

// Compiles with the whole tree scanned after the parse (the way of every compile
// before the code was generated during the parse).
struct FrontEndPaths {
    static void scanWholeTree(TraDizedi* script) {
        auto* frontEnd = dynamic_cast<TScriptFrontEnd*>(script);
        ASSERT_NE(frontEnd, nullptr);
        frontEnd->m_codeDuringParse = false;
    }
};

namespace {

struct ReportedError {
    QString message;
    int row = 0;
    int col = 0;
    bool operator==(const ReportedError&) const = default;
};
std::vector<ReportedError> g_reported;

auto recordError = [](TatCustomScripter&, QString& message, int row, int col, bool&) {
    g_reported.push_back({message, row, col});
};
auto ignoreUnknown = [](TatCustomScripter&, TElementContext&) {};

// A scripter that notes whether the code generation asked it how to evaluate `and` and
// `or` while the parse ran: the code of the routine holding one was generated then.
class WatchedScripter : public TraDizedier {
public:
    bool ShortBooleanEval() const override {
        if (CurrentScript() && CurrentScript()->Parser()->Parsing()) askedDuringParse = true;
        return TraDizedier::ShortBooleanEval();
    }
    mutable bool askedDuringParse = false;
};

struct Outcome {
    QString error; // the exception's text, or empty
    std::vector<ReportedError> reported;
    QByteArray stream;
    QString result;
    bool askedDuringParse = false;
};

Outcome compile(TScriptLanguage language, const QString& source, bool wholeTree, bool hookUnknown) {
    Outcome out;
    WatchedScripter scripter;
    ApplyIdeScripterSettings(scripter, language);
    scripter.OnCompileError = TScriptErrorEvent::call(&recordError);
    if (hookUnknown) scripter.OnUnknownElement = TUnknownElementEvent::call(&ignoreUnknown);
    g_reported.clear();
    scripter.SetSourceCode(source.split(u'\n'));
    if (wholeTree) FrontEndPaths::scanWholeTree(scripter.CurrentScript());
    try {
        scripter.Compile();
        scripter.CurrentScript()->SaveCodeToStream(out.stream);
        const Variant result = scripter.Execute();
        out.result = result.isNull() || result.isEmpty() ? QString() : result.toString();
    } catch (const Exception& e) {
        out.error = e.message();
    }
    out.reported = g_reported;
    out.askedDuringParse = scripter.askedDuringParse;
    return out;
}

struct StreamCase {
    const char* name;
    TScriptLanguage language;
    QString source;
    const char* error; // what the compile ends in ("" when it compiles)
    // Whether the code of a routine holding `and` or `or` is generated during the parse.
    bool duringParse = false;
    // With a host hook for unknown names (asked only once the parse has succeeded).
    bool hookUnknown = false;
};

QString nested(int depth) {
    return QString(depth, u'(') + QStringLiteral("1") + QString(depth, u')');
}

QString copies(const char* routine, int count) {
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QString::fromLatin1(routine).arg(i);
    return text;
}

const std::vector<StreamCase>& streamCases() {
    // A routine that holds `or` shows whether its code was generated during the parse.
    const QString testsOr = QStringLiteral("  if (X > 0) or (X < 0) then X := Nowhere;\n");
    static const std::vector<StreamCase> cases = {
        {"PascalEmptyProgram", slPascal, "begin\nend.", ""},
        {"PascalRoutinesAroundGlobals", slPascal,
         "var G: integer;\nprocedure SetG(V: integer);\nbegin\n  if (V > 0) and (V < 9) then G := V;\nend;\n"
         "function Twice(N: integer): integer;\nbegin\n  Result := N * 2;\nend;\n"
         "var H: integer;\nbegin\n  SetG(4);\n  H := Twice(G);\n  Result := H + G;\nend.",
         "", true},
        {"PascalHostHooksUnknownNames", slPascal,
         "var G: integer;\nprocedure SetG(V: integer);\nbegin\n  if (V > 0) and (V < 9) then G := V;\nend;\n"
         "begin\n  SetG(4);\n  Result := G;\nend.",
         "", false, true},
        {"PascalForwardAndLaterRoutine", slPascal,
         "function Later(N: integer): integer; forward;\n"
         "function First(N: integer): integer;\nbegin\n  Result := Later(N) * 10;\nend;\n"
         "function Later(N: integer): integer;\nbegin\n  Result := N + 1;\nend;\n"
         "begin\n  Result := First(2);\nend.",
         ""},
        {"PascalExternalRoutine", slPascal,
         "procedure Beep; external 'nolib.so';\nfunction One: integer;\nbegin\n  Result := 1;\n"
         "  if (Result > 0) and (Result < 2) then Result := 2;\nend;\nbegin\n  Result := One;\nend.",
         ""},
        {"PascalUsesClause", slPascal,
         "uses Classes;\nprocedure B;\nvar X: integer;\nbegin\n" + testsOr + "end;\nbegin\nend.",
         "INTERNAL ERROR\r\nLibrary 'Classes' not found"},
        {"PascalNestedBlocksAndRemarks", slPascal,
         "{ a remark }\nvar I, S: integer;\nprocedure Sum;\n// a line remark\nbegin\n  begin\n"
         "    for I := 1 to 3 do\n    begin\n      if (I > 1) and (I < 5) then\n      begin\n        S := S "
         "+ I;\n"
         "      end;\n    end;\n  end;\nend;\n(* another *)\nbegin\n  Sum;\n  Result := S;\nend.",
         "", true},
        {"PascalClassDirective", slPascal,
         "procedure B;\nvar X: integer;\nbegin\n" + testsOr + "end;\n{$class TSample}\nbegin\nend.",
         "Unknown identifier"},
        {"PascalSyntaxErrorAfterFailingRoutine", slPascal,
         "procedure Bad;\nvar X: integer;\nbegin\n" + testsOr + "end;\nbegin\n  Result := ;\nend.",
         "Syntax error.\r\nSource position: 7,13", true},
        {"PascalErrorInSecondRoutine", slPascal,
         "procedure Good;\nvar X: integer;\nbegin\n  X := X or X;\nend;\nprocedure Bad;\nvar Y, Y: integer;\n"
         "begin\nend;\nbegin\n  Good;\nend.",
         "Redeclaration of identifier 'Y'.\r\nSource position: 7,8", true},
        {"PascalUnknownNameInSecondRoutine", slPascal,
         "procedure A;\nbegin\nend;\nprocedure B;\nvar X: integer;\nbegin\n" + testsOr + "end;\nbegin\nend.",
         "Unknown identifier or variable is not declared: 'Nowhere'.\r\nSource position: 7,42", true},
        {"PascalErrorInMainAfterRoutines", slPascal,
         "function One: integer;\nbegin\n  Result := 1;\nend;\nbegin\n  Result := One + Missing;\nend.",
         "Unknown identifier or variable is not declared: 'Missing'.\r\nSource position: 6,26"},
        {"PascalNestingTooDeep", slPascal,
         "procedure A;\nvar X: integer;\nbegin\n" + testsOr +
             "end;\nprocedure Deep;\nvar X: integer;\nbegin\n  X := " + nested(2000) + ";\nend;\nbegin\nend.",
         "Nesting too deep.\r\nSource position: 9,", true},
        {"PascalManyRoutines", slPascal,
         copies("function F%1(A: integer): integer;\nvar T: integer;\nbegin\n  T := A + %1;\n"
                "  while (T > 10) and (T < 1000) do T := T - 3;\n  Result := T;\nend;\n",
                40) +
             "begin\n  Result := F1(2) + F40(5);\nend.",
         "", true},
        {"BasicSubsAndFunctions", slBasic,
         "Dim G\nSub SetG(V)\n  G = V Or 1\nEnd Sub\nFunction Twice(N)\n  Twice = N * 2\nEnd Function\n"
         "' a remark\nFunction Later(N)\n  Later = Twice(N) + 1\nEnd Function\nSetG(3)\nMain = Later(G)",
         "", true},
        {"BasicErrorInSecondFunction", slBasic,
         "Function One(X)\n  One = X And X\nEnd Function\nFunction Two(X)\n  Two = Missing\nEnd Function\n"
         "Main = One(1)",
         "Unknown identifier or variable is not declared: 'Missing'.\r\nSource position: 5,", true},
        {"BasicSyntaxErrorAfterFailingSub", slBasic,
         "Sub Bad(X)\n  Missing = 1 Or 2\nEnd Sub\nDim X\nX = (1 + * 2)\n",
         "Syntax error.\r\nSource position: 5,10", true},
    };
    return cases;
}

class CodeDuringParse : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CodeDuringParse, EqualsTheCodeOfTheWholeTree) {
    const StreamCase& c = GetParam();
    const Outcome streamed = compile(c.language, c.source, false, c.hookUnknown);
    const Outcome whole = compile(c.language, c.source, true, c.hookUnknown);
    if (c.error[0] != 0) {
        EXPECT_TRUE(streamed.error.startsWith(QString::fromLatin1(c.error))) << streamed.error.toStdString();
    }
    EXPECT_EQ(streamed.askedDuringParse, c.duringParse);
    EXPECT_FALSE(whole.askedDuringParse);
    EXPECT_EQ(streamed.error.isEmpty(), QByteArray(c.error).isEmpty()) << streamed.error.toStdString();
    EXPECT_EQ(streamed.error, whole.error);
    EXPECT_EQ(streamed.reported, whole.reported);
    EXPECT_LE(streamed.reported.size(), 1u);
    EXPECT_EQ(streamed.stream, whole.stream);
    EXPECT_EQ(streamed.result, whole.result);
    if (c.error[0] == 0) {
        EXPECT_FALSE(streamed.stream.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, CodeDuringParse, ::testing::ValuesIn(streamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The parser's side: the handler sees the root's children once each, final, and the
// memory of their subtrees serves the next ones.

struct NodeRecord {
    int rule;
    int first;
    int last;
    int depth;
    bool operator==(const NodeRecord&) const = default;
};

// The subtree of a node, in walk order, with every node's rule and span.
void record(const TNoTerminalNode* node, int depth, std::vector<NodeRecord>& out) {
    out.push_back({node->NoTerminalIndex(), node->InputInitialPos(), node->InputFinalPos(), depth});
    for (const TNoTerminalNode* child : node->Nodes())
        record(child, depth + 1, out);
}

void addresses(const TNoTerminalNode* node, std::set<const void*>& out) {
    out.insert(node);
    for (const TNoTerminalNode* child : node->Nodes())
        addresses(child, out);
}

struct StreamedParse {
    TParsingResults results;
    std::vector<NodeRecord> children; // every root child's subtree, as the handler saw it
    std::vector<NodeRecord> after;    // the tree after the parse
    std::size_t calls = 0;
    std::size_t nodeAddresses = 0; // distinct addresses of the nodes the handler saw
};

// A parser of the grammar, with the handlers a script of that dialect hangs on it (a
// dialect's grammar needs its check of reserved words), or of a grammar of its own.
class GrammarParser {
public:
    explicit GrammarParser(const QStringList& grammar) {
        if (grammar == reVOZOZA_GRAMMAR_LINES() || grammar == atBASIC_GRAMMAR_LINES()) {
            m_scripter = std::make_unique<TraDizedier>();
            ApplyIdeScripterSettings(*m_scripter, grammar == reVOZOZA_GRAMMAR_LINES() ? slPascal : slBasic);
            m_scripter->SetSourceCode({QString()});
            m_parser = m_scripter->CurrentScript()->Parser();
        } else {
            m_own = std::make_unique<TatSyntaxParser>();
            m_own->SetGrammar(grammar);
            m_parser = m_own.get();
        }
    }
    TatSyntaxParser& operator*() const { return *m_parser; }

private:
    std::unique_ptr<TraDizedier> m_scripter;
    std::unique_ptr<TatSyntaxParser> m_own;
    TatSyntaxParser* m_parser = nullptr;
};

StreamedParse parseStreamed(const QStringList& grammar, const QString& source, bool drop) {
    const GrammarParser made(grammar);
    TatSyntaxParser& parser = *made;
    parser.SetText(SourceTextFromRaw(source));
    StreamedParse out;
    int seen = 0;
    std::set<const void*> seenAddresses;
    parser.StreamNextParse([&] {
        ++out.calls;
        const TNoTerminalNode* root = parser.Node();
        for (; seen < root->Count(); ++seen) {
            record(root->Items(seen), 1, out.children);
            addresses(root->Items(seen), seenAddresses);
        }
        if (drop) parser.DropRootChildrenSubtrees();
    });
    out.results = parser.CheckLanguage();
    const TNoTerminalNode* root = parser.Node();
    for (; seen < root->Count(); ++seen)
        record(root->Items(seen), 1, out.children);
    record(root, 0, out.after);
    out.nodeAddresses = seenAddresses.size();
    return out;
}

std::vector<NodeRecord> wholeParse(const QStringList& grammar, const QString& source,
                                   TParsingResults& results) {
    const GrammarParser made(grammar);
    TatSyntaxParser& parser = *made;
    parser.SetText(SourceTextFromRaw(source));
    results = parser.CheckLanguage();
    std::vector<NodeRecord> out;
    for (const TNoTerminalNode* child : parser.Node()->Nodes())
        record(child, 1, out);
    return out;
}

void expectSameResults(const TParsingResults& a, const TParsingResults& b) {
    EXPECT_EQ(a.Result, b.Result);
    EXPECT_EQ(a.InputPos, b.InputPos);
    EXPECT_EQ(a.MaxInputPos, b.MaxInputPos);
    EXPECT_EQ(a.NoTerminalIndex, b.NoTerminalIndex);
    EXPECT_EQ(a.LastResult, b.LastResult);
}

const char* const kPascalRoutine = "function F%1(A: integer): integer;\nvar T: integer;\nbegin\n"
                                   "  T := A * %1;\n  if T > 3 then T := T - 1 else T := T + 1;\n"
                                   "  Result := T;\nend;\n";

TEST(StreamedParse, HandsEveryRootChildOnceAsTheWholeParseMakesIt) {
    struct Case {
        const char* name;
        QStringList grammar;
        QString source;
        std::size_t calls; // how often the handler runs
    };
    const std::vector<Case> cases = {
        {"PascalRoutines", reVOZOZA_GRAMMAR_LINES(),
         "var G: integer;\n" + copies(kPascalRoutine, 6) + "begin\n  G := F1(2);\nend.", 6},
        {"PascalSyntaxErrorInMain", reVOZOZA_GRAMMAR_LINES(),
         copies(kPascalRoutine, 3) + "begin\n  G := ;\nend.", 3},
        {"PascalSyntaxErrorInRoutine", reVOZOZA_GRAMMAR_LINES(),
         copies(kPascalRoutine, 2) + "procedure P;\nbegin\n  X := ;\nend;\nbegin\nend.", 2},
        {"PascalNoRoutine", reVOZOZA_GRAMMAR_LINES(), "var G: integer;\nbegin\n  G := 1;\nend.", 0},
        {"BasicSubsAndFunctions", atBASIC_GRAMMAR_LINES(),
         "Dim G\nSub A(V)\n  G = V\nEnd Sub\nFunction B(N)\n  B = N\nEnd Function\nA(1)\n", 3},
        // Rounds inside an alternative may still be dropped: never handed over.
        {"RepetitionInsideAChoice", {"<p>:{[( <s>)] x|[( <s>)] y}", "<s>:a"}, "a a a y", 0},
        {"RepetitionInTheRootSequence", {"<p>:[( <s>)] ;", "<s>:a"}, "a a a ;", 3},
        {"RoundsOfARepetitionThatFails", {"<p>:[( <s>)] ;", "<s>:a b"}, "a b a b a ;", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParsingResults wholeResults;
        const std::vector<NodeRecord> whole = wholeParse(c.grammar, c.source, wholeResults);
        const StreamedParse streamed = parseStreamed(c.grammar, c.source, false);
        expectSameResults(streamed.results, wholeResults);
        EXPECT_EQ(streamed.children, whole);
        EXPECT_EQ(streamed.calls, c.calls);
        // Dropping the subtrees changes neither the parse nor what the handler sees;
        // the children stay, bare.
        const StreamedParse dropped = parseStreamed(c.grammar, c.source, true);
        expectSameResults(dropped.results, wholeResults);
        EXPECT_EQ(dropped.children, whole);
        EXPECT_EQ(dropped.calls, c.calls);
        ASSERT_FALSE(dropped.after.empty());
        const NodeRecord& rootRecord = dropped.after.front();
        EXPECT_EQ(rootRecord.rule, 0);
    }
}

TEST(StreamedParse, RoutinesReuseTheNodesOfTheOnesBefore) {
    // The handler sees each routine's nodes before they are dropped: with the drops the
    // routines of one shape take the same memory whatever their number.
    const auto seenNodes = [](int routines, bool drop) {
        const QString source = copies(kPascalRoutine, routines) + "begin\nend.";
        return parseStreamed(reVOZOZA_GRAMMAR_LINES(), source, drop).nodeAddresses;
    };
    // Each routine keeps one node, bare, in the root's list.
    const std::size_t few = seenNodes(4, true);
    EXPECT_LE(seenNodes(40, true), few + 36);
    EXPECT_GT(seenNodes(40, false), 5 * few);
}

} // namespace
} // namespace vorn

/*
 * Checks the two dialect grammars and the syntax parser that reads them: rule counts, names, scan
 * direction and rule texts after loading. The PascalParser fixture sets a parser up as the Pascal
 * front end does and finds nodes by rule in a depth-first walk. That lets tests check which text
 * each rule took, where the furthest failure lies, how deep nesting fails and what a parse cut at
 * a target position leaves. The last two tests require equal outcomes from a parser with an
 * OnNewNode handler and one without.
 */
#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"
#include "tree_shape.h"

#include <gtest/gtest.h>

#include <QSet>
#include <functional>

using namespace vorn;

namespace {

// Refuses the words as identifiers, except as a member name after a "." (where the
// identifier's parent and grandparent are of the same rule), as the front ends do.
void installReservedWords(TatSyntaxParser& parser, int idRule, const QSet<QString>& words) {
    // OnAcceptNode runs for each candidate id node; returning false refuses it, so the parser has
    // to find another reading of the text.
    parser.NoTerminals().Items(idRule)->OnAcceptNode = [words](TNoTerminalNode* node) {
        TNoTerminalNode* parent = node->ParentNode();
        TNoTerminalNode* grand = parent ? parent->ParentNode() : nullptr;
        // A parent and grandparent of the same rule mark the member-name position after a dot. Any
        // word is accepted there, which obj.Begin in ParsesAProgramIntoTheRightRules needs.
        if (parent && grand && parent->NoTerminalIndex() == grand->NoTerminalIndex()) return true;
        // The token is lowered before the lookup, so the word sets must be written in lower case;
        // BEGIN and Begin are then refused like begin.
        return !words.contains(node->InputToken().toLower());
    };
}

// A parser set up as the Pascal front end sets its own: the grammar, the three remark
// pairs and the reserved words.
class PascalParser : public ::testing::Test {
protected:
    void SetUp() override {
        parser.SetGrammarText(reVOZOZA_GRAMMAR());
        // Clear drops any remark pairs already set, so only the three added below count.
        parser.Comments().Clear();
        parser.Comments().Add("{", "}");
        parser.Comments().Add("(*", "*)");
        // A // remark runs to the \r that ends its line; the target positions in this file count
        // each line break as \r\n.
        parser.Comments().Add("//", "\r");
        // These words are refused as identifiers, which is why begin := 1 in SyntaxErrorPositions
        // is not read as an assignment.
        installReservedWords(parser, noId,
                             {"begin", "end",  "var",   "try",    "except",    "finally",  "do",
                              "if",    "then", "while", "for",    "repeat",    "until",    "case",
                              "with",  "not",  "and",   "or",     "xor",       "div",      "mod",
                              "shl",   "shr",  "is",    "as",     "procedure", "function", "program",
                              "to",    "step", "const", "forward"});
    }

    TParsingResults parse(const QString& source) {
        // Splitting on \n leaves any \r inside the lines; the sources here are written with \n
        // alone.
        parser.SetStrings(source.split(u'\n'));
        return parser.CheckLanguage();
    }

    // Nodes of the rule, in tree order.
    std::vector<TNoTerminalNode*> nodesOf(int rule) const {
        std::vector<TNoTerminalNode*> found;
        // A node is taken before its children, which the expected token lists in source order rely
        // on.
        std::function<void(TNoTerminalNode*)> walk = [&](TNoTerminalNode* n) {
            if (n->NoTerminalIndex() == rule) found.push_back(n);
            for (TNoTerminalNode* child : n->Nodes())
                walk(child);
        };
        walk(parser.Node());
        return found;
    }

    QStringList tokensOf(int rule) const {
        QStringList tokens;
        for (TNoTerminalNode* n : nodesOf(rule))
            tokens << n->StrToken().trimmed();
        return tokens;
    }

    // Row and column of the furthest failure, as the compile driver reports it.
    std::pair<int, int> errorAt(const TParsingResults& r) const {
        int row = 0, col = 0;
        // MaxInputPos less one is turned into a one-based row and column. For "begin\n  x :=
        // ;\nend." the expected result is row 2, column 8: the ";" where an expression was due.
        GetRowColFromStrings(parser.Strings(), r.MaxInputPos - 1, row, col);
        return {row, col};
    }

    TatSyntaxParser parser;
};

TEST(DialectGrammars, PascalGrammarLoads) {
    TatSyntaxParser parser;
    parser.SetGrammarText(reVOZOZA_GRAMMAR());
    const TNoTerminals& rules = parser.NoTerminals();
    // 73 rules. The no constants index them, and the names below pin a sample of those indexes to
    // their rule names.
    ASSERT_EQ(rules.Count(), 73);
    const std::pair<int, const char*> names[] = {
        {noProgram, "program"},
        {noMain, "main"},
        {noSubroutine, "subroutine"},
        {noStatement, "statement"},
        {noAssign, "assign"},
        {noExpression, "expression"},
        {noId, "id"},
        {noTry_upshot, "try_upshot"},
        {noWith_Obj, "with_obj"},
        {noArrayDecl, "arraydecl"},
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ(rules.Items(index)->IdS(), QString::fromLatin1(name));
    for (int i = 0; i < rules.Count(); ++i) {
        // Only uses, imports and assign are scanned in reverse; any other rule with the flag set
        // fails here, and the message names its index.
        const bool reverse = i == noUses || i == noImports || i == noAssign;
        EXPECT_EQ(rules.Items(i)->ReverseScanning(), reverse) << i;
    }
    // SyntaxText keeps the rule as written, including its leading blank. Syntax turns each named
    // reference into <index>, as the assign check shows.
    EXPECT_EQ(rules.Items(noProgram)->SyntaxText().left(9), " [program");
    EXPECT_EQ(rules.Items(noAssign)->Syntax(),
              QStringLiteral("<%1> := <%2>").arg(noData_ref).arg(noExpression));
    // The not-equal operator must appear in the operator rule as a quoted literal.
    EXPECT_TRUE(rules.Items(noOperator)->Syntax().contains("\"<>\""));
    EXPECT_EQ(rules.Items(noPush_output)->Syntax(), "");
}

TEST(DialectGrammars, BasicGrammarLoads) {
    TatSyntaxParser parser;
    parser.SetGrammarText(atBASIC_GRAMMAR());
    const TNoTerminals& rules = parser.NoTerminals();
    // 81 rules in the Basic grammar, indexed by the bn constants.
    ASSERT_EQ(rules.Count(), 81);
    EXPECT_EQ(rules.Items(bnWith_obj)->IdS(), "with_obj");
    EXPECT_EQ(rules.Items(bnId)->IdS(), "id");
    // Rule 0 begins and ends with a blank.
    EXPECT_TRUE(rules.Items(bnProgram)->SyntaxText().startsWith(u' '));
    EXPECT_TRUE(rules.Items(bnProgram)->SyntaxText().endsWith(u' '));
    // <Unary> resolves to the rule written <unary>.
    EXPECT_EQ(rules.Items(bnExpression)->Syntax().count(QStringLiteral("<%1>").arg(bnUnary)), 2);
}

TEST_F(PascalParser, ParsesAProgramIntoTheRightRules) {
    const QString source = "program Demo;\n"
                           "uses Math, StrUtils;\n"
                           "const Limit = 10;\n"
                           "var i, total: Integer;\n"
                           "    names: array[0..4] of String;\n"
                           "\n"
                           "function Twice(a: Integer; var b): Integer;\n"
                           "begin\n"
                           "  Result := a * 2; // doubled\n"
                           "end;\n"
                           "\n"
                           "procedure Show(s); forward;\n"
                           "\n"
                           "begin\n"
                           "  total := 0;\n"
                           "  for i := 1 to Limit do\n"
                           "    total := total + Twice(i, total);\n"
                           "  if (total > 100) and not Done then\n"
                           "    ShowMessage('big' + #13#10 + 'it''s')\n"
                           "  else\n"
                           "    VORN.Log.Add({ inline } $FF);\n"
                           "  while total > 0 do begin total := total - 1.5e2 end;\n"
                           "  repeat i := i - 1 until i = 0;\n"
                           "  case i of 1, 2: x := 1; else x := 2 end;\n"
                           "  try Risky finally Done end;\n"
                           "  obj.Begin := [1, 2];\n"
                           "end.\n";
    const TParsingResults r = parse(source);
    // On failure, the message carries the row and column of the furthest failure.
    ASSERT_EQ(r.Result, srCorrect) << errorAt(r).first << "," << errorAt(r).second;

    EXPECT_EQ(tokensOf(noUses), QStringList{"uses Math, StrUtils;"});
    EXPECT_EQ(tokensOf(noConstExpr), QStringList{"Limit = 10"});
    EXPECT_EQ(tokensOf(noVarList), (QStringList{"i, total: Integer", "names: array[0..4] of String"}));
    EXPECT_EQ(tokensOf(noArrayDecl), QStringList{"array[0..4] of String"});
    EXPECT_EQ(nodesOf(noSubroutine).size(), 2u);
    EXPECT_EQ(tokensOf(noByVal), (QStringList{"a: Integer", "s"}));
    EXPECT_EQ(tokensOf(noByRef), QStringList{"var b"});
    EXPECT_EQ(nodesOf(noForward).size(), 1u);
    EXPECT_EQ(nodesOf(noFor).size(), 1u);
    EXPECT_EQ(nodesOf(noIf).size(), 1u);
    EXPECT_EQ(nodesOf(noElse).size(), 1u);
    EXPECT_EQ(nodesOf(noWhile).size(), 1u);
    EXPECT_EQ(nodesOf(noRepeat).size(), 1u);
    EXPECT_EQ(nodesOf(noCase).size(), 1u);
    EXPECT_EQ(tokensOf(noCase_test), (QStringList{"1", "2"}));
    EXPECT_EQ(nodesOf(noTry).size(), 1u);
    EXPECT_EQ(nodesOf(noFinally).size(), 1u);
    EXPECT_EQ(tokensOf(noHex), QStringList{"$FF"});
    // Whole numbers are read by the real rule too; the list holds each number the tree has under
    // that rule, in tree order.
    EXPECT_EQ(tokensOf(noReal), (QStringList{"10", "4", "2", "0", "1", "100", "0", "1.5e2", "1", "0", "1",
                                             "2", "1", "2", "1", "2"}));
    // Each piece of a concatenation is its own string node, including the #13#10 character codes
    // and the literal with a doubled quote.
    EXPECT_EQ(tokensOf(noString), (QStringList{"'big'", "#13#10", "'it''s'"}));
    // Only binary operators: := is not among them, not goes to the unary rule, and the = comes
    // from until i = 0.
    EXPECT_EQ(tokensOf(noOperator).join(' '), "* + > and + + > - - =");
    EXPECT_EQ(tokensOf(noUnary), QStringList{"not"});
    // The member named like a keyword is accepted after a ".".
    EXPECT_TRUE(tokensOf(noId).contains("Begin"));
    EXPECT_EQ(tokensOf(noVector), QStringList{"[1, 2]"});
    // Every assignment's target is a <data_ref>, scanned after its expression.
    for (TNoTerminalNode* assign : nodesOf(noAssign)) {
        // Two children each, target first and expression second, even though assign is scanned in
        // reverse.
        ASSERT_EQ(assign->Count(), 2);
        EXPECT_EQ(assign->Items(0)->NoTerminalIndex(), noData_ref);
        EXPECT_EQ(assign->Items(1)->NoTerminalIndex(), noExpression);
    }
}

TEST_F(PascalParser, MainBlockNodeExistsForAnEmptyProgram) {
    // An empty source is accepted and still yields one main node; begin end. yields exactly one
    // block.
    ASSERT_EQ(parse("").Result, srCorrect);
    EXPECT_EQ(nodesOf(noMain).size(), 1u);
    ASSERT_EQ(parse("begin end.").Result, srCorrect);
    EXPECT_EQ(nodesOf(noBlock).size(), 1u);
}

TEST_F(PascalParser, SyntaxErrorPositions) {
    struct Case {
        const char* source;
        int row, col;
    } cases[] = {
        {"begin\n  x := ;\nend.", 2, 8},
        {"begin\n  x := 1\n  y = 2;\nend.", 3, 5},
        {"begin\n  begin := 1;\nend.", 2, 9}, // read as an inner block, which cannot go on
        {"var x: ;\nbegin\nend.", 1, 8},
        {"begin\n  x := 'open\nend.", 4, 1},
        {"begin\nend.\nx", 3, 1},
        {"x := 1;\n) y := 2;", 2, 1}, // the first character of line 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const TParsingResults r = parse(QString::fromLatin1(c.source));
        EXPECT_NE(r.Result, srCorrect);
        EXPECT_EQ(errorAt(r), std::make_pair(c.row, c.col));
    }
}

TEST_F(PascalParser, ThousandsOfNestedBlocksOrParenthesesFailCleanly) {
    // 3000 begins and 3000 ends joined by blanks; each "begin " takes 6 columns, so the begins
    // span columns 1 to 18000.
    const QString blocks = QString("begin ").repeated(3000) + QString("end ").repeated(3000);
    TParsingResults r = parse(blocks);
    // Too deep a nest must end as srIncorrect, with the failure inside the run of begins rather
    // than at its end.
    EXPECT_EQ(r.Result, srIncorrect);
    auto [row, col] = errorAt(r);
    EXPECT_EQ(row, 1);
    EXPECT_GT(col, 1);
    EXPECT_LT(col, 3000 * 6); // inside the run of "begin"

    // "x := " takes columns 1 to 5, so the 5000 opening parentheses fill columns 6 to 5005.
    const QString expression = "x := " + QString(5000, u'(') + "1" + QString(5000, u')') + ";";
    r = parse(expression);
    EXPECT_EQ(r.Result, srIncorrect);
    std::tie(row, col) = errorAt(r);
    EXPECT_GT(col, 6);
    EXPECT_LT(col, 5006);

    // A depth real scripts reach parses.
    r = parse("x := " + QString(100, u'(') + "1" + QString(100, u')') + ";");
    EXPECT_EQ(r.Result, srCorrect);
}

TEST_F(PascalParser, TargetPosParsesUpToTheCursor) {
    // Code insight parses up to the cursor: the tree holds what was typed so far.
    parser.SetStrings({"var s: String;", "begin", "  s := Copy(s, 1"});
    // The three lines joined with \r\n make 14 + 2 + 5 + 2 + 16 = 39 characters, so the target is
    // the end of the typed text.
    const int target = QString("var s: String;\r\nbegin\r\n  s := Copy(s, 1").size();
    parser.SetTargetPos(target);
    parser.CheckLanguage();
    // Reset to 0, which the include test treats as reading the whole input; the tree built with
    // the target stays for the checks below.
    parser.SetTargetPos(0);
    EXPECT_EQ(tokensOf(noVarList), QStringList{"s: String"});
    // The unfinished call still yields at least one argument-list node.
    EXPECT_EQ(nodesOf(noArg_list).size() >= 1, true);
    EXPECT_TRUE(tokensOf(noId).contains("Copy"));
}

TEST(DialectGrammars, BasicProgramParses) {
    TatSyntaxParser parser;
    parser.SetGrammarText(atBASIC_GRAMMAR());
    // Basic strings use the double quote, and ' opens a remark to the end of the line.
    parser.SetStringDelimitter(u'"');
    parser.Comments().Clear();
    parser.Comments().Add("'", "\r");
    // REM and # remarks carry PriorDelims of blank, colon and line breaks.
    parser.Comments().Add("REM ", "\r").PriorDelims = " :\r\n";
    parser.Comments().Add("#", "\r").PriorDelims = " :\r\n";
    installReservedWords(parser, bnId, {"sub",   "uses",    "imports", "function", "end",    "if",   "then",
                                        "else",  "elseif",  "do",      "loop",     "until",  "for",  "to",
                                        "while", "step",    "next",    "select",   "case",   "with", "dim",
                                        "const", "public",  "private", "not",      "and",    "or",   "xor",
                                        "div",   "mod",     "shl",     "shr",      "exit",   "try",  "except",
                                        "catch", "finally", "return",  "as",       "forward"});
    parser.SetStrings({
        "dim x, y as Integer",
        "function Twice(byval a as Integer) as Integer",
        "  return a * 2 ' doubled",
        "end function",
        "x = Twice(2) : REM note",
        "if x = 4 then",
        "  y = 0x1F",
        "elseif x > 4 then",
        "  y = \"big\"",
        "end if",
        "select case x",
        "  case 1, 2",
        "    y = 1",
        "  case else",
        "    y = 2",
        "end select",
    });
    const TParsingResults r = parser.CheckLanguage();
    ASSERT_EQ(r.Result, srCorrect) << r.MaxInputPos;
    const TNoTerminalNode* root = parser.Node();
    // The dim declaration must be the root's first child, with the function after it and a main
    // node somewhere among the children.
    EXPECT_EQ(root->Nodes().IndexOf(bnGlobalDecl), 0);
    EXPECT_GE(root->Nodes().IndexOf(bnFunction), 1);
    EXPECT_NE(root->Nodes().IndexOf(bnMain), -1);
}

// Attempts that cannot start are passed over (a parser with a new-node handler tries
// every one): the results and the tree stay the same for a program cut at every
// position and with a wrong character at every position, in both dialects, with
// remarks (also right after and inside identifier and digit runs), identifiers of one
// character and of several, starting with a letter or "_", strings with doubled quotes and
// text outside ASCII.
TEST(DialectGrammars, SkippedAttemptsKeepResultsAndTreeForEveryCutAndTypo) {
    const QSet<QString> pascalWords = {"begin", "end",  "var", "if",       "then",      "else", "while",
                                       "do",    "case", "of",  "function", "procedure", "not",  "and",
                                       "or",    "div",  "mod", "try",      "except"};
    const QSet<QString> basicWords = {"sub",  "function", "end", "if",   "then",  "else",
                                      "dim",  "as",       "not", "and",  "or",    "select",
                                      "case", "for",      "to",  "next", "return"};
    // Both parsers of a pair get the same set-up; only one is then given an OnNewNode handler.
    auto setUp = [&](TatSyntaxParser& parser, bool basic) {
        if (basic) {
            parser.SetGrammarText(atBASIC_GRAMMAR());
            parser.SetStringDelimitter(u'"');
            parser.Comments().Clear();
            parser.Comments().Add("'", "\r");
            parser.Comments().Add("REM ", "\r").PriorDelims = " :\r\n";
            installReservedWords(parser, bnId, basicWords);
        } else {
            parser.SetGrammarText(reVOZOZA_GRAMMAR());
            parser.Comments().Clear();
            parser.Comments().Add("{", "}");
            parser.Comments().Add("//", "\r");
            installReservedWords(parser, noId, pascalWords);
        }
    };
    const struct {
        bool basic;
        QString source;
    } programs[] = {
        {false,
         QStringLiteral("var a: integer;\nfunction F(X: integer): integer;\nbegin\n  Result := -X * 2 + $1F; "
                        "{ note }\nend;\nbegin\n  if not (a > 1) then a := F(a) else a := 'it''s';\n"
                        "  case a mod 3 of 0: a := [1, 2]; else a := 2.5e3; end;\n  a := b1(*r*) + 12{n}3;\n"
                        "  Ünï := _x1 // end\nend.")},
        {true, QStringLiteral(
                   "dim x as Integer\nfunction Twice(byval a as Integer) as Integer\n  return a * 2 ' "
                   "doubled\nend function\nx = Twice(2) : REM note\nif x = 4 then\n  y = \"a \"\"q\"\" é\"\n"
                   "end if")},
    };
    for (const auto& program : programs) {
        TatSyntaxParser fast;
        TatSyntaxParser full;
        setUp(fast, program.basic);
        setUp(full, program.basic);
        // The handler does nothing. Setting it is what puts this parser on the path that tries
        // every attempt, which is the behaviour being compared.
        full.OnNewNode = [](TNoTerminalNode*) {};
        std::vector<QString> variants;
        // Every prefix, from empty to the whole text: length + 1 cuts.
        for (qsizetype cut = 0; cut <= program.source.size(); ++cut)
            variants.push_back(program.source.left(cut));
        // Then each character in turn is replaced by ;, x and (, giving three variants per
        // position.
        for (qsizetype at = 0; at < program.source.size(); ++at)
            for (QChar typo : {u';', u'x', u'('})
                variants.push_back(QString(program.source).replace(at, 1, typo));
        for (const QString& source : variants) {
            SCOPED_TRACE(source.toStdString());
            const QStringList lines = source.split(u'\n');
            fast.SetStrings(lines);
            full.SetStrings(lines);
            const TParsingResults a = fast.CheckLanguage();
            const TParsingResults b = full.CheckLanguage();
            // Result and tree must match for each variant. ASSERT stops at the first mismatch, so
            // SCOPED_TRACE shows the source that caused it.
            ASSERT_EQ(test::parseOutcome(a, fast.Node()), test::parseOutcome(b, full.Node()));
        }
    }
}

// The same for a program that includes texts from a remark, read up to every cursor
// position (TargetPos): the skip checks look ahead over blanks of whichever text is being
// read, and an included text or a target position must not let them reuse what they
// found in another text or before another end.
TEST(DialectGrammars, SkippedAttemptsKeepResultsAndTreeAcrossIncludesAndTargetPositions) {
    // Included at the start of a subroutine of the program, so that the switches of text
    // fall between the program's own nodes (as a node must begin and end in one text).
    const QString source =
        QStringLiteral("function F(X: integer): integer;\nbegin\n  Result := X   *   2\nend;\n"
                       "{$I one}\nfunction H: integer;\nbegin\n  Result := F(1)   [2]   . c   "
                       "(3)\nend;\n{$I two}\nfunction K: integer;\nbegin\nend;\nbegin\n  a := F(2);\nend.");
    const auto includes = [](TatSyntaxParser& parser) {
        parser.OnExtractRemark = [](TatSyntaxParser* p, int first, int last) {
            const QString text = p->Input().mid(first - 1, last - first + 1);
            if (text.startsWith("{$I ")) p->IncludeInput(text.mid(4, text.size() - 5));
        };
        // Supplies the text for a name: one yields function G, and any other name yields procedure
        // P.
        parser.OnIncludeInput = [](TatSyntaxParser*, const QString& name, QString& input, void*&) {
            // Blanks where the including text has others, before characters it has not.
            input = name == "one" ? QStringLiteral("function G(Y: integer): integer;\r\nbegin\r\n  Result := "
                                                   "Y  +  1 ;  \r\nend;  ")
                                  : QStringLiteral("  procedure P; begin a  :=  F  (1)  end; ");
        };
    };
    TatSyntaxParser fast;
    TatSyntaxParser full;
    // Same grammar, remark pair, reserved words and include hooks on both parsers.
    for (TatSyntaxParser* parser : {&fast, &full}) {
        parser->SetGrammarText(reVOZOZA_GRAMMAR());
        parser->Comments().Clear();
        parser->Comments().Add("{", "}");
        installReservedWords(*parser, noId, {"begin", "end", "var", "function", "procedure"});
        includes(*parser);
    }
    full.OnNewNode = [](TNoTerminalNode*) {};
    const QStringList lines = source.split(u'\n');
    // Lines joined with \r\n, plus 2, so the targets run two past the joined length and cover the
    // end of input and beyond.
    const int length = static_cast<int>(lines.join("\r\n").size()) + 2;
    for (int target = 0; target <= length; ++target) {
        SCOPED_TRACE(target);
        for (TatSyntaxParser* parser : {&fast, &full}) {
            // Lines and target are set again on both parsers before each pair of parses, so each
            // pair starts from the same input.
            parser->SetStrings(lines);
            parser->SetTargetPos(target);
        }
        const TParsingResults a = fast.CheckLanguage();
        const TParsingResults b = full.CheckLanguage();
        ASSERT_EQ(test::parseOutcome(a, fast.Node()), test::parseOutcome(b, full.Node()));
        // At target 0 the whole program must parse, and both remarks must have been included.
        if (target == 0) {
            ASSERT_EQ(a.Result, srCorrect);
            ASSERT_EQ(fast.Includes().Count(), 2);
        }
    }
}

} // namespace

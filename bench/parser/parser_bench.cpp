// Parser speed: a long generated Pascal script, and deeply nested source that must be
// rejected quickly.

#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"

#include <QSet>
#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

// A parser set up as the Pascal front end sets its own: grammar, remarks and reserved
// words (refused as identifiers except as a member after a ".").
void setUpPascal(TatSyntaxParser& parser) {
    // Loads the grammar first; the remark and identifier settings below apply on top of it.
    parser.SetGrammarText(reVOZOZA_GRAMMAR());
    parser.Comments().Clear();
    parser.Comments().Add("{", "}");
    parser.Comments().Add("(*", "*)");
    // A line remark runs from "//" to the end-of-line mark "\r".
    parser.Comments().Add("//", "\r");
    static const QSet<QString> reserved{
        "begin",  "end",   "var",  "try",       "except",   "finally", "do", "if",   "then",  "while",  "for",
        "repeat", "until", "case", "with",      "not",      "and",     "or", "xor",  "div",   "mod",    "shl",
        "shr",    "is",    "as",   "procedure", "function", "program", "to", "step", "const", "forward"};
    // Accepts an identifier unless its lower-cased text is reserved, so "Begin" is refused. When
    // the node's parent and grandparent are the same nonterminal, though, it is accepted whatever
    // its text.
    parser.NoTerminals().Items(noId)->OnAcceptNode = [](TNoTerminalNode* node) {
        TNoTerminalNode* parent = node->ParentNode();
        TNoTerminalNode* grand = parent ? parent->ParentNode() : nullptr;
        if (parent && grand && parent->NoTerminalIndex() == grand->NoTerminalIndex()) return true;
        return !reserved.contains(node->InputTokenView().toString().toLower());
    };
}

// About `lines` lines of script: routines of loops, conditions, calls, strings and
// remarks, then a main block calling them.
QStringList generateScript(int lines) {
    QStringList s;
    s << "program Generated;"
      << "uses Math;"
      << "const Factor = 2.5;"
      << "var Total, Count: Integer;"
      << "    Names: array[0..9] of String;"
      << "";
    int routine = 0;
    // Header lines are 6 and each routine adds 28. For 5000 lines, 178 routines reach 4990 lines,
    // the first size not below 4980; the main block's two opening lines make 4992.
    while (s.size() < lines - 20) {
        const QString n = QString::number(routine++);
        s << "function Compute" + n + "(a, b: Integer; var c): Double;"
          << "var i, j: Integer;"
          << "    text: String;"
          << "begin"
          << "  // running sum of the products"
          << "  Result := 0;"
          << "  for i := 0 to a - 1 do"
          << "  begin"
          << "    j := (i * b + 3) mod 7;"
          << "    if (j > 2) and not (i = b) then"
          << "      Result := Result + j * Factor"
          << "    else"
          << "      Result := Result - Sqrt(Abs(j - 1.5e1));"
          << "  end;"
          << "  text := 'value of ' + IntToStr(a) + ' isn''t ' + #13#10;"
          << "  while Length(text) > 10 do text := Copy(text, 2, Length(text) - 1);"
          << "  case a of"
          << "    1, 2: c := $FF;"
          << "    3: c := VORN.GetProperty('Area.Size') { host call };"
          << "  else c := Names[a mod 10]"
          << "  end;"
          << "  try"
          << "    Count := Count + 1;"
          << "  finally"
          << "    Total := Total + Round(Result);"
          << "  end;"
          << "end;"
          << "";
    }
    s << "begin"
      << "  Total := 0;";
    // Calls routines in order until one line is left for "end."; for 5000 that is seven calls,
    // reaching 4999.
    for (int i = 0; i < routine && s.size() < lines - 1; ++i)
        s << "  Total := Total + Round(Compute" + QString::number(i) + "(" + QString::number(i % 13) +
                 ", 3, Count));";
    // Pads with statements only when there are too few routines to fill the rest; for 5000 nothing
    // is added.
    while (s.size() < lines - 1)
        s << "  Count := Count + 1;";
    s << "end.";
    return s;
}

void BM_ParsePascalScript5000Lines(benchmark::State& state) {
    TatSyntaxParser parser;
    setUpPascal(parser);
    const QStringList source = generateScript(5000);
    parser.SetStrings(source);
    for (auto _ : state) {
        // The parser keeps the strings set above, so every iteration parses the same text.
        const TParsingResults r = parser.CheckLanguage();
        if (r.Result != srCorrect) state.SkipWithError("the generated script does not parse");
        benchmark::DoNotOptimize(parser.Node());
    }
    state.counters["lines"] = static_cast<double>(source.size());
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
    // time, giving lines parsed per second.
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(source.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["branches"] = static_cast<double>(parser.BranchCount());
}
BENCHMARK(BM_ParsePascalScript5000Lines)->Unit(benchmark::kMillisecond);

void BM_ScanTree5000Lines(benchmark::State& state) {
    TatSyntaxParser parser;
    setUpPascal(parser);
    parser.SetStrings(generateScript(5000));
    // Parsed once outside the loop; only the scans of that tree are timed.
    parser.CheckLanguage();
    int visited = 0;
    // Every nonterminal gets the same counting callback, so visited grows by one for each node a
    // scan reaches.
    for (int i = 0; i < parser.NoTerminals().Count(); ++i)
        parser.NoTerminals().Items(i)->AssignNodeScanningEvents([&](TNoTerminalNode*) { ++visited; },
                                                                nullptr);
    for (auto _ : state) {
        parser.ScanSyntaxTree();
        benchmark::DoNotOptimize(visited);
    }
    // visited accumulates over all iterations, so it is divided by their number to give the nodes
    // per scan.
    state.counters["nodes"] = static_cast<double>(visited) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScanTree5000Lines)->Unit(benchmark::kMillisecond);

void BM_NestedExpression2000Deep(benchmark::State& state) {
    TatSyntaxParser parser;
    setUpPascal(parser);
    // 2,000 opening brackets around a 1, then 2,000 closing ones; an iteration that reports the
    // text as correct is flagged as a failure.
    parser.SetStrings({"begin", "  x := " + QString(2000, u'(') + "1" + QString(2000, u')') + ";", "end."});
    for (auto _ : state) {
        const TParsingResults r = parser.CheckLanguage();
        if (r.Result == srCorrect) state.SkipWithError("a 2,000-deep expression was accepted");
        benchmark::DoNotOptimize(r.MaxInputPos);
    }
}
BENCHMARK(BM_NestedExpression2000Deep)->Unit(benchmark::kMicrosecond);

// Each iteration constructs a new parser as well as loading the grammar, so construction is part
// of the timing.
void BM_LoadPascalGrammar(benchmark::State& state) {
    for (auto _ : state) {
        TatSyntaxParser parser;
        parser.SetGrammarText(reVOZOZA_GRAMMAR());
        benchmark::DoNotOptimize(&parser.NoTerminals().Program());
    }
}
BENCHMARK(BM_LoadPascalGrammar)->Unit(benchmark::kMicrosecond);

} // namespace

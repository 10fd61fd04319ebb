// The editor's Pascal highlighter on a 9,600-line script: styling the whole
// text once (a loaded script scrolled to its end), and a keystroke in the
// middle of it, after which the editor restyles from the edited line to the
// end of a 50-line page.

#include "ide/script_editor.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace vorn::ide::bench {
namespace {

using Sci = QsciScintillaBase;
constexpr int kLines = 9600;
constexpr int kPage = 50;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_pascal_lexer";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

QStringList script() {
    const QStringList block = {
        "procedure Check%1(const AName: string; ACount: Integer);",
        "var",
        "  i: Integer; { loop counter }",
        "begin",
        "  for i := 1 to ACount do",
        "  begin",
        "    (* the host logs each step *)",
        "    vorn.Log('Step ' + IntToStr(i) + \" of \" + AName); // \"it's\"",
        "    if i mod $10 = 0 then vorn.SetProperty('Ratio', 1.5e-3 * i);",
        "  end;",
        "  try",
        "    case ACount of 1: vorn.Log('one'); end;",
        "  finally",
        "  end;",
        "end;",
        "",
    };
    QStringList lines;
    for (int n = 0; lines.size() < kLines; ++n)
        for (const QString& line : block)
            lines << (line.contains(u'%') ? line.arg(n) : line);
    return lines;
}

void StyleWholeScript(benchmark::State& state) {
    ensureApplication();
    ScriptEditor editor;
    editor.setLines(script());
    for (auto _ : state)
        editor.SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(StyleWholeScript)->Unit(benchmark::kMillisecond);

void RestylePageAfterKeystroke(benchmark::State& state) {
    ensureApplication();
    ScriptEditor editor;
    editor.setLines(script());
    editor.SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    const int line = kLines / 2;
    const long pageEnd = editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line + kPage);
    for (auto _ : state) {
        // A "{" comments out the rest of the text, its removal brings it back.
        editor.insertAt(QStringLiteral("{"), line, 0);
        editor.SendScintilla(Sci::SCI_COLOURISE, editor.SendScintilla(Sci::SCI_GETENDSTYLED), pageEnd);
        editor.setSelection(line, 0, line, 1);
        editor.removeSelectedText();
        editor.SendScintilla(Sci::SCI_COLOURISE, editor.SendScintilla(Sci::SCI_GETENDSTYLED), pageEnd);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(RestylePageAfterKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vorn::ide::bench

// vorn-script end to end: the program's options and exit statuses.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/resource.h>

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program in `process` with `input` as its standard input (then
// closed) and waits for its end.
Result finishRun(QProcess& process, const QStringList& arguments, const QByteArray& input = {}) {
    process.start(QStringLiteral(VORN_SCRIPT_PROGRAM), arguments);
    process.write(input);
    process.closeWriteChannel();
    Result r;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// Runs the program with `input` as its standard input, in `folder` when one
// is given.
Result runProgram(const QStringList& arguments, const QByteArray& input = {}, const QString& folder = {}) {
    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    return finishRun(process, arguments, input);
}

// Runs the program with its memory capped: a sanitizer build fails every
// allocation larger than the cap (its own start-up needs far more address
// space than any cap would leave), any other build gets the cap as its limit
// of data memory (heap and private mappings).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMemoryCap = 32;
#else
constexpr int kMemoryCap = 256;
#endif
Result runCapped(const QStringList& arguments, int capMegabytes) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#if defined(__SANITIZE_ADDRESS__)
    const QString options = environment.value("ASAN_OPTIONS");
    environment.insert(
        "ASAN_OPTIONS",
        options + (options.isEmpty() ? "" : ":") +
            QString("allocator_may_return_null=1:max_allocation_size_mb=%1").arg(capMegabytes));
#else
    process.setChildProcessModifier([capMegabytes] {
        const rlimit cap{rlim_t(capMegabytes) << 20, rlim_t(capMegabytes) << 20};
        setrlimit(RLIMIT_DATA, &cap);
    });
#endif
    process.setProcessEnvironment(environment);
    return finishRun(process, arguments);
}

TEST(VornScript, HelpAndBadArguments) {
    Result help = runProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("usage: vorn-script [--language pascal|basic] [--entry NAME] [--globals] "
                                    "[--project FILE --item ID] FILE\n"));

    const struct {
        QStringList arguments;
        const char* firstLine;
    } cases[] = {
        {{}, "vorn-script: no script file given"},
        {{"--entry"}, "vorn-script: option '--entry' needs a value"},
        {{"--language", "cobol", "x.pas"}, "vorn-script: unknown language 'cobol' (pascal or basic)"},
        {{"--item", "1", "x.pas"}, "vorn-script: --project and --item go together"},
    };
    for (const auto& c : cases) {
        Result r = runProgram(c.arguments);
        EXPECT_EQ(r.status, 64) << c.firstLine;
        EXPECT_EQ(r.err.section('\n', 0, 0), c.firstLine);
        EXPECT_TRUE(r.err.contains("usage: vorn-script"));
    }
}

// Writes a script into a temporary folder.
class VornScriptRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString script(const char* text) {
        const QString path = dir.filePath("script.pas");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
};

constexpr const char* kCounter = "var\n"
                                 "  Count: integer;\n"
                                 "  Name: string;\n"
                                 "  List: array[2];\n"
                                 "\n"
                                 "procedure Bump;\n"
                                 "begin\n"
                                 "  Count := Count + 5;\n"
                                 "end;\n"
                                 "\n"
                                 "begin\n"
                                 "  Count := 10;\n"
                                 "  Name := 'abc';\n"
                                 "  List[1] := 7;\n"
                                 "end.\n";

TEST_F(VornScriptRun, MainBlockAndGlobalsInDeclarationOrder) {
    Result r = runProgram({"--globals", script(kCounter)});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    // An array is shown as VarContent shows what VarToStr refuses.
    EXPECT_EQ(r.out, "Count = 10\nName = abc\nList = (unknown)\n");
}

TEST_F(VornScriptRun, EntryRoutineInAnyCaseRunsWithoutTheMainBlock) {
    Result r = runProgram({"--entry", "BUMP", "--globals", script(kCounter)});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Only the global initialisation ran before Bump: Count was Null.
    EXPECT_EQ(r.out.section('\n', 0, 0), "Count = ");
}

TEST_F(VornScriptRun, CompileErrorLineAndStatus1) {
    Result r = runProgram({"--globals", script("begin\n  X := 1;\nend.\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Script Error => Unknown identifier or variable is not declared: 'X' in row: 2, col: 4\n");
    EXPECT_EQ(r.out, "");

    // Script forms cannot be built here: the directive reads its form file
    // (found in the current folder) and is refused where it stands.
    QFile form(dir.filePath("main.form"));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    form.write("object Main: TMain\nend\n");
    form.close();
    const QString formScript = script("var N: Integer;\n{$FORM TMain, main.form}\nbegin\nend.\n");
    r = runProgram({formScript}, {}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.endsWith("to the uses clause of your application in row: 2, col: 1\n"))
        << r.err.toStdString();
    form.remove();
    r = runProgram({formScript}, {}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Script Error => Cannot find form file \"main.form\". in row: 0, col: 0\n");
}

TEST_F(VornScriptRun, RuntimeErrorLineAndStatus2) {
    const QString file = script("var\n  A, B: integer;\nbegin\n  B := 0;\n  A := 1 div B;\nend.\n");
    Result r = runProgram({"--globals", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("Script Error => Division by zero")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(" in row: 5, col: 14\n")) << r.err.toStdString();
    EXPECT_EQ(r.out, "");

    // Global declarations run before the main block: their errors name them too.
    r = runProgram({script("const\n  A = 2;\n  C = A mod 0;\nbegin\nend.\n")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.endsWith(" in row: 3, col: 13\n")) << r.err.toStdString();

    // An unknown entry routine fails before anything runs: row 0, col 0.
    r = runProgram({"--entry", "Missing", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Script Error => Subroutine 'Missing' does not exist in script in row: 0, col: 0\n");
}

// An error the script catches is not the failure it ends in later: the run
// reports that failure as it would without the caught error before it.
TEST_F(VornScriptRun, CaughtErrorIsNotReportedForALaterFailure) {
    for (const char* failure : {"  abort;\n", "  Interpret('O.Free;');\n"}) {
        const std::string start = "var\n  O: Variant;\nbegin\n  O := 5;";
        const std::string tail = std::string("\n") + failure + "end.\n";
        const Result alone = runProgram({script((start + tail).c_str())});
        const Result r = runProgram({script((start + " try O.Free; except end;" + tail).c_str())});
        EXPECT_EQ(alone.status, 2) << failure;
        EXPECT_EQ(r.status, alone.status) << failure;
        EXPECT_EQ(r.err.toStdString(), alone.err.toStdString()) << failure;
    }
}

TEST_F(VornScriptRun, ExternalCallsAreRefusedAtRunTime) {
    const QString file = script("function abs(X: Integer): Integer; cdecl; external 'libc.so.6';\n"
                                "var N: Integer;\nbegin\n  N := abs(-3);\nend.\n");
    Result r = runProgram({file});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith(
        "Script Error => Cannot call external function \"@abs\". DLL calls not allowed in scripter."))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(" in row: 4, col: 15\n")) << r.err.toStdString();
}

TEST_F(VornScriptRun, ObjectsAreFreedAndLoopsLeaveFinallyBlocks) {
    Result r = runProgram({"--globals", script("var\n  O: TObject;\n  N, I: Integer;\nbegin\n"
                                               "  O := TObject.Create;\n  O.Free;\n  N := 0;\n"
                                               "  for I := 1 to 3000 do\n    try\n      if I > 2 then break;\n"
                                               "    finally\n      N := N + 1;\n    end;\nend.\n")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("N = 3\n")) << r.out.toStdString();
}

// Free called on no object (a freed one, or nil), bound late, is refused as
// a method call; a typed reference to nil frees nothing.
TEST_F(VornScriptRun, FreeOnNoObjectIsRefusedAsAMethodCall) {
    const struct {
        const char* source;
        int status;
        const char* position;
    } cases[] = {
        {"var\n  O;\nbegin\n  O := TObject.Create;\n  O.Free;\n  O.Free;\nend.\n", 2, " in row: 6, col: 9\n"},
        {"var\n  O;\nbegin\n  O := nil;\n  O.Free;\nend.\n", 2, " in row: 5, col: 9\n"},
        {"var\n  O: TObject;\nbegin\n  O := nil;\n  O.Free;\nend.\n", 0, ""},
    };
    for (const auto& c : cases) {
        Result r = runProgram({script(c.source)});
        EXPECT_EQ(r.status, c.status) << c.source;
        if (c.status == 0) continue;
        EXPECT_TRUE(r.err.startsWith("Script Error => Object or Record required to access method: 'Free'."))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(c.position)) << r.err.toStdString();
    }
}

// A script of many routines, as the compile benchmark generates them, whose
// main block is `main` (on the script's last two lines).
std::string manyRoutines(int count, const std::string& main) {
    std::string text = "var\n  Answer, I, Size: integer;\n  S: string;\n\n";
    for (int k = 1; k <= count; ++k) {
        const std::string n = std::to_string(k);
        text += "function F" + n + "(A, B: integer): integer;\nvar\n  T, U: integer;\nbegin\n";
        text += "  T := A * " + n + " + B;\n  if T > 1000 then\n    T := T mod 1000\n  else\n    T := T + " +
                n + ";\n";
        text += "  U := 0;\n  while U < 3 do\n  begin\n    T := T + U * 2;\n    U := U + 1;\n  end;\n";
        text +=
            "  case T mod 3 of\n    0: T := T + 1;\n    1: T := T - 1;\n  else\n    T := T * 2;\n  end;\n";
        text += "  Result := T + " + std::to_string(k % 7) + ";\nend;\n\n";
    }
    return text + "begin\n" + main + "\nend.\n";
}

// Compiling a large script and building large values take the heap far past
// what the set-up and small scripts use (the host gives that part huge pages
// where it can) and the parse tree through many node slabs: the run ends,
// fails at run time and fails to compile just as a small one does.
TEST_F(VornScriptRun, LargeScriptsAndValuesRunAndFailAsSmallOnes) {
    // The row of the main block's last statement: 4 lines of globals, 24 a
    // routine, then "begin".
    constexpr int kRoutines = 400;
    const QString row = QString(" in row: %1, ").arg(4 + kRoutines * 24 + 2);
    Result r =
        runProgram({"--globals", script(manyRoutines(kRoutines, "  S := 'xy';\n"
                                                                "  for I := 1 to 20 do\n    S := S + S;\n"
                                                                "  Size := Length(S);\n  S := '';\n"
                                                                "  for I := 1 to 20 do\n    S := S + 'xy';\n"
                                                                "  Answer := F1(1, 2) + F400(3, 4);")
                                            .c_str())});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Answer = 222\nI = 21\nSize = 2097152\nS = " + QString("xy").repeated(20) + "\n");

    r = runProgram(
        {script(manyRoutines(kRoutines, "  Answer := F1(1, 2) div (F400(3, 4) - F400(3, 4));").c_str())});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("Script Error => Division by zero")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(row)) << r.err.toStdString();

    r = runProgram({script(manyRoutines(kRoutines, "  Answer := F1(1, 2) + X;").c_str())});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.toStdString(),
              ("Script Error => Unknown identifier or variable is not declared: 'X'" + row + "col: 25\n")
                  .toStdString());
}

constexpr const char* kBasicCounter = "dim Count as Integer, Name\n"
                                      "private List = [1, 2]\n"
                                      "\n"
                                      "sub Bump(byref n)\n"
                                      "  n = n + 5\n"
                                      "end sub\n"
                                      "\n"
                                      "Count = 10\n"
                                      "Bump(Count)\n"
                                      "Name = \"abc\" & Count ' a remark\n"
                                      "REM another remark\n";

TEST_F(VornScriptRun, BasicScriptRunsItsMainBlockAndShowsItsGlobals) {
    Result r = runProgram({"--language", "basic", "--globals", script(kBasicCounter)});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Count = 15\nName = abc15\nList = (unknown)\n");

    r = runProgram({"--language", "basic", "--entry", "bump", "--globals", script(kBasicCounter)});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("Script Error => ")) << r.err.toStdString();
}

TEST_F(VornScriptRun, BasicScriptsCallTheRoutineLibraries) {
    Result r = runProgram(
        {"--language", "basic", "--globals",
         script("dim s\ns = UpperCase(\"abc\") & IntToStr(Round(2.6)) & Copy(\"hello\", 2, 3)\n")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "s = ABC3ell\n");
}

TEST_F(VornScriptRun, BasicCompileAndRuntimeErrors) {
    Result r = runProgram({"--language", "basic", script("dim A\nA = 1\nB = 2\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Script Error => Unknown identifier or variable is not declared: 'B' in row: 3, col: 2\n");

    r = runProgram({"--language", "basic", script("dim A\nfor A = 1 to 2\n  exit do\nnext\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Script Error => Invalid EXIT in row: 3, col: 9\n");

    r = runProgram({"--language", "basic", script("dim A, B = 0\nA = 1 div B\n")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("Script Error => Division by zero")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(" in row: 2, col: 11\n")) << r.err.toStdString();
}

constexpr const char* kDialogs = "var\n"
                                 "  Answered: boolean;\n"
                                 "  Name: string;\n"
                                 "begin\n"
                                 "  ShowMessage('Hello');\n"
                                 "  Name := 'nobody';\n"
                                 "  Answered := InputQuery('Visit', 'Inspector?', Name);\n"
                                 "  ShowMessage('Inspector: ' + Name);\n"
                                 "end.\n";

TEST_F(VornScriptRun, DialogsUseStandardOutputAndInput) {
    const QString file = script(kDialogs);
    Result r = runProgram({"--globals", file}, "Ann Lee\r\nnot read\n");
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    // Messages come in order with the globals printed after the run.
    EXPECT_EQ(r.out.toStdString(),
              "Hello\nVisit: Inspector?\nInspector: Ann Lee\nAnswered = True\nName = Ann Lee\n");

    // At the end of the input the query is cancelled and the value kept.
    r = runProgram({"--globals", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "Hello\nVisit: Inspector?\nInspector: nobody\nAnswered = False\nName = nobody\n");
}

TEST_F(VornScriptRun, MessagesBeforeARuntimeErrorAreKept) {
    Result r = runProgram({script("begin\n  ShowMessage('before');\n  Raise('stop');\nend.\n")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_TRUE(r.err.startsWith("Script Error => stop")) << r.err.toStdString();
}

// Output far beyond the stream and pipe buffers arrives whole before the
// program ends, after a run that ends well and after one that fails.
TEST_F(VornScriptRun, LongOutputArrivesWholeBeforeTheExit) {
    const QString text = QString("xy").repeated(1 << 16);
    const std::string build = "var\n  S: string;\n  I: integer;\nbegin\n  S := 'xy';\n"
                              "  for I := 1 to 16 do\n    S := S + S;\n";
    Result r = runProgram({"--globals", script((build + "  I := 0;\nend.\n").c_str())});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "S = " + text + "\nI = 0\n");

    r = runProgram({script((build + "  ShowMessage(S);\n  Raise('stop');\nend.\n").c_str())});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, text + "\n");
    EXPECT_TRUE(r.err.startsWith("Script Error => stop")) << r.err.toStdString();
}

// A text built by "+" (or Basic's "&") stops at 64 Mi characters, as the
// results of library routines do: the doubling that would pass it fails with
// "Out of memory", which a script may catch.
TEST_F(VornScriptRun, ConcatenationStopsAtTheLongestTextAScriptMayBuild) {
    const struct {
        const char* language;
        const char* source;
    } cases[] = {
        {"pascal", "var\n  S: string;\n  I, Size: integer;\n  Failed: boolean;\nbegin\n  S := 'xy';\n"
                   "  Failed := False;\n  try\n    for I := 1 to 40 do\n      S := S + S;\n  except\n"
                   "    Failed := True;\n  end;\n  Size := Length(S);\n  S := '';\nend.\n"},
        {"basic", "dim S, I, Size, Failed\nS = \"xy\"\nFailed = False\ntry\n  for I = 1 to 40\n"
                  "    S = S & S\n  next\ncatch\n  Failed = True\nend try\nSize = Length(S)\nS = \"\"\n"},
    };
    for (const auto& c : cases) {
        Result r = runProgram({"--language", c.language, "--globals", script(c.source)});
        EXPECT_EQ(r.status, 0) << c.language << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("I = 26\n")) << c.language << ": " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Size = 67108864\n")) << c.language << ": " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QRegularExpression("Failed = (True|-1)\n"))) << c.language;
    }
}

// A text that doubles until memory runs out ends the run with the error
// "Out of memory" and status 2: the failed run's values are let go when the
// report needs their memory.
TEST_F(VornScriptRun, RunningOutOfMemoryIsARuntimeError) {
    Result r = runCapped({script("var\n  S: string;\n  I: integer;\nbegin\n  S := 'xy';\n"
                                 "  for I := 1 to 40 do\n    S := S + S;\nend.\n")},
                         kMemoryCap);
    EXPECT_EQ(r.status, 2) << r.err.left(500).toStdString();
    // (A sanitizer build warns of the failed allocation first.)
    EXPECT_TRUE(r.err.contains("Script Error => Out of memory")) << r.err.left(500).toStdString();
    EXPECT_TRUE(r.err.endsWith(" in row: 7, col: 14\n")) << r.err.right(200).toStdString();
}

// The example scripts/run starts when given no arguments.
TEST(VornScript, HelloExample) {
    Result r = runProgram({"--globals", QStringLiteral(VORN_EXAMPLES_DIR "/hello.pas")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.toStdString(), "Hello from VORN IDE\n"
                                   "The squares of 1 to 10 add up to 385\n"
                                   "Greeting = Hello from VORN IDE\n"
                                   "SumOfSquares = 385\n");
}

TEST(VornScript, UnreadableScript) {
    QTemporaryDir dir;
    Result r = runProgram({dir.filePath("missing.pas")});
    EXPECT_EQ(r.status, 66);
    EXPECT_TRUE(r.err.startsWith("vorn-script: cannot read ")) << r.err.toStdString();
}

} // namespace

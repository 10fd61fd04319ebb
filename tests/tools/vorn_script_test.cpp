// vorn-script end to end: the program's options and exit statuses.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result runProgram(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VORN_SCRIPT_PROGRAM), arguments);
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

TEST(VornScript, UnreadableScript) {
    QTemporaryDir dir;
    Result r = runProgram({dir.filePath("missing.pas")});
    EXPECT_EQ(r.status, 66);
    EXPECT_TRUE(r.err.startsWith("vorn-script: cannot read ")) << r.err.toStdString();
}

} // namespace

/*
 * Turns the vorn-script command line into run options and supplies its help text.
 * ParseScriptHostArguments reads the arguments in a single pass: it sets the flags, reads the
 * values of the four options that take one, and collects every other argument as a script file.
 * The first unknown option or bad value stops the parse and returns an error message. After the
 * loop, a help request is returned before any other check; otherwise `--project` and `--item` must
 * come as a pair, and exactly one file must be named.
 */
#include "tools/vorn-script/script_host_options.h"

namespace vorn {

QString ScriptHostUsage() {
    return QStringLiteral("usage: vorn-script [--language pascal|basic] [--entry NAME] [--globals] "
                          "[--project FILE --item ID] FILE\n"
                          "Compiles FILE as the IDE does and runs its main block, or the routine NAME.\n"
                          "  --language   the script's language (default pascal)\n"
                          "  --entry      the routine to run instead of the main block\n"
                          "  --globals    afterwards print each global variable as \"name = value\"\n"
                          "  --debug      run as the IDE runs a script: with its yield hook attached\n"
                          "  --project, --item  run against an item of a project (host objects)\n"
                          "  --bench-sample  register the object BenchSample of the host-call benchmark\n"
                          "Exit status: 0 done, 1 compile error, 2 run-time error, 64 bad arguments,\n"
                          "66 unreadable script, 70 the engine cannot run the script.\n");
}

ParsedScriptHostArguments ParseScriptHostArguments(const QStringList& arguments) {
    ParsedScriptHostArguments parsed;
    ScriptHostOptions& o = parsed.options;
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" and anything after "--" count as files, so a script named "-x.pas" can still
        // be given after "--".
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            files << argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        if (argument == u"--help" || argument == u"-h") {
            parsed.help = true;
            continue;
        }
        if (argument == u"--globals") {
            o.globals = true;
            continue;
        }
        if (argument == u"--debug") {
            o.debug = true;
            continue;
        }
        if (argument == u"--bench-sample") {
            o.benchSample = true;
            continue;
        }
        QString name = argument;
        QString value;
        bool hasValue = false;
        // The check is eq > 0, so a leading "=" is not split. For example, "--entry=Main" gives
        // the name "--entry" and the value "Main". "--entry=" gives an empty value that still
        // counts as given, so the next argument is not consumed.
        if (const qsizetype eq = argument.indexOf(u'='); eq > 0) {
            name = argument.left(eq);
            value = argument.mid(eq + 1);
            hasValue = true;
        }
        const bool takesValue =
            name == u"--language" || name == u"--entry" || name == u"--project" || name == u"--item";
        // A flag written with a value, such as "--globals=1", ends up here, and the whole argument
        // is reported as unknown.
        if (!takesValue) {
            parsed.error = QStringLiteral("unknown option '%1'").arg(argument);
            return parsed;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                parsed.error = QStringLiteral("option '%1' needs a value").arg(name);
                return parsed;
            }
            // The next argument is taken as the value even when it starts with "-", so "--entry
            // --globals" sets the entry to "--globals".
            value = arguments[++i];
        }
        if (name == u"--language") {
            if (value.compare(QStringLiteral("pascal"), Qt::CaseInsensitive) == 0) {
                o.language = slPascal;
            } else if (value.compare(QStringLiteral("basic"), Qt::CaseInsensitive) == 0) {
                o.language = slBasic;
            } else {
                parsed.error = QStringLiteral("unknown language '%1' (pascal or basic)").arg(value);
                return parsed;
            }
        } else if (name == u"--entry") {
            if (value.isEmpty()) {
                parsed.error = QStringLiteral("option '--entry' needs a routine name");
                return parsed;
            }
            o.entry = value;
        } else if (name == u"--project") {
            o.project = value;
        } else {
            o.item = value;
        }
    }
    // Help skips the file and pairing checks, so "--help" works with no file given. An error found
    // earlier in the loop has already been returned.
    if (parsed.help) return parsed;
    // Empty values count as absent, so "--project=" with no "--item" passes this check.
    if (o.project.isEmpty() != o.item.isEmpty()) {
        parsed.error = QStringLiteral("--project and --item go together");
        return parsed;
    }
    if (files.size() != 1) {
        // For example, "a.pas b.pas" gives "one script file only, got 2".
        parsed.error = files.isEmpty() ? QStringLiteral("no script file given")
                                       : QStringLiteral("one script file only, got %1").arg(files.size());
        return parsed;
    }
    o.file = files.front();
    return parsed;
}

} // namespace vorn

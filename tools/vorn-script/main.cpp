// vorn-script: the console host of the script engine (its test and benchmark
// driver). See script_host_options.cpp for the command line.

#include "engine/scripting/scripter_startup.h"
#include "tools/vorn-script/script_host.h"

#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace vorn;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const ParsedScriptHostArguments parsed = ParseScriptHostArguments(arguments);
    if (parsed.help) {
        out << ScriptHostUsage();
        return kScriptDone;
    }
    if (!parsed.error.isEmpty()) {
        err << "vorn-script: " << parsed.error << '\n' << ScriptHostUsage();
        return kScriptBadArguments;
    }

    // Process-wide set-up: the engine (libraries, dialects). The user's
    // number and date conventions are read from the system locale when a
    // script first formats or parses a value.
    StartScriptEngine();
    return RunScriptHost(parsed.options, out, err);
}

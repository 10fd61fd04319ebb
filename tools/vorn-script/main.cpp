// vorn-script: the console host of the script engine (its test and benchmark
// driver). See script_host_options.cpp for the command line.

#include "engine/scripting/scripter_startup.h"
#include "tools/vorn-script/script_host.h"

#include <QTextStream>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
    using namespace vorn;
#if defined(__GLIBC__)
    // The heap grows by at least 1 MB at a time and keeps that much when it
    // shrinks. Without it a script that builds and drops large values
    // (strings, arrays) returns the pages at the top of the heap to the
    // system and faults them in again, one system call and one page fault
    // at a time; both are expensive where the tool runs sandboxed. Pages
    // reserved but never touched cost no memory.
    mallopt(M_TOP_PAD, 1 << 20);
#endif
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

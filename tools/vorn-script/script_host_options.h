#pragma once

// The command line of vorn-script:
//   vorn-script [--language pascal|basic] [--entry NAME] [--globals]
//               [--debug] [--project FILE --item ID] FILE

#include "engine/scripting/scripter.h"

#include <QString>
#include <QStringList>

namespace vorn {

struct ScriptHostOptions {
    TScriptLanguage language = slPascal;
    QString entry; // empty: the main block
    bool globals = false;
    QString project; // with `item`: the project the host objects serve
    QString item;
    QString file;
    bool benchSample = false; // the host-call benchmark's sample object
    // Runs as the IDE runs a script: the debugger's trap word armed with the
    // yield hook of the IDE's run controller.
    bool debug = false;
};

struct ParsedScriptHostArguments {
    ScriptHostOptions options;
    bool help = false;
    QString error; // empty when the arguments are usable
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "="; "--" ends the options.
ParsedScriptHostArguments ParseScriptHostArguments(const QStringList& arguments);

QString ScriptHostUsage();

} // namespace vorn

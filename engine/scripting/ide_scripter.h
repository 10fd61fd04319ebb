#pragma once

#include "engine/scripting/scripter.h"

#include <QString>

namespace vorn {

// Sets up a scripter with the IDE's settings: Pascal (or `language`),
// short-circuit Boolean evaluation, OptionExplicit, compiled code not saved,
// no script files as libraries, the default search path, no execution hook;
// then the scripter is loaded (OnGlobalScripterLoaded).
// The IDE and the console host share it, so a script behaves the same in both.
void ApplyIdeScripterSettings(TraDizedier& scripter, TScriptLanguage language = slPascal);

// The IDE's error line: "Script Error => <message> in row: <row>, col: <col>".
QString ScriptErrorLine(const QString& message, int row, int col);

} // namespace vorn

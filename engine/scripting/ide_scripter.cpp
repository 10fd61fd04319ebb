#include "engine/scripting/ide_scripter.h"

#include "engine/runtime/virtual_machine.h"

namespace vorn {

QString ScriptErrorLine(const QString& message, int row, int col) {
    // One substitution pass: markers such as "%1" inside the message (a format
    // text, a script's own exception text) stay as they are.
    return QStringLiteral("Script Error => %1 in row: %2, col: %3")
        .arg(message, QString::number(row), QString::number(col));
}

void ApplyIdeScripterSettings(TraDizedier& scripter, TScriptLanguage language) {
    scripter.SetDefaultLanguage(language);
    scripter.SetShortBooleanEval(true);
    scripter.SetOptionExplicit(true);
    scripter.SetSaveCompiledCode(false);
    scripter.LibOptions().UseScriptFiles = false;
    scripter.LibOptions().SearchPath = {QStringLiteral("$(CURDIR)"), QStringLiteral("$(APPDIR)")};
    // The first script was made in the scripter's default language; another
    // language needs a script unit of its own dialect.
    if (language != slPascal) scripter.SetCurrentScript(scripter.AddScript(language));
    if (scripter.CurrentScript() && scripter.CurrentScript()->VirtualMachine())
        scripter.CurrentScript()->VirtualMachine()->SetCallExecHookEvent(false);
    // Its settings are complete, as when the window that holds it was loaded.
    scripter.Loaded();
}

} // namespace vorn

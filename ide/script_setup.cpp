/*
 * Sets up the IDE's scripter, removes a fixed list of routines and classes from its registry, and
 * supplies the script the editor starts with. The sandbox lists are plain name lists, and
 * ApplyScriptSandbox is the only code here that acts on them. A name the scripter does not know is
 * skipped, so the sandbox can run against any set of registrations.
 */
#include "ide/script_setup.h"

#include "engine/scripting/ide_scripter.h"

namespace vorn::ide {

// Only forwards to ApplyIdeScripterSettings, which holds the actual settings.
void ConfigureIdeScripter(TraDizedier& scripter) {
    ApplyIdeScripterSettings(scripter);
}

QStringList SandboxRoutineNames() {
    return {QStringLiteral("AssignFile"),
            QStringLiteral("Reset"),
            QStringLiteral("Rewrite"),
            QStringLiteral("Append"),
            QStringLiteral("CloseFile"),
            QStringLiteral("Write"),
            QStringLiteral("WriteLn"),
            QStringLiteral("ReadLn"),
            QStringLiteral("EOF"),
            QStringLiteral("FilePos"),
            QStringLiteral("FileSize"),
            QStringLiteral("CreateOleObject"),
            QStringLiteral("GetActiveOleObject"),
            QStringLiteral("Machine"),
            QStringLiteral("Scripter"),
            QStringLiteral("ChDir")};
}

QStringList SandboxClassNames() {
    return {QStringLiteral("TComponent"),          QStringLiteral("TForm"),
            QStringLiteral("TCustomForm"),         QStringLiteral("TControl"),
            QStringLiteral("TWinControl"),         QStringLiteral("TPersistent"),
            QStringLiteral("TScrollingWinControl")};
}

// Routines are looked up only in the system library, and classes only in the scripter's class
// registry. Without a system library the classes are still removed. One call removes at most 23
// entries: 16 routines and 7 classes.
int ApplyScriptSandbox(TatCustomScripter& scripter) {
    int removed = 0;
    if (TatClass* library = scripter.SystemLibrary()) {
        for (const QString& name : SandboxRoutineNames()) {
            // The later of two registrations is found first; only that one goes.
            if (TatMethod* method = library->MethodByName(name)) {
                library->RemoveMethod(method);
                ++removed;
            }
        }
    }
    for (const QString& name : SandboxClassNames()) {
        if (TatClass* cls = scripter.ClassByName(name)) {
            scripter.Classes().RemoveClass(cls);
            ++removed;
        }
    }
    return removed;
}

// Each entry becomes one editor line, and the empty QString gives the blank line between the two
// functions. DoSomething comes before Calculate, which calls it.
QStringList InitialScriptLines() {
    return {
        QStringLiteral("function DoSomething;"),
        QStringLiteral("begin"),
        QStringLiteral(
            "    vorn.LogString(vorn.TableLookupDual('duct sealing electricity', 'boiler', 'ccf'));"),
        QStringLiteral("end;"),
        QString(),
        QStringLiteral("// function Calculate is called by VORN"),
        QStringLiteral("function Calculate;"),
        QStringLiteral("begin"),
        QStringLiteral("    result := vorn.GetProperty('Ductless Type');"),
        QStringLiteral("    vorn.LogString(result);"),
        QStringLiteral("    DoSomething;"),
        QStringLiteral("end;"),
    };
}

} // namespace vorn::ide

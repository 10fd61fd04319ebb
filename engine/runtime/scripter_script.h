#pragma once

// What the scripter needs of a script unit. The compiler's script units
// implement it; the scripter creates them through the factory installed at
// engine start-up, so the scripter does not depend on the compiler's classes.

#include <QString>
#include <QStringList>

#include <memory>

namespace vorn {

class TatCustomScripter;
class TatVirtualMachine;
class TraDizediInfo;
class TraDizedierLibrary;
class VirtualMachineScript;
struct TSimplifiedCode;

enum TScriptLanguage : int { slPascal = 0, slBasic = 1 };

class ScripterScript {
public:
    virtual ~ScripterScript() = default;

    // The unit as its virtual machine sees it.
    virtual VirtualMachineScript* MachineScript() = 0;
    // The unit's virtual machine; null when it has none.
    virtual TatVirtualMachine* Machine() const = 0;
    virtual TScriptLanguage Language() const = 0;

    virtual const QStringList& SourceCode() const = 0;
    virtual void SetSourceCode(const QStringList& lines) = 0;
    virtual QString FileName() const = 0;
    virtual void SetFileName(const QString& fileName) = 0;
    // The unit name the script declares or was loaded as; may be empty.
    virtual QString UnitName() const = 0;
    virtual TraDizediInfo* ScriptInfo() const = 0;
    virtual TSimplifiedCode* FirstInstruction() const = 0;

    virtual bool IsDebugScript() const = 0;
    virtual bool IsCompiling() const = 0;
    virtual bool Compiled() const = 0;
    virtual bool SilentCompiled() const = 0;
    virtual void SetSilentCompiled(bool value) = 0;
    virtual void Compile() = 0;
    virtual void SilentCompile() = 0;
    // Back to the uncompiled state.
    virtual void Clear() = 0;

    virtual bool ExpandedDebugInfo() const = 0;
    virtual void ExpandDebugInfo(bool requiresCompilation) = 0;
    // 1-based row and column of a 1-based character position of the source.
    virtual void GetRowColFromSource(int position, int& row, int& col) const = 0;
    // The unit derived from another (a watch's debug script): that unit; else null.
    virtual ScripterScript* DerivedFrom() const { return nullptr; }
    // The event-handler declaration the unit writes for a routine name.
    virtual int DeclareEventHandler(const QString& /*procName*/) { return 0; }
    // Compiled code from a file (the compiled-code stream).
    virtual void LoadCodeFromFile(const QString& fileName) = 0;

    // Script units as libraries: the library this unit is registered as in its
    // scripter (null when none), and registering it under a name.
    virtual TraDizedierLibrary* RegisteredLibrary() const { return nullptr; }
    virtual TraDizedierLibrary* RegisterAsLibrary(const QString& /*name*/) { return nullptr; }
};

// Creates a script unit of a language for a scripter. Installed once at
// engine start-up by the compiler (SetScriptUnitFactory); until then a new
// scripter has no script unit and reports "Default script is not available".
using ScriptUnitFactory = std::unique_ptr<ScripterScript> (*)(TatCustomScripter& scripter,
                                                              TScriptLanguage language);
void SetScriptUnitFactory(ScriptUnitFactory factory);
ScriptUnitFactory GetScriptUnitFactory();

} // namespace vorn

#pragma once

#include "engine/model/engine_errors.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_unit.h"

#include <QFileInfo>

namespace vorn {

// A scripter reduced to what script units ask of it; errors are raised the
// way the scripter component formats them.
class TestScripter : public ScriptUnitScripter {
public:
    // As in a real scripter, classes are registered before any script's own
    // (the first member of class 0 would encode as a late-bound reference).
    TestScripter() : classes(nullptr) { classes.AddClass(QStringLiteral("TComponent")); }

    TatClasses classes;
    bool optionExplicit = true;
    bool shortBooleanEval = true;
    int beforeCompileCount = 0;
    int beforeLoadCodeCount = 0;
    int sourceChangedCount = 0;
    VirtualMachineScript* current = nullptr;

    TatClasses* machineClasses() const override { return const_cast<TatClasses*>(&classes); }
    void* defaultInstanceObject(int) const override { return nullptr; }
    bool isAnyRunning() const override { return false; }
    VirtualMachineScript* currentMachineScript() const override { return current; }
    void setCurrentMachineScript(VirtualMachineScript* script) override { current = script; }

    bool OptionExplicit() const override { return optionExplicit; }
    bool ShortBooleanEval() const override { return shortBooleanEval; }
    void BeforeCompile() override { ++beforeCompileCount; }
    void BeforeLoadCode() override { ++beforeLoadCodeCount; }
    void InternalCompileError(const QString& message, int row, int col, TraDizedi& script) override {
        const QString text = script.UnitName().isEmpty()
                                 ? message
                                 : QStringLiteral("Unit %1: %2").arg(script.UnitName(), message);
        throw EatCompileError(CompileErrorText(text, row, col));
    }
    void InternalRuntimeError(const QString& message, TraDizedi& script) override {
        int row = 0;
        int col = 0;
        if (TatVirtualMachine* machine = script.VirtualMachine())
            if (machine->CurrentInstruction())
                script.GetRowColFromInst(machine->CurrentInstruction(), row, col);
        throw EraDizedierRuntime(&script, row, col, message);
    }
    // Libraries are found unless listed as missing.
    QStringList missingLibraries;
    void* LoadLibrary(const QString& name, bool, bool silent) override {
        if (missingLibraries.contains(name, Qt::CaseInsensitive) && !silent)
            InternalError(QStringLiteral("Library '%1' not found").arg(name));
        return nullptr;
    }
    void SourceCodeChanged(TraDizedi&) override { ++sourceChangedCount; }
    // Form files are named by their path.
    QString FindFormFile(const QString& name) const override {
        return QFileInfo::exists(name) ? name : QString();
    }
};

} // namespace vorn

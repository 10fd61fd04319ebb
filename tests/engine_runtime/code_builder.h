#pragma once

// Hand-made instruction lists and a small script unit for the machine's tests.

#include "engine/model/instruction.h"
#include "engine/runtime/machine_context.h"
#include "engine/runtime/virtual_machine.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vorn::test {

// Appends instructions to a list it owns. Every instruction gets the debug
// position row = its index + 1, column = 1 + its opcode, so error texts name it.
class CodeBuilder {
public:
    TSimplifiedCode& add(TInstruction op);
    int here() const { return int(m_code.size()); }
    TSimplifiedCode& at(int index) { return *m_code.at(std::size_t(index)); }
    TSimplifiedCode* first() const { return m_code.empty() ? nullptr : m_code.front().get(); }
    int codeLine() const { return int(m_code.size()) - 1; }

    TSimplifiedCode& prepare(const QString& routine, int locals);
    TSimplifiedCode& globalPrepare(int count);
    TSimplifiedCode& pushInt(std::int64_t value);
    TSimplifiedCode& pushDouble(double value);
    TSimplifiedCode& pushString(const QString& text);
    TSimplifiedCode& pushConst(ConstantCode code);
    TSimplifiedCode& pushVar(int local);
    TSimplifiedCode& pushVarByRef(int local);
    TSimplifiedCode& pushGlobal(int global);
    TSimplifiedCode& pushGlobalByRef(int global);
    TSimplifiedCode& storeVar(int local);
    TSimplifiedCode& storeGlobal(int global);
    TSimplifiedCode& storeInput(int local);
    TSimplifiedCode& op(TInstruction op);
    TSimplifiedCode& jump(TInstruction op, int target);
    TSimplifiedCode& call(int target, int argCount);
    TSimplifiedCode& pushOutput(int k = 0);
    TSimplifiedCode& ret();
    TSimplifiedCode& drop(int count);
    TSimplifiedCode& tryBlock(TInstruction op, int handler, int after);

private:
    std::vector<std::unique_ptr<TSimplifiedCode>> m_code;
};

// A script unit as the machine sees it: the list, its globals and routines.
class FakeScript : public VirtualMachineScript {
public:
    CodeBuilder code;
    int globals = 0;
    bool linked = false;
    VirtualMachineScripter* scripter = nullptr;
    TatVirtualMachine* machine = nullptr;

    VirtualMachineScripter* machineScripter() const override { return scripter; }
    TSimplifiedCode* firstInstruction() const override { return code.first(); }
    int codeLine() const override { return code.codeLine(); }
    bool isCompiled() const override { return true; }
    void compile() override {}
    bool solvedAddressing() const override { return linked; }
    void setSolvedAddressing(bool solved) override { linked = solved; }
    void expandDebugInfo() override {}
    int globalCount() const override { return globals; }
    bool hasRoutine(const QString& name) const override;
    // "routine:index" in lower case for each by-reference argument.
    QStringList byRefArguments;
    bool isByRefArgument(const QString& routine, int index) const override {
        return byRefArguments.contains(QStringLiteral("%1:%2").arg(routine.toLower()).arg(index));
    }
    void runtimeError(const QString& message) override;
    QString errorComplement(std::int32_t debugInfo) const override;
    void rowColFromInstruction(const TSimplifiedCode* instruction, int& row, int& col) const override;
    TatClass* findClass(int, const QString&) override { return nullptr; }
    TatProperty* findProperty(TatClass*, int, const QString&) override { return nullptr; }
    TatMethod* findMethod(TatClass*, int, const QString&) override { return nullptr; }
    int internalClassIndex() const override { return -1; }
    void* defaultInstanceObject(int) const override { return nullptr; }
};

// A script and its machine, ready to run.
struct Machine {
    FakeScript script;
    std::unique_ptr<TatVirtualMachine> vm;

    Machine() : vm(std::make_unique<TatVirtualMachine>(&script)) { script.machine = vm.get(); }
    Variant run(const QString& routine = QString(), const Variant& input = Variant::null()) {
        return vm->ExecuteSubroutine(routine, input);
    }
    // An exec hook armed: every later run goes through the list loop.
    void armListLoop() {
        vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
        vm->SetCallExecHookEvent(true);
    }
};

// The original message of the run-time error a call raises; empty when none.
template <class F> QString runtimeErrorOf(F&& f);

} // namespace vorn::test

#include "engine/runtime/runtime_errors.h"

namespace vorn::test {
template <class F> QString runtimeErrorOf(F&& f) {
    try {
        f();
    } catch (const EraDizedierRuntime& e) {
        return e.OriginalMessage();
    }
    return QString();
}
} // namespace vorn::test

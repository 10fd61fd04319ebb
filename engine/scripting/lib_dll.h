#pragma once

// External routines: a script routine declared as living in a dynamic
// library becomes a method of the library "_DLL_"; calling it converts the
// script arguments to native values of the declared types, calls the entry
// point through libffi and converts the result back. The scripter refuses
// every such call unless its AllowDLLCalls is on.

#include "engine/model/script_info.h"
#include "engine/model/variant.h"
#include "engine/runtime/library_framework.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace vorn {

class TatClass;
class TatMethod;
class TraDizedi;

// What an external routine's method is bound to. Linked code copies the
// method's procedure, so a binding that code used outlives the routine entry
// (kept by the scripter, without its routine) and makes later calls fail.
struct DllRoutineBinding {
    TatRoutineInfo* routine = nullptr;
    QString name;
};

class TatDLL : public ScripterLibrary<TatDLL> {
public:
    using ScripterLibrary::ScripterLibrary;
    static const rtti::ClassInfo& ClassInfo();
    static const char* StaticLibraryName() { return "_DLL_"; }

    void Init() override;
    void Finalize() override;

    // Defines the method of an external routine of `script` (the routine's
    // name without a leading "@").
    void DefineExternal(TraDizedi& script, TatRoutineInfo& routine);
    // Removes the methods of `script`'s routines; true when none is left.
    bool ForgetScript(const TraDizedi& script);

    TraDizedi* FScript = nullptr; // the script that last declared an external routine
    QString FFileName;            // the library file of the last declaration
    TatClass* FatClass = nullptr; // the class holding the external routines

private:
    struct External {
        const TraDizedi* script;
        TatMethod* method; // null once a later declaration of the name replaced it
        std::shared_ptr<DllRoutineBinding> binding;
    };
    void removeMethod(External& external);
    std::vector<External> m_methods;
};

// The machine procedure of an external routine (bound to its DllRoutineBinding).
void DispatchDllCall(void* binding, TatVirtualMachine& machine);

// One argument of a native call: the script value and its type code; a
// by-reference argument holds the value to pass and receives the final one.
struct DllArgument {
    Variant value;
    std::int32_t typeCode = -1;
    bool byRef = false;
};

// Calls `function` of the library `file` with the arguments, answering the
// result as a script value of the result code (0: a 32-bit integer).
Variant CallDllFunction(const QString& file, const QString& function, std::span<DllArgument> args,
                        std::int32_t resultCode, TatCallingConvention calling);

// The name of a type code in messages ("vtInteger"), or the code in decimal.
QString DllTypeCodeName(std::int32_t code);

} // namespace vorn

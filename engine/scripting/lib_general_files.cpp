// The General library's text-file routines, Chdir and the automation objects.

#include "engine/scripting/lib_general.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtl/ole_errors.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace vorn {

VORN_RTTI_CLASS(TFileClass, (rtti::ClassBuilder<TFileClass, TObject>("TFileClass")))

const rtti::ClassInfo& TFileClass::ClassInfo() {
    return rttiClassInfo(static_cast<const TFileClass*>(nullptr));
}

namespace {

// The file argument. Only a live file object is used: any other value (nil,
// a number, another object) is refused instead of being taken for a file.
TextFile& fileArg(TatVirtualMachine& machine) {
    TFileClass* file = VarToObjectAs<TFileClass>(machine.GetInputArg(0));
    if (!file) RaiseRuntimeError(QStringLiteral("File variable is not assigned"));
    return file->FTextFile;
}

} // namespace

void TatSystemLibrary::ChdirProc(TatVirtualMachine& machine) {
    const QByteArray path = NativeFileName(machine.GetInputArgAsString(0));
    if (::chdir(path.constData()) != 0) throw EInOutError(QString::fromLocal8Bit(std::strerror(errno)));
}

// No automation server exists on this platform: the identifier is read (its
// conversion errors come first) and the automation error follows.
void TatSystemLibrary::CreateOleObjectProc(TatVirtualMachine& machine) {
    machine.GetInputArgAsString(0);
    RaiseNoAutomationClass();
}

void TatSystemLibrary::GetActiveOleObjectProc(TatVirtualMachine& machine) {
    machine.GetInputArgAsString(0);
    RaiseNoActiveAutomationObject();
}

void TatSystemLibrary::AssignFile(TatVirtualMachine& machine) {
    auto file = std::make_unique<TFileClass>(machine.GetInputArgAsString(1));
    // Registered before the write-back so that the variable never holds a
    // number that is not a live object; withdrawn again when the write fails.
    AddScriptObject(file.get());
    try {
        machine.SetInputArg(0, ObjectToVar(file.get()));
    } catch (...) {
        LiveObjects::remove(file.get());
        throw;
    }
    file.release();
}

void TatSystemLibrary::Reset(TatVirtualMachine& machine) {
    fileArg(machine).reset();
}

void TatSystemLibrary::Rewrite(TatVirtualMachine& machine) {
    fileArg(machine).rewrite();
}

void TatSystemLibrary::Append(TatVirtualMachine& machine) {
    fileArg(machine).append();
}

void TatSystemLibrary::CloseFile(TatVirtualMachine& machine) {
    fileArg(machine).close();
}

void TatSystemLibrary::Write(TatVirtualMachine& machine) {
    TextFile& file = fileArg(machine);
    file.write(VarToStr(machine.GetInputArg(1)));
}

void TatSystemLibrary::WriteLn(TatVirtualMachine& machine) {
    TextFile& file = fileArg(machine);
    file.writeLn(VarToStr(machine.GetInputArg(1)));
}

void TatSystemLibrary::ReadLn(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(fileArg(machine).readLn()));
}

void TatSystemLibrary::Eof(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(fileArg(machine).eof()));
}

void TatSystemLibrary::FilePos(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::int32_t(fileArg(machine).filePos())));
}

void TatSystemLibrary::FileSize(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::int32_t(fileArg(machine).fileSize())));
}

} // namespace vorn

#include "engine/scripting/scripter_startup.h"

#include "engine/model/classes.h"
#include "engine/model/component.h"
#include "engine/runtime/host_class_registration.h"
#include "engine/runtime/library_framework.h"
#include "engine/scripting/basic_script.h"
#include "engine/scripting/lib_dll.h"
#include "engine/scripting/lib_general.h"
#include "engine/scripting/lib_math.h"
#include "engine/scripting/lib_strutils.h"
#include "engine/scripting/pascal_script.h"
#include "engine/scripting/scripter.h"

namespace vorn {

namespace {

QString libraryNameOf(const void* library) {
    return static_cast<const TraDizedierLibrary*>(library)->LibraryName();
}

void* ownedComponentNamed(void* owner, QStringView name) {
    return static_cast<TComponent*>(owner)->FindComponent(name);
}

// The routine libraries every scripter knows, in the order scripters create
// them: General (TatSystemLibrary), then "_DLL_" (TatDLL, explicit load), then
// Math (TatMathLibrary) and StrUtils (TatStrUtilsLibrary). Each library adds
// its line here, in that order, when it is built.
void registerEngineLibraries() {
    RegisterScripterLibrary(LibraryClassOf<TatSystemLibrary>(), false);
    RegisterScripterLibrary(LibraryClassOf<TatDLL>(), true);
    RegisterScripterLibrary(LibraryClassOf<TatMathLibrary>(), false);
    RegisterScripterLibrary(LibraryClassOf<TatStrUtilsLibrary>(), false);
}

std::unique_ptr<TraDizedi> createPascalScript(TraDizedis& scripts) {
    return std::make_unique<TreVozozaScript>(&scripts);
}

std::unique_ptr<TraDizedi> createBasicScript(TraDizedis& scripts) {
    return std::make_unique<TatBasicScript>(&scripts);
}

// The script unit class of each language.
void registerDialects() {
    SetScriptDialect(slPascal, &createPascalScript);
    SetScriptDialect(slBasic, &createBasicScript);
}

} // namespace

void StartScriptEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    // Keep what a host installed before (the component base class, for one).
    EngineHostClasses hostClasses = GetEngineHostClasses();
    hostClasses.internalObject = rtti::classOf<TatInternalObject>();
    hostClasses.scripterLibrary = &rttiClassInfo(static_cast<const TraDizedierLibrary*>(nullptr));
    hostClasses.libraryName = &libraryNameOf;
    if (!hostClasses.component) {
        hostClasses.component = &TComponent::ClassInfo();
        hostClasses.findComponent = &ownedComponentNamed;
    }
    SetEngineHostClasses(hostClasses);
    InstallHostClassSupport();
    registerDialects();
    registerEngineLibraries();
}

} // namespace vorn

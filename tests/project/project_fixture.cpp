/*
 * Registers ScriptTestTools with the RTTI layer under the class name TScriptTestTools, so the
 * fixture can define the class in the scripter and add an instance as the object T.
 */
#include "tests/project/project_fixture.h"

namespace vorn::test {

// Each method is bound under its own name, and only the one-argument methods get a parameter name
// list.
VORN_RTTI_CLASS(ScriptTestTools, rtti::ClassBuilder<ScriptTestTools>("TScriptTestTools")
                                     .method<&ScriptTestTools::Null>("Null")
                                     .method<&ScriptTestTools::Empty>("Empty")
                                     .method<&ScriptTestTools::IsNull>("IsNull", {"V"})
                                     .method<&ScriptTestTools::IsEmpty>("IsEmpty", {"V"})
                                     .method<&ScriptTestTools::High>("High", {"V"})
                                     .method<&ScriptTestTools::Matrix>("Matrix"))

} // namespace vorn::test

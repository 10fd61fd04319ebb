/*
 * Registers TObject with the runtime type system as "TObject" and returns its class description.
 */
#include "engine/model/root_object.h"

namespace vorn {

VORN_RTTI_CLASS(TObject, rtti::ClassBuilder<TObject>("TObject"))

const rtti::ClassInfo& TObject::ClassInfo() {
    return rttiClassInfo(static_cast<const TObject*>(nullptr));
}

} // namespace vorn

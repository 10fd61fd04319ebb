#pragma once

#include "platform/rtl/exception.h"

namespace vorn::orm {

// Every failure of the object-relational layer derives from EOrmException.
VORN_DECLARE_EXCEPTION(EOrmException, Exception);
// A SQLite call failed; the message carries SQLite's error text.
VORN_DECLARE_EXCEPTION(ESQLiteException, EOrmException);
// The value of a null Nullable was read.
VORN_DECLARE_EXCEPTION(ENullValueException, EOrmException);
// The identity map already holds an object with the entity's id.
VORN_DECLARE_EXCEPTION(EObjectAlreadyPersistent, EOrmException);
// Save was given an entity that already carries an id.
VORN_DECLARE_EXCEPTION(EObjectAlreadyHasId, EOrmException);
// A class, member or property is not known to the mapping.
VORN_DECLARE_EXCEPTION(EMappingException, EOrmException);
// An entity refers to an unsaved entity through a member that does not cascade saving.
VORN_DECLARE_EXCEPTION(ETransientObjectException, EOrmException);
// An operation needs an entity that the object manager does not hold.
VORN_DECLARE_EXCEPTION(EObjectNotManaged, EOrmException);
// The row of a managed entity is no longer in the store (another connection removed it).
VORN_DECLARE_EXCEPTION(EObjectNotStored, EOrmException);

} // namespace vorn::orm

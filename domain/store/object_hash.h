#pragma once

// MD5 fingerprint of an entity's property values, so that a changed item can be
// told from an unchanged one by comparing two short texts.

#include "platform/orm/entity.h"

#include <QString>

namespace vorn {

// 32 upper-case hexadecimal digits; the empty text for an area. An area item
// hashes the properties its class mapping names, in the mapping's order, then
// its class identifier and name; an item without a usable mapping hashes empty
// input. Errors of reading a property reach the caller.
QString GetObjectHash(orm::Entity* obj);

// Lets the area item's saving hook use GetObjectHash (idempotent).
void InstallObjectHash();

} // namespace vorn

#pragma once

#include <QString>

namespace vorn::orm {

// The schema naming rule: "_" before every character whose code is at most that
// of "Z" (upper-case letters, digits) when the preceding character's code is at
// least that of "a" (lower-case letters); then the whole is upper-cased.
// "OverrideEnergyReduction" -> "OVERRIDE_ENERGY_REDUCTION", "S100_1" -> "S100_1".
QString sqlName(const QString& name);

// Class name without its leading "T" ("TIBF_Area" -> "IBF_Area"); the key used
// in declared identity and join column names.
QString tableKey(const QString& className);

// Table name of a class: sqlName(tableKey(className)).
QString tableNameOfClass(const QString& className);

} // namespace vorn::orm

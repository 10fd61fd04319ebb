#pragma once

#include <QStringList>

namespace vorn::ide {

// The class identifiers of the item class mappings, sorted ignoring case.
QStringList ItemClassNames();

} // namespace vorn::ide

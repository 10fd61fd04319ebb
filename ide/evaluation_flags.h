#pragma once

// The 20 evaluation flags of the "Options" check list, in the list's order
// (which differs from the project's declaration order at items 9 to 11).

#include <QStringList>

namespace vorn::ide {

QStringList EvaluationFlagNames();

} // namespace vorn::ide

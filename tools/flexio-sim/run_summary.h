// The few lines a long text report opens with: the verdict, the reset
// reasons boot by boot, the unresolved ports and what failed.
#pragma once

#include <ostream>

#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// `result` is RunBoots's result, with its "outcomes" when it has them.
void PrintSummary(const json& result, std::ostream& out);

}  // namespace flexio_sim

// flexio-sim --diff: what differs between two runs, and only that: the
// decisions, the reset reasons and route, the HOBs field by field, the pad
// registers and locks, the Super I/O pins, the SMBus writes and the boots
// verdict. Positions in the timeline, texts that only restate a code, calls
// and accesses are left out, so a change that shifts the timeline but
// decides nothing differently shows no difference.
#pragma once

#include <ostream>
#include <string>

#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// Whether `value` is a saved report (a --json report of this tool) rather
// than a scenario.
bool IsSavedReport(const json& value);

// The differences of two runs (RunBoots results, or saved --json reports):
// {"a": nameA, "b": nameB, "differences": [{"path", "a", "b"}]}, where a
// value only one run has is null in the other.
json DiffRuns(const json& a, const std::string& nameA, const json& b, const std::string& nameB);

void PrintDiff(const json& diff, std::ostream& out);

}  // namespace flexio_sim

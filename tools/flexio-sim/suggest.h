// flexio-sim --suggest: for each outcome of a run (outcomes.h), the smallest
// changes of its settable deciding inputs that reach the outcome wanted, each
// checked by running the pass again on the host build with the change (over
// the run's boots when the outcome is about boots).
//
// The search tries the candidate values of the deciding inputs one at a
// time, then two, then three together while fewer do not help; it never
// walks other keys. A bridge that stalls (a message that timed out) costs the module its
// whole poll budget per message, so on such a board each candidate first runs
// with the stalls cut short: one that sends no sideband message there runs
// for real (as cheaply); one that sends messages is not run, and says so.
#pragma once

#include <vector>

#include "tools/flexio-sim/outcomes.h"

namespace flexio_sim {

// Runs of the pass the search made.
struct SearchFigures {
  size_t runs = 0;   // candidates run on the scenario's board
  size_t boots = 0;  // boots those runs took
  size_t probes = 0;  // runs with the bridge's stalls cut short
};

// The "suggestions" of each outcome, in order: {"proposals": [{"changes":
// [{"key", "from", "to"}], "set": ["KEY=VALUE"], "result"}],
// "tried": [{"set", "result", "reached"}], "conclusion": why nothing is
// proposed, or null}.
std::vector<json> Suggest(const json& scenario, const std::vector<Outcome>& outcomes, unsigned boots,
                          SearchFigures* figures = nullptr);

}  // namespace flexio_sim

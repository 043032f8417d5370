// What a board engineer would want changed in a run, and the scenario inputs
// that decided it: a reset, a board still resetting across boots, a switch
// whose write did not take, a port left unresolved, SMBus devices not tuned,
// sideband messages that timed out or were refused.
//
// Each outcome names its deciding inputs as scenario keys with the values
// they hold on this board, and which of them a board engineer sets (Setup
// option bytes, power-on pad values, CMOS, board straps): only those are
// candidates for a change (suggest.h). Faults the scenario injects into the
// board or its services, the platform's pad locks and the state a previous
// boot left are named as causes and never proposed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

struct DecidingInput {
  std::string key;   // scenario key path, as --set takes it
  json value;        // its value on this board
  std::string kind;  // option, pad_power_on, cmos, strap; or fault, lock, state, board, signal
  std::string role;  // what it decided, in words
  std::vector<json> candidates;  // the values a search tries (settable kinds only)
  bool Settable() const;
};

struct Outcome {
  std::string code;     // image_hung, pass_not_run, reset, still_resetting, switch_refused,
                        // port_unresolved, smbus_not_tuned, sideband_timed_out, sideband_refused
  std::string subject;  // "image", "boot 1", "switch pad 0x03060003", "port 2", "SMBus", "sideband"
  std::string text;     // what happened
  std::string wanted;   // the outcome wanted instead
  bool acrossBoots = false;  // checked over the run's boots, not only the first
  json target;          // what the wanted outcome is about (the switch and its level, the port)
  std::vector<DecidingInput> inputs;
  std::string unchangeable;  // why no input of the board changes it ("" when some may)
};

// The outcomes of a run (RunBoots's result) of the composed `scenario`, in
// report order. Loads the scenario on a board of its own to read the values
// its inputs take, so no other board may exist meanwhile.
std::vector<Outcome> FindOutcomes(const json& scenario, const json& result, unsigned boots);

// Whether another run reaches what `outcome` wants, and that run's result for
// it in words ("steady after 1 boot", "port 2: mode 3").
bool Reached(const Outcome& outcome, const json& run);
std::string ResultText(const Outcome& outcome, const json& run);

// The report's "outcomes" part: each outcome with its deciding inputs and,
// when a search ran, its "suggestions" (null otherwise).
json OutcomeJson(const Outcome& outcome);
void PrintOutcomes(const json& outcomes, std::ostream& out);

}  // namespace flexio_sim

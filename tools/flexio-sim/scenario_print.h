// A composed scenario written back as a scenario file: --print-scenario (the
// board with its bases and every --set applied, which gives the same report
// when run again) and --template given a scenario (the same board with every
// key of the typical board written out).
#pragma once

#include <optional>
#include <string>

#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// Scenario JSON as a file shows it: two-space indents, lists of numbers or
// words on one line; ends with a newline.
std::string ScenarioText(const json& scenario);

// The template (the typical board with every key) with the composed scenario
// applied over it, or none when the scenario is not built on the typical
// board (its origin names neither the built-in scenario nor "typical" as its
// last base): the template's keys would then change its board.
std::optional<json> TemplateOf(const json& composed);

}  // namespace flexio_sim

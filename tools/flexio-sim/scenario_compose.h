// A scenario built from layers: the board named by "base" (the typical board,
// or another scenario file, which may have a base of its own), the file's own
// keys applied over it key by key, then each --set KEY=VALUE of the command
// line. A bad key is reported against the layer that wrote it.
//
// Applying a layer: objects are merged key by key (a key that names the same
// number as the base's, "0x68" over "104", replaces it); the three entries of
// pci.root_ports are merged one by one, by position; any other value,
// arrays and null included, replaces the base's value.
#pragma once

#include <string>
#include <vector>

#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// The name of the built-in scenario (docs/scenarios/typical-pass.json) in
// messages and in what a composed scenario was composed from.
inline constexpr const char* kBuiltinScenarioName = "(built-in scenario)";

// Where a scenario's text came from: its name in messages, and the folder a
// relative "base" path is taken from ("" for the working directory).
struct ScenarioSource {
  std::string name;
  std::string folder;
  bool isFile = false;  // a file on disk (not standard input or the built-in scenario)
};

// One --set: the key path as in messages ("chipset.bridge.busy_reads_after",
// "pci.root_ports[1].present") and the value, read as JSON when it is valid
// JSON and as a string otherwise ("0x0FFFFFFF", "stuck").
struct ScenarioSetting {
  std::string text;  // KEY=VALUE as given (cut when long), for messages
  std::string path;
  json value;
};

// Splits KEY=VALUE; false when there is no '=' or no key. A value nested too
// deep is a ScenarioError.
bool ParseSetting(const std::string& text, ScenarioSetting& setting);

// A scenario put together from its layers, and the key paths each layer wrote.
struct ComposedScenario {
  struct Layer {
    std::string name;  // the file, or "--set KEY=VALUE"
    std::vector<std::string> paths;
  };
  json scenario;
  std::vector<Layer> layers;  // bases first, --set last
  std::string name;           // the scenario given, named when no layer wrote a key

  // The layer that wrote `key` (a path as in ScenarioError::key()) or the
  // object around it, last layer first; `name` when none did.
  std::string SourceOf(const std::string& key) const;
};

// Parses `text`, resolves its base chain and applies `settings`. A malformed
// file or base, or a --set whose path cannot be followed, is a ScenarioError
// that names its layer (source()); the keys and values themselves are checked
// when the scenario is loaded, and SourceOf names the layer of such an error.
//
// The result says what it was composed from, in its key "composed_from":
// {"file": the scenario's name, "bases": its base chain, nearest first
// ("typical" for the built-in board), "sets": each --set as given}. A file
// that already holds one (a scenario --print-scenario wrote) keeps it, and
// its own bases and the settings are added to it; so printing a composed
// scenario and running it again names the same origin. A --set drops the
// description of the board under it unless it gives one itself.
ComposedScenario ComposeScenario(const std::string& text, const ScenarioSource& source,
                                 const std::vector<ScenarioSetting>& settings = {});

// The value at a key path ("chipset.pads.0x03060003.dw0", a numbered key
// matching however it is spelt), or null when the scenario does not hold it.
const json* FindKey(const json& scenario, const std::string& path);
json* FindKey(json& scenario, const std::string& path);

// Applies one setting to a composed scenario, as a --set on the command line
// would; a path that cannot be followed is a ScenarioError.
void ApplySetting(json& scenario, const ScenarioSetting& setting);

// A scenario file put together with its bases (for tests and runners that
// read the examples); a file that cannot be read is a ScenarioError.
json ComposeScenarioFile(const std::string& path);

// Applies `over` onto `base` as a layer (rules above); `path` is the key path
// of `base` within the scenario ("" at the top).
void MergeScenario(json& base, const json& over, const std::string& path = "");

}  // namespace flexio_sim

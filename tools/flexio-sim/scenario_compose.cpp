#include "tools/flexio-sim/scenario_compose.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

namespace flexio_sim {

namespace {

constexpr const char* kTypicalBase = "typical";
constexpr const char* kTypicalName = "(built-in typical scenario)";
// A chain of bases longer than this is taken for a mistake.
constexpr size_t kMaxBaseChain = 16;
constexpr const char* kRootPorts = "pci.root_ports";
constexpr const char* kOrigin = "composed_from";

// The built-in board, parsed once: it is the base of nearly every scenario.
const json& TypicalScenario() {
  static const json typical = ParseScenarioText(BuiltinScenario());
  return typical;
}

// "Typical", "TYPICAL", "typical.json": the built-in board misspelt.
bool LooksLikeTypical(std::string base) {
  if (base.size() > 5 && base.ends_with(".json")) base.resize(base.size() - 5);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base == kTypicalBase;
}

// The number an object key names ("0x68", "104"), or none for a word.
std::optional<uint64_t> KeyNumber(const std::string& key) {
  const bool hex = key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X');
  const std::string digits = hex ? key.substr(2) : key;
  if (digits.empty() || digits.size() > (hex ? 16u : 19u)) return std::nullopt;
  for (char c : digits) {
    const auto u = static_cast<unsigned char>(c);
    if (!(hex ? std::isxdigit(u) : std::isdigit(u))) return std::nullopt;
  }
  return std::stoull(digits, nullptr, hex ? 16 : 10);
}

// The key of `object` that names what `key` names (the same text or the
// same number), leaving out the keys in `skip`.
std::optional<std::string> SameKey(const json& object, const std::string& key,
                                   const std::set<std::string>& skip = {}) {
  const std::optional<uint64_t> number = KeyNumber(key);
  for (const auto& item : object.items()) {
    if (skip.contains(item.key())) continue;
    if (item.key() == key || (number && KeyNumber(item.key()) == number)) return item.key();
  }
  return std::nullopt;
}

// `object` with key `from` spelt `to`, in the same place.
void RenameKey(json& object, const std::string& from, const std::string& to) {
  json renamed = json::object();
  for (auto& item : object.items()) renamed[item.key() == from ? to : item.key()] = std::move(item.value());
  object = std::move(renamed);
}

void Merge(json& base, const json& over, const std::string& path, std::vector<std::string>* written) {
  if (base.is_object() && over.is_object()) {
    // A key is matched once: "0x68" and "104" in one layer stay two keys,
    // which the loader refuses as one key given twice.
    std::set<std::string> mine;
    for (const auto& item : over.items()) {
      const std::optional<std::string> same = SameKey(base, item.key(), mine);
      mine.insert(item.key());
      if (!same) {
        base[item.key()] = item.value();
        if (written) written->push_back(Child(path, item.key()));
        continue;
      }
      if (*same != item.key()) RenameKey(base, *same, item.key());
      Merge(base[item.key()], item.value(), Child(path, item.key()), written);
    }
    return;
  }
  if (path == kRootPorts && base.is_array() && over.is_array()) {
    for (size_t i = 0; i < over.size(); ++i) {
      const std::string entry = path + "[" + std::to_string(i) + "]";
      if (i < base.size()) {
        Merge(base[i], over[i], entry, written);
      } else {
        base.push_back(over[i]);
        if (written) written->push_back(entry);
      }
    }
    return;
  }
  base = over;
  if (written) written->push_back(path);
}

using Layer = ComposedScenario::Layer;

// Whether a key path written by a layer is, holds or lies within `key`.
bool Touches(const std::string& written, const std::string& key) {
  auto within = [](const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner[outer.size()] == '.' || inner[outer.size()] == '[');
  };
  return written == key || within(key, written) || within(written, key);
}

std::string BaseFolder(const std::string& file) {
  return std::filesystem::path(file).parent_path().string();
}

class Composer {
 public:
  std::vector<Layer> layers;
  std::vector<std::string> bases;  // the top scenario's base chain, nearest first
  std::optional<json> printedOrigin;  // the top file's own "composed_from", when it has one

  // The top scenario: a file of its own name cannot be its own base.
  json ResolveTop(const std::string& text, const ScenarioSource& source, bool isFile) {
    if (isFile) chain_.push_back(Identity(source.name));
    return Resolve(text, source, true);
  }

  // The board `text` describes: its base, with its own keys applied over it.
  json Resolve(const std::string& text, const ScenarioSource& source, bool top = false) {
    json scenario;
    try {
      scenario = ParseScenarioText(text);
    } catch (ScenarioError& e) {
      e.SetSource(source.name);
      throw;
    }
    return ResolveParsed(std::move(scenario), source, top);
  }

 private:
  std::vector<std::string> chain_;  // files being resolved, outermost first

  json ResolveParsed(json scenario, const ScenarioSource& source, bool top = false) {
    json board = json::object();
    if (scenario.is_object()) {
      if (auto it = scenario.find(kOrigin); it != scenario.end()) {
        if (top) printedOrigin = *it;
        scenario.erase(it);  // a base's origin tells about the base only
      }
      if (auto it = scenario.find("base"); it != scenario.end()) {
        board = ResolveBase(*it, source);
        board.erase("description");  // a description tells about its own file only
        scenario.erase(it);
      }
    }
    Layer layer{source.name, {}};
    if (!scenario.is_object()) return scenario;  // LoadScenario says what a scenario must be
    if (board.empty()) {
      // Nothing under it: every key is its own, as Merge would write them.
      for (const auto& item : scenario.items()) layer.paths.push_back(Child("", item.key()));
      board = std::move(scenario);
    } else {
      Merge(board, scenario, "", &layer.paths);
    }
    layers.push_back(std::move(layer));
    return board;
  }

  // One name for one file however its path is written.
  static std::string Identity(const std::string& name) {
    if (name == kTypicalName) return name;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(name, ec);
    return ec ? name : canonical.string();
  }

  json ResolveBase(const json& value, const ScenarioSource& source) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty() || value == "-") {
      throw ScenarioError("base", "expected \"typical\" or the path of a scenario file, got " + Excerpt(value),
                          source.name);
    }
    const std::string& base = value.get_ref<const std::string&>();
    std::string name = kTypicalName, folder, text;
    if (base != kTypicalBase) {
      const std::filesystem::path path = std::filesystem::path(source.folder) / base;
      name = path.lexically_normal().string();
      folder = BaseFolder(name);
      std::string error;
      if (!ReadScenarioFile(name, text, error)) {
        if (LooksLikeTypical(base)) error += "; did you mean \"typical\" (the built-in board)?";
        throw ScenarioError("base", error, source.name);
      }
    }
    bases.push_back(base == kTypicalBase ? std::string(kTypicalBase) : name);
    const std::string identity = Identity(name);
    if (std::find(chain_.begin(), chain_.end(), identity) != chain_.end()) {
      throw ScenarioError("base", name + " is already a base of this scenario: the bases go round in a circle",
                          source.name);
    }
    if (chain_.size() == kMaxBaseChain) {
      throw ScenarioError("base", "more than " + std::to_string(kMaxBaseChain) + " bases in a chain", source.name);
    }
    chain_.push_back(identity);
    json board =
        base == kTypicalBase ? ResolveParsed(TypicalScenario(), {name, folder}) : Resolve(text, {name, folder});
    chain_.pop_back();
    return board;
  }
};

// One step of a key path: a key, or a list index ("[1]").
struct PathStep {
  std::string key;
  std::optional<size_t> index;
};

// "pci.root_ports[1].present" as steps; none when it is not a key path.
std::optional<std::vector<PathStep>> SplitKeyPath(const std::string& path) {
  std::vector<PathStep> steps;
  size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '[') {
      const size_t close = path.find(']', at);
      if (close == std::string::npos || steps.empty()) return std::nullopt;
      const std::optional<uint64_t> i = KeyNumber(path.substr(at + 1, close - at - 1));
      if (!i) return std::nullopt;
      steps.push_back({"", static_cast<size_t>(*i)});
      at = close + 1;
      if (at < path.size() && path[at] != '.' && path[at] != '[') return std::nullopt;
      if (at < path.size() && path[at] == '.') ++at;
      continue;
    }
    const size_t end = std::min(path.find_first_of(".[", at), path.size());
    if (end == at) return std::nullopt;
    steps.push_back({path.substr(at, end - at), std::nullopt});
    at = end < path.size() && path[end] == '.' ? end + 1 : end;
    if (end < path.size() && path[end] == '.' && at == path.size()) return std::nullopt;
  }
  if (steps.empty()) return std::nullopt;
  return steps;
}

// Applies one --set: walks its key path (objects are created where missing,
// list entries must exist) and applies the value there as a layer.
void ApplySettingLayer(json& scenario, const ScenarioSetting& setting, Layer& layer) {
  auto fail = [&](const std::string& path, const std::string& what) {
    throw ScenarioError(path, what, "--set " + setting.text);
  };
  const auto steps = SplitKeyPath(setting.path);
  if (!steps) {
    fail(setting.path, "not a key path: write keys joined by dots and list entries in brackets, as in "
                       "chipset.bridge.response or pci.root_ports[1].present");
  }
  if (steps->front().key == "base") fail("base", "give the base in the scenario file, not with --set");
  if (steps->front().key == kOrigin) {
    fail(kOrigin, "names what a printed scenario was composed from; --print-scenario writes it");
  }
  json* node = &scenario;
  std::string path;
  for (size_t k = 0; k < steps->size(); ++k) {
    const PathStep& step = (*steps)[k];
    // A list the scenario does not have yet starts as empty entries: the
    // three root ports, or as many entries as the index needs.
    if (step.index && node->is_null()) {
      *node = json::array();
      const size_t entries = path == kRootPorts ? 3 : *step.index + 1;
      while (node->size() < entries) node->push_back(json::object());
    }
    if (step.index) {
      if (!node->is_array()) fail(path, "is not a list in the scenario; give the whole list");
      if (*step.index >= node->size()) {
        fail(path, "the list has " + std::to_string(node->size()) + " entries; [" + std::to_string(*step.index) +
                       "] is beyond them");
      }
      path += "[" + std::to_string(*step.index) + "]";
      node = &(*node)[*step.index];
      continue;
    }
    if (node->is_null()) *node = json::object();
    if (!node->is_object()) {
      fail(path.empty() ? "(scenario)" : path, "holds " + Excerpt(*node) + ", not an object with keys");
    }
    const std::optional<std::string> same = SameKey(*node, step.key);
    if (same && *same != step.key) RenameKey(*node, *same, step.key);
    path = Child(path, step.key);
    node = &(*node)[step.key];
  }
  Merge(*node, setting.value, path, &layer.paths);
}

}  // namespace

bool ParseSetting(const std::string& text, ScenarioSetting& setting) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  // The setting as messages name it, cut when long.
  constexpr size_t kShown = 80;
  setting.text = text.size() <= kShown ? text : text.substr(0, kShown) + "...";
  setting.path = text.substr(0, equals);
  const std::string value = text.substr(equals + 1);
  try {
    setting.value = ParseJsonValue(value, setting.path).value_or(json(value));
  } catch (ScenarioError& e) {
    e.SetSource("--set " + setting.text);
    throw;
  }
  return true;
}

void MergeScenario(json& base, const json& over, const std::string& path) { Merge(base, over, path, nullptr); }

std::string ComposedScenario::SourceOf(const std::string& key) const {
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    for (const std::string& path : layer->paths) {
      if (Touches(path, key)) return layer->name;
    }
  }
  return name;
}

ComposedScenario ComposeScenario(const std::string& text, const ScenarioSource& source,
                                 const std::vector<ScenarioSetting>& settings) {
  Composer composer;
  ComposedScenario composed;
  composed.name = source.name;
  json board = composer.ResolveTop(text, source, source.isFile);
  bool describedBySet = false;
  for (const ScenarioSetting& setting : settings) {
    Layer layer{"--set " + setting.text, {}};
    ApplySettingLayer(board, setting, layer);
    composer.layers.push_back(std::move(layer));
    describedBySet = describedBySet || setting.path == "description";
  }
  composed.layers = std::move(composer.layers);
  if (!board.is_object()) {  // LoadScenario says what a scenario must be
    composed.scenario = std::move(board);
    return composed;
  }
  // A --set is one more layer: the description of the board under it may no
  // longer be true ("CMOS 0x68 holds 0" under --set cmos.bytes.0x68=1).
  if (!settings.empty() && !describedBySet) board.erase("description");

  json origin = composer.printedOrigin.value_or(json{{"file", source.name}});
  std::vector<std::string> sets;
  for (const ScenarioSetting& setting : settings) sets.push_back(setting.text);
  if (origin.is_object()) {  // a malformed origin is kept as it is, for LoadScenario to refuse
    for (const auto& [key, names] : {std::pair{"bases", &composer.bases}, {"sets", &sets}}) {
      json& list = origin[key];
      if (list.is_null()) list = json::array();
      for (const std::string& name : *names) {
        if (list.is_array()) list.push_back(name);
      }
    }
  }
  // The description first, then what the board was composed from, then the board.
  composed.scenario = json::object();
  if (board.contains("description")) composed.scenario["description"] = board["description"];
  composed.scenario[kOrigin] = std::move(origin);
  for (auto& item : board.items()) {
    if (item.key() != "description") composed.scenario[item.key()] = std::move(item.value());
  }
  return composed;
}

const json* FindKey(const json& scenario, const std::string& path) {
  const auto steps = SplitKeyPath(path);
  if (!steps) return nullptr;
  const json* node = &scenario;
  for (const PathStep& step : *steps) {
    if (step.index) {
      if (!node->is_array() || *step.index >= node->size()) return nullptr;
      node = &(*node)[*step.index];
      continue;
    }
    if (!node->is_object()) return nullptr;
    const std::optional<std::string> same = SameKey(*node, step.key);
    if (!same) return nullptr;
    node = &(*node)[*same];
  }
  return node;
}

json* FindKey(json& scenario, const std::string& path) {
  return const_cast<json*>(FindKey(std::as_const(scenario), path));
}

void ApplySetting(json& scenario, const ScenarioSetting& setting) {
  Layer layer;
  ApplySettingLayer(scenario, setting, layer);
}

json ComposeScenarioFile(const std::string& path) {
  std::string text, error;
  if (!ReadScenarioFile(path, text, error)) throw ScenarioError("(scenario)", error, path);
  return ComposeScenario(text, {path, BaseFolder(path), true}).scenario;
}

}  // namespace flexio_sim

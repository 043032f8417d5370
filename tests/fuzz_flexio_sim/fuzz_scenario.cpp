// flexio-sim scenarios as the tool reads them: the text of a scenario file,
// its base chain (bases are looked up beside the example scenarios, so
// "base": "locked-pads.json" is followed) and --set KEY=VALUE strings. The
// first byte picks the input:
//
// - even: the rest is the scenario file's text, as it is;
// - odd: one of the example scenarios (docs/scenarios/) with structured
//   mutations (a value replaced by a number in one of its accepted or
//   refused forms, a word, another type or deep nesting; a key renamed,
//   written as another number, removed or added; the base changed), then
//   up to three --set strings built the same way.
//
// Property: the scenario is refused with a ScenarioError whose message
// starts with the key it names (a key path whose first key the scenario
// has, "base", or the line and column of a syntax error), or it runs; never
// a crash, a hang or an exception of another kind. A run's report has every
// section, keeps the scenario's description, and shows no trigger installed
// when the scenario withheld it.
//
// Composing and loading is checked on every input. The pass itself costs
// milliseconds under the sanitizers, so it runs on one input in
// PassEveryNth, chosen by the input's own bytes so that a finding
// reproduces from its file alone. It does not run on a board whose
// sideband bridge stays busy for more than MaxBusyReads status reads: the
// module polls the bridge up to 268,435,455 times each time it waits, which
// takes seconds under the sanitizers, and the runs of the fuzzer that found
// such boards spent nearly all their time there. That wait, and the module
// giving up on it, are the same for every scenario; the unit tests and the
// example scenario locked-pads-stuck-bridge.json run it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/pei/chipset_pads.h"
#include "tests/fuzz_byte_source.h"
#include "tests/fuzz_check.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace {

using flexio_sim::json;

constexpr unsigned PassEveryNth = 16;
constexpr int64_t MaxBusyReads = 1 << 16;

struct Example {
  std::string name;
  json scenario;  // as the file reads, before its base
};

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = [] {
    std::vector<Example> found;
    for (const auto& entry : std::filesystem::directory_iterator(FLEXIO_SCENARIO_DIR)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      found.push_back({entry.path().filename().string(), flexio_sim::ParseScenarioText(text.str())});
    }
    std::sort(found.begin(), found.end(), [](const Example& a, const Example& b) { return a.name < b.name; });
    return found;
  }();
  return examples;
}

// A number in one of the forms a scenario accepts (a JSON number, a decimal
// string, a "0x" string in either case) or one it must refuse.
json NumberForm(ByteSource* Source) {
  const uint32_t n = Source->Word() >> (Source->Next() % 32);
  std::ostringstream hex;
  hex << std::hex << std::uppercase << n;
  switch (Source->Next() % 12) {
    case 0: return n;
    case 1: return std::to_string(n);
    case 2: return "0x" + hex.str();
    case 3: return "0X" + hex.str();
    case 4: return -static_cast<int64_t>(n) - 1;
    case 5: return n + 0.5;
    case 6: return "0x";
    case 7: return "18446744073709551616";
    case 8: return " " + std::to_string(n);
    case 9: return std::to_string(n) + "e3";
    case 10: return "0x0000000000000000" + hex.str();
    default: return std::numeric_limits<uint64_t>::max();
  }
}

json OtherValue(ByteSource* Source) {
  static const char* const Words[] = {"stuck", "EFI_NOT_FOUND", "efi_not_found", "null", "typical", "Stuck",
                                      "EFI_SUCCESS", "present", "absent", ""};
  switch (Source->Next() % 6) {
    case 0: return Source->Next() % 2 == 0;
    case 1: return nullptr;
    case 2: return json::array({NumberForm(Source), NumberForm(Source)});
    case 3: return json::object();
    case 4: {
      // Nesting around the limit the reader keeps to.
      json value = NumberForm(Source);
      for (unsigned depth = Source->Next() % 40; depth > 0; depth--) {
        json wrapped = json::array();
        wrapped.push_back(std::move(value));
        value = std::move(wrapped);
      }
      return value;
    }
    default: return Words[Source->Next() % (sizeof(Words) / sizeof(Words[0]))];
  }
}

// The same key written another way: a number in another form, another
// letter case, a near miss.
std::string OtherKey(const std::string& Key, ByteSource* Source) {
  const bool hex = Key.size() > 2 && Key[0] == '0' && (Key[1] == 'x' || Key[1] == 'X');
  unsigned long long number = 0;
  std::istringstream in(hex ? Key.substr(2) : Key);
  const bool isNumber = static_cast<bool>(hex ? in >> std::hex >> number : in >> number);
  switch (Source->Next() % 4) {
    case 0:
      if (isNumber) return hex ? std::to_string(number) : "0x" + Key;
      return Key + "s";
    case 1: {
      std::string upper = Key;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }
    case 2: return Key.empty() ? "x" : Key.substr(0, Key.size() - 1);
    default: return "extra_" + Key;
  }
}

// One mutation at a node picked by walking down from the root.
void Mutate(json* Root, ByteSource* Source) {
  json* node = Root;
  json* parent = nullptr;
  std::string key;
  while (node->is_structured() && !node->empty() && Source->Next() % 4 != 0) {
    const size_t pick = Source->Next() % node->size();
    parent = node;
    if (node->is_object()) {
      auto it = node->begin();
      std::advance(it, pick);
      key = it.key();
      node = &it.value();
    } else {
      key.clear();
      node = &(*node)[pick];
    }
  }
  switch (Source->Next() % 6) {
    case 0: *node = NumberForm(Source); break;
    case 1: *node = OtherValue(Source); break;
    case 2:
      if (parent != nullptr && parent->is_object()) {
        json value = std::move(*node);
        parent->erase(key);
        (*parent)[OtherKey(key, Source)] = std::move(value);
      }
      break;
    case 3:
      if (parent != nullptr && parent->is_object()) parent->erase(key);
      break;
    case 4:
      if (node->is_object()) (*node)[OtherKey(key, Source)] = NumberForm(Source);
      break;
    default: {
      if (!Root->is_object()) break;
      const std::vector<Example>& examples = Examples();
      static const char* const Bases[] = {"typical", "missing.json", "", "-", "../scenarios/typical-pass.json"};
      const uint8_t pick = Source->Next();
      (*Root)["base"] = pick % 2 == 0 ? json(examples[pick / 2 % examples.size()].name) : json(Bases[pick / 2 % 5]);
      break;
    }
  }
}

// A --set string: the path of a key of the scenario (as messages write it)
// and a value in text form. None when the value nests too deep, which
// ParseSetting refuses by the key.
std::optional<flexio_sim::ScenarioSetting> MakeSetting(const json& Scenario, ByteSource* Source) {
  std::string path;
  const json* node = &Scenario;
  while (node->is_structured() && !node->empty() && Source->Next() % 3 != 0) {
    const size_t pick = Source->Next() % node->size();
    if (node->is_object()) {
      auto it = node->begin();
      std::advance(it, pick);
      path += (path.empty() ? "" : ".") + it.key();
      node = &it.value();
    } else {
      path += "[" + std::to_string(pick) + "]";
      node = &(*node)[pick];
    }
  }
  const json value = Source->Next() % 2 ? NumberForm(Source) : OtherValue(Source);
  // A string value is given bare, as on a command line; anything else as JSON.
  const std::string key = path.empty() ? "x" : path;
  const std::string text = key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
  flexio_sim::ScenarioSetting setting;
  try {
    FUZZ_CHECK(flexio_sim::ParseSetting(text, setting));
  } catch (const flexio_sim::ScenarioError& e) {
    FUZZ_CHECK(e.key() == key);
    return std::nullopt;
  }
  return setting;
}

// The scenario has the first key of a refusal's key path, as messages show
// it (cut when long, quoted when empty; a key may hold dots itself).
bool NamesAKeyOf(const json& Scenario, const std::string& Key) {
  if (Key == "base" || Key == "(scenario)" || Key.rfind("line ", 0) == 0) return true;
  if (!Scenario.is_object()) return true;  // nothing composed: the key is a --set path
  for (const auto& item : Scenario.items()) {
    const std::string shown = flexio_sim::Child("", item.key());
    if (Key.rfind(shown, 0) == 0 && (Key.size() == shown.size() || Key[shown.size()] == '.' || Key[shown.size()] == '[')) {
      return true;
    }
  }
  return false;
}

void CheckReport(const json& Scenario, const json& Report) {
  for (const flexio_sim::Section& section : flexio_sim::Sections()) {
    FUZZ_CHECK(section.reportKey.empty() || Report.contains(section.reportKey));
  }
  FUZZ_CHECK(Report["schema_version"] == flexio_sim::kReportSchemaVersion);
  if (auto it = Scenario.find("description"); it != Scenario.end()) {
    FUZZ_CHECK(Report["pass"]["description"] == *it);
  }
  const json* ppis = Scenario.contains("ppis") ? &Scenario["ppis"] : nullptr;
  if (ppis != nullptr && ppis->value("config_trigger", true) == false) {
    FUZZ_CHECK(Report["pass"]["trigger_installed"] == false);
  }
  std::ostringstream text;
  flexio_sim::PrintReport(Report, text);
  FUZZ_CHECK(!text.str().empty());
}

// Whether every wait of the module for the sideband bridge ends within
// MaxBusyReads status reads.
bool BridgeAnswersSoon(const sim::Board& Board) {
  const sim::ChipsetPads* pads = Board.Find<sim::ChipsetPads>();
  if (pads == nullptr) return true;
  const sim::SidebandBridgeConfig& bridge = pads->Bridge();
  const auto soon = [](int64_t Reads) { return Reads >= 0 && Reads <= MaxBusyReads; };
  return bridge.stuck_from_message == 0 && soon(bridge.busy_reads_before) && soon(bridge.busy_reads_after) &&
         std::all_of(bridge.busy_reads_per_message.begin(), bridge.busy_reads_per_message.end(), soon);
}

void CheckScenario(const std::string& Text, const std::vector<flexio_sim::ScenarioSetting>& Settings, bool RunPass) {
  const flexio_sim::ScenarioSource source{"fuzz.json", FLEXIO_SCENARIO_DIR, false};
  flexio_sim::ComposedScenario composed;
  try {
    composed = flexio_sim::ComposeScenario(Text, source, Settings);
    {
      sim::Board board;
      flexio_sim::LoadScenario(composed.scenario, board);
      RunPass = RunPass && BridgeAnswersSoon(board);
    }
    if (RunPass) {
      CheckReport(composed.scenario, flexio_sim::RunScenario(composed.scenario));
    }
  } catch (const flexio_sim::ScenarioError& e) {
    const bool named = !e.key().empty() && std::string(e.what()).rfind(e.key() + ": ", 0) == 0 &&
                       NamesAKeyOf(composed.scenario, e.key());
    if (!named) {
      std::fprintf(stderr, "refusal that names no key of the scenario: key \"%s\", message \"%s\"\n",
                   e.key().c_str(), e.what());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  const bool runPass = OneInputIn(PassEveryNth, Data, Size);
  if (Data[0] % 2 == 0) {
    CheckScenario(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1), {}, runPass);
    return 0;
  }
  ByteSource source{Data + 1, Size - 1};
  const std::vector<Example>& examples = Examples();
  json scenario = examples[source.Next() % examples.size()].scenario;
  for (unsigned n = source.Next() % 5; n > 0; n--) {
    Mutate(&scenario, &source);
  }
  std::vector<flexio_sim::ScenarioSetting> settings;
  for (unsigned n = source.Next() % 4; n > 0; n--) {
    if (auto setting = MakeSetting(scenario, &source)) settings.push_back(*setting);
  }
  CheckScenario(scenario.dump(source.Next() % 2 ? 2 : -1), settings, runPass);
  return 0;
}

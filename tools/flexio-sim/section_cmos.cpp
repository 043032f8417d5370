// "cmos": stored CMOS bytes and scripted read sequences.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

Section CmosSection() {
  Section s;
  s.scenarioKey = "cmos";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"bytes", "reads"});
    if (auto it = value.find("bytes"); it != value.end()) {
      for (const auto& item : NumberedItems(*it, Child(path, "bytes"), 0x7F, "index: value")) {
        board.cmos.SetByte(static_cast<uint8_t>(item.number), static_cast<uint8_t>(ParseNumber(item.value, item.path, 0xFF)));
      }
    }
    if (auto it = value.find("reads"); it != value.end()) {
      for (const auto& item : NumberedItems(*it, Child(path, "reads"), 0x7F, "index: [values]")) {
        board.cmos.ScriptReads(static_cast<uint8_t>(item.number), ParseBytes(item.value, item.path));
      }
    }
  };
  return s;
}

Section HobFaultSection() {
  Section s;
  s.scenarioKey = "hob_faults";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"create_hob_fails_from", "create_hob_fails_only", "fill"});
    if (value.contains("create_hob_fails_from") && value.contains("create_hob_fails_only")) {
      throw ScenarioError(Child(path, "create_hob_fails_only"), "give only one of the two CreateHob faults");
    }
    if (auto it = value.find("create_hob_fails_from"); it != value.end()) {
      auto n = ParseOrdinal(*it, Child(path, "create_hob_fails_from"), 1000);
      board.pei.FailCreateHobFrom(static_cast<unsigned>(n));
    }
    if (auto it = value.find("create_hob_fails_only"); it != value.end()) {
      auto n = ParseOrdinal(*it, Child(path, "create_hob_fails_only"), 1000);
      board.pei.FailCreateHobOnly(static_cast<unsigned>(n));
    }
    if (auto it = value.find("fill"); it != value.end()) {
      board.pei.hobFill = static_cast<uint8_t>(ParseNumber(*it, Child(path, "fill"), 0xFF));
    }
  };
  return s;
}

}  // namespace flexio_sim

// "cmos": stored CMOS bytes and scripted read sequences.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

Section CmosSection() {
  Section s;
  s.scenarioKey = "cmos";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"bytes", "reads"});
    if (auto it = value.find("bytes"); it != value.end()) {
      std::string bytes = Child(path, "bytes");
      if (!it->is_object()) throw ScenarioError(bytes, "expected an object of index: value");
      for (const auto& item : it->items()) {
        std::string p = Child(bytes, item.key());
        auto index = static_cast<uint8_t>(ParseNumber(json(item.key()), p, 0x7F));
        board.cmos.SetByte(index, static_cast<uint8_t>(ParseNumber(item.value(), p, 0xFF)));
      }
    }
    if (auto it = value.find("reads"); it != value.end()) {
      std::string reads = Child(path, "reads");
      if (!it->is_object()) throw ScenarioError(reads, "expected an object of index: [values]");
      for (const auto& item : it->items()) {
        std::string p = Child(reads, item.key());
        auto index = static_cast<uint8_t>(ParseNumber(json(item.key()), p, 0x7F));
        board.cmos.ScriptReads(index, ParseBytes(item.value(), p));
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
      auto n = ParseNumber(*it, Child(path, "create_hob_fails_from"), 1000);
      if (n == 0) throw ScenarioError(Child(path, "create_hob_fails_from"), "calls count from 1");
      board.pei.FailCreateHobFrom(static_cast<unsigned>(n));
    }
    if (auto it = value.find("create_hob_fails_only"); it != value.end()) {
      auto n = ParseNumber(*it, Child(path, "create_hob_fails_only"), 1000);
      if (n == 0) throw ScenarioError(Child(path, "create_hob_fails_only"), "calls count from 1");
      board.pei.FailCreateHobOnly(static_cast<unsigned>(n));
    }
    if (auto it = value.find("fill"); it != value.end()) {
      board.pei.hobFill = static_cast<uint8_t>(ParseNumber(*it, Child(path, "fill"), 0xFF));
    }
  };
  return s;
}

}  // namespace flexio_sim

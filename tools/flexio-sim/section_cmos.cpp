// "cmos": stored CMOS bytes and scripted read sequences.
#include "sim/pei/guid_util.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// Sets only scenarioKey and load. Stored bytes cover indexes 0..0x7F with values up to 0xFF, and
// "reads" scripts a byte sequence for an index through ParseBytes.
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

// HOBs already in the list when the module runs: [{"guid": name or GUID,
// "data": [bytes]}], for example a short or a second PadUnlockHob.
static void SeedHobs(const json& value, sim::Board& board, const std::string& path) {
  if (!value.is_array()) throw ScenarioError(path, "expected an array of {\"guid\", \"data\"} objects");
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string p = path + "[" + std::to_string(i) + "]";
    ExpectObject(value[i], p, {"guid", "data"});
    auto guidIt = value[i].find("guid");
    if (guidIt == value[i].end() || !guidIt->is_string()) throw ScenarioError(Child(p, "guid"), "missing: a HOB name or GUID");
    std::optional<EFI_GUID> guid;
    for (const HobDecoder& d : HobDecoders()) {
      if (d.name == guidIt->get<std::string>()) guid = d.guid;
    }
    if (!guid) guid = sim::GuidFromString(guidIt->get<std::string>());
    if (!guid) {
      throw ScenarioError(Child(p, "guid"), "expected FlexIoConfigHob, RootPortDeviceHob, PadUnlockHob or a GUID "
                                            "8-4-4-4-12");
    }
    std::vector<uint8_t> data;
    if (auto it = value[i].find("data"); it != value[i].end()) data = ParseBytes(*it, Child(p, "data"));
    // SeedGuidHob returns false when the HOB does not fit, and that seed entry is reported at its
    // own index.
    if (!board.pei.SeedGuidHob(*guid, data)) throw ScenarioError(p, "does not fit in the HOB list");
  }
}

Section HobFaultSection() {
  Section s;
  s.scenarioKey = "hob_faults";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"create_hob_fails_from", "create_hob_fails_only", "create_hob_status", "fill",
                               "get_hob_list_status", "seed"});
    // This status defaults to EFI_OUT_OF_RESOURCES. It is parsed before both CreateHob faults so
    // that either one receives it.
    EFI_STATUS status = EFI_OUT_OF_RESOURCES;
    if (auto it = value.find("create_hob_status"); it != value.end()) {
      status = ParseStatus(*it, Child(path, "create_hob_status"));
    }
    if (auto it = value.find("get_hob_list_status"); it != value.end()) {
      board.pei.getHobListStatus = ParseStatus(*it, Child(path, "get_hob_list_status"));
    }
    if (auto it = value.find("seed"); it != value.end()) SeedHobs(*it, board, Child(path, "seed"));
    // The two CreateHob fault keys are mutually exclusive. The check runs after seeding, so seeded
    // HOBs are already validated when it throws.
    if (value.contains("create_hob_fails_from") && value.contains("create_hob_fails_only")) {
      throw ScenarioError(Child(path, "create_hob_fails_only"), "give only one of the two CreateHob faults");
    }
    if (auto it = value.find("create_hob_fails_from"); it != value.end()) {
      // The failing call is given as an ordinal capped at 1000. FailCreateHobFrom and
      // FailCreateHobOnly receive the same status.
      auto n = ParseOrdinal(*it, Child(path, "create_hob_fails_from"), 1000);
      board.pei.FailCreateHobFrom(static_cast<unsigned>(n), status);
    }
    if (auto it = value.find("create_hob_fails_only"); it != value.end()) {
      auto n = ParseOrdinal(*it, Child(path, "create_hob_fails_only"), 1000);
      board.pei.FailCreateHobOnly(static_cast<unsigned>(n), status);
    }
    if (auto it = value.find("fill"); it != value.end()) {
      // The fill byte is limited to 0..0xFF and stored as board.pei.hobFill.
      board.pei.hobFill = static_cast<uint8_t>(ParseNumber(*it, Child(path, "fill"), 0xFF));
    }
  };
  return s;
}

}  // namespace flexio_sim

// "variables": the Setup and FlexIoData variables in the store.
#include "pei/flexio/flexio_config.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// Builds one variable's contents from its scenario object and stores it on the board, together
// with any scheduled later change and any failure settings.
static void LoadVariable(const json& value, sim::Board& board, const std::string& path,
                         const std::u16string& name, const EFI_GUID& guid, size_t defaultSize) {
  ExpectObject(value, path, {"absent", "size", "bytes", "fail", "fail_on_call", "fail_status", "later_bytes"});
  // When "absent" is true, the variable is removed and every other key in the object is ignored.
  if (auto it = value.find("absent"); it != value.end() && ParseBool(*it, Child(path, "absent"))) {
    board.variables.Remove(name, guid);
    return;
  }
  std::vector<uint8_t> data;
  if (auto* stored = board.variables.Find(name, guid)) data = *stored;
  // The variable starts from what the store already holds; when nothing is stored, or the stored
  // value is empty, it starts as defaultSize zero bytes.
  if (data.empty()) data.assign(defaultSize, 0);
  if (auto it = value.find("size"); it != value.end()) {
    // Resizing truncates the data or pads it with zeros, so later offsets are checked against the
    // new size.
    data.resize(ParseNumber(*it, Child(path, "size"), 0x100000));
  }
  if (auto it = value.find("bytes"); it != value.end()) {
    for (const auto& item : NumberedItems(*it, Child(path, "bytes"), 0xFFFFF, "offset: value")) {
      // For example, with size 4 the valid offsets are 0 to 0x3, and offset 4 is rejected.
      if (item.number >= data.size()) {
        throw ScenarioError(item.path, "offset beyond the variable's size (" + std::to_string(data.size()) +
                                           " bytes: offsets 0 to " + Hex(data.size() - 1, 0) + ")");
      }
      data[item.number] = static_cast<uint8_t>(ParseNumber(item.value, item.path, 0xFF));
    }
  }
  std::vector<std::pair<size_t, uint8_t>> later;
  if (auto it = value.find("later_bytes"); it != value.end()) {
    for (const auto& item : NumberedItems(*it, Child(path, "later_bytes"), 0xFFFFF, "offset: value")) {
      // Offsets in "later_bytes" are checked against the same final size as "bytes".
      if (item.number >= data.size()) throw ScenarioError(item.path, "offset beyond the variable's size");
      later.push_back({item.number, static_cast<uint8_t>(ParseNumber(item.value, item.path, 0xFF))});
    }
    board.variables.ChangeAfterFirstRead(name, guid, std::move(later));
  }
  board.variables.Set(name, guid, std::move(data));
  if (auto it = value.find("fail_on_call"); it != value.end()) {
    // Without "fail_status", the failing call returns EFI_DEVICE_ERROR.
    EFI_STATUS status = EFI_DEVICE_ERROR;
    if (auto s = value.find("fail_status"); s != value.end()) status = ParseStatus(*s, Child(path, "fail_status"));
    board.variables.FailCall(name, guid, static_cast<unsigned>(ParseOrdinal(*it, Child(path, "fail_on_call"), 1000)),
                             status);
  } else if (value.contains("fail_status")) {
    throw ScenarioError(Child(path, "fail_status"), "goes with fail_on_call (for a variable that always fails, use fail)");
  }
  // "fail" is applied independently of "fail_on_call", so both can be set on the same variable.
  if (auto it = value.find("fail"); it != value.end()) {
    board.variables.FailWith(name, guid, ParseStatus(*it, Child(path, "fail")));
  }
}

Section VariablesSection() {
  Section s;
  s.scenarioKey = "variables";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    // Both keys are optional, and each one loads with its own GUID and default size.
    ExpectObject(value, path, {"Setup", "FlexIoData"});
    if (auto it = value.find("Setup"); it != value.end()) {
      LoadVariable(*it, board, Child(path, "Setup"), SETUP_VARIABLE_NAME, gSetupVariableGuid,
                   SETUP_VARIABLE_SIZE);
    }
    if (auto it = value.find("FlexIoData"); it != value.end()) {
      LoadVariable(*it, board, Child(path, "FlexIoData"), FLEXIO_DATA_VARIABLE_NAME,
                   gFlexIoDataVariableGuid, FLEXIO_DATA_RECORD_SIZE);
    }
  };
  return s;
}

}  // namespace flexio_sim

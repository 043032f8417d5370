// flexio-sim scenario loading and report building.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/chipset_pads.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace {

using flexio_sim::json;

// A bad value or an unknown key names the key path, and the message says
// what would be accepted.
struct BadScenario {
  // `key` is compared whole with ScenarioError::key(). `says` is searched in what(), and an empty
  // string is always found, so a case with no `says` checks only the key.
  const char* name;
  const char* scenario;
  const char* key;
  const char* says = "";
};

// Lets gtest show a failing case by its name instead of a byte dump.
void PrintTo(const BadScenario& c, std::ostream* os) { *os << c.name; }


class BadScenarioTest : public ::testing::TestWithParam<BadScenario> {};

// Each case gets a fresh Board. Parsing is inside the try as well, so JSON syntax errors must also
// come as ScenarioError. A return from LoadScenario fails the case, and any other exception type
// escapes the catch and fails it too.
TEST_P(BadScenarioTest, ErrorNamesTheKey) {
  sim::Board board;
  try {
    flexio_sim::LoadScenario(flexio_sim::ParseScenarioText(GetParam().scenario), board);
    FAIL() << "accepted";
  } catch (const flexio_sim::ScenarioError& e) {
    EXPECT_EQ(e.key(), GetParam().key) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

// The repeat cases rest on one number written two ways: 104 is 0x68, and 50987015 is 0x030A0007
// (0x03000000 + 0x0A0000 + 7). The later spelling counts as the key given twice, and the error
// names that later key. A pad in group 0x305 is refused the SMI bit below, and 256 and 300 are out
// of range for a byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScenarioTest,
    ::testing::Values(
        BadScenario{"UnknownTopKey", R"({"cmso": {}})", "cmso"},
        BadScenario{"UnknownNestedKey", R"({"cmos": {"byts": {}}})", "cmos.byts"},
        BadScenario{"ByteTooLarge", R"({"cmos": {"reads": {"0x68": [0, 256]}}})", "cmos.reads.0x68[1]"},
        BadScenario{"CmosIndexTooLarge", R"({"cmos": {"bytes": {"0x80": 1}}})", "cmos.bytes.0x80"},
        BadScenario{"NotANumber", R"({"reset": {"status_register": "0xZZ"}})", "reset.status_register"},
        BadScenario{"Negative", R"({"reset": {"status_register": -1}})", "reset.status_register"},
        BadScenario{"NotABool", R"({"ppis": {"smbus": 1}})", "ppis.smbus"},
        BadScenario{"UnknownStatus", R"({"platform_control": {"interfaces": {"6": "EFI_NOPE"}}})",
                    "platform_control.interfaces.6"},
        BadScenario{"TwoRootPorts", R"({"pci": {"root_ports": [{}, {}]}})", "pci.root_ports"},
        BadScenario{"EndpointField", R"({"pci": {"root_ports": [{}, {"endpoint": {"vendor_id": 1}}, {}]}})",
                    "pci.root_ports[1].endpoint.device_id"},
        BadScenario{"SetupOffset", R"({"variables": {"Setup": {"bytes": {"0xDE9": 1}}}})",
                    "variables.Setup.bytes.0xDE9"},
        BadScenario{"NotAnObject", R"([1, 2])", "(scenario)"},
        // An empty key is shown quoted, or the message would name nothing.
        BadScenario{"EmptyTopKey", R"({"": 1})", R"("")"},
        BadScenario{"EmptyNestedKey", R"({"cmos": {"": 1}})", R"(cmos."")"},
        // Misspelt keys point at the key meant.
        BadScenario{"NearestTopKey", R"({"cmso": {}})", "cmso", "did you mean \"cmos\""},
        BadScenario{"NearestNestedKey", R"({"hob_faults": {"create_hob_fail_from": 2}})",
                    "hob_faults.create_hob_fail_from", "did you mean \"create_hob_fails_from\""},
        BadScenario{"FarKeyListsKnownKeys", R"({"reset": {"zzzzzzzz": 1}})", "reset.zzzzzzzz",
                    "ends_pass, status_register, control_register"},
        // One key per register: the device id lives in the chipset section only.
        BadScenario{"OldDeviceIdKey", R"({"pci": {"chipset_device_id": "0xA305"}})", "pci.chipset_device_id",
                    "chipset.device_id"},
        // The same number written two ways, or the same key twice, is one key given twice.
        BadScenario{"SameIndexTwoWays", R"({"cmos": {"bytes": {"0x68": 1, "104": 2}}})", "cmos.bytes.104",
                    "same 0x68 as key \"0x68\""},
        BadScenario{"SamePadTwoWays", R"({"chipset": {"pads": {"0x030A0007": {}, "50987015": {}}}})",
                    "chipset.pads.50987015", "same"},
        BadScenario{"RepeatedKey", R"({"reset": {"ends_pass": true, "ends_pass": false}})", "reset.ends_pass",
                    "given twice"},
        BadScenario{"RepeatedKeyInArray", R"({"pci": {"root_ports": [{}, {"present": true, "present": false}, {}]}})",
                    "pci.root_ports[1].present", "given twice"},
        // Out of range and wrong case name the accepted forms.
        BadScenario{"CountFromZero", R"({"smbus_devices": {"0xF4": {"fail_from": 0}}})", "smbus_devices.0xF4.fail_from",
                    "accepted 1 to"},
        BadScenario{"WordCase", R"({"chipset": {"bridge": {"busy_reads_after": "Stuck"}}})",
                    "chipset.bridge.busy_reads_after", "spelt \"stuck\""},
        BadScenario{"StatusCase", R"({"smbus_devices": {"0xF0": {"fail_status": "efi_timeout"}}})",
                    "smbus_devices.0xF0.fail_status", "did you mean \"EFI_TIMEOUT\""},
        BadScenario{"RangeNamesBounds", R"({"cmos": {"bytes": {"0x68": 300}}})", "cmos.bytes.0x68", "accepted 0 to 255"},
        BadScenario{"SyntaxErrorPosition", "{\n  \"cmos\": {\"bytes\" {}}\n}", "line 2, column 20",
                    "not valid JSON"},
        BadScenario{"PpiValue", R"({"ppis": {"smbus": "absent"}})", "ppis.smbus", "\"null\""},
        BadScenario{"ChipWordCase", R"({"super_io": {"chip": "Absent"}})", "super_io.chip", "spelt \"absent\""},
        BadScenario{"EntryFaultNeedsCall", R"({"platform_control": {"entry_fails": {"Command": {}}}})",
                    "platform_control.entry_fails.Command.on_call", "missing"},
        BadScenario{"TruncatedFile", "{\"cmos\": {", "line 1, column 11", "not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hostile input: deep nesting is refused before anything recurses over it,
// and a huge value or key is cut in the message.
TEST(HostileScenarioTest, DeepNestingIsRefusedWithAMessage) {
  // A run of 5000 '[' sits inside "description". The parser refuses it at depth 32 with a key that
  // begins "description[0][0]", so the path into the arrays is kept up to the point of refusal.
  const std::string deep = "{\"description\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  try {
    flexio_sim::ParseScenarioText(deep);
    FAIL() << "accepted";
  } catch (const flexio_sim::ScenarioError& e) {
    EXPECT_NE(std::string(e.what()).find("nested more than 32 levels deep"), std::string::npos) << e.what();
    EXPECT_EQ(e.key().rfind("description[0][0]", 0), 0u) << e.key();
  }
  // ParseJsonValue refuses a bare run of opening brackets the same way, with a ScenarioError.
  EXPECT_THROW(flexio_sim::ParseJsonValue(std::string(5000, '['), "description"), flexio_sim::ScenarioError);
}

TEST(HostileScenarioTest, HugeValuesAndKeysAreCutInMessages) {
  // A 200000-character string goes in turn where a byte, an element of a byte list, a bool, a key
  // and a status are expected. Every message must stay under 400 characters, so the value or key
  // is quoted only in part.
  const std::string huge(200000, 'x');
  for (const std::string& scenario :
       {"{\"cmos\": {\"bytes\": {\"0x68\": \"" + huge + "\"}}}", "{\"cmos\": {\"bytes\": {\"0x68\": [\"" + huge + "\"]}}}",
        "{\"reset\": {\"ends_pass\": \"" + huge + "\"}}", "{\"cmos\": {\"" + huge + "\": 1}}",
        "{\"smbus_devices\": {\"0xF0\": {\"fail_status\": \"" + huge + "\"}}}"}) {
    sim::Board board;
    try {
      flexio_sim::LoadScenario(flexio_sim::ParseScenarioText(scenario), board);
      FAIL() << "accepted";
    } catch (const flexio_sim::ScenarioError& e) {
      // Only the first 200 characters of an over-long message are printed, so a failure here does
      // not flood the log.
      EXPECT_LT(std::string(e.what()).size(), 400u) << std::string(e.what()).substr(0, 200);
    }
  }
}

// This runs the steps RunScenario bundles one by one: load the built-in scenario, run one pass,
// build the report.
TEST(ScenarioTest, BuiltinScenarioReportsBothHobsDecoded) {
  sim::Board board;
  flexio_sim::LoadScenario(json::parse(flexio_sim::BuiltinScenario()), board);
  flexio_sim::PassRun run = flexio_sim::RunPass(board);
  json report = flexio_sim::BuildReport(board, run, false);

  EXPECT_EQ(report["pass"]["callback_status"], "EFI_SUCCESS");
  // The typical pass leaves two HOBs. The first has length 120 but 96 data bytes, and the third
  // entry of the second is the device behind root port 0:27.4. An empty faults list means the
  // models saw no access go unanswered.
  ASSERT_EQ(report["hobs"].size(), 2u);
  EXPECT_EQ(report["hobs"][0]["name"], "FlexIoConfigHob");
  EXPECT_EQ(report["hobs"][0]["length"], 120);
  EXPECT_EQ(report["hobs"][0]["data"].size(), 96u);
  EXPECT_EQ(report["hobs"][1]["name"], "RootPortDeviceHob");
  EXPECT_EQ(report["hobs"][1]["fields"][2]["root_port"], "0:27.4");
  EXPECT_EQ(report["hobs"][1]["fields"][2]["vendor_id"], "0x1E0C");
  EXPECT_TRUE(report["faults"].empty());

  std::ostringstream text;
  // The text form names each HOB with its GUID beside it, and prints the root-port entries field
  // by field.
  flexio_sim::PrintReport(report, text);
  EXPECT_NE(text.str().find("FlexIoConfigHob  2426C0DB-F184-44C6-AABF-24FAB9792988"), std::string::npos);
  EXPECT_NE(text.str().find("root_port 0:29.0  vendor_id 0x1E0A"), std::string::npos);
}

TEST(ScenarioTest, ScenarioShapesTheBoardTheModuleSees) {
  sim::Board board;
  // Root port 0 is absent, root port 1 has nothing behind it, fill 0xA5 sets the bytes of HOB
  // entries that are never written, and the SMBus PPI is withheld. The checks read the second
  // HOB's entries.
  flexio_sim::LoadScenario(json::parse(R"({
      "pci": {"root_ports": [{"present": false}, {"endpoint": null}, {}]},
      "hob_faults": {"fill": "0xA5"},
      "ppis": {"smbus": false}
  })"),
                           board);
  flexio_sim::PassRun run = flexio_sim::RunPass(board);
  json report = flexio_sim::BuildReport(board, run, true);
  const json& entries = report["hobs"][1]["fields"];
  EXPECT_EQ(entries[0]["vendor_id"], "0xA5A5");  // absent root port: entry as delivered
  EXPECT_EQ(entries[1]["vendor_id"], "0xFFFF");  // nothing behind the port
  EXPECT_EQ(entries[1]["base_class"], "0xFF");
  // With `"smbus": false` the PPI is never installed on the board's PEI services, which the board
  // can be asked directly.
  EXPECT_FALSE(board.pei.IsInstalled(gEfiPeiSmbus2PpiGuid));
  EXPECT_GT(report["timeline"].size(), 0u);
}

// Scenarios built in code hold signed integers; those that are not negative
// are numbers like any other, a negative one is refused.
TEST(ScenarioTest, SignedIntegersFromCodeAreNumbers) {
  {
    // A json built in code holds 1 as a signed integer, and LoadScenario takes it like a parsed
    // number: Byte(0x68) reads back 1. A signed -1 throws instead.
    sim::Board board;
    flexio_sim::LoadScenario(json{{"cmos", {{"bytes", {{"0x68", 1}}}}}}, board);
    EXPECT_EQ(board.cmos.Byte(0x68), 1);
  }
  sim::Board board;
  EXPECT_THROW(flexio_sim::LoadScenario(json{{"cmos", {{"bytes", {{"0x68", -1}}}}}}, board), flexio_sim::ScenarioError);
}

TEST(ScenarioTest, WithheldTriggerMeansNoPass) {
  sim::Board board;
  // With the config trigger withheld the notify never fires: no callback runs and no HOB is made,
  // yet the report is still built.
  flexio_sim::LoadScenario(json::parse(R"({"ppis": {"config_trigger": false}})"), board);
  flexio_sim::PassRun run = flexio_sim::RunPass(board);
  json report = flexio_sim::BuildReport(board, run, false);
  EXPECT_FALSE(report["pass"]["trigger_installed"]);
  EXPECT_FALSE(report["pass"]["callback_ran"]);
  EXPECT_TRUE(report["hobs"].empty());
}

}  // namespace

// ----- Timeline ---------------------------------------------------------------

class TimelineTest : public ::testing::Test {
 protected:
  // Runs a scenario (the built-in one when empty) and keeps its timeline.
  void Run(const std::string& scenario = "") {
    // An empty string selects the built-in scenario. The report and its timeline stay on the
    // fixture for the test's checks.
    report = flexio_sim::RunScenario(
        flexio_sim::ParseScenarioText(scenario.empty() ? flexio_sim::BuiltinScenario() : scenario));
    timeline = report["timeline"];
  }
  // Index of the first entry `match` accepts, or -1.
  template <class Match>
  long IndexOf(Match match) const {
    // Returns the entry's own "index" field, not a loop position. Tests then subscript `timeline`
    // with it, which holds only while each entry's index equals its position.
    for (const json& e : timeline) {
      if (match(e)) return e["index"].get<long>();
    }
    return -1;
  }
  // A call entry matches by name alone; an access entry matches by operation and by the address
  // string, e.g. "mmio-read" at "0xFE001024".
  static bool Call(const json& e, const char* name) { return e["kind"] == "call" && e["name"] == name; }
  static bool Access(const json& e, const char* op, const char* address) {
    return e["kind"] == "access" && e["name"] == op && e["args"]["address"] == address;
  }

  json report;
  json timeline;
};

TEST_F(TimelineTest, StrapReadComesBeforeGetInterface6) {
  Run();
  // The strap read must come before GetInterface(6), which must come before SettingsWrite. Both
  // calls must carry the same context argument.
  const long strap = IndexOf([](const json& e) { return Access(e, "mmio-read", "0xFE001024"); });
  const long getInterface6 = IndexOf([](const json& e) { return Call(e, "GetInterface") && e["args"]["index"] == 6; });
  const long settingsWrite = IndexOf([](const json& e) { return Call(e, "SettingsWrite"); });
  ASSERT_GE(strap, 0);
  EXPECT_LT(strap, getInterface6);
  EXPECT_LT(getInterface6, settingsWrite);
  EXPECT_EQ(timeline[getInterface6]["args"]["context"], timeline[settingsWrite]["args"]["context"]);
}

TEST_F(TimelineTest, PhasesAppearInPassOrderAndEveryEntryHasOneShape) {
  Run();
  std::vector<std::string> phases;
  for (const json& e : timeline) {
    if (e["kind"] == "phase") phases.push_back(e["name"]);
    std::vector<std::string> keys;
    for (const auto& item : e.items()) keys.push_back(item.key());
    // The keys are compared in iteration order, so every entry must hold these six keys in this
    // order, whatever its kind.
    EXPECT_EQ(keys, (std::vector<std::string>{"index", "kind", "name", "args", "status", "note"})) << e.dump();
  }
  // The eight phases appear once each, in this order, on the typical board.
  EXPECT_EQ(phases, (std::vector<std::string>{"sense", "switches", "stored record", "pads", "HOB", "reset decision",
                                              "census", "SMBus"}));
  // The stored record is read in its phase, the FlexIoConfigHob made in its own.
  const long stored = IndexOf([](const json& e) { return e["name"] == "stored record"; });
  const long flexIoData = IndexOf([](const json& e) { return Call(e, "GetVariable") && e["args"]["name"] == "FlexIoData"; });
  const long hob = IndexOf([](const json& e) { return e["name"] == "HOB"; });
  EXPECT_LT(stored, flexIoData);
  EXPECT_LT(flexIoData, hob);
  EXPECT_TRUE(Call(timeline[hob + 1], "CreateHob"));
}

// A bridge that stays busy for a long time is answered on the bus's fast
// path; its polls still appear, as one entry with their count.
TEST_F(TimelineTest, FastPathPollsAreOneEntryWithTheirCount) {
  // A bridge busy for 1000 reads after each message starts, with the switch pad tx-locked and
  // Setup asking for a change. Each message polls 0xE00F90D8 1000 times, and the timeline holds
  // that run as one entry with count 1000.
  Run(R"({"chipset": {"bridge": {"busy_reads_after": 1000},
                      "pads": {"0x03060003": {"dw0": "0x00000000", "tx_lock": true}}},
          "variables": {"Setup": {"bytes": {"0x6E7": 1}}}})");
  unsigned runs = 0;
  for (const json& e : timeline) {
    if (Access(e, "mmio-read", "0xE00F90D8") && e["args"]["count"] == 1000) {
      ++runs;
      EXPECT_EQ(e["args"]["value"], "0x1301") << "busy, lock-write opcode";
      EXPECT_TRUE(e["args"]["access"].is_null()) << "fast-path reads have no log position";
    }
  }
  // One collapsed run per message recorded by the chipset, and two messages in all.
  EXPECT_EQ(runs, report["chipset"]["sideband"].size()) << "one run per message: unlock, then relock";
  EXPECT_EQ(runs, 2u);
}

TEST_F(TimelineTest, RepeatedAccessesCollapseAndTextShowsTheCount) {
  Run();
  // The 100 writes to port 0x00ED collapse into one entry with count 100. The text with the
  // timeline shows it as "x100", and the text without the timeline has no timeline section at all.
  const long delay = IndexOf([](const json& e) { return Access(e, "io-write", "0x00ED"); });
  ASSERT_GE(delay, 0);
  EXPECT_EQ(timeline[delay]["args"]["count"], 100);
  std::ostringstream text;
  flexio_sim::PrintReport(report, text, true);
  EXPECT_NE(text.str().find("io-write    8 0x00ED <- 0xFF  x100  ; delay port"), std::string::npos);
  std::ostringstream plain;
  flexio_sim::PrintReport(report, plain, false);
  EXPECT_EQ(plain.str().find("== timeline =="), std::string::npos);
}

// ----- Decisions --------------------------------------------------------------

json ReportOf(const std::string& scenario) {
  // The scenario text alone shapes the board, with no built-in scenario beneath it.
  return flexio_sim::RunScenario(flexio_sim::ParseScenarioText(scenario));
}

// The bridge never finishes the unlock message, so the locked switch pad
// keeps its level: the module still asked for 1 and counted a change, and the
// report says so, naming the pad.
// A locked switch pad the module can open takes its new level: the reset
// reason names it. With the bridge stuck the write does not take, the
// module's read-back sees the old level and no reset is asked for.
TEST(DecisionsTest, LockedSwitchPadNamesSwitchChangedOnlyWhenTheLevelTook) {
  // locked-switch-pad.json gives one reason, the switch pad going from 0 to 1, and the reset path
  // is taken.
  const json report = flexio_sim::RunScenario(flexio_sim::ComposeScenarioFile(FLEXIO_SCENARIO_DIR "/locked-switch-pad.json"));
  const json& reasons = report["reset_decision"]["reasons"];
  ASSERT_EQ(reasons.size(), 1u) << reasons.dump();
  EXPECT_EQ(reasons[0], json::parse(R"({"code": "switch_changed",
                                       "text": "SwitchChanged: switch pad 0x03060003 found 0, asked 1"})"));
  EXPECT_TRUE(report["reset_decision"]["reset_path_taken"].get<bool>());

  // With the stuck bridge the same pad is asked for 1 but read back as 0: changed is false,
  // refused is true, and there are no reset reasons. The relock still gets an entry, timed out
  // before start. The chipset's own sideband record stays empty.
  const json stuck =
      flexio_sim::RunScenario(flexio_sim::ComposeScenarioFile(FLEXIO_SCENARIO_DIR "/locked-pads-stuck-bridge.json"));
  EXPECT_TRUE(stuck["reset_decision"]["reasons"].empty()) << stuck["reset_decision"].dump();
  EXPECT_FALSE(stuck["reset_decision"]["reset_path_taken"].get<bool>());
  const json& pad = stuck["decisions"]["switches"]["switches"][2];
  EXPECT_EQ(pad["found"], 0);
  EXPECT_EQ(pad["asked"], 1);
  EXPECT_FALSE(pad["changed"].get<bool>());
  EXPECT_TRUE(pad["refused"].get<bool>());
  const json& sideband = stuck["decisions"]["sideband"];
  ASSERT_EQ(sideband.size(), 2u) << "the unlock, then the relock it is owed, and nothing more";
  EXPECT_EQ(sideband[0]["outcome"], "timed out: the bridge stayed busy");
  EXPECT_EQ(sideband[1]["outcome_code"], "timed_out_before_start") << "the bridge is still busy with the unlock";
  EXPECT_TRUE(stuck["chipset"]["sideband"].empty());
}

// `mode` is a json so a case can expect null when no mode was reached. `why` need only be part of
// the reason text.
struct SwitchCase {
  const char* name;
  const char* scenario;
  json mode;
  const char* why;
  std::vector<bool> changed;  // pin 0x81, pin 0x83, switch pad
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SwitchDecisionTest : public ::testing::TestWithParam<SwitchCase> {};

// The reason is searched rather than compared whole. The changed flags are collected in report
// order, one per switch, to compare as one vector.
TEST_P(SwitchDecisionTest, ModeReasonAndChanges) {
  const json sw = ReportOf(GetParam().scenario)["decisions"]["switches"];
  EXPECT_EQ(sw["mode"], GetParam().mode);
  EXPECT_NE(sw["why"].get<std::string>().find(GetParam().why), std::string::npos) << sw["why"];
  std::vector<bool> changed;
  for (const auto& s : sw["switches"]) changed.push_back(s["changed"].get<bool>());
  EXPECT_EQ(changed, GetParam().changed) << sw.dump();
}

// The gate pad 0x0302000E read low gives mode 2 even with the Setup byte present, changing only
// pin 0x83. Setup byte 0x6E4 at 0 with 0x6E7 at 1 changes only the switch pad. A failing Setup
// read or no variable PPI leaves the mode null and nothing changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchDecisionTest,
    ::testing::Values(
        SwitchCase{"SetupByte",
                   R"({"super_io": {"driving": {"0x81": 0, "0x83": 1}},
                       "chipset": {"pads": {"0x03020014": {"input": 1}, "0x0302000E": {"input": 1}}}})",
                   1, "Setup byte 0x6E4 holds 1", {false, false, false}},
        SwitchCase{"GateLowForcesMode2",
                   R"({"super_io": {"driving": {"0x81": 0, "0x83": 1}},
                       "chipset": {"pads": {"0x03020014": {"input": 1}, "0x0302000E": {"input": 0}}}})",
                   2, "gate pad 0x0302000E read low", {false, true, false}},
        SwitchCase{"FirstBootPinsCountAsHigh",
                   R"({"variables": {"Setup": {"bytes": {"0x6E4": 0, "0x6E7": 1}}},
                       "chipset": {"pads": {"0x03020014": {"input": 1}, "0x0302000E": {"input": 1}}}})",
                   0, "Setup byte 0x6E4 holds 0", {false, false, true}},
        SwitchCase{"SetupFails",
                   R"({"variables": {"Setup": {"fail": "EFI_DEVICE_ERROR"}},
                       "chipset": {"pads": {"0x03020014": {"input": 1}, "0x0302000E": {"input": 1}}}})", json(nullptr),
                   "Setup could not be read (EFI_DEVICE_ERROR)", {false, false, false}},
        SwitchCase{"NoVariablePpi", R"({"ppis": {"variable": false}})", nullptr, "no variable PPI",
                   {false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecisionsTest, SmbusDeviceOutcomesStopAtTheFailingDevice) {
  // The gate byte is read twice and both reads give 1, so tuning runs. Device 0xF4 fails with
  // EFI_TIMEOUT: the device before it is tuned, it fails on register 2, the next is not reached,
  // and the last records zero operations.
  const json smbus = ReportOf(R"({"cmos": {"bytes": {"0x68": 1}},
                                  "smbus_devices": {"0xF4": {"fail_from": 2, "fail_status": "EFI_TIMEOUT"}}})")
                         ["decisions"]["smbus"];
  EXPECT_EQ(smbus["gate_reads"], json::parse("[1, 1]")) << "the second read holding 1 decides";
  EXPECT_TRUE(smbus["tuning_ran"]);
  const json& devices = smbus["devices"];
  EXPECT_EQ(devices[0]["outcome"], "tuned");
  EXPECT_EQ(devices[1]["outcome"], "failed on write-byte of register 2: EFI_TIMEOUT; tuning stopped");
  EXPECT_EQ(devices[2]["outcome"], "not reached");
  EXPECT_EQ(devices[3]["operations"], 0);
}

// ----- Fault keys -----------------------------------------------------------------

// Statuses of the timeline's calls of one name, in order.
std::vector<std::string> StatusesOf(const json& report, const std::string& name) {
  // Only entries of kind "call" count, so phases or accesses that share the name are skipped. An
  // empty vector means the module never made the call.
  std::vector<std::string> statuses;
  for (const json& e : report["timeline"]) {
    if (e["kind"] == "call" && e["name"] == name) statuses.push_back(e["status"]);
  }
  return statuses;
}

// `check` receives the whole report, so each case can look wherever its fault shows: the timeline,
// the decisions or the HOBs.
struct FaultCase {
  const char* name;
  const char* scenario;
  std::function<void(const json& report)> check;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultKeyTest : public ::testing::TestWithParam<FaultCase> {};

// Each case runs its scenario once and hands the report to its own check.
TEST_P(FaultKeyTest, ReachesWhatTheModuleSees) { GetParam().check(ReportOf(GetParam().scenario)); }

using Strings = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultKeyTest,
    ::testing::Values(
        FaultCase{"LocateFailsWithAStatus", R"({"ppis": {"variable": "EFI_DEVICE_ERROR"}})",
                  [](const json& r) {
                    // A status in place of true makes LocatePpi return that status. The module
                    // then makes no GetVariable call at all.
                    EXPECT_EQ(StatusesOf(r, "LocatePpi")[0], "EFI_DEVICE_ERROR");
                    EXPECT_TRUE(StatusesOf(r, "GetVariable").empty());
                  }},
        FaultCase{"PpiHandedOutNull",
                  R"({"ppis": {"platform_control": "null"}, "super_io": {"driving": {"0x81": 1, "0x83": 1}}})",
                  [](const json& r) {
                    // The PPI is located but NULL: the timeline holds no GetInterface call, and
                    // one reset still happens.
                    EXPECT_TRUE(StatusesOf(r, "GetInterface").empty()) << "nothing is called through NULL";
                    EXPECT_EQ(r["resets"].size(), 1u) << "an unusable PPI falls back to port 0xCF9";
                  }},
        FaultCase{"InterfaceHandedOutNull",
                  R"({"platform_control": {"interfaces": {"3": "EFI_SUCCESS", "6": "null"}},
                      "super_io": {"driving": {"0x81": 1, "0x83": 1}}})",
                  [](const json& r) {
                    // Interface 6 handed out as NULL shows in the report as context 0x00000000.
                    EXPECT_EQ(r["platform_control"][0]["context"], "0x00000000");
                    EXPECT_TRUE(StatusesOf(r, "SettingsRead").empty()) << "nothing is called through NULL";
                  }},
        FaultCase{"NotifyFails", R"({"ppis": {"notify_status": "EFI_OUT_OF_RESOURCES"}})",
                  [](const json& r) {
                    // NotifyPpi is called once and fails, and the callback never runs.
                    EXPECT_EQ(StatusesOf(r, "NotifyPpi"), Strings{"EFI_OUT_OF_RESOURCES"});
                    EXPECT_FALSE(r["pass"]["callback_ran"]);
                  }},
        FaultCase{"TriggerInstalledTwice", R"({"ppis": {"trigger_installs": 2}})",
                  [](const json& r) { EXPECT_EQ(r["hobs"].size(), 4u) << "each pass leaves its two HOBs"; }},
        FaultCase{"CreateHobStatus", R"({"hob_faults": {"create_hob_fails_only": 1, "create_hob_status": "EFI_ABORTED"}})",
                  [](const json& r) { EXPECT_EQ(StatusesOf(r, "CreateHob"), (Strings{"EFI_ABORTED", "EFI_SUCCESS"})); }},
        FaultCase{"SeededHob", R"({"hob_faults": {"seed": [{"guid": "PadUnlockHob", "data": [1, 2, 3]}]}})",
                  [](const json& r) {
                    // The seeded HOB is listed before the module's two, and its 3 bytes of data
                    // appear as 8.
                    EXPECT_EQ(r["hobs"][0]["name"], "PadUnlockHob");
                    EXPECT_EQ(r["hobs"][0]["data"].size(), 8u) << "3 bytes, rounded up to 8";
                    EXPECT_TRUE(StatusesOf(r, "CreateHob").size() == 2u) << "the seed is not a module call";
                  }},
        FaultCase{"GetVariableFailsOnItsSecondCall",
                  R"({"variables": {"Setup": {"fail_on_call": 2, "fail_status": "EFI_NOT_READY"}}})",
                  [](const json& r) {
                    // fail_on_call 2 fails only the second of three GetVariable calls; the first
                    // and third succeed.
                    EXPECT_EQ(StatusesOf(r, "GetVariable"), (Strings{"EFI_SUCCESS", "EFI_NOT_READY", "EFI_SUCCESS"}));
                  }},
        FaultCase{"SetupDiffersBetweenReads", R"({"variables": {"Setup": {"bytes": {"0x6E7": 0}, "later_bytes": {"0x6E7": 1}}}})",
                  [](const json& r) {
                    const json& pad = r["decisions"]["switches"]["switches"][2];
                    EXPECT_EQ(pad["asked"], 1) << "the pad switch reads Setup second, after the change";
                  }},
        FaultCase{"PlatformControlEntryFailsOnItsSecondCall",
                  R"({"platform_control": {"entry_fails": {"Command": {"on_call": 2}}}})",
                  [](const json& r) {
                    // With only on_call given, the second Command call returns EFI_DEVICE_ERROR
                    // and the other three succeed.
                    EXPECT_EQ(StatusesOf(r, "Command"),
                              (Strings{"EFI_SUCCESS", "EFI_DEVICE_ERROR", "EFI_SUCCESS", "EFI_SUCCESS"}));
                  }},
        FaultCase{"BridgeStuckFromSecondMessage",
                  R"({"chipset": {"bridge": {"stuck_from_message": 2}, "pads": {"0x03060003": {"tx_lock": true}}},
                      "variables": {"Setup": {"bytes": {"0x6E7": 1}}}})",
                  [](const json& r) {
                    // Stuck from message 2: the unlock is applied and the relock times out.
                    Strings outcomes;
                    for (const auto& m : r["decisions"]["sideband"]) outcomes.push_back(m["outcome"]);
                    EXPECT_EQ(outcomes, (Strings{"applied", "timed out: the bridge stayed busy"}));
                  }},
        FaultCase{"BridgeAnswersPerMessage",
                  R"({"chipset": {"bridge": {"busy_reads_per_message": [2, 100], "response_per_message": [0, 1]},
                                  "pads": {"0x03060003": {"tx_lock": true}}},
                      "variables": {"Setup": {"bytes": {"0x6E7": 1}}}})",
                  [](const json& r) {
                    // Message 1 is busy for 2 reads and answers 0, so it is applied. Message 2 is
                    // busy for 100 reads and answers 1, so a nonzero response is a refusal even
                    // though the bridge finished.
                    Strings outcomes;
                    for (const auto& m : r["decisions"]["sideband"]) outcomes.push_back(m["outcome"]);
                    EXPECT_EQ(outcomes, (Strings{"applied", "refused: response 1"}));
                  }},
        FaultCase{"SilentCommunity", R"({"chipset": {"silent_communities": ["0x6D"]}})",
                  [](const json& r) {
                    // With community 0x6D silent, the switch pad's found level is null, and the
                    // faults list stays empty.
                    EXPECT_TRUE(r["faults"].empty()) << "nothing answering is not a model fault";
                    const json& pad = r["decisions"]["switches"]["switches"][2];
                    EXPECT_TRUE(pad["found"].is_null()) << pad.dump();
                  }},
        FaultCase{"PadInputChangesBetweenReads", R"({"chipset": {"pads": {"0x030A0007": {"input_reads": [1, 0]}}}})",
                  [](const json& r) {
                    Strings values;
                    for (const json& e : r["timeline"]) {
                      // Only dw0 reads of pad 0x030A0007 are taken, matched by their note.
                      if (e["name"] == "mmio-read" && e["note"] == "pad 0x030A0007 dw0") values.push_back(e["args"]["value"]);
                    }
                    ASSERT_GE(values.size(), 2u);
                    EXPECT_EQ(values[0], "0x00000002");
                    EXPECT_EQ(values[1], "0x00000100") << "second read: input 0, sense configuration applied";
                  }},
        FaultCase{"SuperIoIgnoresItsEntryKey", R"({"super_io": {"chip": "ignores_entry_key"}})",
                  [](const json& r) {
                    // A chip that ignores its entry key is never entered, so config_entries is 0,
                    // and the first switch is taken as a driving GPIO.
                    EXPECT_EQ(r["super_io"]["config_entries"], 0);
                    EXPECT_EQ(r["decisions"]["switches"]["switches"][0]["found_note"], "a driving GPIO")
                        << "closed registers read 0xFF, which the module takes for a driving pin";
                  }},
        FaultCase{"SuperIoAbsent", R"({"super_io": {"chip": "absent"}})",
                  [](const json& r) { EXPECT_FALSE(r["faults"].empty()) << "every access to the chip is unanswered"; }},
        FaultCase{"RootPortIdAllOnesAndIgnoredBusNumbers",
                  R"({"pci": {"root_ports": [{"id_all_ones": true}, {"ignores_bus_numbers": true}, {}]}})",
                  [](const json& r) {
                    // Root port 0 reads all ones, root port 1 ignores bus numbers, and root port 2
                    // is left as the loader sets it.
                    const json& entries = r["hobs"][1]["fields"];
                    EXPECT_EQ(entries[0]["vendor_id"], "0x0000") << "a port that reads all ones is skipped";
                    EXPECT_EQ(entries[1]["vendor_id"], "0xFFFF") << "no bus behind the port: nothing answers";
                    EXPECT_EQ(entries[2]["vendor_id"], "0x1E0C");
                  }},
        FaultCase{"ControlRegistersDoNotAnswer",
                  R"({"reset": {"registers_answer": false}, "super_io": {"driving": {"0x81": 1, "0x83": 1}}})",
                  [](const json& r) {
                    // When the reset registers do not answer, the strap's bit 2 reads set and one
                    // reset still happens.
                    EXPECT_TRUE(r["reset_decision"]["strap_bit2"]) << "all ones: bit 2 reads set";
                    EXPECT_EQ(r["resets"].size(), 1u);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The JSON report has one shape: a run that did nothing has the same keys,
// at every level of its objects, as a full pass.
std::vector<std::string> KeyPaths(const json& v, const std::string& path = "") {
  // Walks objects only: an array returns no paths, so array elements are not compared. Each path
  // is built as "/a/b". Below "timeline" nothing is walked, so only the key itself is listed.
  std::vector<std::string> paths;
  if (!v.is_object()) return paths;
  for (const auto& item : v.items()) {
    paths.push_back(path + "/" + item.key());
    if (item.key() == "timeline") continue;  // entries have their own shape test
    for (auto& p : KeyPaths(item.value(), path + "/" + item.key())) paths.push_back(std::move(p));
  }
  return paths;
}

TEST(ReportShapeTest, SameKeysWhateverTheRunDid) {
  // The full pass and a run whose trigger was withheld must yield identical key paths, and the
  // full report carries kReportSchemaVersion.
  const json full = ReportOf(flexio_sim::BuiltinScenario());
  const json none = ReportOf(R"({"ppis": {"config_trigger": false}})");
  EXPECT_EQ(full["schema_version"], flexio_sim::kReportSchemaVersion);
  EXPECT_EQ(KeyPaths(full), KeyPaths(none));
}

// Start values of registers the module reads: the pad's group-register bits,
// a root port's id, an interface's context word.
TEST(StartValueKeysTest, ReachTheModels) {
  {
    // Pad 0x03060003 is pad 3 of group 0x306, so with host_own, gpe_enable and smi_enable set,
    // each group register of kinds 0, 1 and 3 holds exactly 1 << 3 = 8. The first root port takes
    // the given ids, and interface 6 the given context.
    sim::Board board;
    flexio_sim::LoadScenario(flexio_sim::ParseScenarioText(R"({
        "chipset": {"pads": {"0x03060003": {"host_own": true, "gpe_enable": true, "smi_enable": true}}},
        "pci": {"root_ports": [{"vendor_id": "0x1234", "device_id": "0x5678"}, {}, {}]},
        "platform_control": {"contexts": {"6": "0x12345678"}}})"),
                             board);
    const sim::ChipsetPads& pads = sim::ChipsetPadsOf(board);
    for (unsigned kind : {0u, 1u, 3u}) {
      auto where = pads.GroupReg(kind, 6, 0);
      ASSERT_TRUE(where.has_value()) << kind;
      EXPECT_EQ(pads.Peek(where->first, where->second), 1u << 3) << "only the pad's own bit, kind " << kind;
    }
    // Root port 0 reports the vendor and device ids given as start values.
    EXPECT_EQ(board.RootPort(0)->VendorId(), 0x1234);
    EXPECT_EQ(board.RootPort(0)->DeviceId(), 0x5678);
    EXPECT_EQ(board.platformControl.ContextOf(6), 0x12345678u);
    EXPECT_EQ(board.platformControl.ContextOf(3) & 0xFF, 3u) << "others keep the simulator's own";
  }
  sim::Board board;
  try {
    // Pad 0x03050000 lies in a group without SMI registers, so the smi_enable bit is refused with
    // the full key path to it.
    flexio_sim::LoadScenario(json::parse(R"({"chipset": {"pads": {"0x03050000": {"smi_enable": true}}}})"), board);
    FAIL() << "accepted an SMI bit for a group without SMI registers";
  } catch (const flexio_sim::ScenarioError& e) {
    EXPECT_EQ(e.key(), "chipset.pads.0x03050000.smi_enable");
  }
}

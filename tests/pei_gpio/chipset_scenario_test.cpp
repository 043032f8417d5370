// flexio-sim's "chipset" scenario keys, report section and PadUnlockHob
// decoder.
#include "tests/pei_gpio/gpio_fixture.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/sections.h"

namespace gpio_test {
namespace {

using flexio_sim::json;

// Load re-points `pads` at the pad model the board holds once the scenario is loaded, because
// TearDown reads its faults. It returns the parsed text so a test can look at what it loaded.
class ChipsetScenarioTest : public PadTest {
 protected:
  json Load(const char* text) {
    flexio_sim::LoadScenario(json::parse(text), board);
    pads = &sim::ChipsetPadsOf(board);
    return json::parse(text);
  }
  json ChipsetReport() {
    // Only the "chipset" section of the full report is kept; the run is a default PassRun.
    json report = flexio_sim::BuildReport(board, flexio_sim::PassRun{}, false);
    return report["chipset"];
  }
};

// 0x9D85 and kSeries2DeviceId (0x9D9F) differ only in the low five SKU bits, so this device id
// selects series 2. The pad keys set ownership, the input signal, both locks and both dwords at
// once.
TEST_F(ChipsetScenarioTest, KeysSetUpTheChipsetAndItsPads) {
  Load(R"({"chipset": {
      "device_id": "0x9D85",
      "bridge": {"busy_reads_before": 3, "busy_reads_after": "stuck", "response": 2},
      "pads": {"0x04030005": {"owner": 1, "input": 1, "cfg_lock": true, "tx_lock": true,
                              "dw0": "0x44000201", "dw1": 7}}}})");
  EXPECT_EQ(board.ChipsetLpc().DeviceId(), 0x9D85);
  EXPECT_EQ(pads->Series(), 2);
  const uint32_t pad = PadId(4, 3, 5);
  EXPECT_TRUE(pads->PadCfgLocked(pad));
  EXPECT_TRUE(pads->PadTxLocked(pad));
  EXPECT_EQ(pads->PadDword(pad, 0), 0x44000203u);  // bit 1 reads the input signal
  EXPECT_EQ(pads->PadDword(pad, 1), 7u);
  EXPECT_EQ(pads->Bridge().busy_reads_before, 3);
  EXPECT_EQ(pads->Bridge().busy_reads_after, sim::SidebandBridgeConfig::kStuck);
  EXPECT_EQ(pads->Bridge().response, 2);
  // Clears any series the library remembered, so that it takes the series from the device id the
  // scenario set.
  ResetChipsetSeriesCache();
  UINT32 level = 9;
  EXPECT_EQ(PadReadInput(pad, &level), EFI_UNSUPPORTED);  // owned by another agent
  pads->SetPadOwner(pad, 0);
  // Once the pad is host-owned, the read succeeds and returns the input level that the scenario
  // gave it.
  EXPECT_EQ(PadReadInput(pad, &level), EFI_SUCCESS);
  EXPECT_EQ(level, 1u);
}

TEST_F(ChipsetScenarioTest, BadKeysAndPadsAreNamed) {
  // Each scenario has one bad entry: a misspelt key, a device id over 16 bits, an out-of-range
  // response, an unknown busy word, an unusable pad, an out-of-range owner and an unknown pad
  // field. The ScenarioError must name the dotted path down to that entry. For pad 0x03060008 the
  // path stops at the pad itself.
  struct Case {
    const char* scenario;
    const char* key;
  } cases[] = {
      {R"({"chipset": {"devce_id": 1}})", "chipset.devce_id"},
      {R"({"chipset": {"device_id": "0x10000"}})", "chipset.device_id"},
      {R"({"chipset": {"bridge": {"response": 4}}})", "chipset.bridge.response"},
      {R"({"chipset": {"bridge": {"busy_reads_after": "never"}}})", "chipset.bridge.busy_reads_after"},
      {R"({"chipset": {"pads": {"0x03060008": {"input": 1}}}})", "chipset.pads.0x03060008"},
      {R"({"chipset": {"pads": {"0x03060007": {"owner": 4}}}})", "chipset.pads.0x03060007.owner"},
      {R"({"chipset": {"pads": {"0x03060007": {"locked": true}}}})", "chipset.pads.0x03060007.locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    try {
      flexio_sim::LoadScenario(json::parse(c.scenario), board);
      ADD_FAILURE() << "accepted";
    } catch (const flexio_sim::ScenarioError& e) {
      EXPECT_EQ(e.key(), c.key) << e.what();
    }
  }
  // A load can rebuild the model before it throws, so `pads` is pointed at whatever the board
  // holds now before TearDown uses it.
  pads = &sim::ChipsetPadsOf(board);
}

// Only the two pads the scenario touched appear in the report, the applied pad first. The drive
// record leaves dword 0 at 0x200 and makes the pad host-owned with its GPE enable cleared. The
// configuration lock set by the scenario is reported as still on. The sideband list starts by
// opening that lock with data 0 and then closes it again with 0x10, which is bit 4 for pad number
// 4.
TEST_F(ChipsetScenarioTest, ReportListsTouchedPadsAndSidebandMessages) {
  Load(R"({"chipset": {"pads": {"0x03010004": {"cfg_lock": true},
                                  "0x03020014": {"input": 1}}}})");
  ResetChipsetSeriesCache();
  const PadConfig drive = {0x090082E1, 0x00000001};
  ASSERT_EQ(PadApplyConfig(PadId(3, 1, 4), &drive), EFI_SUCCESS);
  UINT32 level = 0;
  ASSERT_EQ(PadReadInput(PadId(3, 2, 20), &level), EFI_SUCCESS);
  ASSERT_EQ(level, 1u);
  json part = ChipsetReport();
  EXPECT_EQ(part["device_id"], "0xA305");
  EXPECT_EQ(part["series"], 1);
  ASSERT_EQ(part["pads"].size(), 2u);
  // A pad that was only read shows the input level it was read with.
  EXPECT_EQ(part["pads"][1]["pad"], "0x03020014");
  EXPECT_EQ(part["pads"][1]["dw0"], "0x00000002");
  const json& p = part["pads"][0];
  EXPECT_EQ(p["pad"], "0x03010004");
  EXPECT_EQ(p["dw0"], "0x00000200");
  EXPECT_EQ(p["host_own"], 1);
  EXPECT_EQ(p["gpe_enable"], 0);
  EXPECT_EQ(p["cfg_lock"], 1);
  EXPECT_EQ(p["tx_lock"], 0);
  ASSERT_GE(part["sideband"].size(), 2u);
  EXPECT_EQ(part["sideband"][0]["port"], "0x6E");
  EXPECT_EQ(part["sideband"][0]["offset"], "0x0088");
  EXPECT_EQ(part["sideband"][0]["data"], "0x00000000");
  EXPECT_EQ(part["sideband"][1]["data"], "0x00000010");
  EXPECT_TRUE(part["faults"].empty());
}

TEST_F(ChipsetScenarioTest, UnlockHobIsDecodedPerGroupRegister) {
  // Pad 33 of group 12 lies in register 1 (33 >> 5) at bit 1 (33 & 31), so both of its masks
  // decode to 0x00000002.
  ASSERT_EQ(RecordPadUnlock(PadId(3, 12, 33), 0xF), EFI_SUCCESS);
  auto hobs = board.pei.GuidHobs(PadUnlockHobGuid);
  ASSERT_EQ(hobs.size(), 1u);
  json rows = flexio_sim::PadUnlockHobDecoder().decode(hobs[0].bytes);
  // One row per group register: here the second register of group 0x30C is row 13, and group 0x310
  // ends the table at row 17.
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[13]["group"], "0x30C");
  EXPECT_EQ(rows[13]["register"], 1);
  EXPECT_EQ(rows[13]["cfg_unlock"], "0x00000002");
  EXPECT_EQ(rows[13]["tx_unlock"], "0x00000002");
  EXPECT_EQ(rows[14]["group"], "0x30D");
  EXPECT_EQ(rows[17]["group"], "0x310");
}

}  // namespace
}  // namespace gpio_test

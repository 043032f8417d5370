// SMBus device tuning: the ordered transfers, the control bit kept among the
// other bits, group overrides, the tuning value arithmetic, failing or absent
// devices, and missing Setup or PPIs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_side_fixture.h"

namespace {

// The four devices by 8-bit address. ControlOps matches its before vector to this order by
// position.
constexpr uint8_t kDevices[4] = {0xF0, 0xF4, 0xF8, 0xFC};

// One transfer as the bus saw it: 8-bit address, register, write?, byte.
struct Op {
  uint8_t address8;
  uint8_t reg;
  bool write;
  uint8_t value;
  // Defaulted equality lets whole transfer lists be compared with EXPECT_EQ.
  bool operator==(const Op&) const = default;
};

// Prints in hex for failure messages, for example W(f0,2,a5).
std::ostream& operator<<(std::ostream& os, const Op& op) {
  return os << std::hex << (op.write ? "W(" : "R(") << int(op.address8) << "," << int(op.reg) << ","
            << int(op.value) << ")";
}

class SmbusTuningTest : public board_test::BoardSideTest {
 protected:
  SmbusTuningTest() {
    // Every register starts from a distinct pattern so kept bits are visible.
    for (int d = 0; d < 4; ++d) {
      auto& regs = smbus->At(kDevices[d]).registers;
      // For example, device 1, register 2 starts at 0x96 ^ 0x0E ^ 0x20 = 0xB8.
      for (int r = 0; r < 256; ++r) regs[r] = uint8_t(0x96 ^ (r * 7) ^ (d << 5));
    }
  }

  uint8_t Reg(uint8_t address8, uint8_t reg) const { return smbus->At(address8).registers[reg]; }

  EFI_STATUS Tune() {
    // 0xDEAD marks a status the run never wrote.
    EFI_STATUS status = 0xDEAD;
    Run([&] { status = TuneSmbusDevices(board.pei.Services()); });
    return status;
  }

  std::vector<Op> Ops() const {
    std::vector<Op> out;
    for (const auto& o : board.smbus.Operations()) {
      // Every recorded transfer must be a single byte without PEC and with a 7-bit address.
      // Shifting the address left gives the 8-bit form, for example 0x78 << 1 = 0xF0.
      EXPECT_FALSE(o.pecCheck);
      EXPECT_EQ(o.length, 1u);
      EXPECT_EQ(o.address & ~0x7Full, 0u) << "reserved address bits are 0";
      out.push_back({uint8_t(o.address << 1), uint8_t(o.command), o.operation == EfiSmbusWriteByte, o.value});
    }
    return out;
  }

  // The transfers of step 2 for devices whose register 2 held `before`.
  static std::vector<Op> ControlOps(const std::vector<uint8_t>& before, bool set) {
    std::vector<Op> out;
    for (size_t d = 0; d < before.size(); ++d) {
      out.push_back({kDevices[d], 2, false, before[d]});
      // A read of register 2, then a write of that same byte with only bit 0 changed.
      out.push_back({kDevices[d], 2, true, uint8_t(set ? before[d] | 1 : before[d] & ~1)});
    }
    return out;
  }
  // For each of the two devices, registers 3 to 6 in order, each written with the value and then
  // read back.
  static std::vector<Op> GroupOps(uint8_t first, uint8_t second, uint8_t value) {
    std::vector<Op> out;
    for (uint8_t dev : {first, second}) {
      for (uint8_t reg = 3; reg <= 6; ++reg) {
        out.push_back({dev, reg, true, value});
        out.push_back({dev, reg, false, value});
      }
    }
    return out;
  }
  std::vector<uint8_t> Control() const {
    std::vector<uint8_t> out;
    for (uint8_t d : kDevices) out.push_back(Reg(d, 2));
    return out;
  }
};

TEST(SmbusTuningValueTest, PacksThreeFieldsInEightBits) {
  struct Case {
    uint8_t high, mid, low, value;
  };
  for (const Case& c : {Case{1, 2, 3, 0x1B}, Case{0, 0, 0, 0x00}, Case{3, 3, 3, 0x3F}, Case{3, 0, 0, 0x30},
                        Case{0, 5, 0, 0x14}, Case{4, 0, 1, 0x41}, Case{0x40, 0, 0, 0x00}, Case{0xFF, 0xFF, 0xFF, 0xFF}}) {
    // The value is high << 4 | mid << 2 | low cut to eight bits, with no field masked. So (1,2,3)
    // gives 0x10 | 0x08 | 0x03 = 0x1B, (4,0,1) gives 0x41, and (0x40,0,0) shifts out entirely to
    // 0x00.
    EXPECT_EQ(SmbusTuningValue(c.high, c.mid, c.low), c.value)
        << int(c.high) << "," << int(c.mid) << "," << int(c.low);
  }
}

TEST_F(SmbusTuningTest, ControlBitFollowsTheOptionAndKeepsOtherBits) {
  for (uint8_t option : {0x00, 0x01, 0xFF}) {
    SCOPED_TRACE(int(option));
    // Only option 0 sets bit 0, while 1 and 0xFF both clear it. Register 2 is preset to 0xA4 or
    // 0x5B so the bit always flips, to 0xA5 or 0x5A.
    const bool set = option == 0;
    for (uint8_t d : kDevices) smbus->At(d).registers[2] = set ? 0xA4 : 0x5B;
    const std::vector<uint8_t> before = Control();
    // Both overrides are 0, so only the control step runs.
    SetSetup({{SetupSmbusDeviceControl, option}, {SetupSmbusGroup1Override, 0}, {SetupSmbusGroup2Override, 0}});
    const size_t opsBefore = board.smbus.Operations().size();
    EXPECT_EQ(Tune(), EFI_SUCCESS);
    const std::vector<Op> ops = Ops();
    // Operations build up across loop passes, so only this pass's slice is compared.
    EXPECT_EQ(std::vector<Op>(ops.begin() + opsBefore, ops.end()), ControlOps(before, set));
    for (uint8_t d : kDevices) EXPECT_EQ(Reg(d, 2), set ? 0xA5 : 0x5A);
  }
}

TEST_F(SmbusTuningTest, BothGroupOverridesWriteAndReadBackEachTuningRegister) {
  // Group 1 (0xF0, 0xF4) gets (1,2,3) = 0x1B, and group 2 (0xF8, 0xFC) gets (2,0,1) = 0x20 | 0x01
  // = 0x21. The control step over all four devices runs before either group.
  SetSetup({{SetupSmbusDeviceControl, 0},
            {SetupSmbusGroup1Override, 1}, {SetupSmbusGroup1FieldHigh, 1}, {SetupSmbusGroup1FieldMid, 2},
            {SetupSmbusGroup1FieldLow, 3},
            {SetupSmbusGroup2Override, 1}, {SetupSmbusGroup2FieldHigh, 2}, {SetupSmbusGroup2FieldMid, 0},
            {SetupSmbusGroup2FieldLow, 1}});
  const std::vector<uint8_t> before = Control();
  EXPECT_EQ(Tune(), EFI_SUCCESS);
  std::vector<Op> expected = ControlOps(before, true);
  for (const Op& op : GroupOps(0xF0, 0xF4, 0x1B)) expected.push_back(op);
  for (const Op& op : GroupOps(0xF8, 0xFC, 0x21)) expected.push_back(op);
  EXPECT_EQ(Ops(), expected);
  for (uint8_t reg = 3; reg <= 6; ++reg) {
    EXPECT_EQ(Reg(0xF0, reg), 0x1B);
    EXPECT_EQ(Reg(0xF4, reg), 0x1B);
    EXPECT_EQ(Reg(0xF8, reg), 0x21);
    EXPECT_EQ(Reg(0xFC, reg), 0x21);
  }
  // Each transfer locates the SMBus PPI again.
  unsigned locates = 0;
  for (const auto& call : board.pei.Calls()) {
    if (call.service == "LocatePpi" && GuidEqual(call.guid, gEfiPeiSmbus2PpiGuid)) ++locates;
  }
  // Eight control transfers plus sixteen per group make 40 LocatePpi calls.
  EXPECT_EQ(locates, expected.size());
}

TEST_F(SmbusTuningTest, OverrideOtherThanOneLeavesTheGroupAlone) {
  for (uint8_t override1 : {0x00, 0x02, 0xFF}) {
    SCOPED_TRACE(int(override1));
    // Group 2's only nonzero field is low = 2, so 0xFC register 5 becomes 0x02 while 0xF4 keeps
    // its pattern.
    SetSetup({{SetupSmbusGroup1Override, override1}, {SetupSmbusGroup1FieldLow, 3},
              {SetupSmbusGroup2Override, 1}, {SetupSmbusGroup2FieldLow, 2}});
    const uint8_t kept = Reg(0xF4, 5);
    EXPECT_EQ(Tune(), EFI_SUCCESS);
    EXPECT_EQ(Reg(0xF4, 5), kept);
    EXPECT_EQ(Reg(0xFC, 5), 0x02);
  }
}

TEST_F(SmbusTuningTest, AbsentDeviceStopsTheStepAtOnce) {
  SetSetup({{SetupSmbusGroup1Override, 1}, {SetupSmbusGroup2Override, 1}});
  smbus->Remove(0xF4);
  const std::vector<uint8_t> before = Control();
  // 0xF0's read and write go through, then the read of 0xF4 fails with EFI_DEVICE_ERROR and is
  // logged with value 0. 0xF8, 0xFC and both groups are never reached.
  EXPECT_EQ(Tune(), EFI_DEVICE_ERROR);
  EXPECT_EQ(Reg(0xF0, 2), before[0] | 1) << "0xF0 was updated before 0xF4 failed";
  EXPECT_EQ(Reg(0xF8, 2), before[2]);
  EXPECT_EQ(Reg(0xFC, 2), before[3]);
  EXPECT_EQ(Ops(), (std::vector<Op>{{0xF0, 2, false, before[0]},
                                    {0xF0, 2, true, uint8_t(before[0] | 1)},
                                    {0xF4, 2, false, 0}}));
}

TEST_F(SmbusTuningTest, DeviceFailingDuringGroupTuningStopsThere) {
  SetSetup({{SetupSmbusGroup1Override, 1}, {SetupSmbusGroup1FieldLow, 1}, {SetupSmbusGroup2Override, 1},
            {SetupSmbusGroup2FieldLow, 2}});
  smbus->At(0xF4).failFrom = 5;  // two control transfers, then write 3, read 3; write 4 fails
  smbus->At(0xF4).failStatus = EFI_TIMEOUT;
  const uint8_t reg4 = Reg(0xF4, 4);
  const uint8_t fcReg3 = Reg(0xFC, 3);
  EXPECT_EQ(Tune(), EFI_TIMEOUT);
  // A low field of 1 alone gives the tuning value 0x01.
  EXPECT_EQ(Reg(0xF0, 6), 0x01);
  EXPECT_EQ(Reg(0xF4, 3), 0x01);
  EXPECT_EQ(Reg(0xF4, 4), reg4);
  EXPECT_EQ(Reg(0xFC, 3), fcReg3) << "group 2 never started";
  // Eight control transfers, eight for 0xF0, and three for 0xF4: write 3, read 3 and the failed
  // write 4.
  EXPECT_EQ(Ops().size(), 8u + 8u + 3u);
}

// Replaces a PPI by a descriptor whose PPI pointer is NULL.
void InstallNullPpi(sim::Board& b, const EFI_GUID& guid) {
  // One slot per GUID: the SMBus PPI uses slot 1 and any other GUID slot 0, so two NULL
  // descriptors can be installed at once. The slots are static so they outlive the call.
  static EFI_PEI_PPI_DESCRIPTOR descriptors[2];
  EFI_PEI_PPI_DESCRIPTOR& d = descriptors[GuidEqual(guid, gEfiPeiSmbus2PpiGuid) ? 1 : 0];
  d = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, const_cast<EFI_GUID*>(&guid), nullptr};
  b.RemovePpi(guid);
  b.pei.Install(&d);
}

// One missing or broken input: the test name, a function that breaks the board, and the status
// TuneSmbusDevices must return.
struct MissingInput {
  const char* name;
  void (*arrange)(sim::Board&);
  EFI_STATUS status;
};

class SmbusMissingInputTest : public SmbusTuningTest, public testing::WithParamInterface<MissingInput> {};

TEST_P(SmbusMissingInputTest, NoDeviceIsTouched) {
  GetParam().arrange(board);
  EXPECT_EQ(Tune(), GetParam().status);
  // Checks both the bus log and each device's own transfer count.
  EXPECT_TRUE(board.smbus.Operations().empty());
  for (uint8_t d : kDevices) EXPECT_EQ(smbus->At(d).Transfers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmbusMissingInputTest,
    testing::Values(
        MissingInput{"VariablePpiAbsent", [](sim::Board& b) { b.RemovePpi(gEfiPeiReadOnlyVariable2PpiGuid); },
                     EFI_UNSUPPORTED},
        MissingInput{"SetupReadFails",
                     [](sim::Board& b) {
                       // A failed Setup read is reported as EFI_UNSUPPORTED, not as the read's
                       // EFI_DEVICE_ERROR.
                       b.variables.FailWith(SETUP_VARIABLE_NAME, gSetupVariableGuid, EFI_DEVICE_ERROR);
                     },
                     EFI_UNSUPPORTED},
        MissingInput{"SetupEndsBeforeTheLastOptionByte",
                     [](sim::Board& b) {
                       // A Setup variable of SetupSmbusGroup2FieldLow bytes holds offsets only up
                       // to one below that option, so the option's own byte lies just past the
                       // end.
                       b.variables.Set(SETUP_VARIABLE_NAME, gSetupVariableGuid,
                                       std::vector<uint8_t>(SetupSmbusGroup2FieldLow, 0));
                     },
                     EFI_UNSUPPORTED},
        // The transfer functions return LocatePpi's status, and the first one ends the step.
        MissingInput{"SmbusPpiAbsent", [](sim::Board& b) { b.RemovePpi(gEfiPeiSmbus2PpiGuid); }, EFI_NOT_FOUND},
        // A PPI located with a NULL pointer counts as absent, never as an interface to call.
        MissingInput{"VariablePpiNull",
                     [](sim::Board& b) { InstallNullPpi(b, gEfiPeiReadOnlyVariable2PpiGuid); }, EFI_UNSUPPORTED},
        MissingInput{"SmbusPpiNull", [](sim::Board& b) { InstallNullPpi(b, gEfiPeiSmbus2PpiGuid); },
                     EFI_NOT_FOUND}),
    [](const testing::TestParamInfo<MissingInput>& info) { return std::string(info.param.name); });

}  // namespace

// Simulated board hardware: bus routing and faults, ECAM forwarding by root
// ports, the reset port, SMBus and platform-control PPIs.
#include <gtest/gtest.h>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/board_fixture.h"

namespace {

using sim::Access;
using sim::AccessKind;

// Neither address belongs to a model, so the MMIO read returns all ones and both accesses land in
// Faults(). The IO write is the second fault, with width 1, value 0x12 and the trailing fault flag
// set.
TEST(BoardBusTest, UnownedAccessIsAFaultAndReadsAllOnes) {
  sim::Board board;
  UINT32 value = 0;
  board.Run([&] {
    value = MmioRead32(0xFE000000);
    IoWrite8(0x80, 0x12);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(value, 0xFFFFFFFFu);
  ASSERT_EQ(board.bus.Faults().size(), 2u);
  EXPECT_EQ(board.bus.Faults()[1], (Access{AccessKind::IoWrite, 1, 0x80, 0x12, true}));
  EXPECT_EQ(board.bus.Log().size(), 2u) << "faults are part of the ordered log";
}

TEST(BoardBusTest, AccessStraddlingARangeEndIsAFault) {
  sim::Board board;
  board.Run([&] {
    (void)MmioRead32(0xFE001024);  // 16-bit register, 32-bit read runs past it
    return EFI_SUCCESS;
  });
  EXPECT_EQ(board.bus.Faults().size(), 1u);
}

TEST(BoardBusTest, ModelReportedFaultsCountLikeUnownedAccesses) {
  sim::Board board;
  // The Access passed in has no fault flag, but the stored copy has it set and FaultCount rises,
  // just as for an unowned access.
  board.bus.ReportFault({AccessKind::MmioWrite, 4, 0xFD6E0000, 1});
  ASSERT_EQ(board.bus.Faults().size(), 1u);
  EXPECT_TRUE(board.bus.Faults()[0].fault);
  EXPECT_EQ(board.bus.FaultCount(), 1u);
}

TEST(BoardBusTest, LogKeepsTheFirstAccessesAndCountsTheRest) {
  sim::Board board;
  // With a limit of 4, Log() keeps only the writes of values 0 to 3, while AccessCount counts all
  // eleven accesses. The reset event's accessIndex 10 is the zero-based position of the 0xCF9
  // write, which lies past the kept log.
  board.bus.logLimit = 4;
  board.Run([&] {
    for (int i = 0; i < 10; ++i) IoWrite8(0xED, static_cast<UINT8>(i));
    IoWrite8(0xCF9, 0x0E);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(board.bus.Log().size(), 4u);
  EXPECT_EQ(board.bus.Log()[3].value, 3u);
  EXPECT_EQ(board.bus.AccessCount(), 11u);
  ASSERT_EQ(board.reset.Events().size(), 1u);
  EXPECT_EQ(board.reset.Events()[0].accessIndex, 10u);
}

class BoardSimTest : public sim::BoardTest {};

// Register 0x18 of a PCI bridge holds the primary, secondary and subordinate bus numbers from its
// low byte up. 0x00202000 gives 0:27.4 secondary and subordinate bus 0x20, so reads for bus 0x20
// reach its endpoint.
TEST_F(BoardSimTest, RootPortForwardsOnlyItsProgrammedBusRange) {
  const UINTN endpoint = PciEcamAddress(0x20, 0, 0, 0);
  UINT32 id = 0;
  // Each call is a separate Run, but the port's programming persists between Runs, so the three
  // reads see different routing.
  auto read = [&] {
    board.Run([&] {
      id = MmioRead32(endpoint);
      return EFI_SUCCESS;
    });
    return id;
  };
  EXPECT_EQ(read(), 0xFFFFFFFFu) << "no root port forwards bus 0x20 at reset";

  board.Run([&] {
    MmioWrite32(PciEcamAddress(0, 27, 4, 0x18), 0x00202000);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(read(), 0x01081E0Cu) << "0:27.4's endpoint answers on its secondary bus";

  board.Run([&] {
    // 0x00222100 moves the window to buses 0x21..0x22.
    MmioWrite32(PciEcamAddress(0, 27, 4, 0x18), 0x00222100);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(read(), 0xFFFFFFFFu) << "bus 0x20 outside 0x21..0x22";
}

TEST_F(BoardSimTest, IdentityRegistersAreReadOnly) {
  board.Run([&] {
    // This overwrites the vendor/device dword of 0:31.0 with zero, yet the model's device ID must
    // stay at its default.
    MmioWrite32(PciEcamAddress(0, 31, 0, 0), 0);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(board.ChipsetLpc().DeviceId(), sim::kDefaultChipsetDeviceId);
}

// Module-side code that writes the reset port and would go on afterwards.
static int stepsAfterReset = 0;
// stepsAfterReset rises only if control comes back after the reset-port write, which is how the
// tests tell whether the pass was cut off.
static EFI_STATUS EFIAPI ResetThenContinue() {
  IoWrite8(0xCF9, 0x0E);
  ++stepsAfterReset;
  return EFI_SUCCESS;
}

// By default the 0xCF9 write ends the pass: the outcome records the reset and its value, has no
// status because the callback never returned, and the event points at access 0.
TEST_F(BoardSimTest, ResetEndsThePassByDefault) {
  stepsAfterReset = 0;
  sim::RunOutcome out = board.Run(ResetThenContinue);
  EXPECT_TRUE(out.reset);
  EXPECT_EQ(out.resetValue, 0x0E);
  EXPECT_FALSE(out.status.has_value());
  EXPECT_EQ(stepsAfterReset, 0);
  ASSERT_EQ(board.reset.Events().size(), 1u);
  EXPECT_EQ(board.reset.Events()[0].accessIndex, 0u);
  EXPECT_EQ(board.bus.Log()[0], (Access{AccessKind::IoWrite, 1, 0xCF9, 0x0E}));
}

TEST_F(BoardSimTest, ResetThatDoesNotTakeLetsExecutionContinue) {
  stepsAfterReset = 0;
  // With endsPass cleared, the write is still recorded as a reset event, marked as not ending the
  // pass, and the callback runs to its end.
  board.reset.endsPass = false;
  sim::RunOutcome out = board.Run(ResetThenContinue);
  EXPECT_FALSE(out.reset);
  EXPECT_EQ(stepsAfterReset, 1);
  ASSERT_EQ(board.reset.Events().size(), 1u);
  EXPECT_FALSE(board.reset.Events()[0].endedPass);
}

// This is a register file indexed directly by the command byte; a uint8_t command cannot reach
// past the 256 entries.
class ByteDevice : public sim::SmbusDevice {
 public:
  uint8_t regs[256] = {};
  EFI_STATUS ReadByte(uint8_t command, uint8_t& value) override {
    value = regs[command];
    return EFI_SUCCESS;
  }
  EFI_STATUS WriteByte(uint8_t command, uint8_t value) override {
    regs[command] = value;
    return EFI_SUCCESS;
  }
};

TEST_F(BoardSimTest, SmbusExecuteReachesTheDeviceAtTheSevenBitAddress) {
  auto device = std::make_shared<ByteDevice>();
  // 0xF4 >> 1 is 0x7A, the seven-bit form, and that is the address Execute must be given. Address
  // 0x10 has no device and gives EFI_DEVICE_ERROR; a word read gives EFI_UNSUPPORTED.
  board.smbus.Attach(0xF4 >> 1, device);
  const EFI_PEI_SMBUS2_PPI* ppi = board.smbus.Ppi();
  UINT8 byte = 0x5A;
  UINTN length = 1;
  EXPECT_EQ(ppi->Execute(ppi, 0x7A, 3, EfiSmbusWriteByte, FALSE, &length, &byte), EFI_SUCCESS);
  EXPECT_EQ(device->regs[3], 0x5A);
  byte = 0;
  EXPECT_EQ(ppi->Execute(ppi, 0x7A, 3, EfiSmbusReadByte, FALSE, &length, &byte), EFI_SUCCESS);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(ppi->Execute(ppi, 0x10, 3, EfiSmbusReadByte, FALSE, &length, &byte), EFI_DEVICE_ERROR);
  EXPECT_EQ(ppi->Execute(ppi, 0x7A, 3, EfiSmbusReadWord, FALSE, &length, &byte), EFI_UNSUPPORTED);
  // Failed operations are recorded too, so the third entry is the one sent to the empty address.
  ASSERT_EQ(board.smbus.Operations().size(), 4u);
  EXPECT_EQ(board.smbus.Operations()[2].status, EFI_DEVICE_ERROR);
}

TEST_F(BoardSimTest, PlatformControlInterfacesRecordCommandsAndSettings) {
  PLATFORM_CONTROL_PPI* ppi = const_cast<PLATFORM_CONTROL_PPI*>(board.platformControl.Ppi());
  PLATFORM_CONTROL_INTERFACE* commands = nullptr;
  PLATFORM_CONTROL_INTERFACE* settings = nullptr;
  ASSERT_EQ(ppi->GetInterface(ppi, &commands, 3), EFI_SUCCESS);
  ASSERT_EQ(ppi->GetInterface(ppi, &settings, 6), EFI_SUCCESS);
  EXPECT_EQ(ppi->GetInterface(ppi, &settings, 5), EFI_NOT_FOUND);

  // Entries reached by slot position, as the module does through its table layout.
  auto slot = [](PLATFORM_CONTROL_INTERFACE* i, int n) {
    // This reads the n-th pointer-sized slot of the interface. Command must sit in slot 4, so
    // table-indexed module code reaches the same function as the named field.
    return reinterpret_cast<void**>(i)[n];
  };
  EXPECT_EQ(slot(commands, 4), reinterpret_cast<void*>(commands->Command));
  UINT32 code = 4;
  commands->Command(static_cast<UINT32>(commands->Context), &code);
  SETTINGS_BLOCK block{};
  board.platformControl.settings.Bytes[8] = 0x01;
  settings->SettingsRead(static_cast<UINT32>(settings->Context), &block);
  // Byte 8 starts at 0x01 in the model, so OR-ing 0x0A into the copy and writing it back must
  // leave 0x0B.
  block.Bytes[8] |= 0x0A;
  settings->SettingsWrite(static_cast<UINT32>(settings->Context), &block);

  EXPECT_EQ(board.platformControl.CommandCodes(), std::vector<uint32_t>{4});
  EXPECT_EQ(board.platformControl.settings.Bytes[8], 0x0B);
  const auto& calls = board.platformControl.Calls();
  // The six calls are the three GetInterface calls (the failed one included), then Command,
  // SettingsRead and SettingsWrite.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[3].index, 3u);  // the command went through interface 3
  EXPECT_EQ(calls[5].kind, sim::PlatformControl::CallKind::SettingsWrite);
  EXPECT_EQ(calls[5].index, 6u);
}

}  // namespace

/*
 * Builds the one simulated board that module code reaches through ActiveBoard(): the constructor
 * registers itself as the live board, maps the fixed device models onto the hardware bus, fills
 * PCI configuration space, seeds the variables and installs the PPIs, then lets the further models
 * attach to what is already in place. Run wraps any module call so a platform reset, thrown as
 * PlatformReset, ends it as a recorded outcome rather than an exception. The destructor clears the
 * live-board pointer and the bus's poll hook, so a later Board starts from nothing.
 */
#include "sim/pei/board.h"

#include <cstdio>
#include <cstdlib>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/smbus_devices.h"
#include "sim/pei/super_io.h"
#include "sim/pei/chipset_pads.h"

namespace sim {

// Set by the constructor and cleared by the destructor; the constructor aborts while it is set,
// which keeps at most one board live.
static Board* activeBoard = nullptr;

Board& ActiveBoard() {
  if (activeBoard == nullptr) {
    std::fprintf(stderr, "sim: module code touched hardware with no simulated board\n");
    std::abort();
  }
  return *activeBoard;
}

bool HasActiveBoard() { return activeBoard != nullptr; }

// SETUP_VARIABLE_SIZE zero bytes with the single byte at 0x6E4 set to 1.
std::vector<uint8_t> DefaultSetupVariable() {
  std::vector<uint8_t> setup(SETUP_VARIABLE_SIZE, 0);
  setup[0x6E4] = 1;
  return setup;
}

Board::Board() {
  if (activeBoard != nullptr) {
    std::fprintf(stderr, "sim: only one simulated board may exist at a time\n");
    std::abort();
  }
  activeBoard = this;
  HardwareBus::poll = {};  // a poll fast path never outlives the board that armed it

  // Hardware.
  bus.Map(Space::Mmio, PciEcam::kBase, PciEcam::kBase + PciEcam::kSize - 1, ecam, "pci-ecam");
  // One mapping covers the index port through the data port inclusive, so both go to the same
  // model.
  bus.Map(Space::Io, Cmos::kIndexPort, Cmos::kDataPort, cmos, "cmos");
  bus.Map(Space::Io, ResetControl::kPort, ResetControl::kPort, reset, "reset-control");
  // Each control register is mapped over exactly its own width (2 and 4 bytes); ControlRegisters
  // then rejects other widths inside the range.
  bus.Map(Space::Mmio, ControlRegisters::kStatus, ControlRegisters::kStatus + 1, control,
          "control-status");
  bus.Map(Space::Mmio, ControlRegisters::kControl, ControlRegisters::kControl + 3, control,
          "control-register");
  bus.Map(Space::Io, DelayPort::kPort, DelayPort::kPort, delay, "delay-port");

  // PCI: host bridge, chipset functions, three root ports each with an endpoint.
  ecam.Add({0, 0, 0}, std::make_shared<PciFunction>(kChipsetVendorId, 0x3E30, 0x06, 0x00));
  ecam.Add(kChipsetLpc, std::make_shared<PciFunction>(kChipsetVendorId, kDefaultChipsetDeviceId,
                                                      0x06, 0x01, 0x80));
  ecam.Add(kChipsetSmbus, std::make_shared<PciFunction>(kChipsetVendorId, 0xA323, 0x0C, 0x05));
  auto port0 = std::make_shared<PciRootPort>(kChipsetVendorId, 0xA330);
  auto port1 = std::make_shared<PciRootPort>(kChipsetVendorId, 0xA32C);
  auto port2 = std::make_shared<PciRootPort>(kChipsetVendorId, 0xA32F);
  port0->Attach(0, 0, std::make_shared<PciFunction>(0x1E0A, 0x0601, 0x01, 0x06));  // storage controller
  port1->Attach(0, 0, std::make_shared<PciFunction>(0x1E0B, 0x0200, 0x02, 0x00));  // network controller
  port2->Attach(0, 0, std::make_shared<PciFunction>(0x1E0C, 0x0108, 0x01, 0x08));  // non-volatile memory controller
  ecam.Add(kRootPort0, port0);
  ecam.Add(kRootPort1, port1);
  ecam.Add(kRootPort2, port2);

  // Variables and PPIs.
  variables.Set(SETUP_VARIABLE_NAME, gSetupVariableGuid, DefaultSetupVariable());
  variables.Set(FLEXIO_DATA_VARIABLE_NAME, gFlexIoDataVariableGuid,
                std::vector<uint8_t>(FLEXIO_DATA_RECORD_SIZE, 0));
  variables.Install(pei);
  smbus.Install(pei);
  platformControl.Install(pei);

  // A one-entry descriptor list; it is only built here and goes in when InstallConfigTrigger runs.
  triggerDescriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                        const_cast<EFI_GUID*>(&gConfigTriggerPpiGuid), &triggerPpi_};

  // Further board models, one line each.
  InstallChipsetPads(*this);
  InstallSuperIo(*this);
  InstallSmbusDevices(*this);
}

Board::~Board() {
  HardwareBus::poll = {};
  activeBoard = nullptr;
}

PciRootPort* Board::RootPort(int i) const {
  static constexpr PciAddress ports[] = {kRootPort0, kRootPort1, kRootPort2};
  // Indexes outside 0..2 give null without touching the ECAM.
  if (i < 0 || i > 2) return nullptr;
  return ecam.AtAs<PciRootPort>(ports[i]);
}

PciFunction& Board::ChipsetLpc() const { return *ecam.At(kChipsetLpc); }

// Offset 0x02 of a PCI configuration header is the 16-bit device id.
void Board::SetChipsetDeviceId(uint16_t deviceId) { ChipsetLpc().Poke(0x02, 2, deviceId); }

// If body ends by a platform reset, status stays empty and reset and resetValue are set;
// RecordPolls runs on both paths.
RunOutcome Board::Run(const std::function<EFI_STATUS()>& body) {
  RunOutcome outcome;
  try {
    outcome.status = body();
  } catch (const PlatformReset& r) {
    outcome.reset = true;
    outcome.resetValue = r.value;
  }
  bus.RecordPolls();  // polls after the last access (a bridge that never cleared)
  return outcome;
}

RunOutcome Board::CallEntry(EFI_PEIM_ENTRY_POINT2 entry) {
  // Only the address is handed to the entry point as its file handle; being static, it stays valid
  // after the call.
  static int fileHandle;
  return Run([&] { return entry(&fileHandle, pei.Services()); });
}

RunOutcome Board::InstallConfigTrigger() {
  return Run([&] { return pei.Install(&triggerDescriptor_); });
}

}  // namespace sim

// The simulated board in one object: hardware bus and its device models, the
// PEI Foundation and the PPIs, built as the typical board (every PPI
// installed, three root ports with an endpoint behind each). Tests and tools
// change what they need after construction and then run module code through
// the Call*/Install* helpers, which end a pass cleanly when the platform
// resets.
//
// Only one Board may exist at a time: the module's hardware-access functions
// and PeiServicesFromIdt reach the live board through ActiveBoard().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

#include "pei/platform/pei_platform.h"
#include "sim/pei/board_registers.h"
#include "sim/pei/cmos.h"
#include "sim/pei/hardware_bus.h"
#include "sim/pei/pci.h"
#include "sim/pei/pei_foundation.h"
#include "sim/pei/platform_control_ppi.h"
#include "sim/pei/reset_control.h"
#include "sim/pei/smbus_ppi.h"
#include "sim/pei/variable_ppi.h"

namespace sim {

// Locations of the three root ports on bus 0.
inline constexpr PciAddress kRootPort0{0, 29, 0};
inline constexpr PciAddress kRootPort1{0, 27, 0};
inline constexpr PciAddress kRootPort2{0, 27, 4};
inline constexpr PciAddress kChipsetLpc{0, 31, 0};
inline constexpr PciAddress kChipsetSmbus{0, 31, 4};

inline constexpr uint16_t kChipsetVendorId = 0xF10E;  // vendor id of the simulated chipset
inline constexpr uint16_t kDefaultChipsetDeviceId = 0xA305;             // masks to 0xA300: series 1

// How a piece of module code ended.
struct RunOutcome {
  bool reset = false;        // the platform reset (0xCF9) ended it
  uint8_t resetValue = 0;
  std::optional<EFI_STATUS> status;  // returned status, when it returned
};

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  HardwareBus bus;
  PeiFoundation pei;
  PciEcam ecam;
  Cmos cmos;
  ResetControl reset{bus};
  ControlRegisters control;
  DelayPort delay;
  VariableStore variables;
  SmbusHost smbus;
  PlatformControl platformControl;

  // Root port i (0: 0:29.0, 1: 0:27.0, 2: 0:27.4), or null once removed.
  PciRootPort* RootPort(int i) const;
  // The chipset's LPC function (0:31.0), whose device id selects the pad series.
  PciFunction& ChipsetLpc() const;
  void SetChipsetDeviceId(uint16_t deviceId);

  // Further models owned by the board, looked up by type (one per type).
  template <class T>
  T& Own(std::shared_ptr<T> model) {
    models_[std::type_index(typeid(T))] = model;
    return *model;
  }
  template <class T>
  T* Find() const {
    auto it = models_.find(std::type_index(typeid(T)));
    return it == models_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Running module code. Each catches the platform reset that ends a pass.
  RunOutcome CallEntry(EFI_PEIM_ENTRY_POINT2 entry);
  // Installs ConfigTriggerPpi; notifications registered for it run now.
  RunOutcome InstallConfigTrigger();
  // Runs any host callable that may reach module code.
  RunOutcome Run(const std::function<EFI_STATUS()>& body);

  // Removes a PPI so LocatePpi reports it absent.
  void RemovePpi(const EFI_GUID& guid) { pei.Uninstall(guid); }

 private:
  std::map<std::type_index, std::shared_ptr<void>> models_;
  EFI_PEI_PPI_DESCRIPTOR triggerDescriptor_{};
  UINT32 triggerPpi_ = 0;  // ConfigTriggerPpi has no members; any address serves
};

// The live board; aborts with a message when there is none.
Board& ActiveBoard();
bool HasActiveBoard();

// Typical Setup contents (3561 bytes): switch mode 1 at 0x6E4, the rest 0.
std::vector<uint8_t> DefaultSetupVariable();

}  // namespace sim

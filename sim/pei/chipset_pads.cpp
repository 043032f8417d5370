/*
 * Models the chipset's GPIO pad communities and the sideband bridge that changes their lock
 * registers. Each community is a 64 KiB MMIO block in a window at 0xFD000000; its register map
 * (owner, per-pad bit registers, locks, four config dwords per pad) is built once per series from
 * the module's group table, chosen by the LPC device id, and each model copies the values it
 * holds. Window accesses first re-check that device id, then apply lock protection and pad input
 * levels. Messages written to the bridge function at 0:31.1 stay busy for a configured number of
 * status reads, some of them answered on the bus's shared poll hook, and on completion may write a
 * lock register. Tests install the model with InstallChipsetPads and then set or inspect pads
 * directly.
 */
#include "sim/pei/chipset_pads.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "pei/gpio/chipset_gpio.h"
#include "sim/pei/board.h"

namespace sim {

namespace {

// A register's address is kWindowBase | port << 16 | offset; for example port 0x20, offset 0x100
// gives 0xFD200100.
constexpr uint64_t kWindowBase = 0xFD000000;
// A group row holds this as its base for any role it lacks; Base also returns it for a role
// outside the switch.
constexpr uint16_t kAbsent = 0xFFFF;

// Bridge register offsets in the configuration space of 0:31.1.
constexpr uint16_t kBridgeAddress = 0xD0;
constexpr uint16_t kBridgeData = 0xD4;
constexpr uint16_t kBridgeStatus = 0xD8;
constexpr uint16_t kBridgeRouting = 0xDA;
constexpr uint16_t kBridgeExtAddress = 0xDC;

// The only opcode whose completed message CompleteBusy applies to a register.
constexpr uint8_t kLockWriteOpcode = 0x13;

// Status reads of a long or endless busy wait are answered on the bus's
// polling fast path, so that the module's full poll budget (0x0FFFFFFF reads)
// costs neither routing nor a log entry per read. Short waits stay on the
// ordinary, logged path.
constexpr uint64_t kBridgeBase = 0xE00F9000;
// The bridge's status register seen through ECAM; it serves as the poll hook's address and as the
// address named in bridge faults.
constexpr uint64_t kBridgeStatusAddress = kBridgeBase + 0xD8;
// Busy counts below this stay on the logged path; a stuck bridge is always put on the fast path.
constexpr int64_t kFastPollFrom = 64;

// Does nothing without an attached bus. A stuck bridge gets an unlimited budget; otherwise the
// budget is the remaining busy count, and the read counters start again at 0.
void ArmFastPoll(HardwareBus* bus, uint16_t status, int64_t busy_left) {
  if (bus == nullptr) return;
  if (busy_left != SidebandBridgeConfig::kStuck && busy_left < kFastPollFrom) return;
  PollHook& poll = HardwareBus::poll;
  poll.address = kBridgeStatusAddress;
  poll.width = 2;
  poll.value = status;
  poll.budget = busy_left == SidebandBridgeConfig::kStuck ? UINT64_MAX : uint64_t(busy_left);
  poll.reads = 0;
  poll.recorded = 0;
  poll.armed = true;
}

// Reads answered on the fast path since it was armed; disarms it.
uint64_t TakeFastPolls(const HardwareBus* bus) {
  // A hook armed for another address is left untouched and counts as 0 reads.
  PollHook& poll = HardwareBus::poll;
  if (bus == nullptr || poll.address != kBridgeStatusAddress) return 0;
  uint64_t reads = poll.reads;
  poll.reads = 0;
  poll.recorded = 0;
  poll.armed = false;
  return reads;
}

// Like TakeFastPolls, but it leaves the hook armed and its count in place.
uint64_t PendingFastPolls(const HardwareBus* bus) {
  const PollHook& poll = HardwareBus::poll;
  return bus != nullptr && poll.address == kBridgeStatusAddress ? poll.reads : 0;
}

// digits is the minimum number of hex digits, padded with zeros; Hex(5, 2) gives "0x05".
std::string Hex(uint64_t v, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return text;
}

bool IsSeries2DeviceId(uint16_t id) {
  // Clearing the low five bits puts ids 0x0280-0x029F and 0x9D80-0x9D9F in series 2 and every
  // other id in series 1; 0xA305 masks to 0xA300, so series 1.
  uint16_t family = id & 0xFFE0;
  return family == 0x0280 || family == 0x9D80;
}

uint16_t Base(const PadGroupDesc& row, PadRegRole role) {
  switch (role) {
    case PadRegRole::Owner: return row.OwnerBase;
    case PadRegRole::HostOwn: return row.HostOwnBase;
    case PadRegRole::IrqStatus: return row.IrqStatusBase;
    case PadRegRole::IrqEnable: return row.IrqEnableBase;
    case PadRegRole::GpeStatus: return row.GpeStatusBase;
    case PadRegRole::GpeEnable: return row.GpeEnableBase;
    case PadRegRole::SmiStatus: return row.SmiStatusBase;
    case PadRegRole::SmiEnable: return row.SmiEnableBase;
    case PadRegRole::NmiStatus: return row.NmiStatusBase;
    case PadRegRole::NmiEnable: return row.NmiEnableBase;
    case PadRegRole::CfgLock: return row.CfgLockBase;
    case PadRegRole::TxLock: return row.TxLockBase;
    case PadRegRole::PadCfg: return row.PadCfgBase;
  }
  return kAbsent;
}

// Module register kinds 0..7 in their role order.
constexpr PadRegRole kKindRoles[8] = {PadRegRole::HostOwn,   PadRegRole::GpeEnable,
                                      PadRegRole::GpeStatus, PadRegRole::SmiEnable,
                                      PadRegRole::SmiStatus, PadRegRole::NmiEnable,
                                      PadRegRole::CfgLock,   PadRegRole::TxLock};

// These three roles are the ones the CfgLock bit of each pad protects in WindowWrite.
bool IsEnable(PadRegRole role) {
  return role == PadRegRole::GpeEnable || role == PadRegRole::SmiEnable ||
         role == PadRegRole::NmiEnable;
}

// The bridge as a PCI function: its message registers belong to the pad
// model, everything else is ordinary configuration storage.
class SidebandBridgeFunction : public PciFunction {
 public:
  // Config reads and writes go to the pad model first; the Bridge* functions return false for
  // registers they do not own, and those fall back to plain configuration storage.
  explicit SidebandBridgeFunction(ChipsetPads& pads)
      : PciFunction(kChipsetVendorId, 0xA320, 0x05, 0x80), pads_(pads) {}
  uint32_t ConfigRead(uint16_t reg, unsigned width) override {
    uint32_t value;
    // While the bridge is hidden, BridgeConfigRead takes every register, so the whole function
    // reads as all ones.
    return pads_.BridgeConfigRead(reg, width, &value) ? value : PciFunction::ConfigRead(reg, width);
  }
  void ConfigWrite(uint16_t reg, unsigned width, uint32_t value) override {
    if (!pads_.BridgeConfigWrite(reg, width, value)) PciFunction::ConfigWrite(reg, width, value);
  }

 private:
  ChipsetPads& pads_;
};

}  // namespace

const char* PadRegRoleName(PadRegRole role) {
  switch (role) {
    case PadRegRole::Owner: return "owner";
    case PadRegRole::HostOwn: return "host-own";
    case PadRegRole::IrqStatus: return "irq-status";
    case PadRegRole::IrqEnable: return "irq-enable";
    case PadRegRole::GpeStatus: return "gpe-status";
    case PadRegRole::GpeEnable: return "gpe-enable";
    case PadRegRole::SmiStatus: return "smi-status";
    case PadRegRole::SmiEnable: return "smi-enable";
    case PadRegRole::NmiStatus: return "nmi-status";
    case PadRegRole::NmiEnable: return "nmi-enable";
    case PadRegRole::CfgLock: return "cfg-lock";
    case PadRegRole::TxLock: return "tx-lock";
    case PadRegRole::PadCfg: return "pad-cfg";
  }
  return "?";
}

// ResetBridge runs while bus_ is still null, so it arms no fast poll; Attach arms it later if the
// bridge starts busy.
ChipsetPads::ChipsetPads(uint16_t device_id, SidebandBridgeConfig bridge)
    : window_(*this), bridge_(bridge) {
  Layout(device_id);
  ResetBridge();
}

// regs_ is copied from the shared layout, so changing series replaces every register value with
// the layout's starting values and forgets touched pads.
void ChipsetPads::Layout(uint16_t device_id) {
  device_id_ = device_id;
  series_ = IsSeries2DeviceId(device_id) ? 2 : 1;
  table_ = series_ == 2 ? GroupTable2 : GroupTable1;
  rows_ = series_ == 2 ? GroupTable2Rows : GroupTable1Rows;
  layout_ = &LayoutOf(series_);
  regs_ = layout_->regs;
  touched_.clear();
}

// Each series' layout is built once and shared by all models; only its slot map stays shared,
// since each model works on its own regs_.
const ChipsetPads::RegisterLayout& ChipsetPads::LayoutOf(int series) {
  static const RegisterLayout series1 = BuildLayout(GroupTable1, GroupTable1Rows);
  static const RegisterLayout series2 = BuildLayout(GroupTable2, GroupTable2Rows);
  return series == 2 ? series2 : series1;
}

// For each group row this adds one owner register per 8 pads, one register per 32 pads for each
// bit-per-pad role the row has, CfgLock and TxLock pairs at an 8-byte stride, and four dwords per
// pad at a 16-byte stride. For 24 pads that is 3 owner registers, 1 register per present role, one
// lock pair and 96 pad config dwords.
ChipsetPads::RegisterLayout ChipsetPads::BuildLayout(const ::PadGroupDesc* table, unsigned rows) {
  RegisterLayout layout;
  const auto add = [&](uint8_t port, uint32_t offset, PadRegRole role, unsigned row, unsigned index,
                       unsigned dword = 0) {
    // The window hands a register only the low 16 bits of its address, so a larger offset could
    // never be reached.
    if (offset > 0xFFFF) throw std::logic_error("chipset model: register beyond its community");
    Reg reg;
    reg.role = role;
    reg.row = static_cast<uint8_t>(row);
    reg.index = static_cast<uint16_t>(index);
    reg.dword = static_cast<uint8_t>(dword);
    const auto slot = static_cast<uint32_t>(layout.regs.size());
    // Two table entries mapping to the same port and offset stop the build, and the message names
    // the full window address.
    if (!layout.slots.emplace(Key(port, static_cast<uint16_t>(offset)), slot).second) {
      throw std::logic_error("chipset model: two table entries share register " +
                             Hex(kWindowBase | uint32_t(port) << 16 | offset, 8));
    }
    layout.regs.push_back(reg);
  };
  for (unsigned row = 0; row < rows; ++row) {
    const PadGroupDesc& g = table[row];
    uint8_t port = static_cast<uint8_t>(g.PortId);
    unsigned regs32 = ((g.PadCount - 1u) >> 5) + 1;
    for (unsigned i = 0; i < ((g.PadCount - 1u) >> 3) + 1; ++i) {
      add(port, g.OwnerBase + i * 4, PadRegRole::Owner, row, i);
    }
    for (PadRegRole role : {PadRegRole::HostOwn, PadRegRole::IrqStatus, PadRegRole::IrqEnable,
                            PadRegRole::GpeStatus, PadRegRole::GpeEnable, PadRegRole::SmiStatus,
                            PadRegRole::SmiEnable, PadRegRole::NmiStatus, PadRegRole::NmiEnable}) {
      if (Base(g, role) == kAbsent) continue;
      for (unsigned i = 0; i < regs32; ++i) add(port, Base(g, role) + i * 4, role, row, i);
    }
    for (unsigned i = 0; i < regs32; ++i) {
      add(port, g.CfgLockBase + i * 8, PadRegRole::CfgLock, row, i);
      add(port, g.TxLockBase + i * 8, PadRegRole::TxLock, row, i);
    }
    for (unsigned pad = 0; pad < g.PadCount; ++pad) {
      for (unsigned dw = 0; dw < 4; ++dw) {
        add(port, g.PadCfgBase + pad * 16 + dw * 4, PadRegRole::PadCfg, row, pad, dw);
      }
    }
  }
  return layout;
}

// Runs at every window access and in ChipsetPadsOf, so a device id changed on the LPC function
// after install switches the layout at the next use. An unchanged id returns at once and keeps the
// current register values.
void ChipsetPads::FollowDeviceId() {
  if (lpc_ == nullptr || lpc_->DeviceId() == device_id_) return;
  std::vector<uint8_t> ports = PortIds();
  Layout(lpc_->DeviceId());
  // Both tables use the same communities; remap should a layout ever differ.
  if (bus_ && ecam_ && PortIds() != ports) {
    HardwareBus& bus = *bus_;
    PciEcam& ecam = *ecam_;
    Attach(bus, ecam);
  }
}

ChipsetPads::~ChipsetPads() { Detach(); }

unsigned ChipsetPads::GroupCount() const { return rows_; }

unsigned ChipsetPads::PadCount(unsigned group_row) const {
  return group_row < rows_ ? table_[group_row].PadCount : 0;
}

std::vector<uint8_t> ChipsetPads::PortIds() const {
  std::vector<uint8_t> ports;
  for (unsigned row = 0; row < rows_; ++row) ports.push_back(static_cast<uint8_t>(table_[row].PortId));
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

// Detaching first keeps a repeat Attach from mapping the communities twice. Each distinct port
// gets one 64 KiB range, the bridge function goes in at 0:31.1, and a bridge set busy before
// attaching gets its fast poll armed here.
void ChipsetPads::Attach(HardwareBus& bus, PciEcam& ecam) {
  Detach();
  for (uint8_t port : PortIds()) {
    uint64_t first = kWindowBase | uint64_t(port) << 16;
    bus.Map(Space::Mmio, first, first + 0xFFFF, window_, "chipset community " + Hex(port, 2));
  }
  ecam.Add(kSidebandBridge, std::make_shared<SidebandBridgeFunction>(*this));
  bus_ = &bus;
  ecam_ = &ecam;
  if (busy_ && !bridge_.hidden) ArmFastPoll(bus_, msg_status_, busy_left_);
}

// Fast-path reads are folded into busy_polls_ before the bus is dropped, since after that they can
// no longer be read back.
void ChipsetPads::Detach() {
  SyncFastPolls();
  if (bus_) bus_->Unmap(window_);
  if (ecam_) ecam_->Remove(kSidebandBridge);
  bus_ = nullptr;
  ecam_ = nullptr;
}

ChipsetPads& InstallChipsetPads(Board& board, std::optional<uint16_t> device_id,
                                SidebandBridgeConfig bridge) {
  // The old model is detached first, so its windows and bridge function leave the bus before the
  // new ones are mapped; Own then replaces it, as the board keeps one model per type.
  if (ChipsetPads* old = board.Find<ChipsetPads>()) old->Detach();
  if (device_id) board.SetChipsetDeviceId(*device_id);
  auto pads = std::make_shared<ChipsetPads>(board.ChipsetLpc().DeviceId(), bridge);
  // The layout follows the LPC device id, which a given device_id has already updated at this
  // point.
  pads->Attach(board.bus, board.ecam);
  pads->lpc_ = &board.ChipsetLpc();
  return board.Own(pads);
}

ChipsetPads& ChipsetPadsOf(Board& board) {
  // Throws when no model is installed; otherwise it picks up any device id change before the
  // caller looks at registers.
  ChipsetPads* pads = board.Find<ChipsetPads>();
  if (!pads) throw std::logic_error("the board has no chipset pad model");
  pads->FollowDeviceId();
  return *pads;
}

ChipsetPads::Reg* ChipsetPads::Find(uint8_t port, uint16_t offset) {
  // Gives null when the group table places no register at that port and offset.
  auto it = layout_->slots.find(Key(port, offset));
  return it == layout_->slots.end() ? nullptr : &regs_[it->second];
}

const ChipsetPads::Reg* ChipsetPads::Find(uint8_t port, uint16_t offset) const {
  auto it = layout_->slots.find(Key(port, offset));
  return it == layout_->slots.end() ? nullptr : &regs_[it->second];
}

// The fault is kept in faults_ and also reported to the bus while attached, where the board's
// fault list picks it up.
void ChipsetPads::Fault(std::string what, AccessKind kind, uint64_t address, unsigned width,
                        uint32_t value) {
  Access access{kind, static_cast<uint8_t>(width), address, value};
  faults_.push_back(what + " (" + FormatAccess(access) + ")");
  if (bus_) bus_->ReportFault(access);
}

void ChipsetPads::CheckPad(uint32_t pad) const {
  // A pad id holds the chipset id in bits 31:24, the group row in 23:16 and the pad number in
  // 15:0; in its low 24 bits, row 2 pad 5 is 0x020005. The row and number must lie within the
  // current table, or this throws.
  unsigned row = (pad >> 16) & 0xFF;
  if ((pad >> 24) != ChipsetId() || row >= rows_ || (pad & 0xFFFF) >= table_[row].PadCount) {
    throw std::out_of_range("chipset model: no pad " + Hex(pad, 8) + " on this series");
  }
}

ChipsetPads::Reg& ChipsetPads::PadCfgReg(uint32_t pad, unsigned dword) {
  // The non-const form reuses the const lookup and strips const from the result.
  return const_cast<Reg&>(static_cast<const ChipsetPads*>(this)->PadCfgReg(pad, dword));
}

const ChipsetPads::Reg& ChipsetPads::PadCfgReg(uint32_t pad, unsigned dword) const {
  CheckPad(pad);
  const PadGroupDesc& g = table_[(pad >> 16) & 0xFF];
  // CheckPad has already confirmed the row and pad number, and BuildLayout adds every dword of
  // every pad, so Find does not come back null here.
  return *Find(static_cast<uint8_t>(g.PortId),
               static_cast<uint16_t>(g.PadCfgBase + (pad & 0xFFFF) * 16 + dword * 4));
}

// Lock registers cover 32 pads each at an 8-byte stride; a missing register counts as no lock
// bits.
uint32_t ChipsetPads::LockBits(PadRegRole role, unsigned row, unsigned reg_index) const {
  const PadGroupDesc& g = table_[row];
  const Reg* lock = Find(static_cast<uint8_t>(g.PortId),
                         static_cast<uint16_t>(Base(g, role) + reg_index * 8));
  return lock ? lock->value : 0;
}

void ChipsetPads::MarkTouched(const Reg& reg) {
  // Only pad config registers mark their pad; other roles cover many pads and mark none.
  if (reg.role == PadRegRole::PadCfg) {
    touched_[ChipsetId() << 24 | uint32_t(reg.row) << 16 | reg.index] = true;
  }
}

uint32_t ChipsetPads::WindowRead(uint64_t address, unsigned width) {
  FollowDeviceId();
  uint8_t port = static_cast<uint8_t>(address >> 16);
  // A port listed in silentPorts reads all ones and records no fault, as if nothing answered
  // there.
  if (std::find(silentPorts.begin(), silentPorts.end(), port) != silentPorts.end()) return 0xFFFFFFFF;
  uint16_t offset = static_cast<uint16_t>(address);
  Reg* reg = Find(port, offset);
  // Only 32-bit accesses to registers in the layout are served; anything else is faulted and reads
  // all ones.
  if (width != 4 || reg == nullptr) {
    Fault(width != 4 ? "community register read with width " + std::to_string(width * 8)
                     : "read of a community register the group table does not give",
          AccessKind::MmioRead, address, width, 0xFFFFFFFF);
    return 0xFFFFFFFF;
  }
  MarkTouched(*reg);
  // Each window read of a pad's dword 0 takes the next scripted level. When the script runs out,
  // the last level taken stays in inputs_ and keeps being returned.
  if (reg->role == PadRegRole::PadCfg && reg->dword == 0) {
    const uint32_t pad = ChipsetId() << 24 | uint32_t(reg->row) << 16 | reg->index;
    if (auto script = inputScripts_.find(pad); script != inputScripts_.end() && !script->second.empty()) {
      inputs_[pad] = script->second.front();
      script->second.erase(script->second.begin());
    }
  }
  return ReadValue(*reg);
}

uint32_t ChipsetPads::ReadValue(const Reg& reg) const {
  uint32_t value = reg.value;
  // A set input level replaces bit 1 of dword 0: a stored 0x103 reads 0x101 with the input low,
  // and a stored 0x100 reads 0x102 with it high.
  if (reg.role == PadRegRole::PadCfg && reg.dword == 0) {
    uint32_t pad = ChipsetId() << 24 | uint32_t(reg.row) << 16 | reg.index;
    auto input = inputs_.find(pad);
    if (input != inputs_.end()) value = (value & ~2u) | (input->second ? 2u : 0u);
  }
  return value;
}

void ChipsetPads::WindowWrite(uint64_t address, unsigned width, uint32_t value) {
  FollowDeviceId();
  uint8_t port = static_cast<uint8_t>(address >> 16);
  if (std::find(silentPorts.begin(), silentPorts.end(), port) != silentPorts.end()) return;
  uint16_t offset = static_cast<uint16_t>(address);
  Reg* reg = Find(port, offset);
  if (width != 4 || reg == nullptr) {
    Fault(width != 4 ? "community register write with width " + std::to_string(width * 8)
                     : "write of a community register the group table does not give",
          AccessKind::MmioWrite, address, width, value);
    return;
  }
  // Ownership and lock registers never change through the window; the write is faulted and the
  // value kept.
  switch (reg->role) {
    case PadRegRole::Owner:
      Fault("write of a pad ownership register (owned by the chipset)", AccessKind::MmioWrite,
            address, width, value);
      return;
    case PadRegRole::CfgLock:
    case PadRegRole::TxLock:
      Fault("write of a lock register through the window (changes only by sideband)",
            AccessKind::MmioWrite, address, width, value);
      return;
    default:
      break;
  }
  // Bits set in protect keep their old value; every other bit takes the written one.
  uint32_t protect = 0;
  if (reg->role == PadRegRole::PadCfg) {
    unsigned reg_index = reg->index >> 5;
    uint32_t bit = 1u << (reg->index & 31);
    bool cfg_locked = LockBits(PadRegRole::CfgLock, reg->row, reg_index) & bit;
    bool tx_locked = LockBits(PadRegRole::TxLock, reg->row, reg_index) & bit;
    if (reg->dword == 0) {
      // In dword 0, CfgLock protects every bit except bit 0 and TxLock protects only bit 0, so
      // both together give 0xFFFFFFFF and TxLock alone gives 0x1.
      protect = (cfg_locked ? ~1u : 0u) | (tx_locked ? 1u : 0u);
    } else if (cfg_locked) {
      protect = 0xFFFFFFFF;
    }
    MarkTouched(*reg);
  } else if (IsEnable(reg->role)) {
    // An enable register shares its index with the lock register that covers the same 32 pads, so
    // each pad's CfgLock bit guards its own enable bit.
    protect = LockBits(PadRegRole::CfgLock, reg->row, reg->index);
  }
  // Counts writes that tried to change a protected bit: with protect 0x1, an old value of 0x1 and
  // a write of 0x0, the count grows and the register stays 0x1.
  if ((value & protect) != (reg->value & protect)) ++blocked_writes_;
  reg->value = (reg->value & protect) | (value & ~protect);
}

uint32_t ChipsetPads::Window::Read(Space, uint64_t address, unsigned width) {
  return pads_.WindowRead(address, width);
}

void ChipsetPads::Window::Write(Space, uint64_t address, unsigned width, uint32_t value) {
  pads_.WindowWrite(address, width, value);
}

// --- Sideband bridge 0:31.1 -------------------------------------------------

void ChipsetPads::ResetBridge() {
  // Fast-path reads still pending are dropped here rather than added to busy_polls_. A busy state
  // set at reset has no message in flight, so completing it only clears bit 0.
  msg_status_ = 0;
  in_flight_ = false;
  busy_polls_ = 0;
  busy_ = bridge_.busy_reads_before != 0;
  busy_left_ = bridge_.busy_reads_before;
  TakeFastPolls(bus_);
  if (busy_) {
    msg_status_ |= 1;
    if (!bridge_.hidden) ArmFastPoll(bus_, msg_status_, busy_left_);
  }
}

void ChipsetPads::LetBridgeFinish() {
  SyncFastPolls();
  // A stuck bridge never finishes; otherwise the remaining count is cleared and the busy state
  // completes now.
  if (!busy_ || busy_left_ == SidebandBridgeConfig::kStuck) return;
  busy_left_ = 0;
  CompleteBusy();
}

// Also counts fast-path reads not yet folded in by SyncFastPolls.
uint64_t ChipsetPads::BusyPolls() const { return busy_polls_ + PendingFastPolls(bus_); }

void ChipsetPads::SyncFastPolls() {
  uint64_t reads = TakeFastPolls(bus_);
  busy_polls_ += reads;
  // Reads taken on the fast path count down the busy reads; a stuck bridge's count stays at
  // kStuck.
  if (busy_left_ != SidebandBridgeConfig::kStuck) busy_left_ -= static_cast<int64_t>(reads);
}

// Each read while busy uses up one busy read, and the read that finds none left completes the busy
// state. With busy_left_ at 2, the first two reads see bit 0 set and the third sees it clear.
uint16_t ChipsetPads::ReadStatus() {
  SyncFastPolls();
  if (busy_) {
    if (busy_left_ == 0) {
      CompleteBusy();
    } else {
      if (busy_left_ != SidebandBridgeConfig::kStuck) --busy_left_;
      ++busy_polls_;
    }
  }
  return msg_status_;
}

void ChipsetPads::StartMessage() {
  busy_ = true;
  in_flight_ = true;
  ++messagesStarted_;
  // messagesStarted_ counts from 1, so with stuck_from_message 3 the first two messages behave
  // normally and every later one sticks; 0 turns sticking off.
  const bool stuck = bridge_.stuck_from_message != 0 && messagesStarted_ >= bridge_.stuck_from_message;
  const size_t n = messagesStarted_ - 1;
  // The n-th message (counting from 0) takes its busy count from busy_reads_per_message[n] while
  // the list lasts and from busy_reads_after once it runs out.
  busy_left_ = stuck                                      ? SidebandBridgeConfig::kStuck
               : n < bridge_.busy_reads_per_message.size() ? bridge_.busy_reads_per_message[n]
                                                           : bridge_.busy_reads_after;
  msg_status_ |= 1;
  // A zero count completes the message before software's first status read.
  if (busy_left_ == 0) {
    CompleteBusy();
  } else {
    ArmFastPoll(bus_, msg_status_, busy_left_);
  }
}

void ChipsetPads::CompleteBusy() {
  busy_ = false;
  msg_status_ &= ~1u;
  // The busy state set by ResetBridge has no message, so it only clears bit 0.
  if (!in_flight_) return;
  in_flight_ = false;
  SidebandMessage m;
  // The port is bits 31:24 of the address register and the offset is the extended address above
  // its low 16 bits; an address of 0x20000080 with extended address 0 gives port 0x20 and offset
  // 0x80.
  m.port = static_cast<uint8_t>(msg_address_ >> 24);
  m.offset = uint64_t(msg_ext_address_) << 16 | (msg_address_ & 0xFFFF);
  m.data = msg_data_;
  m.opcode = static_cast<uint8_t>(msg_status_ >> 8);
  m.routing = msg_routing_;
  const size_t n = messages_.size();
  // The response comes from response_per_message[n] while the list lasts and from response once it
  // runs out, kept to two bits and placed in status bits 2:1.
  m.response = (n < bridge_.response_per_message.size() ? bridge_.response_per_message[n] : bridge_.response) & 3;
  msg_status_ = static_cast<uint16_t>((msg_status_ & ~6u) | m.response << 1);
  // Only a successful lock-write opcode aimed at a CfgLock or TxLock register whose offset fits in
  // 16 bits changes a register.
  if (m.response == 0 && m.opcode == kLockWriteOpcode && m.offset <= 0xFFFF) {
    Reg* reg = Find(m.port, static_cast<uint16_t>(m.offset));
    if (reg && (reg->role == PadRegRole::CfgLock || reg->role == PadRegRole::TxLock)) {
      reg->value = m.data;
      m.applied = true;
    }
  }
  // Any other successful message is faulted; every message, applied or not, is kept in messages_.
  if (m.response == 0 && !m.applied) {
    Fault("sideband message not addressed to a lock register: port " + Hex(m.port, 2) + " offset " +
              Hex(m.offset) + " opcode " + Hex(m.opcode, 2),
          AccessKind::MmioWrite, kBridgeStatusAddress, 2, msg_status_);
  }
  messages_.push_back(m);
}

bool ChipsetPads::BridgeConfigRead(uint16_t reg, unsigned width, uint32_t* value) {
  // A hidden bridge takes every register, so the function reads as all ones.
  if (bridge_.hidden) {
    *value = 0xFFFFFFFF;
    return true;
  }
  switch (reg) {
    case kBridgeAddress: *value = msg_address_; return true;
    case kBridgeData: *value = msg_data_; return true;
    // A status read is not free of side effects: it uses up a busy read or completes the message.
    case kBridgeStatus: *value = ReadStatus(); return true;
    case kBridgeRouting: *value = msg_routing_; return true;
    case kBridgeExtAddress: *value = msg_ext_address_; return true;
    default: return false;
  }
}

bool ChipsetPads::BridgeConfigWrite(uint16_t reg, unsigned width, uint32_t value) {
  if (bridge_.hidden) {
    Fault("write to the hidden sideband bridge", AccessKind::MmioWrite, kBridgeBase + reg, width, value);
    return true;
  }
  switch (reg) {
    // Address, data, routing and extended address can be written in any order before the status
    // write starts the message.
    case kBridgeAddress: msg_address_ = value; return true;
    case kBridgeData: msg_data_ = value; return true;
    case kBridgeExtAddress: msg_ext_address_ = value; return true;
    case kBridgeRouting: msg_routing_ = static_cast<uint16_t>(value); return true;
    case kBridgeStatus:
      // A status write while busy is faulted and dropped, leaving the message in progress as it
      // was.
      if (busy_) {
        Fault("sideband status written while the bridge is busy", AccessKind::MmioWrite,
              kBridgeStatusAddress, width, value);
        return true;
      }
      // Busy and the response status belong to the bridge; software sets the
      // opcode and bits 7:3 and starts a message by writing busy = 1.
      msg_status_ = static_cast<uint16_t>((value & ~7u) | (msg_status_ & 6u));
      // A write of 0x1301 stores 0x1300 along with the old response bits, then StartMessage sets
      // bit 0, giving opcode 0x13.
      if (value & 1) StartMessage();
      return true;
    default:
      return false;
  }
}

// --- Direct access ------------------------------------------------------------

uint32_t ChipsetPads::Peek(uint8_t port, uint16_t offset) const {
  // Raw stored value: no pad input overlay and no lock checks. A register missing from the layout
  // throws.
  const Reg* reg = Find(port, offset);
  if (!reg) throw std::out_of_range("chipset model: no register at port " + Hex(port, 2) + " offset " + Hex(offset, 4));
  return reg->value;
}

void ChipsetPads::Poke(uint8_t port, uint16_t offset, uint32_t value) {
  Reg* reg = Find(port, offset);
  if (!reg) throw std::out_of_range("chipset model: no register at port " + Hex(port, 2) + " offset " + Hex(offset, 4));
  reg->value = value;
}

std::optional<std::pair<uint8_t, uint16_t>> ChipsetPads::GroupReg(unsigned kind, unsigned group_row,
                                                                  unsigned reg_index) const {
  // Kinds 0 to 7 map to roles through kKindRoles. An unknown kind, a row outside the table or a
  // role the group lacks gives nullopt.
  if (kind >= 8 || group_row >= rows_) return std::nullopt;
  const PadGroupDesc& g = table_[group_row];
  PadRegRole role = kKindRoles[kind];
  uint16_t base = Base(g, role);
  if (base == kAbsent) return std::nullopt;
  // Lock registers step by 8 bytes and the others by 4, so kind 6 (CfgLock) with reg_index 1 lands
  // at the CfgLock base plus 8.
  unsigned stride = role == PadRegRole::CfgLock || role == PadRegRole::TxLock ? 8 : 4;
  return std::make_pair(static_cast<uint8_t>(g.PortId), static_cast<uint16_t>(base + reg_index * stride));
}

// Returns what a window read would return, input overlay included, without using up a scripted
// level.
uint32_t ChipsetPads::PadDword(uint32_t pad, unsigned dword) const { return ReadValue(PadCfgReg(pad, dword)); }

void ChipsetPads::SetPadDword(uint32_t pad, unsigned dword, uint32_t value) {
  // Sets the stored value directly, ignoring lock protection and the blocked-write count.
  PadCfgReg(pad, dword).value = value;
}

// The owner is the low two bits of the pad's nibble; the other two read 0.
void ChipsetPads::SetPadOwner(uint32_t pad, uint32_t owner) { SetPadOwnerNibble(pad, owner & 3); }

void ChipsetPads::SetPadOwnerNibble(uint32_t pad, uint32_t nibble) {
  CheckPad(pad);
  const PadGroupDesc& g = table_[(pad >> 16) & 0xFF];
  unsigned number = pad & 0xFFFF;
  // Eight pads share each owner register, four bits apiece: pad number 11 is in the second
  // register (OwnerBase + 4) at bits 15:12.
  Reg* reg = Find(static_cast<uint8_t>(g.PortId), static_cast<uint16_t>(g.OwnerBase + (number >> 3) * 4));
  unsigned shift = (number & 7) * 4;
  reg->value = (reg->value & ~(0xFu << shift)) | (nibble & 0xF) << shift;
}

bool ChipsetPads::SetPadGroupBit(uint32_t pad, unsigned kind, bool set) {
  CheckPad(pad);
  const unsigned number = pad & 0xFFFF;
  auto where = GroupReg(kind, (pad >> 16) & 0xFF, number >> 5);
  Reg* reg = where ? Find(where->first, where->second) : nullptr;
  // Returns false when the pad's group has no register of this kind.
  if (reg == nullptr) return false;
  const uint32_t bit = 1u << (number & 31);
  reg->value = set ? reg->value | bit : reg->value & ~bit;
  return true;
}

void ChipsetPads::SetPadInput(uint32_t pad, bool level) {
  CheckPad(pad);
  // The level overrides bit 1 of dword 0 in every read until it is set again or a scripted read
  // replaces it.
  inputs_[pad] = level;
}

void ChipsetPads::ScriptPadInput(uint32_t pad, std::vector<bool> levels) {
  CheckPad(pad);
  // Replaces any earlier script for the pad; only window reads of dword 0 use it up.
  inputScripts_[pad] = std::move(levels);
}

void ChipsetPads::SetPadLock(uint32_t pad, bool cfg_locked, bool tx_locked) {
  CheckPad(pad);
  unsigned row = (pad >> 16) & 0xFF;
  unsigned number = pad & 0xFFFF;
  uint32_t bit = 1u << (number & 31);
  // Kinds 6 and 7 are CfgLock and TxLock in kKindRoles, and both are set or cleared for the pad's
  // bit.
  for (auto [kind, locked] : {std::pair{6u, cfg_locked}, std::pair{7u, tx_locked}}) {
    auto where = GroupReg(kind, row, number >> 5);
    Reg* reg = Find(where->first, where->second);
    reg->value = locked ? reg->value | bit : reg->value & ~bit;
  }
}

bool ChipsetPads::PadCfgLocked(uint32_t pad) const {
  CheckPad(pad);
  unsigned number = pad & 0xFFFF;
  // The lock register that covers the pad is number >> 5, and its bit is number & 31.
  return LockBits(PadRegRole::CfgLock, (pad >> 16) & 0xFF, number >> 5) >> (number & 31) & 1;
}

bool ChipsetPads::PadTxLocked(uint32_t pad) const {
  CheckPad(pad);
  unsigned number = pad & 0xFFFF;
  return LockBits(PadRegRole::TxLock, (pad >> 16) & 0xFF, number >> 5) >> (number & 31) & 1;
}

void ChipsetPads::FillRandom(uint32_t seed) {
  std::mt19937 rng(seed);
  // Visit in address order so a seed always gives the same board.
  std::vector<std::pair<uint32_t, uint32_t>> slots(layout_->slots.begin(), layout_->slots.end());
  std::sort(slots.begin(), slots.end());
  for (const auto& [key, slot] : slots) {
    Reg& reg = regs_[slot];
    // Ownership and lock registers keep their values, so filling never changes who owns a pad or
    // whether it is locked.
    if (reg.role == PadRegRole::Owner || reg.role == PadRegRole::CfgLock ||
        reg.role == PadRegRole::TxLock) {
      continue;
    }
    reg.value = rng();
  }
}

std::string ChipsetPads::Describe(uint64_t address) const {
  // Addresses outside the window, or not in the layout, give an empty string.
  if ((address & ~uint64_t{0xFFFFFF}) != kWindowBase) return "";
  const Reg* reg = Find(static_cast<uint8_t>(address >> 16), static_cast<uint16_t>(address));
  if (reg == nullptr) return "";
  const uint32_t group = ChipsetId() << 8 | reg->row;
  if (reg->role == PadRegRole::PadCfg) {
    return "pad " + Hex(group << 16 | reg->index, 8) + " dw" + std::to_string(reg->dword);
  }
  // Owner registers cover 8 pads and the others 32, and the last pad is clamped to the group's pad
  // count; a bit register for a group of 24 pads reads "pads 0-23".
  const unsigned perReg = reg->role == PadRegRole::Owner ? 8 : 32;
  const unsigned first = reg->index * perReg;
  const unsigned last = std::min(first + perReg, PadCount(reg->row)) - 1;
  return std::string(PadRegRoleName(reg->role)) + " of group " + Hex(group, 3) + ", pads " +
         std::to_string(first) + "-" + std::to_string(last);
}

std::vector<uint32_t> ChipsetPads::TouchedPads() const {
  // Lists every pad whose config dwords went through the window since the last Layout.
  std::vector<uint32_t> pads;
  for (const auto& [pad, touched] : touched_) pads.push_back(pad);
  return pads;
}

}  // namespace sim

// Model of the chipset's GPIO pad hardware: the private configuration window
// at 0xFD000000 (one 64 KiB community per port id) laid out from the running
// series' group table, the device identifier of 0:31.0 used for series
// detection, and the sideband bridge at 0:31.1 through which alone the pad
// lock registers change.
//
// Behaviour modelled:
// - every register the table gives is 32-bit storage; reads or writes of any
//   other offset in a community, or accesses of another width, are faults;
// - pad ownership registers are read-only; lock registers read through the
//   window but a write there is a fault (they change only by sideband);
// - a pad's configuration lock protects its configuration dwords (all but
//   dword 0 bit 0) and its GPE/SMI/NMI enable bits; its output-state lock
//   protects dword 0 bit 0; protected bits keep their value on a write;
// - dword 0 bit 1 reads the board's input signal for the pad when one is set;
// - the bridge reads 0xFFFF as its identifier when hidden, keeps its busy bit
//   set for a configurable number of status reads (or for ever), answers with
//   a configurable response status and decodes each message it completes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/pei/hardware_bus.h"
#include "sim/pei/pci.h"

struct PadGroupDesc;  // group table row of the pad library (pei/gpio/chipset_gpio.h)

namespace sim {

class Board;

// Register roles of a community, in table column order.
enum class PadRegRole : uint8_t {
  Owner,
  HostOwn,
  IrqStatus,
  IrqEnable,
  GpeStatus,
  GpeEnable,
  SmiStatus,
  SmiEnable,
  NmiStatus,
  NmiEnable,
  CfgLock,
  TxLock,
  PadCfg,
};

const char* PadRegRoleName(PadRegRole role);

// One message decoded by the bridge when it completed.
struct SidebandMessage {
  uint8_t port = 0;
  uint64_t offset = 0;   // (extended address << 16) | address bits 15:0
  uint32_t data = 0;
  uint8_t opcode = 0;
  uint16_t routing = 0;
  uint8_t response = 0;  // response status given back (0 = success)
  bool applied = false;  // a lock register took the data
};

struct SidebandBridgeConfig {
  static constexpr int64_t kStuck = -1;
  bool hidden = false;            // the function does not answer: identifier word reads 0xFFFF
  int64_t busy_reads_before = 0;  // status reads that see busy before the first message (kStuck: never clears)
  int64_t busy_reads_after = 1;   // status reads that see busy after each start (kStuck: never clears)
  uint8_t response = 0;           // 2-bit response status of every message
  unsigned stuck_from_message = 0;  // from this message on (1 = the first) the busy bit never clears; 0: never
  // Per message, in order (the first entry is the first message): busy reads
  // after its start (kStuck: never clears) and its response status; messages
  // beyond the lists use busy_reads_after and response.
  std::vector<int64_t> busy_reads_per_message;
  std::vector<uint8_t> response_per_message;
};

class ChipsetPads {
 public:
  // The device id of 0:31.0 picks the group table the same way the module
  // does (low 5 bits ignored; an unknown id falls back to the series-1 table).
  // The layout follows later changes of the board's 0:31.0 device id (made
  // with Board::SetChipsetDeviceId) at the next window access or
  // ChipsetPadsOf call; a change of series starts from an empty layout.
  explicit ChipsetPads(uint16_t device_id = 0xA300, SidebandBridgeConfig bridge = {});
  ~ChipsetPads();
  ChipsetPads(const ChipsetPads&) = delete;
  ChipsetPads& operator=(const ChipsetPads&) = delete;

  uint16_t DeviceId() const { return device_id_; }
  int Series() const { return series_; }          // 1 or 2 (table in use)
  uint32_t ChipsetId() const { return series_ == 2 ? 4 : 3; }
  unsigned GroupCount() const;
  unsigned PadCount(unsigned group_row) const;
  std::vector<uint8_t> PortIds() const;           // communities of the table

  // Community window (memory 0xFD000000 | port << 16, 64 KiB each).
  class Window : public Device {
   public:
    explicit Window(ChipsetPads& pads) : pads_(pads) {}
    uint32_t Read(Space space, uint64_t address, unsigned width) override;
    void Write(Space space, uint64_t address, unsigned width, uint32_t value) override;

   private:
    ChipsetPads& pads_;
  };
  Window& CommunityWindow() { return window_; }

  // Configuration registers of the sideband bridge 0:31.1 that the model
  // gives behaviour to; false for any other offset (plain storage).
  bool BridgeConfigRead(uint16_t reg, unsigned width, uint32_t* value);
  bool BridgeConfigWrite(uint16_t reg, unsigned width, uint32_t value);

  // Maps the community windows on the bus and registers the bridge at 0:31.1;
  // Detach undoes both (the destructor detaches too).
  void Attach(HardwareBus& bus, PciEcam& ecam);
  void Detach();

  // --- Direct state access for tests, scenarios and reports (not logged) ---
  // Register at (port, offset); throws std::out_of_range for an unlisted one.
  uint32_t Peek(uint8_t port, uint16_t offset) const;
  void Poke(uint8_t port, uint16_t offset, uint32_t value);
  // Address of a group register of a kind (0 HostOwn .. 7 TxLock, module
  // numbering) and register index; nullopt when the group has no such block.
  std::optional<std::pair<uint8_t, uint16_t>> GroupReg(unsigned kind, unsigned group_row,
                                                       unsigned reg_index) const;
  // Configuration dword as a window read returns it: dword 0 bit 1 is the
  // board's input signal when one is set. SetPadDword sets the stored value.
  uint32_t PadDword(uint32_t pad, unsigned dword) const;
  void SetPadDword(uint32_t pad, unsigned dword, uint32_t value);
  void SetPadOwner(uint32_t pad, uint32_t owner);      // 2-bit ownership value
  void SetPadOwnerNibble(uint32_t pad, uint32_t nibble);  // the pad's whole 4-bit ownership field
  // Sets the pad's bit in a group register of a kind (0 HostOwn, 1 GpeEnable,
  // 3 SmiEnable, 5 NmiEnable, module numbering); false when its group has none.
  bool SetPadGroupBit(uint32_t pad, unsigned kind, bool set);
  void SetPadInput(uint32_t pad, bool level);          // board signal on dword 0 bit 1
  // Communities that do not answer: reads give all ones and writes are
  // dropped, as for an address nothing decodes (not counted as faults).
  std::vector<uint8_t> silentPorts;
  // Levels the board signal takes on successive window reads of dword 0;
  // once used up, the last level stays.
  void ScriptPadInput(uint32_t pad, std::vector<bool> levels);
  void SetPadLock(uint32_t pad, bool cfg_locked, bool tx_locked);
  bool PadCfgLocked(uint32_t pad) const;
  bool PadTxLocked(uint32_t pad) const;
  // Fills every storage register but ownership and locks with pseudo-random
  // values (ownership stays host, locks stay open).
  void FillRandom(uint32_t seed);

  const std::vector<SidebandMessage>& Messages() const { return messages_; }
  uint64_t BusyPolls() const;            // status reads that saw the busy bit
  uint64_t BlockedWrites() const { return blocked_writes_; }  // writes that met a lock
  SidebandBridgeConfig& Bridge() { return bridge_; }
  const SidebandBridgeConfig& Bridge() const { return bridge_; }
  void ResetBridge();                     // idle/busy state from the configuration again
  // Time passes with nobody polling: a message still in flight whose busy
  // time is finite completes (and takes effect), as it would on hardware
  // after the module stopped waiting for it. A stuck bridge stays busy.
  void LetBridgeFinish();
  // Sets the bridge's status word as software would find it (the busy bit
  // stays the bridge's own).
  void PokeBridgeStatus(uint16_t value) { msg_status_ = static_cast<uint16_t>((value & ~1u) | (msg_status_ & 1u)); }

  // What a community window address holds, in words ("pad 0x03060003 dw0",
  // "gpe-enable of group 0x302, pads 0-31"), or "" when no register is there.
  std::string Describe(uint64_t address) const;

  // Pads whose registers module code wrote (pad ids, sorted).
  std::vector<uint32_t> TouchedPads() const;
  // What the model refused, in words; each is also reported to the bus as a
  // fault, which fails a BoardTest.
  const std::vector<std::string>& Faults() const { return faults_; }
  void ClearFaults() { faults_.clear(); }

 private:
  struct Reg {
    uint32_t value = 0;
    PadRegRole role = PadRegRole::PadCfg;
    uint8_t row = 0;
    uint16_t index = 0;  // register index, or pad number for Owner/PadCfg
    uint8_t dword = 0;   // PadCfg only
  };
  // Where each register of a pad table's window is: built once per table
  // and shared by every board laid out by it, so that a board is laid out
  // by copying one list.
  struct RegisterLayout {
    std::unordered_map<uint32_t, uint32_t> slots;  // Key(port, offset) -> index in regs
    std::vector<Reg> regs;                           // each register as laid out, its value 0
  };
  static uint32_t Key(uint8_t port, uint16_t offset) { return uint32_t(port) << 16 | offset; }
  static const RegisterLayout& LayoutOf(int series);
  static RegisterLayout BuildLayout(const ::PadGroupDesc* table, unsigned rows);
  friend ChipsetPads& InstallChipsetPads(Board&, std::optional<uint16_t>, SidebandBridgeConfig);
  friend ChipsetPads& ChipsetPadsOf(Board&);
  void Layout(uint16_t device_id);
  void FollowDeviceId();
  Reg* Find(uint8_t port, uint16_t offset);
  const Reg* Find(uint8_t port, uint16_t offset) const;
  Reg& PadCfgReg(uint32_t pad, unsigned dword);
  const Reg& PadCfgReg(uint32_t pad, unsigned dword) const;
  void CheckPad(uint32_t pad) const;
  uint32_t LockBits(PadRegRole role, unsigned row, unsigned reg_index) const;
  uint32_t ReadValue(const Reg& reg) const;  // what a read returns (input overlay)
  uint32_t WindowRead(uint64_t address, unsigned width);
  void WindowWrite(uint64_t address, unsigned width, uint32_t value);
  void Fault(std::string what, AccessKind kind, uint64_t address, unsigned width, uint32_t value);
  void MarkTouched(const Reg& reg);
  void StartMessage();
  void CompleteBusy();
  uint16_t ReadStatus();
  void SyncFastPolls();

  uint16_t device_id_;
  int series_;
  const ::PadGroupDesc* table_;
  unsigned rows_;
  Window window_;
  HardwareBus* bus_ = nullptr;
  PciEcam* ecam_ = nullptr;
  const PciFunction* lpc_ = nullptr;  // 0:31.0, whose device id picks the layout
  const RegisterLayout* layout_ = nullptr;
  std::vector<Reg> regs_;  // this board's registers, in the slots of layout_
  std::map<uint32_t, bool> inputs_;
  std::map<uint32_t, std::vector<bool>> inputScripts_;  // levels still to come, in order
  unsigned messagesStarted_ = 0;
  std::map<uint32_t, bool> touched_;
  std::vector<std::string> faults_;
  uint64_t blocked_writes_ = 0;

  // Sideband bridge state.
  SidebandBridgeConfig bridge_;
  uint32_t msg_address_ = 0;
  uint32_t msg_data_ = 0;
  uint32_t msg_ext_address_ = 0;
  uint16_t msg_status_ = 0;  // busy 0, response 2:1, bit 7, opcode 15:8
  uint16_t msg_routing_ = 0;
  bool busy_ = false;
  bool in_flight_ = false;
  int64_t busy_left_ = 0;    // kStuck: never clears
  uint64_t busy_polls_ = 0;
  std::vector<SidebandMessage> messages_;
};


// Location of the sideband bridge.
inline constexpr PciAddress kSidebandBridge{0, 31, 1};

// Builds the pad model for the board's chipset device id (0:31.0) and puts it
// on the board, replacing any earlier one. `device_id`, when given, is first
// written to 0:31.0.
ChipsetPads& InstallChipsetPads(Board& board, std::optional<uint16_t> device_id = std::nullopt,
                                SidebandBridgeConfig bridge = {});

// The board's pad model (installed by the board's constructor).
ChipsetPads& ChipsetPadsOf(Board& board);

}  // namespace sim

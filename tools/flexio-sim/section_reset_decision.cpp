// Report "reset_decision": whether the pass took the reset path, why, and
// which route it took. The pass keeps its change flags to itself, so the
// reasons are read back from the board: a switch pin or the switch pad whose
// level (as the pass found it) differs from the level it now drives. The
// route follows from what the path touched: the strap register at
// 0xFE001024, PlatformControlPpi and port 0xCF9.
#include "pei/gpio/chipset_gpio.h"
#include "sim/pei/chipset_pads.h"
#include "sim/pei/super_io.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

constexpr uint64_t kStrapRegister = 0xFE001024;
constexpr uint32_t kSwitchPad = 0x03060003;

// A pin that is not a driving GPIO counts as high, as the switch step counts it.
int EffectiveLevel(const sim::SuperIo::PinState& p) { return p.isOutput ? p.level : 1; }

// Memory address of a pad's dword 0 on the modelled chipset, or 0 when the
// pad does not exist on that series.
uint64_t PadDword0Address(const sim::ChipsetPads& pads, uint32_t pad) {
  if ((pad >> 24) != pads.ChipsetId()) return 0;
  const unsigned row = (pad >> 16) & 0xFF;
  const PadGroupDesc* table = pads.Series() == 2 ? GroupTable2 : GroupTable1;
  const unsigned rows = pads.Series() == 2 ? GroupTable2Rows : GroupTable1Rows;
  if (row >= rows || (pad & 0xFFFF) >= table[row].PadCount) return 0;
  return 0xFD000000u | uint64_t(table[row].PortId & 0xFF) << 16 | (table[row].PadCfgBase + (pad & 0xFFFF) * 16u);
}

}  // namespace

Section ResetDecisionSection() {
  Section s;
  s.reportKey = "reset_decision";
  s.report = [](const sim::Board& board, const PassRun& run) -> json {
    if (!run.triggerInstalled) return nullptr;
    json part = json::object();
    json reasons = json::array();

    if (const sim::SuperIo* sio = board.Find<sim::SuperIo>()) {
      for (uint32_t code : {0x81u, 0x83u}) {
        const int found = EffectiveLevel(sio->InitialPin(code));
        const int now = EffectiveLevel(sio->Pin(code));
        if (found != now) {
          reasons.push_back("SwitchChanged: Super I/O pin " + Hex(code, 2) + " was at " + std::to_string(found) +
                            (sio->InitialPin(code).isOutput ? "" : " (not driving, counts as 1)") +
                            ", now drives " + std::to_string(now));
        }
      }
    }
    if (const sim::ChipsetPads* pads = board.Find<sim::ChipsetPads>()) {
      // The first read of the switch pad's dword 0 (the drive configuration's
      // read-modify-write, which keeps bit 0) shows the level the pass found.
      if (const uint64_t address = PadDword0Address(*pads, kSwitchPad)) {
        for (const sim::Access& a : board.bus.Log()) {
          if (a.kind == sim::AccessKind::MmioRead && a.address == address) {
            const uint32_t found = a.value & 1u, now = pads->PadDword(kSwitchPad, 0) & 1u;
            if (found != now) {
              reasons.push_back("SwitchChanged: switch pad " + Hex(kSwitchPad, 8) + " was at " +
                                std::to_string(found) + ", now drives " + std::to_string(now));
            }
            break;
          }
        }
      }
    }

    const sim::Access* strapRead = nullptr;
    for (const sim::Access& a : board.bus.Log()) {
      if (a.kind == sim::AccessKind::MmioRead && a.address == kStrapRegister) {
        strapRead = &a;
        break;
      }
    }
    const bool taken = strapRead != nullptr;
    part["reset_path_taken"] = taken;
    part["reasons"] = std::move(reasons);
    const auto& events = board.reset.Events();
    const bool ended = !events.empty() && events.back().endedPass;
    std::string decision;
    if (!taken) {
      decision = "no reset: no switch or output level had to change";
    } else {
      bool settingsWritten = false, askedInterface6 = false;
      for (const auto& c : board.platformControl.Calls()) {
        if (c.kind == sim::PlatformControl::CallKind::SettingsWrite) settingsWritten = true;
        if (c.kind == sim::PlatformControl::CallKind::GetInterface && c.index == 6) askedInterface6 = true;
      }
      const bool strap = (strapRead->value & 0x0004) != 0;
      part["strap_bit2"] = strap;
      if (strap) {
        decision = "bit 2 of 0xFE001024 set: command codes, bit 20 of 0xFE001048, full reset on port 0xCF9";
        if (!ended) decision += "; the platform did not reset, so the request also went through PlatformControlPpi";
      } else if (settingsWritten) {
        decision = "bit 2 of 0xFE001024 clear: reset requested through PlatformControlPpi (settings bits 1 and 3)";
      } else if (!askedInterface6) {
        decision = "bit 2 of 0xFE001024 clear and PlatformControlPpi absent: full reset on port 0xCF9";
      } else {
        decision = "bit 2 of 0xFE001024 clear, PlatformControlPpi settings interface unavailable or unread: "
                   "full reset on port 0xCF9 unless the request went through";
      }
    }
    part["decision"] = decision;
    part["reset_writes"] = events.size();
    part["pass_ended_by_reset"] = ended;
    return part;
  };
  s.text = [](const json& part, std::ostream& out) {
    out << "== reset decision ==\n";
    out << "  " << part["decision"].get<std::string>() << "\n";
    for (const auto& r : part["reasons"]) out << "  because " << r.get<std::string>() << "\n";
    if (part["reset_path_taken"].get<bool>() && part["reasons"].empty()) {
      out << "  because an output pad level had to change\n";
    }
    out << "  " << (part["pass_ended_by_reset"].get<bool>() ? "the platform reset: the pass ended there"
                                                            : "the pass went on to the root-port census")
        << "\n";
  };
  return s;
}

}  // namespace flexio_sim

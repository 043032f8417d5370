#include "tools/flexio-sim/boots.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/super_io.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

constexpr size_t kSettingsResetWord = 8;  // the settings block's third UINT32
constexpr uint8_t kSettingsResetBits = 0x0A;  // bits 1 and 3: the reset request

std::optional<std::vector<uint8_t>> VariableOf(const sim::Board& board, const std::u16string& name,
                                               const EFI_GUID& guid) {
  const std::vector<uint8_t>* data = board.variables.Find(name, guid);
  return data ? std::optional(*data) : std::nullopt;
}

void SetVariable(sim::Board& board, const std::u16string& name, const EFI_GUID& guid,
                 const std::optional<std::vector<uint8_t>>& data) {
  if (data) {
    board.variables.Set(name, guid, *data);
  } else {
    board.variables.Remove(name, guid);
  }
}

// How the boot ended in a reset, or null: a reset write on port 0xCF9 that
// ended the pass, or a successful settings write carrying the reset request.
json ResetOf(const json& report) {
  for (const json& r : report["resets"]) {
    if (r["ended_pass"].get<bool>()) {
      return {{"code", "port_cf9"},
              {"text", r["value"].get<std::string>() + " written to port 0xCF9 (timeline " +
                           r["timeline_index"].dump() + ")"}};
    }
  }
  for (const json& c : report["platform_control"]) {
    if (c["call"] == "SettingsWrite" && c["status"] == "EFI_SUCCESS" &&
        (c["block"][kSettingsResetWord].get<unsigned>() & kSettingsResetBits) == kSettingsResetBits) {
      return {{"code", "platform_control_request"},
              {"text", "reset requested through PlatformControlPpi (settings bits 1 and 3)"}};
    }
  }
  return nullptr;
}

// Pins 0x81 and 0x83 and the settings block as a boot starts: what the
// previous boot left that the pass reads.
json StartJson(const sim::Board& board) {
  json pins = json::object();
  if (const sim::SuperIo* sio = board.Find<sim::SuperIo>()) {
    for (uint32_t code : {0x81u, 0x83u}) {
      const sim::SuperIo::PinState p = sio->Pin(code);
      pins[Hex(code, 2)] = p.isOutput ? "drives " + std::to_string(p.level) : std::string("not a driving GPIO");
    }
  }
  const SETTINGS_BLOCK& settings = board.platformControl.settings;
  return {{"pins", pins}, {"settings", BytesJson(settings.Bytes, sizeof settings.Bytes)}};
}

// "steady after K boots", or "still resetting after N boots" with the
// reasons that repeat and whether the board came back to a state it had.
json Verdict(const json& boots, const std::vector<CarryOver>& starts, bool hung) {
  const size_t n = boots.size();
  const json& last = boots.back();
  if (hung) {
    return {{"code", "hung"},
            {"text", "boot " + std::to_string(n) + " hung in the image at `" + last["hung_at"].get<std::string>() +
                         "`: the boots stop there"},
            {"boots_run", n},
            {"repeats_from_boot", nullptr},
            {"state_repeats_at_boot", nullptr},
            {"why", ""}};
  }
  if (!last["reset"].is_object()) {
    const std::string text = "steady after " + std::to_string(n) + (n == 1 ? " boot" : " boots");
    return {{"code", "steady"}, {"text", text},         {"boots_run", n},
            {"repeats_from_boot", nullptr}, {"state_repeats_at_boot", nullptr}, {"why", ""}};
  }
  size_t from = n;  // first boot of the run of boots that reset for the last boot's reasons
  while (from > 1 && boots[from - 2]["reasons"] == last["reasons"]) --from;
  std::string repeat = from == n ? "boot " + std::to_string(n)
                                 : "boots " + std::to_string(from) + " to " + std::to_string(n);
  repeat += " reset because " + ReasonsText(last["reasons"]);
  // A boot that starts from the state the boot before it started from runs
  // the same way: from there on the board resets on every boot.
  size_t loop = 0;
  for (size_t k = 2; k <= n && loop == 0; ++k) {
    if (starts[k - 1] == starts[k - 2]) loop = k;
  }
  if (loop != 0) {
    repeat += "; boot " + std::to_string(loop) + " started from the state boot " + std::to_string(loop - 1) +
              " started from, so every later boot resets the same way";
  }
  return {{"code", "still_resetting"},
          {"text", "still resetting after " + std::to_string(n) + (n == 1 ? " boot" : " boots")},
          {"boots_run", n},
          {"repeats_from_boot", from},
          {"state_repeats_at_boot", loop == 0 ? json(nullptr) : json(loop)},
          {"why", repeat}};
}

std::string ReportText(const json& report, bool trace) {
  std::ostringstream out;
  PrintReport(report, out, trace);
  return out.str();
}

}  // namespace

std::string ReasonsText(const json& reasons) {
  std::string text;
  for (const json& r : reasons) text += (text.empty() ? "" : "; ") + r["text"].get<std::string>();
  return text.empty() ? "a change the record does not show" : text;
}

CarryOver TakeCarryOver(const sim::Board& board) {
  CarryOver carry;
  if (const sim::SuperIo* sio = board.Find<sim::SuperIo>()) {
    for (unsigned i = 0; i < 256; ++i) carry.superIoGpio[i] = sio->GpioRegister(static_cast<uint8_t>(i));
    for (unsigned k = 0; k < carry.superIoLatches.size(); ++k) carry.superIoLatches[k] = sio->Latch(k);
  }
  carry.setup = VariableOf(board, SETUP_VARIABLE_NAME, gSetupVariableGuid);
  carry.flexIoData = VariableOf(board, FLEXIO_DATA_VARIABLE_NAME, gFlexIoDataVariableGuid);
  std::memcpy(carry.settings.data(), board.platformControl.settings.Bytes, carry.settings.size());
  for (unsigned i = 0; i < carry.cmos.size(); ++i) carry.cmos[i] = board.cmos.Byte(static_cast<uint8_t>(i));
  return carry;
}

void ApplyCarryOver(const CarryOver& carry, sim::Board& board) {
  if (sim::SuperIo* sio = board.Find<sim::SuperIo>()) {
    for (unsigned i = 0; i < 256; ++i) sio->SetGpioRegister(static_cast<uint8_t>(i), carry.superIoGpio[i]);
    for (unsigned k = 0; k < carry.superIoLatches.size(); ++k) sio->SetLatch(k, carry.superIoLatches[k]);
  }
  SetVariable(board, SETUP_VARIABLE_NAME, gSetupVariableGuid, carry.setup);
  SetVariable(board, FLEXIO_DATA_VARIABLE_NAME, gFlexIoDataVariableGuid, carry.flexIoData);
  std::memcpy(board.platformControl.settings.Bytes, carry.settings.data(), carry.settings.size());
  for (unsigned i = 0; i < carry.cmos.size(); ++i) board.cmos.SetByte(static_cast<uint8_t>(i), carry.cmos[i]);
}

json RunBoots(const json& scenario, unsigned boots, const BootRunner& runBoot) {
  json first;
  json list = json::array();
  std::vector<CarryOver> starts;  // the carried state each boot after the first started from
  std::optional<CarryOver> carry;
  bool hung = false;
  for (unsigned n = 1; n <= std::max(boots, 1u); ++n) {
    json report, startedFrom;
    {
      sim::Board board;  // one board at a time: the previous one is gone
      LoadScenario(scenario, board);
      if (carry) ApplyCarryOver(*carry, board);
      starts.push_back(TakeCarryOver(board));
      startedFrom = StartJson(board);
      report = runBoot(board);
      carry = TakeCarryOver(board);
    }
    // A boot whose image hung ended where it stopped: no later boot runs.
    hung = !HungAt(report).is_null();
    json entry = json::object();
    entry["boot"] = n;
    // A boot that hung never got to reset, whatever its pass had decided.
    entry["reset"] = hung ? json(nullptr) : ResetOf(report);
    entry["reasons"] = IsNotReached(report["reset_decision"]) ? json::array() : report["reset_decision"]["reasons"];
    entry["hung_at"] = HungAt(report);
    entry["started_from"] = n == 1 ? json(nullptr) : std::move(startedFrom);
    entry["report"] = nullptr;  // the first boot's report is the top level
    const bool reset = entry["reset"].is_object();
    if (n == 1) {
      first = std::move(report);
    } else {
      entry["report"] = std::move(report);
    }
    list.push_back(std::move(entry));
    if (!reset || hung) break;
  }
  first["verdict"] = Verdict(list, starts, hung);
  first["boots"] = std::move(list);
  return first;
}

const json& LastBootReport(const json& result) {
  const json& last = result["boots"].back();
  return last["report"].is_null() ? result : last["report"];
}

json HungAt(const json& report) {
  const bool hung = report.contains("engine") && report["engine"].contains("hang") && report["engine"]["hang"].is_object();
  return hung ? report["engine"]["hang"]["where"] : json(nullptr);
}

void PrintBoots(const json& result, std::ostream& out, bool trace, bool perBoot,
                const std::function<void(const json& report, std::ostream& out)>& printExtras) {
  auto printOne = [&](const json& report) {
    out << ReportText(report, trace);
    if (printExtras) printExtras(report, out);
  };
  const json& boots = result["boots"];
  if (!perBoot) {
    printOne(result);
    return;
  }
  for (const json& b : boots) {
    out << (b["boot"] == 1 ? "" : "\n") << "######## boot " << b["boot"].dump() << " ########\n";
    if (!b["started_from"].is_null()) {
      const json& from = b["started_from"];
      out << "  started from the board as the reset left it: pin 0x81 " << from["pins"]["0x81"].get<std::string>()
          << ", pin 0x83 " << from["pins"]["0x83"].get<std::string>() << "; settings block";
      for (const json& byte : from["settings"]) out << " " << Hex(byte.get<unsigned>(), 2).substr(2);
      out << "\n\n";
    }
    printOne(b["boot"] == 1 ? result : b["report"]);
  }
  out << "\n== boots ==\n";
  for (const json& b : boots) {
    out << "  boot " << b["boot"].dump() << ": ";
    if (!b["hung_at"].is_null()) {
      out << "hung at `" << b["hung_at"].get<std::string>() << "`\n";
    } else if (b["reset"].is_object()) {
      out << b["reset"]["text"].get<std::string>() << ", because " << ReasonsText(b["reasons"]) << "\n";
    } else {
      out << "no reset\n";
    }
  }
  const json& verdict = result["verdict"];
  out << "  " << verdict["text"].get<std::string>();
  if (!verdict["why"].get<std::string>().empty()) out << ": " << verdict["why"].get<std::string>();
  out << "\n";
}

}  // namespace flexio_sim

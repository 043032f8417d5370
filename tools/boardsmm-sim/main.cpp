// boardsmm-sim: runs BoardSmm's entry point (the start-up chain) in the
// simulated SMM environment and reports its status, the start-up steps it
// ran or skipped and why, PM-timer wait, lookups and pool traffic. By default
// the host build runs; with --image the same environment runs in
// BoardSmm.efi in the CPU emulator and prints the same report, and --stats
// adds the emulator's instruction and stack figures.
//
// Exit status: 0 the entry ran (whatever it returned); 1 a bad image or
// link map, or a fault while the image ran; 2 a usage error; 3 the image
// hung (ran past its instruction budget).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "sim/image/image_sim.h"
#include "sim/smm/smm_sim.h"
#include "smm/print/format_engine.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kVersion = "boardsmm-sim 1.1 (report schema 1)";

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string StatusName(EFI_STATUS status) {
  static const std::pair<EFI_STATUS, const char*> kNames[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
      {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
      {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
  };
  for (const auto& [value, name] : kNames) {
    if (value == status) return name;
  }
  return Hex(status);
}

// The start-up environment the command line asked for.
struct Shape {
  bool timerHob = false;
  bool noHobList = false;
  std::vector<std::string> without;
  bool failAllocations = false;
  bool notInSmm = false;
  bool interruptsOff = false;
  bool twoSmramRanges = false;
  bool timerWrap = false;

  bool Installed(const char* protocol) const {
    return std::find(without.begin(), without.end(), protocol) == without.end();
  }
};

void ApplyShape(const Shape& shape, sim::SmmEnvironment& env) {
  if (shape.timerHob || shape.noHobList) env.SetHobList({!shape.noHobList, shape.timerHob});
  if (!shape.Installed("base2")) env.SetProtocolInstalled(gEfiSmmBase2ProtocolGuid, false);
  if (!shape.Installed("access2")) env.SetProtocolInstalled(gEfiSmmAccess2ProtocolGuid, false);
  if (shape.failAllocations) env.FailSmmAllocationsAfter(0);
  if (shape.notInSmm) env.SetInSmm(FALSE);
  if (shape.interruptsOff) env.Cpu.InterruptFlag = false;
  if (shape.twoSmramRanges) {
    // The region as two ranges, with 31 bytes of padding after the array.
    const uint64_t size = env.SmramRegion().PhysicalSize;
    env.SetSmramMap({env.SmramRegionPart(0, 1 << 20), env.SmramRegionPart(1 << 20, size - (1 << 20))}, 31);
  }
  if (shape.timerWrap) {
    // The 24-bit count wraps during the wait.
    env.Timer.Count = 0xFFFF00;
    env.Timer.Step = 7;
  }
}

bool IsAllocation(sim::PoolService service) {
  return service == sim::PoolService::SmmAllocatePool || service == sim::PoolService::AllocatePool;
}

json Step(const char* name, const std::string& outcome, const std::string& reason = "") {
  return {{"step", name}, {"outcome", outcome}, {"reason", reason.empty() ? json(nullptr) : json(reason)}};
}

// The chain's six steps, each ran, skipped or ending the chain, with the
// reason read from the environment's shape and what the driver did in it.
json StartupSteps(const Shape& shape, sim::SmmEnvironment& env) {
  json steps = json::array();
  steps.push_back(Step("keep the tables", "ran"));
  const bool base2 = shape.Installed("base2");
  steps.push_back(base2 ? Step("SMM services table", "ran")
                        : Step("SMM services table", "skipped", "SmmBase2 is not installed"));
  // The range list is the chain's only allocation.
  std::string refused;
  for (const auto& c : env.PoolCalls()) {
    if (IsAllocation(c.Service) && EFI_ERROR(c.Status) && refused.empty()) refused = StatusName(c.Status);
  }
  if (!shape.Installed("access2")) {
    steps.push_back(Step("SMRAM ranges", "skipped", "SmmAccess2 is not installed"));
  } else if (!refused.empty()) {
    steps.push_back(Step("SMRAM ranges", "skipped", "the pool refused the range list with " + refused));
  } else {
    steps.push_back(Step("SMRAM ranges", "ran"));
  }
  steps.push_back(shape.noHobList ? Step("HOB list", "ran", "the configuration table has no HOB list")
                                  : Step("HOB list", "ran"));
  if (env.Timer.Reads.empty() && shape.timerHob && !shape.noHobList) {
    steps.push_back(Step("PM-timer wait", "skipped", "the HOB list carries a TimerInfoHob"));
  } else {
    steps.push_back(Step("PM-timer wait", "ran"));
  }
  steps.push_back(base2 ? Step("SMM state", "ran")
                        : Step("SMM state", "ended the chain", "SmmBase2 is not installed"));
  return steps;
}

// The report; `state` is absent when the image has no link map to find the
// driver state by.
json BuildReport(const Shape& shape, sim::SmmEnvironment& env, EFI_STATUS status,
                 const std::optional<BoardSmmState>& state) {
  json entry = {{"status", StatusName(status)},
                {"smram_ranges_cached", state ? json(state->SmramRangeCount) : json(nullptr)},
                {"in_smm", state ? json(state->InSmm != 0) : json(nullptr)},
                {"pm_timer_reads", env.Timer.Reads.size()},
                {"pm_timer_first", env.Timer.Reads.empty() ? json(nullptr) : json(Hex(env.Timer.Reads.front()))},
                {"pm_timer_last", env.Timer.Reads.empty() ? json(nullptr) : json(Hex(env.Timer.Reads.back()))},
                {"interrupts_after", env.Cpu.InterruptFlag},
                {"locate_smm_base2", env.LocateCalls(gEfiSmmBase2ProtocolGuid)},
                {"locate_smm_access2", env.LocateCalls(gEfiSmmAccess2ProtocolGuid)},
                {"get_capabilities", env.GetCapabilitiesCalls()}};
  json pool = json::array();
  const uint64_t smram = env.SmramRegion().CpuStart;
  for (const auto& c : env.PoolCalls()) {
    json call = {{"service", sim::PoolServiceName(c.Service)}};
    if (IsAllocation(c.Service)) {
      call["type"] = c.Type;
      call["size"] = c.Size;
    }
    if (c.Block == nullptr) call["block"] = "none";
    else if (env.IsSmramBlock(c.Block)) call["block"] = "SMRAM+" + Hex(reinterpret_cast<uint64_t>(c.Block) - smram);
    else call["block"] = "outside SMRAM";
    call["status"] = StatusName(c.Status);
    pool.push_back(call);
  }
  return {{"entry", entry}, {"startup_steps", StartupSteps(shape, env)}, {"pool", pool}, {"faults", env.Faults()}};
}

std::string Known(const json& value, const char* yes = nullptr, const char* no = nullptr) {
  if (value.is_null()) return "unknown (no link map to find the driver state by)";
  if (value.is_boolean()) return value.get<bool>() ? yes : no;
  return value.dump();
}

void PrintReport(const json& report, std::ostream& out) {
  const json& e = report["entry"];
  out << "== BoardSmmEntry ==\n"
      << "  status: " << e["status"].get<std::string>() << "\n"
      << "  SMRAM ranges cached: " << Known(e["smram_ranges_cached"]) << "\n"
      << "  InSmm answer: " << Known(e["in_smm"], "TRUE", "FALSE") << "\n"
      << "  PM timer reads: " << e["pm_timer_reads"].get<size_t>();
  if (!e["pm_timer_first"].is_null()) {
    out << " (" << e["pm_timer_first"].get<std::string>() << " .. " << e["pm_timer_last"].get<std::string>() << ")";
  }
  out << "\n  interrupts after the entry: " << (e["interrupts_after"].get<bool>() ? "enabled" : "disabled") << "\n"
      << "  LocateProtocol: SmmBase2 " << e["locate_smm_base2"] << ", SmmAccess2 " << e["locate_smm_access2"]
      << "; GetCapabilities " << e["get_capabilities"] << "\n\n== start-up steps ==\n";
  int number = 1;
  for (const auto& s : report["startup_steps"]) {
    out << "  " << number++ << " " << s["step"].get<std::string>() << ": " << s["outcome"].get<std::string>();
    if (!s["reason"].is_null()) out << " (" << s["reason"].get<std::string>() << ")";
    out << "\n";
  }
  out << "\n== pool traffic ==\n";
  if (report["pool"].empty()) out << "  (none)\n";
  for (const auto& c : report["pool"]) {
    out << "  " << c["service"].get<std::string>();
    if (c.contains("type")) out << " type " << c["type"] << " size " << c["size"];
    out << " block " << c["block"].get<std::string>() << " -> " << c["status"].get<std::string>() << "\n";
  }
  for (const auto& f : report["faults"]) out << "  fault: " << f.get<std::string>() << "\n";
}

// One call of each library function on typical input, for the figures.
void MeasureLibrary(sim::image::SmmImageHarness& image) {
  std::span<uint8_t> scratch = image.Scratch();
  auto addr = [&](size_t offset) { return reinterpret_cast<uint64_t>(scratch.data() + offset); };
  auto put = [&](size_t offset, const std::u16string& text) {
    std::memcpy(scratch.data() + offset, text.c_str(), (text.size() + 1) * 2);
    return addr(offset);
  };
  const uint64_t out = addr(0x8000), end = addr(0x8100);
  image.Call("ParseDecimal64", {put(0, u"18446744073709551615"), end, out});
  image.Call("ParseHex64", {put(0, u"0xFEDCBA9876543210"), end, out});
  image.Call("ParseGuidText", {put(0, u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C"), out});
  image.Call("ParseIpv4Text", {put(0, u"192.168.100.254"), out});
  image.Call("ParseIpv6Text", {put(0, u"2001:db8:85a3::8a2e:370:7334"), out});
  image.Call("ParseHexBytes", {put(0, u"00112233445566778899aabbccddeeff"), 32, out, 16});
  // "%s %d %g %r" with a name, a negative number, a GUID and a status.
  const uint64_t format = put(0x1000, u"%s: %d %g %r");
  const uint64_t name = put(0x2000, u"Device");
  const uint64_t guid = addr(0x3000);
  const EFI_GUID g = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  std::memcpy(scratch.data() + 0x3000, &g, sizeof g);
  const UINT64 slots[] = {name, static_cast<UINT64>(-42), guid, EFI_NOT_FOUND};
  std::memcpy(scratch.data() + 0x4000, slots, sizeof slots);
  const FormatArgList list{reinterpret_cast<const UINT64*>(scratch.data() + 0x4000), 4};
  std::memcpy(scratch.data() + 0x5000, &list, sizeof list);
  image.Call("FormatEngine", {addr(0x6000), 200, WideFormat | WideOutput, format, addr(0x5000)});

  // A typical boot path (a GPT partition on an NVMe namespace behind a PCIe
  // root port, and its loader): text to binary, then the binary back to text.
  const uint64_t pathSize = addr(0x7000), error = addr(0x7010), text = addr(0x7020), badOffset = addr(0x7028);
  const uint64_t path = image.Call(
      "DevicePathFromText",
      {put(0x10000, uR"(PcieRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-B1-71-B2-5E-9A)/)"
                    uR"(HD(2,GPT,0B6C7D21-44E3-4F8A-B1C2-D3E4F5A6B7C8,0x100800,0x3A380000)/\EFI\os\grubx64.efi)"),
       pathSize, error});
  // Without a pool (the start-up chain failed in this scenario) there is no path to convert back.
  if (path == 0) return;
  UINTN size = 0;
  std::memcpy(&size, scratch.data() + 0x7000, sizeof size);
  image.Call("DevicePathToText", {path, size, FALSE, TRUE, text, badOffset});
  uint64_t textBlock = 0;
  std::memcpy(&textBlock, scratch.data() + 0x7020, sizeof textBlock);
  image.Call("PoolFree", {path});
  if (textBlock != 0) image.Call("PoolFree", {textBlock});
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs BoardSmm's entry point in a simulated SMM environment and reports its status, the start-up "
               "steps it ran or skipped and why, its PM-timer wait and pool traffic. Without --image the host "
               "build runs.",
               "boardsmm-sim"};
  app.footer("Exit status: 0 the entry ran (whatever it returned); 1 bad input (an image or link map that cannot be "
             "loaded, or a fault while the image ran); 2 usage error; 3 the image hung (ran past its instruction "
             "budget).");
  app.set_version_flag("--version", kVersion);
  Shape shape;
  bool stats = false, asJson = false;
  std::string imagePath, mapPath;
  app.add_flag("--timer-hob", shape.timerHob, "the HOB list carries a TimerInfoHob (no start-up wait)");
  app.add_flag("--no-hob-list", shape.noHobList, "the configuration table has no HOB list");
  app.add_option("--without", shape.without, "a protocol the platform does not install (repeatable)")
      ->check(CLI::IsMember({"base2", "access2"}))
      ->take_all()
      ->allow_extra_args(false);
  app.add_flag("--fail-allocations", shape.failAllocations, "every SmmAllocatePool call fails");
  app.add_flag("--not-in-smm", shape.notInSmm, "InSmm answers FALSE");
  app.add_flag("--interrupts-off", shape.interruptsOff, "interrupts are disabled when the entry is called");
  app.add_flag("--two-smram-ranges", shape.twoSmramRanges,
               "GetCapabilities reports SMRAM as two ranges, with padding after the array");
  app.add_flag("--timer-wrap", shape.timerWrap, "the 24-bit PM timer wraps during the start-up wait");
  app.add_flag("--json", asJson, "print the report as JSON");
  auto* imageOption = app.add_option("--image", imagePath, "run BoardSmm.efi in a CPU emulator instead")
                          ->option_text("FILE");
  app.add_option("--map", mapPath, "with --image: its link map (default: FILE.map when it exists; it only adds names)")
      ->option_text("MAP")
      ->needs(imageOption);
  app.add_flag("--stats", stats, "with --image: instructions and stack depth of the entry and of library calls")
      ->needs(imageOption);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  sim::SmmEnvironment env;
  ApplyShape(shape, env);
  json report;
  std::optional<json> figures;
  if (imagePath.empty()) {
    DriverState = {};
    EFI_STATUS status = BoardSmmEntry(env.ImageHandle(), env.SystemTable());
    report = BuildReport(shape, env, status, DriverState);
    sim::UnloadBoardSmm();
  } else {
    try {
      sim::image::SmmImageHarness image(env, imagePath, {.mapPath = mapPath});
      EFI_STATUS status = image.CallEntry();
      std::optional<BoardSmmState> state;
      if (image.HasLinkMap()) {
        state.emplace();
        std::memcpy(&*state, image.Bytes(image.Address("DriverState"), sizeof *state).data(), sizeof *state);
      }
      report = BuildReport(shape, env, status, state);
      if (stats) {
        if (image.HasLinkMap()) MeasureLibrary(image);
        figures = json::array();
        for (const auto& f : image.Figures()) {
          figures->push_back({{"function", f.function}, {"instructions", f.instructions}, {"stack_bytes", f.stackBytes}});
        }
      }
    } catch (const sim::image::ImageError& e) {
      std::cerr << "boardsmm-sim: " << e.what() << "\n";
      return 1;
    } catch (const sim::image::ImageHang& e) {
      std::cerr << "boardsmm-sim: " << imagePath << ": " << e.what() << "\n";
      return 3;
    } catch (const sim::image::ImageFault& e) {
      std::cerr << "boardsmm-sim: " << imagePath << ": " << e.what() << "\n";
      return 1;
    }
  }
  if (figures) report["image_figures"] = *figures;
  if (asJson) {
    std::cout << report.dump(2) << "\n";
    return 0;
  }
  PrintReport(report, std::cout);
  if (figures) {
    std::cout << "\n== image figures ==\n";
    for (const auto& f : *figures) {
      std::cout << "  " << f["function"].get<std::string>() << ": " << f["instructions"] << " instructions, stack "
                << f["stack_bytes"] << " bytes\n";
    }
    if (figures->size() == 1) std::cout << "  library calls: not run, no link map to find them by (give --map)\n";
  }
  return 0;
}

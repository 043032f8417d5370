// boardsmm-sim: runs BoardSmm's entry point (the start-up chain) in the
// simulated SMM environment and reports its status, the start-up steps it
// ran or skipped and why, PM-timer wait, lookups and pool traffic. By default
// the host build runs; with --image the same environment runs in
// BoardSmm.efi in the CPU emulator and prints the same report, and --stats
// adds the emulator's instruction and stack figures. An image that runs past
// its instruction budget hangs: the report shows the chain up to the step it
// hung in, and every later step as not reached.
//
// Exit status: 0 the entry ran (whatever it returned); 1 a bad image or
// link map, a fault while the image ran, or a report that cannot be
// written; 2 a usage error; 3 the image hung (ran past its instruction
// budget).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "sim/image/image_sim.h"
#include "sim/smm/smm_sim.h"
#include "smm/print/format_engine.h"
#include "tools/common/checked_output.h"
#include "tools/common/image_engine.h"
#include "tools/common/tool_main.h"
#include "tools/common/usage_errors.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kProgram = "boardsmm-sim";
constexpr const char* kVersion = "boardsmm-sim 1.2 (report schema 2)";
// Version of the JSON report's shape; raised whenever a key changes meaning or type.
constexpr int kReportSchemaVersion = 2;
// Instructions each call into the image may run before it counts as a hang:
// the entry needs about 7,000 (its PM-timer wait included), a library call
// at most about 10,000.
constexpr uint64_t kDefaultBudget = 20'000'000;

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

// Where the image hung, when it did: the location and the start-up step (1
// to 6; 7 after the chain, in the driver's body).
struct EntryHang {
  std::string where;
  int step = 0;
};

// The start-up step the image was in when it hung: the step whose function
// the hang location names, or else the last step the environment saw begin
// (a LocateProtocol of SmmBase2 begins step 2, of SmmAccess2 step 3, a PM
// timer read step 5, the second lookup of SmmBase2 step 6). Without a link
// map the location is an RVA and only the environment tells.
int StepOfHang(const std::string& where, const sim::SmmEnvironment& env) {
  static const std::pair<const char*, int> kStepFunctions[] = {
      {"LocateSmst", 2},   {"CacheSmramRanges", 3}, {"PoolAllocate", 3},      {"FindHobList", 4},
      {"HobListHasGuidHob", 5}, {"RunTimerStep", 5}, {"IoRead32", 5},        {"CpuPause", 5},
      {"SaveAndDisableInterrupts", 5}, {"RestoreInterrupts", 5}, {"QuerySmmState", 6},
      {"RunEntryInContext", 7}, {"SaveJumpContext", 7}, {"ResumeJumpContext", 7},
  };
  int step = 1;
  if (env.LocateCalls(gEfiSmmBase2ProtocolGuid) >= 1) step = 2;
  if (env.LocateCalls(gEfiSmmAccess2ProtocolGuid) >= 1) step = 3;
  if (!env.Timer.Reads.empty()) step = 5;
  if (env.LocateCalls(gEfiSmmBase2ProtocolGuid) >= 2) step = 6;
  const std::string function = where.substr(0, where.find('+'));
  for (const auto& [name, named] : kStepFunctions) {
    if (function == name) step = std::max(step, named);
  }
  return step;
}

std::string NotReachedText(const EntryHang& hang) { return "not reached: the entry hung at `" + hang.where + "`"; }

// A value the entry never got to set: {"code": "not_reached", ...}.
json NotReached(const EntryHang& hang) {
  return {{"code", "not_reached"}, {"hung_at", hang.where}, {"text", NotReachedText(hang)}};
}

json Step(const char* name, const char* code, const std::string& outcome, const std::string& reason = "") {
  return {{"step", name},
          {"code", code},
          {"outcome", outcome},
          {"reason", reason.empty() ? json(nullptr) : json(reason)},
          {"hung_at", nullptr}};
}

// The chain's six steps, each ran, skipped or ending the chain, with the
// reason read from the environment's shape and what the driver did in it.
// After a hang, the step it hung in says so and every later one is not
// reached.
json StartupSteps(const Shape& shape, sim::SmmEnvironment& env, const std::optional<EntryHang>& hang) {
  json steps = json::array();
  steps.push_back(Step("keep the tables", "ran", "ran"));
  const bool base2 = shape.Installed("base2");
  steps.push_back(base2 ? Step("SMM services table", "ran", "ran")
                        : Step("SMM services table", "skipped", "skipped", "SmmBase2 is not installed"));
  // The range list is the chain's only allocation.
  std::string refused;
  for (const auto& c : env.PoolCalls()) {
    if (IsAllocation(c.Service) && EFI_ERROR(c.Status) && refused.empty()) refused = StatusName(c.Status);
  }
  if (!shape.Installed("access2")) {
    steps.push_back(Step("SMRAM ranges", "skipped", "skipped", "SmmAccess2 is not installed"));
  } else if (!refused.empty()) {
    steps.push_back(Step("SMRAM ranges", "skipped", "skipped", "the pool refused the range list with " + refused));
  } else {
    steps.push_back(Step("SMRAM ranges", "ran", "ran"));
  }
  steps.push_back(shape.noHobList ? Step("HOB list", "ran", "ran", "the configuration table has no HOB list")
                                  : Step("HOB list", "ran", "ran"));
  if (env.Timer.Reads.empty() && shape.timerHob && !shape.noHobList) {
    steps.push_back(Step("PM-timer wait", "skipped", "skipped", "the HOB list carries a TimerInfoHob"));
  } else {
    steps.push_back(Step("PM-timer wait", "ran", "ran"));
  }
  steps.push_back(base2 ? Step("SMM state", "ran", "ran")
                        : Step("SMM state", "ended_chain", "ended the chain", "SmmBase2 is not installed"));
  if (!hang) return steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    json& step = steps[i];
    if (number < hang->step) continue;
    const bool hungHere = number == hang->step;
    step["code"] = hungHere ? "hung" : "not_reached";
    step["outcome"] = hungHere ? "hung" : "not reached";
    step["reason"] = hungHere ? "the image ran past its instruction budget at `" + hang->where + "`"
                              : "the entry hung at `" + hang->where + "`";
    step["hung_at"] = hang->where;
  }
  return steps;
}

// The report; `state` is absent when the image has no link map to find the
// driver state by, `status` when the entry hung.
json BuildReport(const Shape& shape, sim::SmmEnvironment& env, std::optional<EFI_STATUS> status,
                 const std::optional<BoardSmmState>& state, const std::optional<EntryHang>& hang) {
  // What the driver state holds is known once the step that sets it ran.
  auto known = [&](int step, json value) { return hang && hang->step <= step ? NotReached(*hang) : value; };
  json entry = {
      {"status", status ? json(StatusName(*status)) : json(nullptr)},
      {"hung_at", hang ? json(hang->where) : json(nullptr)},
      {"smram_ranges_cached", known(3, state ? json(state->SmramRangeCount) : json(nullptr))},
      {"in_smm", known(6, state ? json(state->InSmm != 0) : json(nullptr))},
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
  return {{"entry", entry}, {"startup_steps", StartupSteps(shape, env, hang)}, {"pool", pool}, {"faults", env.Faults()}};
}

std::string Known(const json& value, const char* yes = nullptr, const char* no = nullptr) {
  if (value.is_null()) return "unknown (no link map to find the driver state by)";
  if (value.is_object()) return value["text"].get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? yes : no;
  return value.dump();
}

void PrintReport(const json& report, std::ostream& out) {
  const json& e = report["entry"];
  const bool hung = !e["hung_at"].is_null();
  out << "== BoardSmmEntry ==\n"
      << "  status: "
      << (hung ? "none: the entry hung at `" + e["hung_at"].get<std::string>() + "`" : e["status"].get<std::string>())
      << "\n"
      << "  SMRAM ranges cached: " << Known(e["smram_ranges_cached"]) << "\n"
      << "  InSmm answer: " << Known(e["in_smm"], "TRUE", "FALSE") << "\n"
      << "  PM timer reads: " << e["pm_timer_reads"].get<size_t>();
  if (!e["pm_timer_first"].is_null()) {
    out << " (" << e["pm_timer_first"].get<std::string>() << " .. " << e["pm_timer_last"].get<std::string>() << ")";
  }
  out << "\n  interrupts " << (hung ? "when it hung: " : "after the entry: ")
      << (e["interrupts_after"].get<bool>() ? "enabled" : "disabled") << "\n"
      << "  LocateProtocol: SmmBase2 " << e["locate_smm_base2"] << ", SmmAccess2 " << e["locate_smm_access2"]
      << "; GetCapabilities " << e["get_capabilities"] << "\n\n== start-up steps ==\n";
  int number = 1;
  for (const auto& s : report["startup_steps"]) {
    out << "  " << number++ << " " << s["step"].get<std::string>() << ": " << s["outcome"].get<std::string>();
    if (s["code"] == "not_reached") {
      out << ": " << s["reason"].get<std::string>();
    } else if (!s["reason"].is_null()) {
      out << " (" << s["reason"].get<std::string>() << ")";
    }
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

// One call of each library function on typical input, for the figures;
// `purposes` gets what each call measures, in the order of the calls.
void MeasureLibrary(sim::image::SmmImageHarness& image, std::vector<std::string>& purposes) {
  auto call = [&](const char* function, const char* purpose, const std::vector<uint64_t>& args) {
    purposes.push_back(purpose);
    return image.Call(function, args);
  };
  std::span<uint8_t> scratch = image.Scratch();
  auto addr = [&](size_t offset) { return reinterpret_cast<uint64_t>(scratch.data() + offset); };
  auto put = [&](size_t offset, const std::u16string& text) {
    std::memcpy(scratch.data() + offset, text.c_str(), (text.size() + 1) * 2);
    return addr(offset);
  };
  const uint64_t out = addr(0x8000), end = addr(0x8100);
  call("ParseDecimal64", "the largest 64-bit number in decimal", {put(0, u"18446744073709551615"), end, out});
  call("ParseHex64", "a 64-bit number in hex", {put(0, u"0xFEDCBA9876543210"), end, out});
  call("ParseGuidText", "a GUID", {put(0, u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C"), out});
  call("ParseIpv4Text", "an IPv4 address", {put(0, u"192.168.100.254"), out});
  call("ParseIpv6Text", "an IPv6 address with a run of zero groups", {put(0, u"2001:db8:85a3::8a2e:370:7334"), out});
  call("ParseHexBytes", "16 bytes of hex", {put(0, u"00112233445566778899aabbccddeeff"), 32, out, 16});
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
  call("FormatEngine", "\"%s: %d %g %r\" with a name, a negative number, a GUID and a status", {addr(0x6000), 200, WideFormat | WideOutput, format, addr(0x5000)});

  // A typical boot path (a GPT partition on an NVMe namespace behind a PCIe
  // root port, and its loader): text to binary, then the binary back to text.
  const uint64_t pathSize = addr(0x7000), error = addr(0x7010), text = addr(0x7020), badOffset = addr(0x7028);
  const uint64_t path = call(
      "DevicePathFromText", "a typical boot path: an NVMe partition and its loader",
      {put(0x10000, uR"(PcieRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-B1-71-B2-5E-9A)/)"
                    uR"(HD(2,GPT,0B6C7D21-44E3-4F8A-B1C2-D3E4F5A6B7C8,0x100800,0x3A380000)/\EFI\os\grubx64.efi)"),
       pathSize, error});
  // Without a pool (the start-up chain failed in this scenario) there is no path to convert back.
  if (path == 0) return;
  UINTN size = 0;
  std::memcpy(&size, scratch.data() + 0x7000, sizeof size);
  call("DevicePathToText", "the same path back to text", {path, size, FALSE, TRUE, text, badOffset});
  uint64_t textBlock = 0;
  std::memcpy(&textBlock, scratch.data() + 0x7020, sizeof textBlock);
  call("PoolFree", "frees the path DevicePathFromText allocated", {path});
  if (textBlock != 0) call("PoolFree", "frees the text DevicePathToText allocated", {textBlock});
}

// The figures of every call into the image, each with what it measured.
json FiguresJson(const std::vector<sim::image::CallFigures>& calls, const std::vector<std::string>& purposes) {
  json figures = json::array();
  for (size_t i = 0; i < calls.size(); ++i) {
    figures.push_back({{"function", calls[i].function},
                       {"purpose", i < purposes.size() ? purposes[i] : ""},
                       {"instructions", calls[i].instructions},
                       {"stack_bytes", calls[i].stackBytes}});
  }
  return figures;
}

void PrintFigures(const json& figures, std::ostream& out) {
  out << "\n== image figures ==\n";
  for (const auto& f : figures) {
    out << "  " << f["function"].get<std::string>();
    if (!f["purpose"].get<std::string>().empty()) out << " (" << f["purpose"].get<std::string>() << ")";
    out << ": " << f["instructions"] << " instructions, stack " << f["stack_bytes"] << " bytes\n";
  }
  if (figures.size() == 1) out << "  library calls: not run, no link map to find them by (give --map)\n";
}

// Runs the entry in the image; a hang ends it where it stopped, and the
// report shows the chain up to there.
json RunImage(const Shape& shape, sim::SmmEnvironment& env, const std::string& imagePath, const std::string& mapPath,
              uint64_t budget, bool stats, std::optional<sim::image::ImageHang>& hang) {
  sim::image::SmmImageHarness image(env, imagePath, {.instructionBudget = budget, .mapPath = mapPath});
  std::optional<EFI_STATUS> status;
  std::optional<EntryHang> entryHang;
  try {
    status = image.CallEntry();
  } catch (const sim::image::ImageHang& h) {
    hang = h;
    entryHang = EntryHang{h.where(), StepOfHang(h.where(), env)};
  }
  std::optional<BoardSmmState> state;
  if (image.HasLinkMap()) {
    state.emplace();
    std::memcpy(&*state, image.Bytes(image.Address("DriverState"), sizeof *state).data(), sizeof *state);
  }
  json report = BuildReport(shape, env, status, state, entryHang);
  if (stats) {
    std::vector<std::string> purposes{"the start-up chain"};
    try {
      if (image.HasLinkMap() && !hang) MeasureLibrary(image, purposes);
    } catch (const sim::image::ImageHang& h) {
      hang = h;  // a library call ran past the budget: the figures stop there
    }
    report["image_figures"] = FiguresJson(image.Figures(), purposes);
  }
  return report;
}

int Run(int argc, char** argv) {
  CLI::App app{"Runs BoardSmm's entry point in a simulated SMM environment and reports its status, the start-up "
               "steps it ran or skipped and why, its PM-timer wait and pool traffic. Without --image the host "
               "build runs.\n"
               "Input limits: an image at most 16 MiB, its link map at most 16 MiB. A directory or a device given as "
               "an input is refused before reading.",
               kProgram};
  app.footer("Exit status: 0 the entry ran (whatever it returned); 1 bad input (an image or link map that cannot be "
             "loaded, or a fault while the image ran) or a report that cannot be written; 2 usage error; 3 the image "
             "hung: it ran past its instruction budget (the report shows the chain up to the step it hung in, every "
             "later step says \"not reached: the entry hung at `Function+0xOFFSET`\", and the message names where it "
             "stopped).");
  app.set_version_flag("--version", kVersion);
  Shape shape;
  bool stats = false, asJson = false;
  std::string imagePath, mapPath, outputPath;
  uint64_t budget = kDefaultBudget;
  app.add_flag("--timer-hob", shape.timerHob, "the HOB list carries a TimerInfoHob (no start-up wait)");
  app.add_flag("--no-hob-list", shape.noHobList, "the configuration table has no HOB list");
  tool_common::AddRepeatableOption(app, "--without", shape.without,
                                   "a protocol the platform does not install: base2 or access2 (repeatable)")
      ->option_text("PROTOCOL")
      ->check(tool_common::OneOf({"base2", "access2"}));
  app.add_flag("--fail-allocations", shape.failAllocations, "every SmmAllocatePool call fails");
  app.add_flag("--not-in-smm", shape.notInSmm, "InSmm answers FALSE");
  app.add_flag("--interrupts-off", shape.interruptsOff, "interrupts are disabled when the entry is called");
  app.add_flag("--two-smram-ranges", shape.twoSmramRanges,
               "GetCapabilities reports SMRAM as two ranges, with padding after the array");
  app.add_flag("--timer-wrap", shape.timerWrap, "the 24-bit PM timer wraps during the start-up wait");
  app.add_flag("--json", asJson, "print the report as JSON (schema_version 2)");
  app.add_option("-o,--output", outputPath, "write the report to FILE instead of standard output")
      ->option_text("FILE");
  auto* imageOption = app.add_option("--image", imagePath, "run BoardSmm.efi in a CPU emulator instead")
                          ->option_text("FILE");
  app.add_option("--map", mapPath, "with --image: its link map (default: FILE.map when it exists; it only adds names)")
      ->option_text("MAP")
      ->needs(imageOption);
  app.add_option("--budget", budget,
                 "with --image: instructions each call into the image may run before it counts as a hang")
      ->option_text("N")
      ->capture_default_str()
      ->transform(tool_common::NumberFrom(1, UINT64_MAX))
      ->needs(imageOption);
  app.add_flag("--stats", stats,
               "with --image: instructions and stack depth of the entry and of one call of each library function, "
               "each row saying what the call measured")
      ->needs(imageOption);
  if (const std::optional<int> status = tool_common::ParseCommandLine(app, argc, argv)) return *status;

  sim::SmmEnvironment env;
  ApplyShape(shape, env);
  json report = {{"schema_version", kReportSchemaVersion}};
  std::optional<sim::image::ImageHang> hang;
  if (imagePath.empty()) {
    report["engine"] = tool_common::HostEngineJson();
    DriverState = {};
    const EFI_STATUS status = BoardSmmEntry(env.ImageHandle(), env.SystemTable());
    report.update(BuildReport(shape, env, status, DriverState, std::nullopt));
    sim::UnloadBoardSmm();
  } else {
    try {
      json body = RunImage(shape, env, imagePath, mapPath, budget, stats, hang);
      report["engine"] = tool_common::ImageEngineJson(imagePath, budget, hang);
      report.update(body);
    } catch (const sim::image::ImageError& e) {  // the message names the file
      std::cerr << kProgram << ": " << e.what() << "\n";
      return 1;
    } catch (const sim::image::ImageFault& e) {
      std::cerr << kProgram << ": " << imagePath << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::ostringstream rendered;
  if (asJson) {
    rendered << report.dump(2) << "\n";
  } else {
    tool_common::PrintEngine(report["engine"], rendered);
    rendered << "\n";
    PrintReport(report, rendered);
    if (report.contains("image_figures")) PrintFigures(report["image_figures"], rendered);
  }
  tool_common::WriteOutput(outputPath, rendered.str(), "report");
  if (hang) {
    std::cerr << kProgram << ": " << imagePath << ": " << hang->what() << "\n";
    return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tool_common::RunTool(kProgram, [&] { return Run(argc, argv); });
}

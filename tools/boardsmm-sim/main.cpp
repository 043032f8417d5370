// boardsmm-sim: runs BoardSmm's entry point (the start-up chain) in the
// simulated SMM environment and reports its status, PM-timer wait, lookups
// and pool traffic. By default the host build runs; with --image the same
// scenario runs in BoardSmm.efi in the CPU emulator and prints the same
// report, and --stats adds the emulator's instruction and stack figures.
//
//   boardsmm-sim [--timer-hob] [--no-hob-list] [--without base2|access2]
//                [--fail-allocations] [--image BoardSmm.efi [--stats]]
//
// Exit status: 0 on success, 1 on a bad image or a fault while it ran, 2 on a
// usage error.
#include <CLI/CLI.hpp>

#include <cstring>
#include <iostream>
#include <string>

#include "sim/image/image_sim.h"
#include "sim/smm/smm_sim.h"
#include "smm/print/format_engine.h"

namespace {

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

void PrintReport(sim::SmmEnvironment& env, EFI_STATUS status, const BoardSmmState& state) {
  std::cout << "== BoardSmmEntry ==\n"
            << "  status: " << Hex(status) << "\n"
            << "  SMRAM ranges cached: " << state.SmramRangeCount << "\n"
            << "  InSmm answer: " << (state.InSmm ? "TRUE" : "FALSE") << "\n"
            << "  PM timer reads: " << env.Timer.Reads.size();
  if (!env.Timer.Reads.empty()) {
    std::cout << " (" << Hex(env.Timer.Reads.front()) << " .. " << Hex(env.Timer.Reads.back()) << ")";
  }
  std::cout << "\n  interrupts after the entry: " << (env.Cpu.InterruptFlag ? "enabled" : "disabled") << "\n"
            << "  LocateProtocol: SmmBase2 " << env.LocateCalls(gEfiSmmBase2ProtocolGuid) << ", SmmAccess2 "
            << env.LocateCalls(gEfiSmmAccess2ProtocolGuid) << "; GetCapabilities " << env.GetCapabilitiesCalls()
            << "\n\n== pool traffic ==\n";
  const uint64_t smram = env.SmramRegion().CpuStart;
  if (env.PoolCalls().empty()) std::cout << "  (none)\n";
  for (const auto& c : env.PoolCalls()) {
    std::cout << "  " << sim::PoolServiceName(c.Service);
    if (c.Service == sim::PoolService::SmmAllocatePool || c.Service == sim::PoolService::AllocatePool) {
      std::cout << " type " << c.Type << " size " << c.Size;
    }
    std::cout << " block ";
    if (c.Block == nullptr) std::cout << "none";
    else if (env.IsSmramBlock(c.Block)) std::cout << "SMRAM+" << Hex(reinterpret_cast<uint64_t>(c.Block) - smram);
    else std::cout << "outside SMRAM";
    std::cout << " -> " << Hex(c.Status) << "\n";
  }
  for (const auto& f : env.Faults()) std::cout << "  fault: " << f << "\n";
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
  CLI::App app{"Runs BoardSmm's entry point in a simulated SMM environment and reports its status, "
               "PM-timer wait and pool traffic. Without --image the host build runs."};
  bool timerHob = false, noHobList = false, failAllocations = false, stats = false;
  std::string without, imagePath;
  app.add_flag("--timer-hob", timerHob, "the HOB list carries a TimerInfoHob (no start-up wait)");
  app.add_flag("--no-hob-list", noHobList, "the configuration table has no HOB list");
  app.add_option("--without", without, "a protocol the platform does not install")
      ->check(CLI::IsMember({"base2", "access2"}));
  app.add_flag("--fail-allocations", failAllocations, "every SmmAllocatePool call fails");
  auto* imageOption = app.add_option("--image", imagePath, "run BoardSmm.efi in a CPU emulator instead");
  app.add_flag("--stats", stats, "with --image: instructions and stack depth of the entry and of library calls")
      ->needs(imageOption);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  sim::SmmEnvironment env;
  if (timerHob || noHobList) env.SetHobList({!noHobList, timerHob});
  if (without == "base2") env.SetProtocolInstalled(gEfiSmmBase2ProtocolGuid, false);
  if (without == "access2") env.SetProtocolInstalled(gEfiSmmAccess2ProtocolGuid, false);
  if (failAllocations) env.FailSmmAllocationsAfter(0);

  if (imagePath.empty()) {
    DriverState = {};
    EFI_STATUS status = BoardSmmEntry(env.ImageHandle(), env.SystemTable());
    PrintReport(env, status, DriverState);
    sim::UnloadBoardSmm();
    return 0;
  }
  try {
    sim::image::SmmImageHarness image(env, imagePath);
    EFI_STATUS status = image.CallEntry();
    BoardSmmState state;
    std::memcpy(&state, image.Bytes(image.Address("DriverState"), sizeof state).data(), sizeof state);
    PrintReport(env, status, state);
    if (stats) {
      MeasureLibrary(image);
      std::cout << "\n== image figures ==\n";
      for (const auto& f : image.Figures()) {
        std::cout << "  " << f.function << ": " << f.instructions << " instructions, stack " << f.stackBytes
                  << " bytes\n";
      }
    }
  } catch (const sim::image::ImageError& e) {
    std::cerr << "boardsmm-sim: " << e.what() << "\n";
    return 1;
  } catch (const sim::image::ImageFault& e) {
    std::cerr << "boardsmm-sim: " << imagePath << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

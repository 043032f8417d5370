// FlexIoPei.efi in the IA32 emulator on the simulated board.
//
// The image gets 32-bit copies of what the PEI Foundation hands a module: the
// services table, the services pointer below the IDT, and each PPI's function
// table. Every function slot is a trap; its handler reads the cdecl arguments
// and calls the board's own 64-bit implementation through the host tables, so
// the Foundation's call records, the PPIs' call records and the HOB list are
// the same objects the host build fills.
#include <cstring>
#include <deque>

#include "sim/image/emulator.h"
#include "sim/pei/board.h"

namespace sim::image {

namespace {

// The arena holds the loaded image, the stack and every 32-bit table, view and descriptor built in
// this file.
constexpr size_t kArenaSize = 2u << 20;
constexpr size_t kStackSize = 256u << 10;
constexpr uint64_t kMmioBase = 0x80000000u;  // everything above the arena: ECAM, chipset window, control registers
constexpr uint64_t kMmioSize = 0x80000000u;

// The 24-byte table header is followed by 28 four-byte slots. The names are in slot order and give
// each unprovided trap its message.
constexpr unsigned kPeiServicesSlots = 28;
constexpr const char* kPeiServiceNames[kPeiServicesSlots] = {
    "InstallPpi", "ReInstallPpi", "LocatePpi", "NotifyPpi", "GetBootMode", "SetBootMode", "GetHobList",
    "CreateHob", "FfsFindNextVolume", "FfsFindNextFile", "FfsFindSectionData", "InstallPeiMemory",
    "AllocatePages", "AllocatePool", "CopyMem", "SetMem", "ReportStatusCode", "ResetSystem", "CpuIo",
    "PciCfg", "FfsFindFileByName", "FfsGetFileInfo", "FfsGetVolumeInfo", "RegisterForShadow",
    "FindSectionData3", "FfsGetFileInfo2", "ResetSystem2", "FreePages"};

template <class T>
T* HostPtr(uint64_t guest) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(guest));
}

uint32_t GuestPtr(const void* host, const char* what) {
  // The reverse conversion accepts only host objects below 4 GiB. Anything higher raises an
  // ImageFault instead of being truncated.
  auto at = reinterpret_cast<uintptr_t>(host);
  if (at > 0xFFFFFFFFu) throw ImageFault(std::string(what) + " lies above 4 GiB, out of the IA32 image's reach");
  return static_cast<uint32_t>(at);
}

// Where a notification registered by the image lands.
struct NotifyTarget {
  PeiImageHarness* harness;
  uint32_t descriptor;  // the image's descriptor
  uint32_t notify;      // the image's callback
};

// Maps host descriptor copies to the image's descriptors for the static NotifyThunk, which has no
// other way to find its harness. The map is shared by all harnesses, and each harness drops its
// own entries when destroyed.
std::map<const EFI_PEI_NOTIFY_DESCRIPTOR*, NotifyTarget>& NotifyTargets() {
  static std::map<const EFI_PEI_NOTIFY_DESCRIPTOR*, NotifyTarget> targets;
  return targets;
}

}  // namespace

struct PeiImageHarness::State {
  State(Board& b, const std::string& path, Options o)
      : board(b), imagePath(path), mapPath(o.mapPath), arena(kArenaSize), emu(CpuMode::Ia32, o.instructionBudget) {}

  Board& board;
  PeiImageHarness* owner = nullptr;
  std::string imagePath;
  std::string mapPath;
  LowArena arena;
  Emulator emu;
  LoadedImage image;

  uint32_t servicesTable = 0;
  uint32_t servicesPointer = 0;  // EFI_PEI_SERVICES** handed to the image
  uint32_t fileHandle = 0;
  uint32_t anyPpi = 0;           // stands in for a PPI the image only awaits
  std::map<const void*, uint32_t> ppis;                          // host PPI -> image view
  std::map<const PLATFORM_CONTROL_INTERFACE*, uint32_t> interfaces;  // host interface -> image view
  // A deque leaves earlier lists in place on emplace_back. That matters because the host
  // Foundation and NotifyTargets keep pointers into them.
  std::deque<std::vector<EFI_PEI_NOTIFY_DESCRIPTOR>> notifyLists;    // host copies, never moved

  CONST EFI_PEI_SERVICES** Host() const { return board.pei.Services(); }
  uint32_t* Words(uint32_t guest) { return HostPtr<uint32_t>(guest); }
  // Takes space from the low arena and returns it as a 32-bit guest address.
  uint32_t Block(size_t size, size_t align = 16) { return GuestPtr(arena.Take(size, align), "arena"); }
  uint32_t Trap(const std::string& name, Emulator::TrapHandler h) {
    return static_cast<uint32_t>(emu.AddTrap(name, std::move(h)));
  }
  // Calling such a slot stops the run with an ImageFault that names the service.
  uint32_t Unprovided(const std::string& name) {
    return Trap(name, [name](Emulator&) -> uint64_t {
      throw ImageFault("FlexIoPei.efi called " + name + ", which the image harness does not provide");
    });
  }

  void Load();
  void BuildServices();
  uint32_t ImagePpi(const void* host);
  uint32_t VariablePpi(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* host);
  uint32_t SmbusPpi(const EFI_PEI_SMBUS2_PPI* host);
  uint32_t PlatformControlPpi(const PLATFORM_CONTROL_PPI* host);
  uint32_t Interface(PLATFORM_CONTROL_INTERFACE* host);

  uint64_t LocatePpi(Emulator& e);
  uint64_t NotifyPpi(Emulator& e);
  static EFI_STATUS EFIAPI NotifyThunk(EFI_PEI_SERVICES** services, EFI_PEI_NOTIFY_DESCRIPTOR* descriptor,
                                       VOID* ppi);
};

void PeiImageHarness::State::Load() {
  image = LoadImage(imagePath, PeFormat::Pe32, arena, mapPath);
  // The namer lets emulator messages give image addresses as symbol+offset.
  emu.SetNamer([this](uint64_t address) { return image.Describe(address); });
}

void PeiImageHarness::State::BuildServices() {
  // The table is 24 + 4 × 28 = 136 bytes, and that same 136 goes into HeaderSize.
  servicesTable = Block(24 + 4 * kPeiServicesSlots);
  auto* hdr = HostPtr<EFI_TABLE_HEADER>(servicesTable);
  hdr->Signature = PEI_SERVICES_SIGNATURE;
  hdr->Revision = (*Host())->Hdr.Revision;
  hdr->HeaderSize = 24 + 4 * kPeiServicesSlots;
  uint32_t* slots = Words(servicesTable + 24);
  // Every slot starts as an unprovided trap. LocatePpi, NotifyPpi, GetHobList, CreateHob, CopyMem
  // and SetMem then overwrite theirs below.
  for (unsigned i = 0; i < kPeiServicesSlots; ++i) slots[i] = Unprovided(kPeiServiceNames[i]);
  slots[18] = 0;  // CpuIo and PciCfg are PPI pointers, not services
  slots[19] = 0;

  slots[2] = Trap("LocatePpi", [this](Emulator& e) { return LocatePpi(e); });
  slots[3] = Trap("NotifyPpi", [this](Emulator& e) { return NotifyPpi(e); });
  // Under cdecl, Arg(0) is the services pointer, so the out parameter is Arg(1). A null out
  // pointer goes to the host as null, and the list's 32-bit address is written back only on
  // success.
  slots[6] = Trap("GetHobList", [this](Emulator& e) -> uint64_t {
    VOID* list = nullptr;
    uint32_t out = static_cast<uint32_t>(e.Arg(1));
    EFI_STATUS status = (*Host())->GetHobList(Host(), out ? &list : nullptr);
    if (out && !EFI_ERROR(status)) e.Write32(out, GuestPtr(list, "HOB list"));
    return status;
  });
  // Arg(1) is the HOB type, Arg(2) its length and Arg(3) the out pointer. The new HOB must lie
  // below 4 GiB to be handed back.
  slots[7] = Trap("CreateHob", [this](Emulator& e) -> uint64_t {
    VOID* hob = nullptr;
    uint32_t out = static_cast<uint32_t>(e.Arg(3));
    EFI_STATUS status = (*Host())->CreateHob(Host(), static_cast<UINT16>(e.Arg(1)), static_cast<UINT16>(e.Arg(2)),
                                             out ? &hob : nullptr);
    if (out && !EFI_ERROR(status)) e.Write32(out, GuestPtr(hob, "new HOB"));
    return status;
  });
  // CopyMem and SetMem take no services pointer, so their arguments start at Arg(0). Neither
  // returns a status, so the traps return 0.
  slots[14] = Trap("CopyMem", [this](Emulator& e) -> uint64_t {
    (*Host())->CopyMem(HostPtr<VOID>(e.Arg(0)), HostPtr<VOID>(e.Arg(1)), e.Arg(2));
    return 0;
  });
  slots[15] = Trap("SetMem", [this](Emulator& e) -> uint64_t {
    (*Host())->SetMem(HostPtr<VOID>(e.Arg(0)), e.Arg(1), static_cast<UINT8>(e.Arg(2)));
    return 0;
  });

  servicesPointer = Block(4);
  *Words(servicesPointer) = servicesTable;
  // The IDT, with the services pointer's address in the word just below its base.
  uint32_t idt = Block(4 + 0x800, 8);
  *Words(idt) = servicesPointer;
  emu.SetIdt(idt + 4, 0x7FF);
  // Only the addresses of these two blocks reach the image: fileHandle as the entry's first
  // argument, and anyPpi as the view of any PPI not built below.
  fileHandle = Block(16);
  anyPpi = Block(16);
}

// Each host PPI gets one view, cached in ppis so repeated lookups return the same address. Three
// known PPIs get trapping tables, any other shares anyPpi, and null stays 0.
uint32_t PeiImageHarness::State::ImagePpi(const void* host) {
  if (host == nullptr) return 0;
  if (auto it = ppis.find(host); it != ppis.end()) return it->second;
  uint32_t view = anyPpi;
  if (host == board.variables.Ppi()) view = VariablePpi(board.variables.Ppi());
  if (host == board.smbus.Ppi()) view = SmbusPpi(board.smbus.Ppi());
  if (host == board.platformControl.Ppi()) view = PlatformControlPpi(board.platformControl.Ppi());
  ppis[host] = view;
  return view;
}

uint32_t PeiImageHarness::State::VariablePpi(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* host) {
  uint32_t view = Block(8);
  // Arg(0) is the image's PPI view, and the host call gets the host PPI instead. The 32-bit size
  // is widened to UINTN, then written back whatever the status, so the size the host sets reaches
  // the image.
  Words(view)[0] = Trap("GetVariable", [host](Emulator& e) -> uint64_t {
    uint32_t sizeAt = static_cast<uint32_t>(e.Arg(4));
    UINTN size = sizeAt ? e.Read32(sizeAt) : 0;
    EFI_STATUS status = host->GetVariable(host, HostPtr<CHAR16>(e.Arg(1)), HostPtr<EFI_GUID>(e.Arg(2)),
                                          HostPtr<UINT32>(e.Arg(3)), sizeAt ? &size : nullptr,
                                          HostPtr<VOID>(e.Arg(5)));
    if (sizeAt) e.Write32(sizeAt, static_cast<uint32_t>(size));
    return status;
  });
  Words(view)[1] = Unprovided("NextVariableName");
  return view;
}

uint32_t PeiImageHarness::State::SmbusPpi(const EFI_PEI_SMBUS2_PPI* host) {
  // Execute, ArpDevice, GetArpMap, Notify, then the controller's GUID at 16.
  uint32_t view = Block(32);
  // The length pointer at Arg(5) round-trips through a UINTN, as in GetVariable.
  Words(view)[0] = Trap("Execute", [host](Emulator& e) -> uint64_t {
    uint32_t lengthAt = static_cast<uint32_t>(e.Arg(5));
    UINTN length = lengthAt ? e.Read32(lengthAt) : 0;
    EFI_STATUS status = host->Execute(host, static_cast<uint32_t>(e.Arg(1)), static_cast<uint32_t>(e.Arg(2)),
                                      static_cast<EFI_SMBUS_OPERATION>(e.Arg(3)), static_cast<BOOLEAN>(e.Arg(4)),
                                      lengthAt ? &length : nullptr, HostPtr<VOID>(e.Arg(6)));
    if (lengthAt) e.Write32(lengthAt, static_cast<uint32_t>(length));
    return status;
  });
  Words(view)[1] = Unprovided("ArpDevice");
  Words(view)[2] = Unprovided("GetArpMap");
  Words(view)[3] = Unprovided("Notify");
  // The GUID goes at offset 16, after the four 4-byte function slots.
  std::memcpy(HostPtr<uint8_t>(view + 16), &host->Identifier, sizeof(EFI_GUID));
  return view;
}

uint32_t PeiImageHarness::State::PlatformControlPpi(const PLATFORM_CONTROL_PPI* host) {
  uint32_t view = Block(4);
  // A returned host interface is translated through Interface, so the image receives a 32-bit
  // view, built once per host interface.
  Words(view)[0] = Trap("GetInterface", [this, host](Emulator& e) -> uint64_t {
    uint32_t out = static_cast<uint32_t>(e.Arg(1));
    PLATFORM_CONTROL_INTERFACE* iface = nullptr;
    EFI_STATUS status = host->GetInterface(const_cast<PLATFORM_CONTROL_PPI*>(host), out ? &iface : nullptr,
                                           static_cast<UINT32>(e.Arg(2)));
    if (out && !EFI_ERROR(status)) e.Write32(out, Interface(iface));
    return status;
  });
  return view;
}

uint32_t PeiImageHarness::State::Interface(PLATFORM_CONTROL_INTERFACE* host) {
  if (host == nullptr) return 0;
  if (auto it = interfaces.find(host); it != interfaces.end()) return it->second;
  // 32-bit slots: the context word, the command at 0x10, the settings write
  // at 0x4C and read at 0x50, the rest empty as on the host.
  uint32_t view = Block(21 * 4);
  // Slot i sits at byte i × 4, so slot 4 is at 0x10, slot 19 at 0x4C and slot 20 at 0x50.
  uint32_t* slot = Words(view);
  slot[0] = static_cast<uint32_t>(host->Context);
  // These interface calls take no interface pointer, so their arguments start at Arg(0).
  slot[4] = Trap("PlatformControl.Command", [host](Emulator& e) -> uint64_t {
    return host->Command(static_cast<UINT32>(e.Arg(0)), HostPtr<UINT32>(e.Arg(1)));
  });
  slot[19] = Trap("PlatformControl.SettingsWrite", [host](Emulator& e) -> uint64_t {
    return host->SettingsWrite(static_cast<UINT32>(e.Arg(0)), HostPtr<SETTINGS_BLOCK>(e.Arg(1)));
  });
  slot[20] = Trap("PlatformControl.SettingsRead", [host](Emulator& e) -> uint64_t {
    return host->SettingsRead(static_cast<UINT32>(e.Arg(0)), HostPtr<SETTINGS_BLOCK>(e.Arg(1)));
  });
  interfaces[host] = view;
  return view;
}

uint64_t PeiImageHarness::State::LocatePpi(Emulator& e) {
  // Arg(1) is the GUID, Arg(2) the instance, Arg(3) the descriptor out pointer and Arg(4) the PPI
  // out pointer. On error nothing is written back.
  uint32_t descriptorOut = static_cast<uint32_t>(e.Arg(3));
  uint32_t ppiOut = static_cast<uint32_t>(e.Arg(4));
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  VOID* ppi = nullptr;
  EFI_STATUS status = (*Host())->LocatePpi(Host(), HostPtr<EFI_GUID>(e.Arg(1)), e.Arg(2),
                                           descriptorOut ? &descriptor : nullptr, ppiOut ? &ppi : nullptr);
  if (EFI_ERROR(status)) return status;
  if (ppiOut) e.Write32(ppiOut, ImagePpi(ppi));
  if (descriptorOut) {
    // A 32-bit descriptor of the image's own, with a copy of the GUID.
    uint32_t view = Block(12 + 16);
    std::memcpy(HostPtr<uint8_t>(view + 12), descriptor->Guid, sizeof(EFI_GUID));
    Words(view)[0] = static_cast<uint32_t>(descriptor->Flags);
    Words(view)[1] = view + 12;
    Words(view)[2] = ImagePpi(descriptor->Ppi);
    e.Write32(descriptorOut, view);
  }
  return status;
}

uint64_t PeiImageHarness::State::NotifyPpi(Emulator& e) {
  // The image's 32-bit list, copied into a host list whose callback is the thunk.
  const uint32_t first = static_cast<uint32_t>(e.Arg(1));
  uint32_t at = first;
  auto& list = notifyLists.emplace_back();
  std::vector<NotifyTarget> targets;
  for (unsigned i = 0; at != 0; ++i, at += 12) {
    if (i == 64) throw ImageFault("NotifyPpi: the image's notify list has no end marker in 64 entries");
    uint32_t flags = e.Read32(at);
    // A null image callback stays null on the host side, so the thunk is never called for it.
    list.push_back({flags, HostPtr<EFI_GUID>(e.Read32(at + 4)), e.Read32(at + 8) ? NotifyThunk : nullptr});
    targets.push_back({owner, at, e.Read32(at + 8)});
    if (flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  // Addresses are recorded only after the loop, because push_back may move the vector's elements
  // until the list stops growing.
  for (size_t i = 0; i < list.size(); ++i) NotifyTargets()[&list[i]] = targets[i];
  // A null first pointer passes null, so the host Foundation gives its own answer.
  return (*Host())->NotifyPpi(Host(), first != 0 ? list.data() : nullptr);
}

EFI_STATUS EFIAPI PeiImageHarness::State::NotifyThunk(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR* descriptor,
                                                      VOID* ppi) {
  // The host Foundation calls this with one of the host copies. The thunk runs the image's
  // callback with the image's services pointer, its own descriptor and the PPI's 32-bit view.
  auto it = NotifyTargets().find(descriptor);
  if (it == NotifyTargets().end()) throw ImageFault("notification for a descriptor the image never registered");
  State& s = *it->second.harness->state_;
  return static_cast<EFI_STATUS>(
      s.emu.Call(it->second.notify, {s.servicesPointer, it->second.descriptor, s.ImagePpi(ppi)}, "notify callback"));
}

// ----- Harness --------------------------------------------------------------------

PeiImageHarness::PeiImageHarness(Board& board, const std::string& imagePath)
    : PeiImageHarness(board, imagePath, Options{}) {}

PeiImageHarness::PeiImageHarness(Board& board, const std::string& imagePath, Options options)
    : state_(std::make_unique<State>(board, imagePath, options)) {
  // The order matters. owner is set before NotifyPpi can record it, and the image takes arena
  // space before the stack does. The whole arena is mapped, then the HOB pages, MMIO and ports.
  // BuildServices adds its traps last.
  State& s = *state_;
  s.owner = this;
  s.Load();
  s.emu.MapHost(s.arena.Base(), s.arena.Size());
  uint8_t* stack = s.arena.Take(kStackSize, 4096);
  s.emu.SetStack(stack, kStackSize);
  // The HOB list lives in the Foundation's own pages below 4 GiB.
  const EFI_HOB_HANDOFF_INFO_TABLE* phit = board.pei.HandOff();
  const size_t hobBytes = LowPageBytes(phit->EfiMemoryTop - phit->EfiMemoryBottom);
  // The Foundation's memory from EfiMemoryBottom upward is mapped at its own addresses, so HOB
  // pointers reach the image unchanged.
  s.emu.MapHost(HostPtr<void>(phit->EfiMemoryBottom), hobBytes);
  // 0x80000000 plus 0x80000000 reaches 4 GiB. Accesses there go to the MMIO functions by width,
  // and any width other than 1 or 2 is handled as 32 bits.
  s.emu.MapMmio(kMmioBase, kMmioSize,
                [](uint64_t address, unsigned width) -> uint32_t {
                  if (width == 1) return MmioRead8(address);
                  if (width == 2) return MmioRead16(address);
                  return MmioRead32(address);
                },
                [](uint64_t address, unsigned width, uint32_t value) {
                  if (width == 1) MmioWrite8(address, static_cast<UINT8>(value));
                  else if (width == 2) MmioWrite16(address, static_cast<UINT16>(value));
                  else MmioWrite32(address, value);
                });
  // Port I/O is routed by width the same way, with 32 bits as the fallback.
  s.emu.OnPorts(
      [](uint16_t port, unsigned width) -> uint32_t {
        if (width == 1) return IoRead8(port);
        if (width == 2) return IoRead16(port);
        return IoRead32(port);
      },
      [](uint16_t port, unsigned width, uint32_t value) {
        if (width == 1) IoWrite8(port, static_cast<UINT8>(value));
        else if (width == 2) IoWrite16(port, static_cast<UINT16>(value));
        else IoWrite32(port, value);
      });
  s.BuildServices();
}

PeiImageHarness::~PeiImageHarness() {
  // Drops this harness's notify entries, so NotifyThunk never reaches a destroyed State.
  std::erase_if(NotifyTargets(), [this](const auto& item) { return item.second.harness == this; });
}

RunOutcome PeiImageHarness::CallEntry() {
  State& s = *state_;
  // The entry point runs with cdecl arguments (file handle, services pointer), and board.Run
  // produces the outcome.
  return s.board.Run(
      [&] { return static_cast<EFI_STATUS>(s.emu.Call(s.image.entry, {s.fileHandle, s.servicesPointer}, "entry point")); });
}

uint32_t PeiImageHarness::Address(const std::string& function) const {
  // The image sits in the low arena, so its addresses fit in 32 bits.
  return static_cast<uint32_t>(state_->image.Address(state_->imagePath, function));
}

std::span<uint8_t> PeiImageHarness::Bytes(uint32_t address, size_t length) { return state_->image.Bytes(address, length); }

// Raises an ImageFault rather than truncating if the image memory lies above 4 GiB.
uint32_t PeiImageHarness::LoadBase() const { return GuestPtr(state_->image.memory, "image"); }

const std::vector<CallFigures>& PeiImageHarness::Figures() const { return state_->emu.Figures(); }

}  // namespace sim::image

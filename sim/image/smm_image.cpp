// BoardSmm.efi in the X64 emulator on the simulated SMM environment.
//
// The environment's tables hold host function pointers, so the image gets
// copies whose function slots are traps. A trap passes the image's arguments
// to the environment's own entry, with the environment's table or protocol
// as This wherever the image passed its copy, and hands the image its copy
// wherever the environment returns one of its own.
#include <cstring>

#include "sim/image/emulator.h"
#include "sim/smm/smm_sim.h"

namespace sim::image {

namespace {

constexpr size_t kArenaSize = 4u << 20;
constexpr size_t kStackSize = 256u << 10;
constexpr size_t kScratchSize = 1u << 20;
constexpr size_t kMaxHobList = 64u << 10;
constexpr uint64_t kInterruptFlag = 1u << 9;

template <class T>
T* HostPtr(uint64_t guest) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(guest));
}

uint64_t Addr(const void* p) { return reinterpret_cast<uint64_t>(p); }

// Bytes of a HOB list up to and including its end HOB.
size_t HobListBytes(const void* list) {
  const auto* p = static_cast<const uint8_t*>(list);
  size_t at = 0;
  while (at + sizeof(EFI_HOB_GENERIC_HEADER) <= kMaxHobList) {
    const auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(p + at);
    if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return at + sizeof(*h);
    if (h->HobLength < sizeof(*h)) break;
    at += h->HobLength;
  }
  throw ImageFault("the environment's HOB list has no end within 64 KiB");
}

}  // namespace

struct SmmImageHarness::State {
  State(SmmEnvironment& e, const std::string& path, Options o)
      : env(e), imagePath(path), mapPath(o.mapPath), arena(kArenaSize), emu(CpuMode::X64, o.instructionBudget) {}

  SmmEnvironment& env;
  std::string imagePath;
  std::string mapPath;
  LowArena arena;
  Emulator emu;
  LoadedImage image;
  uint8_t* scratch = nullptr;

  // The image's copies.
  EFI_SYSTEM_TABLE* systemTable = nullptr;
  EFI_BOOT_SERVICES* bootServices = nullptr;
  EFI_SMM_SYSTEM_TABLE2* smst = nullptr;
  EFI_SMM_BASE2_PROTOCOL* base2 = nullptr;
  EFI_SMM_ACCESS2_PROTOCOL* access2 = nullptr;

  template <class T>
  T* Take(size_t size = sizeof(T)) {
    return reinterpret_cast<T*>(arena.Take(size, 16));
  }
  VOID* Trap(const std::string& name, Emulator::TrapHandler h) {
    return HostPtr<VOID>(emu.AddTrap(name, std::move(h)));
  }
  VOID* Unprovided(const std::string& name) {
    return Trap(name, [name](Emulator&) -> uint64_t {
      throw ImageFault("BoardSmm.efi called " + name + ", which the image harness does not provide");
    });
  }
  // Fills every pointer slot of a table copy in [from, to) with a trap that refuses.
  void RefuseAll(void* table, size_t from, size_t to, const std::string& table_name) {
    for (size_t at = from; at + 8 <= to; at += 8) {
      VOID* trap = Unprovided(table_name + " slot 0x" + std::to_string(at));
      std::memcpy(static_cast<uint8_t*>(table) + at, &trap, 8);
    }
  }

  // The environment's object behind a pointer the image passed.
  const EFI_SMM_BASE2_PROTOCOL* HostBase2(uint64_t p) {
    return p == Addr(base2) ? env.SmmBase2() : HostPtr<EFI_SMM_BASE2_PROTOCOL>(p);
  }
  EFI_SMM_ACCESS2_PROTOCOL* HostAccess2(uint64_t p) {
    return p == Addr(access2) ? env.SmmAccess2() : HostPtr<EFI_SMM_ACCESS2_PROTOCOL>(p);
  }
  // The image's copy for an object the environment handed out.
  uint64_t ImageView(const void* host) {
    if (host == env.SmmBase2()) return Addr(base2);
    if (host == env.SmmAccess2()) return Addr(access2);
    if (host == env.Smst()) return Addr(smst);
    return Addr(host);
  }

  void Load();
  void BuildTables();
  void CopySystemTable();
};

void SmmImageHarness::State::Load() {
  image = LoadImage(imagePath, PeFormat::Pe32Plus, arena, mapPath);
  emu.SetNamer([this](uint64_t address) { return image.Describe(address); });
}

void SmmImageHarness::State::BuildTables() {
  bootServices = Take<EFI_BOOT_SERVICES>();
  *bootServices = *env.BootServices();
  RefuseAll(bootServices, sizeof(EFI_TABLE_HEADER), sizeof(EFI_BOOT_SERVICES), "boot services");
  bootServices->AllocatePool = reinterpret_cast<EFI_ALLOCATE_POOL>(Trap("AllocatePool", [this](Emulator& e) {
    return env.BootServices()->AllocatePool(static_cast<EFI_MEMORY_TYPE>(e.Arg(0)), e.Arg(1), HostPtr<VOID*>(e.Arg(2)));
  }));
  bootServices->FreePool = reinterpret_cast<EFI_FREE_POOL>(
      Trap("FreePool", [this](Emulator& e) { return env.BootServices()->FreePool(HostPtr<VOID>(e.Arg(0))); }));
  bootServices->LocateProtocol = reinterpret_cast<EFI_LOCATE_PROTOCOL>(Trap("LocateProtocol", [this](Emulator& e) {
    VOID** out = HostPtr<VOID*>(e.Arg(2));
    EFI_STATUS status = env.BootServices()->LocateProtocol(HostPtr<EFI_GUID>(e.Arg(0)), HostPtr<VOID>(e.Arg(1)), out);
    if (out != nullptr && !EFI_ERROR(status)) *out = HostPtr<VOID>(ImageView(*out));
    return status;
  }));

  smst = Take<EFI_SMM_SYSTEM_TABLE2>();
  *smst = *env.Smst();
  RefuseAll(smst, offsetof(EFI_SMM_SYSTEM_TABLE2, SmmInstallConfigurationTable),
            offsetof(EFI_SMM_SYSTEM_TABLE2, CurrentlyExecutingCpu), "SMM services table");
  RefuseAll(smst, offsetof(EFI_SMM_SYSTEM_TABLE2, SmmInstallProtocolInterface), sizeof(EFI_SMM_SYSTEM_TABLE2),
            "SMM services table");
  smst->SmmAllocatePool = reinterpret_cast<EFI_ALLOCATE_POOL>(Trap("SmmAllocatePool", [this](Emulator& e) {
    return env.Smst()->SmmAllocatePool(static_cast<EFI_MEMORY_TYPE>(e.Arg(0)), e.Arg(1), HostPtr<VOID*>(e.Arg(2)));
  }));
  smst->SmmFreePool = reinterpret_cast<EFI_FREE_POOL>(
      Trap("SmmFreePool", [this](Emulator& e) { return env.Smst()->SmmFreePool(HostPtr<VOID>(e.Arg(0))); }));

  base2 = Take<EFI_SMM_BASE2_PROTOCOL>();
  base2->InSmm = reinterpret_cast<EFI_SMM_INSIDE_OUT2>(Trap("InSmm", [this](Emulator& e) {
    return env.SmmBase2()->InSmm(HostBase2(e.Arg(0)), HostPtr<BOOLEAN>(e.Arg(1)));
  }));
  base2->GetSmstLocation = reinterpret_cast<EFI_SMM_GET_SMST_LOCATION2>(Trap("GetSmstLocation", [this](Emulator& e) {
    auto** out = HostPtr<EFI_SMM_SYSTEM_TABLE2*>(e.Arg(1));
    EFI_STATUS status = env.SmmBase2()->GetSmstLocation(HostBase2(e.Arg(0)), out);
    if (out != nullptr && !EFI_ERROR(status)) *out = HostPtr<EFI_SMM_SYSTEM_TABLE2>(ImageView(*out));
    return status;
  }));

  access2 = Take<EFI_SMM_ACCESS2_PROTOCOL>();
  *access2 = *env.SmmAccess2();
  access2->Open = reinterpret_cast<EFI_SMM_OPEN2>(
      Trap("Open", [this](Emulator& e) { return env.SmmAccess2()->Open(HostAccess2(e.Arg(0))); }));
  access2->Close = reinterpret_cast<EFI_SMM_CLOSE2>(
      Trap("Close", [this](Emulator& e) { return env.SmmAccess2()->Close(HostAccess2(e.Arg(0))); }));
  access2->Lock = reinterpret_cast<EFI_SMM_LOCK2>(
      Trap("Lock", [this](Emulator& e) { return env.SmmAccess2()->Lock(HostAccess2(e.Arg(0))); }));
  access2->GetCapabilities = reinterpret_cast<EFI_SMM_CAPABILITIES2>(Trap("GetCapabilities", [this](Emulator& e) {
    return env.SmmAccess2()->GetCapabilities(HostAccess2(e.Arg(0)), HostPtr<UINTN>(e.Arg(1)),
                                             HostPtr<EFI_SMRAM_DESCRIPTOR>(e.Arg(2)));
  }));

  systemTable = Take<EFI_SYSTEM_TABLE>();
}

void SmmImageHarness::State::CopySystemTable() {
  // The configuration table and what it points at, as the environment holds
  // them now, copied where the image can read them.
  const EFI_SYSTEM_TABLE& host = *env.SystemTable();
  *systemTable = host;
  systemTable->BootServices = bootServices;
  if (host.NumberOfTableEntries == 0 || host.ConfigurationTable == nullptr) return;
  auto* entries = Take<EFI_CONFIGURATION_TABLE>(host.NumberOfTableEntries * sizeof(EFI_CONFIGURATION_TABLE));
  for (UINTN i = 0; i < host.NumberOfTableEntries; ++i) {
    entries[i] = host.ConfigurationTable[i];
    const VOID* vendor = host.ConfigurationTable[i].VendorTable;
    if (vendor == nullptr) continue;
    size_t bytes = vendor == env.HobList() ? HobListBytes(vendor) : sizeof(UINT64);
    uint8_t* copy = arena.Take(bytes, 8);
    std::memcpy(copy, vendor, bytes);
    entries[i].VendorTable = copy;
  }
  systemTable->ConfigurationTable = entries;
}

// ----- Harness ----------------------------------------------------------------------

SmmImageHarness::SmmImageHarness(SmmEnvironment& env, const std::string& imagePath)
    : SmmImageHarness(env, imagePath, Options{}) {}

SmmImageHarness::SmmImageHarness(SmmEnvironment& env, const std::string& imagePath, Options options)
    : state_(std::make_unique<State>(env, imagePath, options)) {
  State& s = *state_;
  s.Load();
  s.emu.MapHost(s.arena.Base(), s.arena.Size());
  uint8_t* stack = s.arena.Take(kStackSize, 4096);
  s.emu.SetStack(stack, kStackSize);
  s.scratch = s.arena.Take(kScratchSize, 4096);
  // SMRAM at its own address: pool blocks are the environment's blocks.
  EFI_SMRAM_DESCRIPTOR smram = env.SmramRegion();
  s.emu.MapHost(HostPtr<void>(smram.CpuStart), smram.PhysicalSize);
  s.emu.OnPorts(
      [&s](uint16_t port, unsigned width) -> uint32_t {
        // The timer model records the interrupt flag at each read; here it is the image's own.
        s.env.Cpu.InterruptFlag = (s.emu.Flags() & kInterruptFlag) != 0;
        if (width == 4) return IoRead32(port);
        s.env.Fault(std::to_string(width * 8) + "-bit read of port " + std::to_string(port) + ", which no model owns");
        return 0xFFFFFFFFu;
      },
      [&s](uint16_t port, unsigned width, uint32_t) {
        s.env.Fault(std::to_string(width * 8) + "-bit write of port " + std::to_string(port) + ", which no model owns");
      });
  s.BuildTables();
}

SmmImageHarness::~SmmImageHarness() = default;

uint64_t SmmImageHarness::CallEntry() {
  State& s = *state_;
  s.CopySystemTable();
  s.emu.SetFlags(0x2 | (s.env.Cpu.InterruptFlag ? kInterruptFlag : 0));
  uint64_t status = s.emu.Call(s.image.entry, {Addr(s.env.ImageHandle()), Addr(s.systemTable)}, "BoardSmmEntry");
  s.env.Cpu.InterruptFlag = (s.emu.Flags() & kInterruptFlag) != 0;
  return status;
}

uint64_t SmmImageHarness::Call(const std::string& function, const std::vector<uint64_t>& args) {
  State& s = *state_;
  s.emu.SetFlags(0x2 | (s.env.Cpu.InterruptFlag ? kInterruptFlag : 0));
  return s.emu.Call(Address(function), args, function);
}

uint64_t SmmImageHarness::Address(const std::string& function) const {
  return state_->image.Address(state_->imagePath, function);
}

bool SmmImageHarness::HasLinkMap() const { return state_->image.map.has_value(); }

std::span<uint8_t> SmmImageHarness::Bytes(uint64_t address, size_t length) { return state_->image.Bytes(address, length); }

std::span<uint8_t> SmmImageHarness::Scratch() { return {state_->scratch, kScratchSize}; }

const std::vector<CallFigures>& SmmImageHarness::Figures() const { return state_->emu.Figures(); }

}  // namespace sim::image

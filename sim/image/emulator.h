// Inside sim/image: the CPU emulator the image harnesses share, and the low
// memory arena they carve the image, its stack and the platform tables from.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/image/image_sim.h"

namespace sim::image {

// An address or value as the harnesses' messages print it: "0x" and upper-case hex.
inline std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// Host memory below 2 GiB (mmap MAP_32BIT), handed out in aligned pieces and
// mapped into the emulator at the same addresses.
class LowArena {
 public:
  explicit LowArena(size_t size);
  ~LowArena();
  LowArena(const LowArena&) = delete;
  LowArena& operator=(const LowArena&) = delete;

  // Zeroed piece of `size` bytes; ImageError when the arena is full.
  uint8_t* Take(size_t size, size_t align = 16);
  uint8_t* Base() const { return base_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
};

// An image file laid out in a page-aligned arena piece at its own address,
// relocated there, with its link map when there is one.
struct LoadedImage {
  uint8_t* memory = nullptr;
  uint32_t size = 0;  // SizeOfImage rounded up to whole pages
  uint64_t entry = 0;
  std::optional<LinkMap> map;

  uint64_t Base() const { return reinterpret_cast<uint64_t>(memory); }
  // A function's address by its link-map name; ImageError without a map.
  uint64_t Address(const std::string& path, const std::string& function) const;
  // Bytes of the loaded image; ImageError for a range that leaves it.
  std::span<uint8_t> Bytes(uint64_t address, size_t length) const;
  // Code at `address` as "Function+0xOFFSET" (or "RVA 0x..." without a map);
  // the bare address outside the image.
  std::string Describe(uint64_t address) const;
};

// Loads the image at `path`, which must be of `format`; errors name the path.
// The link map is `mapPath`, or PATH.map when that is empty and the file
// exists; without one the image runs and only names are missing.
LoadedImage LoadImage(const std::string& path, PeFormat format, LowArena& arena, const std::string& mapPath = "");

enum class CpuMode : uint8_t { Ia32, X64 };

class Emulator {
 public:
  // A host routine behind a trap address: reads its arguments with Arg(),
  // returns the value for EAX / RAX.
  using TrapHandler = std::function<uint64_t(Emulator&)>;
  using PortIn = std::function<uint32_t(uint16_t port, unsigned width)>;
  using PortOut = std::function<void(uint16_t port, unsigned width, uint32_t value)>;
  // Plain functions: an MMIO access is on the emulator's hot path.
  using MmioRead = uint32_t (*)(uint64_t address, unsigned width);
  using MmioWrite = void (*)(uint64_t address, unsigned width, uint32_t value);

  Emulator(CpuMode mode, uint64_t instructionBudget);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  CpuMode Mode() const { return mode_; }

  // Maps host memory (page aligned, whole pages) at its own address.
  void MapHost(void* host, size_t size);
  // The stack every call from the host runs on, inside memory already
  // mapped: its writes are watched for the stack high-water mark. Its lowest
  // page stays unmapped, so running off the stack is a reported fault.
  void SetStack(uint8_t* low, size_t size);
  // Names code addresses in hang reports ("Function+0xOFFSET").
  void SetNamer(std::function<std::string(uint64_t)> namer) { namer_ = std::move(namer); }
  // Memory-mapped I/O over [base, base + size).
  void MapMmio(uint64_t base, uint64_t size, MmioRead read, MmioWrite write);
  void OnPorts(PortIn in, PortOut out);
  // Interrupt descriptor table register as sidt reports it.
  void SetIdt(uint64_t base, uint16_t limit);

  // A fresh trap address whose calls run `handler`; `name` appears in faults.
  uint64_t AddTrap(std::string name, TrapHandler handler);
  // Argument `index` (0-based) of the call that hit the current trap.
  uint64_t Arg(unsigned index);

  // Calls `address` with integer arguments in the image's convention and runs
  // until it returns; the result register. May be called from inside a trap
  // handler (the interrupted call resumes afterwards). Rethrows what a port
  // or MMIO handler threw (a platform reset), and throws ImageFault on a hang
  // or a bad access. A call from the host records its figures under `name`.
  uint64_t Call(uint64_t address, const std::vector<uint64_t>& args, const std::string& name);

  const std::vector<CallFigures>& Figures() const { return figures_; }

  // RFLAGS / EFLAGS: the image's interrupt flag lives here.
  uint64_t Flags();
  void SetFlags(uint64_t flags);

  uint32_t Read32(uint64_t address);
  void Write32(uint64_t address, uint32_t value);

 private:
  static void OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static uint64_t OnStackRead(uc_engine* uc, uint64_t offset, unsigned size, void* self);
  static void OnStackWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* self);
  static bool OnUnmapped(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
  static uint32_t OnIn(uc_engine* uc, uint32_t port, int size, void* self);
  static void OnOut(uc_engine* uc, uint32_t port, int size, uint32_t value, void* self);
  static uint64_t OnMmioRead(uc_engine* uc, uint64_t offset, unsigned size, void* region);
  static void OnMmioWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* region);

  // Stops the run at the next translation block (the port and MMIO handlers
  // refuse every access until then) and keeps what to rethrow.
  void Abort(std::exception_ptr error);
  void Check(uc_err err, const char* what);
  // Instructions of the translation block at `address` (`size` bytes).
  uint32_t BlockInstructions(uint64_t address, uint32_t size);
  // Writes the stack's host memory directly: the harness's own writes
  // (arguments, return address) are not the image's stack use.
  void PutOnStack(uint64_t address, uint64_t value);
  uint64_t Reg(int reg);
  void SetReg(int reg, uint64_t value);
  std::string Where(uint64_t address) const;

  CpuMode mode_;
  uc_engine* uc_ = nullptr;
  uint64_t budget_;
  unsigned width_;  // bytes per stack slot and pointer

  struct MmioRegion {
    Emulator* owner;
    uint64_t base;
    MmioRead read;
    MmioWrite write;
  };
  std::vector<std::unique_ptr<MmioRegion>> mmio_;
  PortIn portIn_;
  PortOut portOut_;

  struct Trap {
    std::string name;
    TrapHandler handler;
  };
  std::map<uint64_t, Trap> traps_;
  uint64_t nextTrap_;
  uint64_t returnTrap_;
  uint64_t trapSp_ = 0;  // stack pointer at the current trap (points at the return address)

  uint64_t guard_ = 0;         // the unmapped page below the stack
  uint8_t* stackLow_ = nullptr;
  uint64_t stackTop_ = 0;
  uint64_t lowestWrite_ = UINT64_MAX;
  std::function<std::string(uint64_t)> namer_;

  // Instruction counts of translation blocks by start address, direct mapped.
  struct BlockCount {
    uint64_t address = UINT64_MAX;
    uint32_t size = 0;
    uint32_t instructions = 0;
  };
  static constexpr size_t kBlockCounts = 4096;
  std::vector<BlockCount> blockCounts_ = std::vector<BlockCount>(kBlockCounts);

  std::string callName_;       // the host's outermost call, for hang reports
  uint64_t executed_ = 0;      // instructions since the host's outermost call began
  unsigned depth_ = 0;         // nested calls from trap handlers
  bool stopping_ = false;
  std::exception_ptr pending_;
  std::string unmapped_;       // description of the last unmapped access
  std::vector<CallFigures> figures_;
};

}  // namespace sim::image

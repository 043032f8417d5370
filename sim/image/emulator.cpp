/*
 * Runs x86 firmware code in the Unicorn emulator over host memory below 4 GiB, which LowArena maps
 * and hands out in aligned pieces. The host enters image code through Call, which lays out
 * arguments and a return address on a stack backed by an MMIO region and loops on uc_emu_start.
 * Each fetch fault at a trap address runs a host handler and resumes the image, and a fetch of the
 * return trap ends the call. Block, port and MMIO hooks count instructions against the budget and
 * forward device accesses. A failure inside a hook goes through Abort, which stops the run and
 * leaves the exception for Call to rethrow.
 */
#include "sim/image/emulator.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>

namespace sim::image {

namespace {

constexpr uint64_t kPage = 4096;
// Trap addresses sit in the first pages of the address space, which the host
// never maps (and neither does the emulator), so reaching one is a fetch fault.
constexpr uint64_t kTrapBase = 0x1000;
// Spacing between trap addresses; any nonzero step keeps each trap address distinct, since no code
// is ever fetched there.
constexpr uint64_t kTrapStride = 0x10;

}  // namespace

// ----- Low arena ---------------------------------------------------------------

LowArena::LowArena(size_t size) : size_((size + kPage - 1) & ~(kPage - 1)) {
  // The size was rounded up to whole pages, so a request of 5000 bytes maps 8192.
  void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p == MAP_FAILED) throw ImageError("cannot map the image arena below 4 GiB");
  base_ = static_cast<uint8_t*>(p);
}

LowArena::~LowArena() { munmap(base_, size_); }

uint8_t* LowArena::Take(size_t size, size_t align) {
  // Rounds up to `align`, which must be a power of two: with used_ = 20 and align = 16, the piece
  // starts at 32. Pieces are never given back.
  size_t at = (used_ + align - 1) & ~(align - 1);
  if (at + size > size_) throw ImageError("image arena full");
  used_ = at + size;
  return base_ + at;
}

// ----- Emulator ------------------------------------------------------------------

Emulator::Emulator(CpuMode mode, uint64_t instructionBudget)
    : mode_(mode), budget_(instructionBudget), width_(mode == CpuMode::Ia32 ? 4 : 8) {
  Check(uc_open(UC_ARCH_X86, mode == CpuMode::Ia32 ? UC_MODE_32 : UC_MODE_64, &uc_), "uc_open");
  // The return trap takes the first trap address, so AddTrap hands out 0x1010, 0x1020 and so on.
  returnTrap_ = kTrapBase;
  nextTrap_ = kTrapBase + kTrapStride;
  uc_hook hook;
  // Instructions are counted a translation block at a time: a hook on every
  // instruction (which is also how the emulator implements its own count
  // limit) costs several times the emulation itself.
  Check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), this, 1, 0), "block hook");
  // Records a description of the bad access for Call's fault message; returning false lets the
  // emulator fail the run.
  Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(OnUnmapped), this, 1, 0),
        "unmapped hook");
  Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN), "in hook");
  Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0, UC_X86_INS_OUT),
        "out hook");
}

Emulator::~Emulator() {
  if (uc_) uc_close(uc_);
}

void Emulator::Check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw ImageFault(std::string("emulator: ") + what + ": " + uc_strerror(err));
}

// In Ia32 mode only the low 32 bits are returned, so results compare directly with 32-bit
// addresses and trap values.
uint64_t Emulator::Reg(int reg) {
  uint64_t v = 0;
  uc_reg_read(uc_, reg, &v);
  return mode_ == CpuMode::Ia32 ? (v & 0xFFFFFFFFu) : v;
}

void Emulator::SetReg(int reg, uint64_t value) { uc_reg_write(uc_, reg, &value); }

void Emulator::MapHost(void* host, size_t size) {
  auto at = reinterpret_cast<uint64_t>(host);
  // The emulator maps only whole pages, and the image sees the memory at its host address.
  if (at % kPage != 0 || size % kPage != 0) throw ImageError("host memory for the emulator must be whole pages");
  Check(uc_mem_map_ptr(uc_, at, size, UC_PROT_ALL, host), "map host memory");
}

// `low` must already be mapped with MapHost, or the unmaps below fail and Check throws. With 64
// KiB at `low`, the stack is the 60 KiB from low + 4096, and the first page becomes the guard that
// OnUnmapped reports.
void Emulator::SetStack(uint8_t* low, size_t size) {
  guard_ = reinterpret_cast<uint64_t>(low);
  Check(uc_mem_unmap(uc_, guard_, kPage), "unmap the stack guard page");
  low += kPage;
  size -= kPage;
  stackLow_ = low;
  stackTop_ = reinterpret_cast<uint64_t>(low) + size;
  // The stack is an I/O region over its own host memory. Every store to
  // emulated RAM costs the emulator an allocation (its check for code
  // written over), which makes stack pushes the most expensive instructions
  // an image runs; through the region they cost a call each, and the write
  // callback is the stack watch.
  Check(uc_mem_unmap(uc_, reinterpret_cast<uint64_t>(low), size), "unmap the stack from RAM");
  Check(uc_mmio_map(uc_, reinterpret_cast<uint64_t>(low), size, OnStackRead, this, OnStackWrite, this), "map the stack");
}

void Emulator::PutOnStack(uint64_t address, uint64_t value) {
  // Both ends are checked, so a slot that would straddle stackTop_ is refused as well.
  if (address < reinterpret_cast<uint64_t>(stackLow_) || address + width_ > stackTop_) {
    throw ImageFault("the stack is exhausted: " + Hex(address) + " lies below it");
  }
  std::memcpy(stackLow_ + (address - reinterpret_cast<uint64_t>(stackLow_)), &value, width_);
}

void Emulator::MapMmio(uint64_t base, uint64_t size, MmioRead read, MmioWrite write) {
  // Each region lives behind a unique_ptr, so its address stays stable while mmio_ grows; the
  // emulator keeps that address as the callback's user data.
  mmio_.push_back(std::make_unique<MmioRegion>(MmioRegion{this, base, read, write}));
  void* region = mmio_.back().get();
  Check(uc_mmio_map(uc_, base, size, OnMmioRead, region, OnMmioWrite, region), "map MMIO");
}

void Emulator::OnPorts(PortIn in, PortOut out) {
  portIn_ = std::move(in);
  portOut_ = std::move(out);
}

// The IDT base set here is what PeiServicesFromIdt reads; the services pointer sits in the 32-bit
// word just below it.
void Emulator::SetIdt(uint64_t base, uint16_t limit) {
  uc_x86_mmr idtr{};
  idtr.base = base;
  idtr.limit = limit;
  Check(uc_reg_write(uc_, UC_X86_REG_IDTR, &idtr), "IDTR");
}

uint64_t Emulator::Flags() { return Reg(mode_ == CpuMode::Ia32 ? UC_X86_REG_EFLAGS : UC_X86_REG_RFLAGS); }

void Emulator::SetFlags(uint64_t flags) { SetReg(mode_ == CpuMode::Ia32 ? UC_X86_REG_EFLAGS : UC_X86_REG_RFLAGS, flags); }

// Trap addresses are never reused, and nothing checks that nextTrap_ stays inside the unmapped low
// pages.
uint64_t Emulator::AddTrap(std::string name, TrapHandler handler) {
  uint64_t at = nextTrap_;
  nextTrap_ += kTrapStride;
  traps_[at] = {std::move(name), std::move(handler)};
  return at;
}

uint32_t Emulator::Read32(uint64_t address) {
  uint32_t v = 0;
  if (uc_mem_read(uc_, address, &v, 4) != UC_ERR_OK) throw ImageFault("read of unmapped memory at " + Hex(address));
  return v;
}

void Emulator::Write32(uint64_t address, uint32_t value) {
  if (uc_mem_write(uc_, address, &value, 4) != UC_ERR_OK) {
    throw ImageFault("write of unmapped memory at " + Hex(address));
  }
}

uint64_t Emulator::Arg(unsigned index) {
  // trapSp_ points at the return address, so argument 0 is at trapSp_ + 4.
  if (mode_ == CpuMode::Ia32) return Read32(trapSp_ + 4 + 4 * index);
  static constexpr int kRegs[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
  if (index < 4) return Reg(kRegs[index]);
  // Above the return address: 32 bytes of home space, then arguments 5 on.
  uint64_t v = 0;
  // Index 4 reads trapSp_ + 40, past the return address and the home space.
  if (uc_mem_read(uc_, trapSp_ + 8 + 8 * index, &v, 8) != UC_ERR_OK) throw ImageFault("argument read off the stack");
  return v;
}

std::string Emulator::Where(uint64_t address) const {
  if (auto t = traps_.find(address); t != traps_.end()) return t->second.name;
  return namer_ ? namer_(address) : Hex(address);
}

uint32_t Emulator::BlockInstructions(uint64_t address, uint32_t size) {
  // Direct-mapped slot: 0x401000 ^ 0x401 = 0x401401, and modulo 4096 that is slot 0x401. A
  // colliding block just evicts the slot and costs one more cache lookup.
  BlockCount& slot = blockCounts_[(address ^ (address >> 12)) % kBlockCounts];
  // Matching the size as well catches a block retranslated at the same start address with a
  // different length.
  if (slot.address != address || slot.size != size) {
    // The block is translated by now, so this is a lookup in the emulator's cache.
    uc_tb tb{};
    Check(uc_ctl_request_cache(uc_, address, &tb), "translation block");
    slot = {address, size, tb.icount};
  }
  return slot.instructions;
}

void Emulator::Abort(std::exception_ptr error) {
  // Only the first error is kept; later failures during the same stop are dropped.
  if (!pending_) pending_ = error;
  stopping_ = true;
  uc_emu_stop(uc_);
}

uint64_t Emulator::Call(uint64_t address, const std::vector<uint64_t>& args, const std::string& name) {
  const int sp = mode_ == CpuMode::Ia32 ? UC_X86_REG_ESP : UC_X86_REG_RSP;
  const int ip = mode_ == CpuMode::Ia32 ? UC_X86_REG_EIP : UC_X86_REG_RIP;
  const int ax = mode_ == CpuMode::Ia32 ? UC_X86_REG_EAX : UC_X86_REG_RAX;
  // Only the host's outermost call resets the counters and records figures; nested calls add into
  // the same totals.
  const bool outer = depth_ == 0;

  // A call from a trap handler runs below the interrupted frame and puts the
  // interrupted registers back afterwards.
  uc_context* saved = nullptr;
  uint64_t savedTrapSp = trapSp_;
  uint64_t top = stackTop_;
  if (outer) {
    callName_ = name;
    executed_ = 0;
    lowestWrite_ = UINT64_MAX;
  } else {
    Check(uc_context_alloc(uc_, &saved), "context");
    uc_context_save(uc_, saved);
    // The 64 bytes of gap keep the nested frame clear of whatever the interrupted code holds just
    // below its stack pointer.
    top = Reg(sp) - 64;
  }
  struct Restore {
    Emulator& e;
    uc_context* saved;
    uint64_t trapSp;
    // Runs on every exit, including a rethrown fault, so the interrupted registers and trapSp_ are
    // restored before the outer handler continues.
    ~Restore() {
      --e.depth_;
      e.trapSp_ = trapSp;
      if (saved) {
        uc_context_restore(e.uc_, saved);
        uc_context_free(saved);
      }
    }
  } restore{*this, saved, savedTrapSp};
  // Incremented only after `restore` exists, so its destructor's decrement always pairs with this
  // one.
  ++depth_;

  // Arguments and the return address, with the stack 16-byte aligned at the call.
  uint64_t at = top & ~uint64_t{15};
  if (mode_ == CpuMode::Ia32) {
    // With three arguments and a top of 0x80000, the arguments go to 0x7FFF0, 0x7FFF4 and 0x7FFF8,
    // and the return address then goes at 0x7FFEC.
    at = (at - 4 * args.size()) & ~uint64_t{15};
    for (size_t i = 0; i < args.size(); ++i) PutOnStack(at + 4 * i, static_cast<uint32_t>(args[i]));
  } else {
    static constexpr int kRegs[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
    // At least four slots, the home space the callee may spill its register arguments into;
    // argument 4 lands at at + 32.
    size_t slots = std::max<size_t>(4, args.size());
    at = (at - 8 * slots) & ~uint64_t{15};
    for (size_t i = 0; i < args.size(); ++i) {
      if (i < 4) SetReg(kRegs[i], args[i]);
      else PutOnStack(at + 8 * i, args[i]);
    }
  }
  // After this push the stack pointer is 8 below a 16-byte boundary on X64, as at the start of a
  // called function.
  at -= width_;
  PutOnStack(at, returnTrap_);
  SetReg(sp, at);

  uint64_t pc = address;
  for (;;) {
    stopping_ = false;
    unmapped_.clear();
    // No end address and no count: the run ends only on a fault, a stop or a halt.
    uc_err err = uc_emu_start(uc_, pc, 0, 0, 0);
    // Checked first, because a stop from Abort can come back as UC_ERR_OK or as another error.
    if (pending_) {
      std::exception_ptr e = pending_;
      pending_ = nullptr;
      std::rethrow_exception(e);
    }
    uint64_t now = Reg(ip);
    if (err == UC_ERR_FETCH_UNMAPPED && now == returnTrap_) break;
    if (err == UC_ERR_FETCH_UNMAPPED) {
      auto trap = traps_.find(now);
      if (trap == traps_.end()) {
        throw ImageFault(name + ": jumped to " + Hex(now) + ", which holds no code");
      }
      // The trap is handled as if it returned: the handler's result goes to the accumulator, only
      // the return address is popped, and the arguments stay for the caller to remove.
      trapSp_ = Reg(sp);
      uint64_t ret = 0;
      Check(uc_mem_read(uc_, trapSp_, &ret, width_), "return address");
      // A handler may call Call again; the nested call restores these registers and trapSp_ before
      // returning here.
      uint64_t result = trap->second.handler(*this);
      SetReg(ax, result);
      SetReg(sp, trapSp_ + width_);
      pc = ret;
      continue;
    }
    if (err != UC_ERR_OK) {
      throw ImageFault(name + ": " + (unmapped_.empty() ? uc_strerror(err) : unmapped_) + " (instruction at " +
                       Hex(now) + ")");
    }
    // A clean return from uc_emu_start with no pending error and no trap fetch is reported as a
    // halt.
    throw ImageFault(name + ": the processor halted at " + Hex(now));
  }
  uint64_t result = Reg(ax);
  if (mode_ == CpuMode::Ia32) result &= 0xFFFFFFFFu;
  if (outer) {
    // If the stack top is 0x80000 and the lowest image write was at 0x7FE00, the depth is 0x200
    // bytes; if the image wrote nothing, it is 0.
    uint64_t depth = lowestWrite_ == UINT64_MAX ? 0 : top - lowestWrite_;
    figures_.push_back({name, executed_, depth});
  }
  return result;
}

// ----- Hooks -----------------------------------------------------------------------

void Emulator::OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* self) {
  auto& e = *static_cast<Emulator*>(self);
  // A stop asked for by a port or MMIO handler: the handlers refuse every
  // access after it, so nothing after a reset write reaches the board.
  if (e.stopping_) {
    uc_emu_stop(uc);
    return;
  }
  // The budget is checked once per block, so a run can overshoot it by up to one block's
  // instructions.
  e.executed_ += e.BlockInstructions(address, size);
  if (e.executed_ > e.budget_) {
    e.Abort(std::make_exception_ptr(ImageHang(e.callName_, e.Where(address), e.budget_)));
  }
}

namespace {

// Fixed-size copies by access width: the stack callbacks run for every push,
// pop, call and return.
uint64_t LoadSized(const uint8_t* at, unsigned size) {
  // Any size other than 1, 2 or 4 is copied as 8 bytes.
  switch (size) {
    case 1: return *at;
    case 2: { uint16_t v; std::memcpy(&v, at, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, at, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, at, 8); return v; }
  }
}

void StoreSized(uint8_t* at, unsigned size, uint64_t value) {
  switch (size) {
    case 1: *at = static_cast<uint8_t>(value); break;
    case 2: { auto v = static_cast<uint16_t>(value); std::memcpy(at, &v, 2); break; }
    case 4: { auto v = static_cast<uint32_t>(value); std::memcpy(at, &v, 4); break; }
    default: std::memcpy(at, &value, 8); break;
  }
}

}  // namespace

uint64_t Emulator::OnStackRead(uc_engine*, uint64_t offset, unsigned size, void* self) {
  auto& e = *static_cast<Emulator*>(self);
  // `offset` is relative to the region base, which SetStack made stackLow_.
  return LoadSized(e.stackLow_ + offset, size);
}

void Emulator::OnStackWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self) {
  auto& e = *static_cast<Emulator*>(self);
  StoreSized(e.stackLow_ + offset, size, value);
  const uint64_t address = reinterpret_cast<uint64_t>(e.stackLow_) + offset;
  // Only the image's own stores reach this point; PutOnStack writes host memory directly and
  // leaves the mark alone.
  if (address < e.lowestWrite_) e.lowestWrite_ = address;
}

bool Emulator::OnUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
  auto& e = *static_cast<Emulator*>(self);
  const char* kind = type == UC_MEM_READ_UNMAPPED ? "read" : type == UC_MEM_WRITE_UNMAPPED ? "write" : "fetch";
  e.unmapped_ = std::to_string(size) + "-byte " + kind + " of unmapped memory at " + Hex(address);
  // Points out an overrun of the stack when the faulting address is inside the guard page.
  if (address >= e.guard_ && address < e.guard_ + kPage) e.unmapped_ += ": the image ran off the bottom of its stack";
  return false;
}

uint32_t Emulator::OnIn(uc_engine*, uint32_t port, int size, void* self) {
  auto& e = *static_cast<Emulator*>(self);
  // All-ones is returned for reads while stopping or when no port handler is set.
  if (e.stopping_ || !e.portIn_) return 0xFFFFFFFFu;
  try {
    return e.portIn_(static_cast<uint16_t>(port), static_cast<unsigned>(size));
  } catch (...) {
    // An exception must not unwind through the emulator's frames, so it is kept and rethrown by
    // Call.
    e.Abort(std::current_exception());
    return 0xFFFFFFFFu;
  }
}

void Emulator::OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
  auto& e = *static_cast<Emulator*>(self);
  if (e.stopping_ || !e.portOut_) return;
  try {
    e.portOut_(static_cast<uint16_t>(port), static_cast<unsigned>(size), value);
  } catch (...) {
    e.Abort(std::current_exception());
  }
}

uint64_t Emulator::OnMmioRead(uc_engine*, uint64_t offset, unsigned size, void* region) {
  auto& r = *static_cast<MmioRegion*>(region);
  if (r.owner->stopping_) return 0xFFFFFFFFu;
  try {
    // An 8-byte access is turned into a fault, because the handlers take a 32-bit value.
    if (size != 1 && size != 2 && size != 4) {
      throw ImageFault(std::to_string(size) + "-byte MMIO read at " + Hex(r.base + offset) + ": the bus takes 1, 2 or 4");
    }
    return r.read(r.base + offset, size);
  } catch (...) {
    r.owner->Abort(std::current_exception());
    return 0xFFFFFFFFu;
  }
}

void Emulator::OnMmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* region) {
  auto& r = *static_cast<MmioRegion*>(region);
  if (r.owner->stopping_) return;
  try {
    if (size != 1 && size != 2 && size != 4) {
      throw ImageFault(std::to_string(size) + "-byte MMIO write at " + Hex(r.base + offset) + ": the bus takes 1, 2 or 4");
    }
    // The width check above allows only 1, 2 or 4 bytes, so the cast to 32 bits keeps the whole
    // value.
    r.write(r.base + offset, size, static_cast<uint32_t>(value));
  } catch (...) {
    r.owner->Abort(std::current_exception());
  }
}

}  // namespace sim::image

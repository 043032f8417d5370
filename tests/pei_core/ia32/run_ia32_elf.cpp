// Runs a small static 32-bit x86 ELF program (no C library) in a CPU emulator,
// so 32-bit code is exercised the same way on every host, including kernels that
// refuse to execute 32-bit programs. The program talks to the outside only
// through `int $0x80` with EAX = 1 (exit, status in EBX); any other interrupt,
// an unmapped access or running past the instruction budget is a failure.
//
// Usage: run_ia32_elf PROGRAM   -> 0 when the program exits with 0, 1 when it
// exits with another status (printed), 125 when it cannot be run to its exit.
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kPage = 0x1000;
constexpr uint64_t kStackTop = 0x7FF00000;
constexpr uint64_t kStackSize = 0x100000;
constexpr size_t kInstructionBudget = 200'000'000;
constexpr int kHarnessFailure = 125;

struct Exit {
  bool requested = false;
  uint32_t status = 0;
  std::string fault;
};

template <typename T>
bool ReadAt(const std::vector<uint8_t>& file, uint64_t offset, T* out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

// ELF32 header and program header fields used here, at their fixed offsets.
struct Elf32Header {
  uint8_t ident[16];
  uint16_t type, machine;
  uint32_t version, entry, phoff, shoff, flags;
  uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};
struct Elf32ProgramHeader {
  uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};
static_assert(sizeof(Elf32Header) == 52 && sizeof(Elf32ProgramHeader) == 32);

constexpr uint16_t kElfMachine386 = 3;
constexpr uint32_t kLoadSegment = 1;

// Maps every loadable segment; returns an empty string or what is wrong.
std::string LoadSegments(uc_engine* uc, const std::vector<uint8_t>& file, const Elf32Header& header) {
  for (uint16_t i = 0; i < header.phnum; ++i) {
    Elf32ProgramHeader ph;
    if (!ReadAt(file, uint64_t{header.phoff} + uint64_t{i} * header.phentsize, &ph)) {
      return "program header " + std::to_string(i) + " lies outside the file";
    }
    if (ph.type != kLoadSegment || ph.memsz == 0) continue;
    if (ph.filesz > ph.memsz || uint64_t{ph.offset} + ph.filesz > file.size()) {
      return "segment " + std::to_string(i) + " lies outside the file";
    }
    uint64_t start = ph.vaddr & ~(kPage - 1);
    uint64_t end = (uint64_t{ph.vaddr} + ph.memsz + kPage - 1) & ~(kPage - 1);
    // Segments may share a page; map what is not mapped yet, page by page.
    for (uint64_t page = start; page < end; page += kPage) {
      uc_mem_map(uc, page, kPage, UC_PROT_ALL);  // fails harmlessly if already mapped
    }
    if (uc_mem_write(uc, ph.vaddr, file.data() + ph.offset, ph.filesz) != UC_ERR_OK) {
      return "segment " + std::to_string(i) + " cannot be written at its address";
    }
  }
  return {};
}

void OnInterrupt(uc_engine* uc, uint32_t vector, void* context) {
  auto* exit = static_cast<Exit*>(context);
  uint32_t eax = 0, ebx = 0;
  uc_reg_read(uc, UC_X86_REG_EAX, &eax);
  uc_reg_read(uc, UC_X86_REG_EBX, &ebx);
  if (vector == 0x80 && eax == 1) {
    exit->requested = true;
    exit->status = ebx;
  } else {
    exit->fault = "unexpected interrupt " + std::to_string(vector) + " (EAX " + std::to_string(eax) + ")";
  }
  uc_emu_stop(uc);
}

int Run(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "run_ia32_elf: cannot open %s: %s\n", path, std::strerror(errno));
    return kHarnessFailure;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf32Header header;
  if (!ReadAt(file, 0, &header) || std::memcmp(header.ident, "\x7f" "ELF\x01\x01", 6) != 0 ||
      header.machine != kElfMachine386) {
    std::fprintf(stderr, "run_ia32_elf: %s is not a 32-bit little-endian x86 ELF program\n", path);
    return kHarnessFailure;
  }

  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) {
    std::fprintf(stderr, "run_ia32_elf: the CPU emulator cannot be opened\n");
    return kHarnessFailure;
  }
  Exit exit;
  std::string error = LoadSegments(uc, file, header);
  if (error.empty()) {
    uc_hook hook;
    uc_mem_map(uc, kStackTop - kStackSize, kStackSize, UC_PROT_READ | UC_PROT_WRITE);
    uint32_t esp = kStackTop - 16;
    uc_reg_write(uc, UC_X86_REG_ESP, &esp);
    uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), &exit, 1, 0);
    uc_err err = uc_emu_start(uc, header.entry, 0, 0, kInstructionBudget);
    if (err != UC_ERR_OK) {
      uint32_t eip = 0;
      uc_reg_read(uc, UC_X86_REG_EIP, &eip);
      char where[32];
      std::snprintf(where, sizeof where, "0x%08X", eip);
      error = std::string(uc_strerror(err)) + " at EIP " + where;
    } else if (!exit.fault.empty()) {
      error = exit.fault;
    } else if (!exit.requested) {
      error = "no exit within " + std::to_string(kInstructionBudget) + " instructions";
    }
  }
  uc_close(uc);
  if (!error.empty()) {
    std::fprintf(stderr, "run_ia32_elf: %s: %s\n", path, error.c_str());
    return kHarnessFailure;
  }
  if (exit.status == 0) return 0;
  // The full status is printed: a failing check number may be a multiple of 256.
  std::fprintf(stderr, "run_ia32_elf: %s exited with status %u\n", path, exit.status);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: run_ia32_elf PROGRAM\n");
    return 2;
  }
  return Run(argv[1]);
}

// The firmware images run on the simulator: a PE/COFF loader for FlexIoPei.efi
// (PE32, IA32) and BoardSmm.efi (PE32+, X64), the project's link maps for
// finding functions by name, and a CPU-emulator harness that executes the
// loaded image against the same board models, PEI Foundation and PPIs that
// the host build of the module runs on.
//
// Memory the image sees is host memory below 4 GiB mapped at the same
// addresses, so the simulator reads and writes the image's buffers through
// the image's own pointers. Calls from the image into PEI services and PPIs
// land on trap addresses (never mapped); the harness reads the arguments in
// the image's calling convention, calls the simulator's implementation and
// returns into the image. Port I/O and MMIO above 2 GiB go through the same
// hardware-access functions the host build links, so both builds fill the
// same ordered access log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {
class Board;
struct RunOutcome;
class SmmEnvironment;
}  // namespace sim

namespace sim::image {

// A malformed image, an unreadable file or a bad link map; the message names
// the file or structure and what is wrong with it.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The image did something the harness cannot carry on from: ran past its
// instruction budget (a hang), touched memory nothing maps, jumped outside
// its code, or called a service the harness does not provide.
class ImageFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The image ran past its instruction budget. `where` is the code it was
// running when it stopped: "Function+0xOFFSET" from the link map, or
// "RVA 0x..." when there is no map.
class ImageHang : public ImageFault {
 public:
  ImageHang(const std::string& call, std::string where, uint64_t budget)
      : ImageFault(call + ": hang: the image ran past its budget of " + std::to_string(budget) +
                   " instructions, stopped in " + where),
        where_(std::move(where)),
        budget_(budget) {}
  const std::string& where() const { return where_; }
  uint64_t budget() const { return budget_; }

 private:
  std::string where_;
  uint64_t budget_;
};

// ----- PE/COFF ---------------------------------------------------------------

enum class PeFormat : uint8_t { Pe32, Pe32Plus };

struct PeSection {
  std::string name;
  uint32_t rva = 0;
  uint32_t virtualSize = 0;
  uint32_t fileOffset = 0;
  uint32_t fileSize = 0;
};

struct PeImage {
  PeFormat format = PeFormat::Pe32;
  uint16_t machine = 0;
  uint16_t subsystem = 0;
  uint64_t linkBase = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t entryRva = 0;
  uint32_t relocRva = 0;   // base-relocation directory; 0 when absent
  uint32_t relocSize = 0;
  bool relocsStripped = false;
  // File offsets that refusals name: the PE signature, and the
  // base-relocation directory entry (NumberOfRvaAndSizes when it has none).
  uint32_t peOffset = 0;
  uint32_t relocEntryOffset = 0;
  std::vector<PeSection> sections;
};

// The largest image file and link map read: far above what the modules
// need (FlexIoPei.efi is 16 KiB, BoardSmm.efi 56 KiB, their maps under
// 100 KiB; an image must fit the harness's 2 or 4 MiB of memory, though its
// file may carry debug data besides), and low enough that a disk image or a
// device named by mistake is refused at once.
inline constexpr size_t kMaxImageFileBytes = 16u << 20;
inline constexpr size_t kMaxLinkMapBytes = 16u << 20;

// Reads a whole image file; ImageError naming the path when it cannot: a
// missing file, a directory or a device, or a file over kMaxImageFileBytes.
std::vector<uint8_t> ReadImageFile(const std::string& path);

// Checks the headers and section table of `file`, reading nothing outside
// it. Refuses a truncated file, a section whose raw data lies outside the
// file or whose memory lies outside SizeOfImage, and a machine that does not
// match the optional-header format. Every refusal is an ImageError that
// starts with the field and its place: "FIELD at offset 0x...: reason".
PeImage ParsePe(std::span<const uint8_t> file);

// Lays the image out in `memory` (at least sizeOfImage bytes, zeroed by the
// caller) as if loaded at `base`, and applies every base relocation
// (HIGHLOW for PE32, DIR64 for PE32+). Refuses a relocation block that is
// shorter than its header or runs past the directory, a fix-up that reaches
// outside the section holding it, and any other relocation type, naming the
// field and its file offset (or its RVA, for relocation data in a section's
// zero fill). Returns the number of fix-ups applied.
size_t LoadPe(const PeImage& image, std::span<const uint8_t> file, std::span<uint8_t> memory,
              uint64_t base);

// ----- Link map ----------------------------------------------------------------

// Public symbols of a link map, by name. A name is found either as written in
// the map or as its plain name: the C name without the leading underscore of
// IA32, or the C++ function name before its decoration.
class LinkMap {
 public:
  static LinkMap Parse(const std::string& text, const std::string& source);
  // Reads the map at `path` (refused as ReadImageFile refuses, over
  // kMaxLinkMapBytes) and parses it.
  static LinkMap Load(const std::string& path);

  // RVA of the symbol; ImageError when the map has no such symbol or the
  // plain name is ambiguous.
  uint32_t Rva(const std::string& name) const;
  bool Has(const std::string& name) const;
  // The code at `rva` as "Function+0xOFFSET": the nearest symbol at or below
  // it, by its plain name; "RVA 0x..." below the first symbol.
  std::string Describe(uint32_t rva) const;

 private:
  std::string source_;
  std::map<std::string, uint32_t> exact_;
  std::multimap<std::string, uint32_t> plain_;
  std::map<uint32_t, std::string> byRva_;
};

// ----- Figures of one run -------------------------------------------------------

// What one call into the image cost, counted by the emulator.
struct CallFigures {
  std::string function;
  uint64_t instructions = 0;
  uint64_t stackBytes = 0;  // deepest stack use below the caller's stack pointer
};

// ----- FlexIoPei on the simulated board ------------------------------------------

class Emulator;

// Runs FlexIoPei.efi on `board`: loads it at a base of the harness's choosing
// (never its link base), gives it a 32-bit PEI services table, an IDT whose
// base has the services pointer just below it, and 32-bit views of the PPIs
// installed on the board. The entry's NotifyPpi registers a descriptor with
// the board's PEI Foundation, so installing the trigger PPI on the board runs
// the image's callback. One harness per board; the board must outlive it.
class PeiImageHarness {
 public:
  struct Options {
    uint64_t instructionBudget = 20'000'000;  // per call from the host; beyond it: a hang
    std::string mapPath;  // link map; empty: PATH.map when it exists (names only, never required to run)
  };

  PeiImageHarness(Board& board, const std::string& imagePath);
  PeiImageHarness(Board& board, const std::string& imagePath, Options options);
  ~PeiImageHarness();
  PeiImageHarness(const PeiImageHarness&) = delete;
  PeiImageHarness& operator=(const PeiImageHarness&) = delete;

  // Runs the image's entry point as the PEI Foundation would.
  RunOutcome CallEntry();

  // Address of a function of the image, from its link map (PATH.map).
  uint32_t Address(const std::string& function) const;
  // The loaded image's bytes at `address`, for tests that plant faults.
  std::span<uint8_t> Bytes(uint32_t address, size_t length);
  uint32_t LoadBase() const;

  // Figures of every call into the image so far, in order.
  const std::vector<CallFigures>& Figures() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ----- BoardSmm in the simulated SMM environment -----------------------------

// Runs BoardSmm.efi in the X64 emulator against `env`: the image gets its own
// copies of the system table, boot services, SMM services table and the two
// protocols, whose function slots are traps into the environment's
// implementations, and a copy of the configuration table and HOB list as the
// environment holds them when the entry is called. SMRAM is mapped at its
// own address, so pool blocks are the environment's blocks. Port 0x1808 reads
// reach the environment's PM timer with the image's real interrupt flag.
// Functions of the image can also be called by name with the Microsoft x64
// convention, on buffers taken from Scratch().
class SmmImageHarness {
 public:
  struct Options {
    uint64_t instructionBudget = 20'000'000;
    std::string mapPath;  // as for PeiImageHarness
  };

  SmmImageHarness(SmmEnvironment& env, const std::string& imagePath);
  SmmImageHarness(SmmEnvironment& env, const std::string& imagePath, Options options);
  ~SmmImageHarness();
  SmmImageHarness(const SmmImageHarness&) = delete;
  SmmImageHarness& operator=(const SmmImageHarness&) = delete;

  // The image's entry point with the environment's image handle and a copy
  // of its system table; the entry's 64-bit status.
  uint64_t CallEntry();
  // Calls a function of the image by its link-map name; its RAX.
  uint64_t Call(const std::string& function, const std::vector<uint64_t>& args);

  uint64_t Address(const std::string& function) const;
  // Whether functions can be found by name (a link map was loaded).
  bool HasLinkMap() const;
  std::span<uint8_t> Bytes(uint64_t address, size_t length);
  // Memory the image can reach, for arguments and results of Call (1 MiB).
  std::span<uint8_t> Scratch();

  const std::vector<CallFigures>& Figures() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim::image

// PE/COFF parsing, section mapping and base relocation of the two images,
// and loading them into the emulator's arena.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/bounded_input.h"
#include "sim/image/emulator.h"
#include "sim/image/image_sim.h"

namespace sim::image {

namespace {

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint16_t kMagicPe32Plus = 0x020B;
// Bit 0 of the file header's Characteristics: when set, the image can load only at its link base,
// which LoadPe enforces.
constexpr uint16_t kRelocsStripped = 0x0001;
// Index of the base-relocation entry in the optional header's data directory, where each entry is
// 8 bytes (RVA, size).
constexpr unsigned kRelocDirectory = 5;

constexpr unsigned kRelAbsolute = 0;  // padding entry, no fix-up
// HIGHLOW patches a 32-bit word and DIR64 a 64-bit one. LoadPe accepts HIGHLOW only in PE32 and
// DIR64 only in PE32+.
constexpr unsigned kRelHighLow = 3;
constexpr unsigned kRelDir64 = 10;

// A refusal that names the field and where it sits in the file.
[[noreturn]] void Refuse(const std::string& field, uint64_t offset, const std::string& reason) {
  throw ImageError(field + " at offset " + Hex(offset) + ": " + reason);
}

// Bounds-checked little-endian reads from the file.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Has(uint64_t offset, uint64_t length) const {
    // Offset is checked against the size first, and length only against what remains. This way a
    // huge offset plus length cannot wrap around and pass.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  void Need(uint64_t offset, uint64_t length, const std::string& what) const {
    if (!Has(offset, length)) {
      Refuse(what, offset,
             "truncated image: its " + Hex(length) + " bytes run past the end of the file (" + Hex(bytes_.size()) +
                 " bytes)");
    }
  }
  template <class T>
  T At(uint64_t offset) const {
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// A section occupies the larger of its virtual and raw sizes: rva 0x1000, VirtualSize 0x80, raw
// 0x200 ends at 0x1200. The 64-bit sum cannot wrap.
uint64_t SectionEnd(const PeSection& s) { return uint64_t{s.rva} + std::max(s.virtualSize, s.fileSize); }

const PeSection* SectionAt(const PeImage& image, uint64_t rva) {
  // Returns the first section in table order whose span holds rva, or nullptr for header bytes and
  // gaps between sections.
  for (const auto& s : image.sections) {
    if (rva >= s.rva && rva < SectionEnd(s)) return &s;
  }
  return nullptr;
}

// Where the loaded image's byte at `rva` came from: "offset 0x..." in the
// file, or the zero fill of a section past its file data.
std::string FilePlace(const PeImage& image, uint64_t rva) {
  const PeSection* s = SectionAt(image, rva);
  // Bytes inside the section's raw data map back into the file. For a section at RVA 0x1000 with
  // fileOffset 0x400, RVA 0x1010 is "offset 0x410".
  if (s != nullptr && rva - s->rva < s->fileSize) return "offset " + Hex(s->fileOffset + (rva - s->rva));
  return "RVA " + Hex(rva) + " (zero fill, not in the file)";
}

// A refusal of the relocation data, which is read from the laid-out image.
[[noreturn]] void RefuseRelocation(const PeImage& image, const std::string& field, uint64_t rva,
                                   const std::string& reason) {
  throw ImageError(field + " at " + FilePlace(image, rva) + ": " + reason);
}

}  // namespace

std::vector<uint8_t> ReadImageFile(const std::string& path) {
  try {
    // The read is capped at kMaxImageFileBytes. InputError is turned into ImageError so callers
    // catch one type.
    const std::string bytes = host_input::ReadInput(path, kMaxImageFileBytes, "image");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  } catch (const host_input::InputError& e) {
    throw ImageError(e.what());
  }
}

PeImage ParsePe(std::span<const uint8_t> file) {
  Reader r(file);
  // Checking the 64-byte DOS header also covers e_lfanew at 0x3C, which is read next.
  r.Need(0, 64, "DOS header");
  if (r.At<uint16_t>(0) != 0x5A4D) {
    Refuse("e_magic", 0, "not a PE image: no MZ signature (" + Hex(r.At<uint16_t>(0)) + ")");
  }
  uint32_t pe = r.At<uint32_t>(0x3C);
  // e_lfanew comes from the file, so the 4-byte signature and 20-byte file header it points at are
  // checked before anything there is read.
  r.Need(pe, 24, "PE signature and file header (e_lfanew at offset 0x3C)");
  if (r.At<uint32_t>(pe) != 0x00004550) Refuse("PE signature", pe, "not a PE image: no PE signature");

  PeImage image;
  image.peOffset = pe;
  image.machine = r.At<uint16_t>(pe + 4);
  uint16_t sectionCount = r.At<uint16_t>(pe + 6);
  uint16_t optionalSize = r.At<uint16_t>(pe + 20);
  image.relocsStripped = (r.At<uint16_t>(pe + 22) & kRelocsStripped) != 0;
  uint64_t opt = pe + 24;
  // The declared optional header must lie in the file, and its size is then held to a per-format
  // minimum. Together these keep every fixed-offset read below inside both.
  r.Need(opt, optionalSize, "optional header (SizeOfOptionalHeader " + Hex(optionalSize) + ")");
  // Fewer than 2 bytes cannot hold the Magic word read next.
  if (optionalSize < 2) Refuse("SizeOfOptionalHeader", pe + 20, "optional header missing");

  uint16_t magic = r.At<uint16_t>(opt);
  uint64_t dirCountAt = 0;
  if (magic == kMagicPe32) {
    image.format = PeFormat::Pe32;
    // PE32 reaches its directory count at opt+92, so 96 bytes are needed. PE32+ has an 8-byte
    // ImageBase that pushes the count to opt+108, so it needs 112.
    if (optionalSize < 96) {
      Refuse("SizeOfOptionalHeader", pe + 20, "PE32 optional header too short: " + std::to_string(optionalSize) + " bytes");
    }
    image.linkBase = r.At<uint32_t>(opt + 28);
    dirCountAt = opt + 92;
  } else if (magic == kMagicPe32Plus) {
    image.format = PeFormat::Pe32Plus;
    if (optionalSize < 112) {
      Refuse("SizeOfOptionalHeader", pe + 20, "PE32+ optional header too short: " + std::to_string(optionalSize) + " bytes");
    }
    image.linkBase = r.At<uint64_t>(opt + 24);
    dirCountAt = opt + 108;
  } else {
    Refuse("optional-header Magic", opt, "unknown optional-header magic " + Hex(magic));
  }
  // PE32 must pair with I386 and PE32+ with X64; any other machine value is refused.
  bool machineFits = image.format == PeFormat::Pe32 ? image.machine == kMachineI386 : image.machine == kMachineX64;
  if (!machineFits) {
    Refuse("Machine", pe + 4,
           "machine " + Hex(image.machine) + " does not match a " +
               (image.format == PeFormat::Pe32 ? "PE32" : "PE32+") + " optional header");
  }
  image.entryRva = r.At<uint32_t>(opt + 16);
  image.sizeOfImage = r.At<uint32_t>(opt + 56);
  image.sizeOfHeaders = r.At<uint32_t>(opt + 60);
  image.subsystem = r.At<uint16_t>(opt + 68);
  uint32_t dirCount = r.At<uint32_t>(dirCountAt);
  uint64_t dirs = dirCountAt + 4;
  const uint64_t relocEntry = dirs + 8 * kRelocDirectory;
  // With no relocation entry, relocEntryOffset keeps the count field's offset, so LoadPe's refusal
  // still names a place in the file.
  image.relocEntryOffset = static_cast<uint32_t>(dirCountAt);
  // The entry is read only if the count says it exists and it lies inside the declared optional
  // header. Otherwise relocRva stays 0, which later code treats as no relocations.
  if (dirCount > kRelocDirectory && relocEntry + 8 <= opt + optionalSize) {
    image.relocRva = r.At<uint32_t>(relocEntry);
    image.relocSize = r.At<uint32_t>(relocEntry + 4);
    image.relocEntryOffset = static_cast<uint32_t>(relocEntry);
  }
  // LoadPe copies SizeOfHeaders bytes to the start of the load area, so that amount must fit
  // within SizeOfImage and lie wholly in the file.
  if (image.sizeOfHeaders > image.sizeOfImage) {
    Refuse("SizeOfHeaders", opt + 60,
           "headers (" + Hex(image.sizeOfHeaders) + " bytes) larger than SizeOfImage (" + Hex(image.sizeOfImage) + ")");
  }
  r.Need(0, image.sizeOfHeaders, "headers (SizeOfHeaders " + Hex(image.sizeOfHeaders) + ")");

  uint64_t table = opt + optionalSize;
  // Each section header is 40 bytes, and the product is taken in 64 bits.
  r.Need(table, uint64_t{sectionCount} * 40, "section table (" + std::to_string(sectionCount) + " sections)");
  // The headers the image keeps in memory include the section table.
  const uint64_t headersEnd = table + uint64_t{sectionCount} * 40;
  if (image.sizeOfHeaders < headersEnd) {
    Refuse("SizeOfHeaders", opt + 60,
           Hex(image.sizeOfHeaders) + " bytes do not hold the headers and the section table (" + Hex(headersEnd) +
               " bytes)");
  }
  // Each section is checked before it is kept. Its raw bytes must be in the file (empty raw data
  // is exempt), and its memory span must sit between the headers and SizeOfImage. These checks let
  // LoadPe copy without checking again.
  for (unsigned i = 0; i < sectionCount; ++i) {
    uint64_t at = table + 40 * i;
    PeSection s;
    char name[9] = {};
    // The 8-byte name need not end in NUL, so the ninth zero byte ends it.
    std::memcpy(name, file.data() + at, 8);
    s.name = name;
    s.virtualSize = r.At<uint32_t>(at + 8);
    s.rva = r.At<uint32_t>(at + 12);
    s.fileSize = r.At<uint32_t>(at + 16);
    s.fileOffset = r.At<uint32_t>(at + 20);
    if (s.fileSize != 0 && !r.Has(s.fileOffset, s.fileSize)) {
      Refuse("PointerToRawData of section " + s.name, at + 20,
             "truncated image: section " + s.name + " (file bytes " + Hex(s.fileOffset) + ".." +
                 Hex(uint64_t{s.fileOffset} + s.fileSize) + ") lies past the end of the file (" + Hex(file.size()) +
                 " bytes)");
    }
    uint64_t memSize = std::max(s.virtualSize, s.fileSize);
    if (s.rva < image.sizeOfHeaders || uint64_t{s.rva} + memSize > image.sizeOfImage) {
      Refuse("VirtualAddress of section " + s.name, at + 12,
             "section " + s.name + " (RVA " + Hex(s.rva) + ", " + Hex(memSize) +
                 " bytes) lies outside the image (SizeOfImage " + Hex(image.sizeOfImage) + ")");
    }
    image.sections.push_back(s);
  }
  // An entry RVA of 0 is allowed; any other must fall in a section.
  if (image.entryRva != 0 && SectionAt(image, image.entryRva) == nullptr) {
    Refuse("AddressOfEntryPoint", opt + 16, "entry point RVA " + Hex(image.entryRva) + " lies in no section");
  }
  if (image.relocRva != 0) {
    const PeSection* s = SectionAt(image, image.relocRva);
    // The whole directory must lie in the section holding its start. That keeps every block LoadPe
    // reads from loaded memory inside the image.
    if (s == nullptr || uint64_t{image.relocRva} + image.relocSize > SectionEnd(*s)) {
      Refuse("base-relocation directory", relocEntry,
             "RVA " + Hex(image.relocRva) + ", " + Hex(image.relocSize) + " bytes, does not lie inside one section");
    }
  }
  return image;
}

// Precondition: image comes from ParsePe on this same file, whose checks keep every copy and read
// below in bounds. The function returns the count of fix-ups applied.
size_t LoadPe(const PeImage& image, std::span<const uint8_t> file, std::span<uint8_t> memory, uint64_t base) {
  if (memory.size() < image.sizeOfImage) throw ImageError("load area smaller than SizeOfImage");
  std::memcpy(memory.data(), file.data(), image.sizeOfHeaders);
  for (const auto& s : image.sections) {
    // Raw data beyond VirtualSize is file alignment padding, not image content.
    uint32_t copy = s.virtualSize == 0 ? s.fileSize : std::min(s.fileSize, s.virtualSize);
    std::memcpy(memory.data() + s.rva, file.data() + s.fileOffset, copy);
  }

  // When base is below linkBase, delta wraps modulo 2^64 and the additions still land right. For
  // PE32 its low 32 bits do the same: with linkBase 0x10000000 and base 0x00400000, the word
  // 0x10001000 plus 0xF0400000 gives 0x00401000.
  const uint64_t delta = base - image.linkBase;
  // Stripped or missing relocations matter only away from the link base. With delta 0, any
  // relocations present are still checked, but they change nothing.
  if (delta != 0 && image.relocsStripped) {
    Refuse("Characteristics", image.peOffset + 22,
           "image has its relocations stripped and cannot load at " + Hex(base));
  }
  if (delta != 0 && image.relocRva == 0) {
    Refuse("base-relocation directory", image.relocEntryOffset,
           "image has no base-relocation directory and cannot load at " + Hex(base));
  }

  size_t fixups = 0;
  // Blocks are read from the laid-out memory, where the directory sits at relocRva, not from the
  // file.
  uint32_t at = image.relocRva;
  const uint32_t end = image.relocRva + image.relocSize;
  // Each block holds a 4-byte page RVA and a 4-byte SizeOfBlock that counts this 8-byte header,
  // followed by 2-byte entries up to that size.
  while (image.relocRva != 0 && at < end) {
    if (end - at < 8) {
      RefuseRelocation(image, "relocation block", at, "shorter than its 8-byte header (" + Hex(end - at) + " bytes left)");
    }
    uint32_t page, blockSize;
    std::memcpy(&page, memory.data() + at, 4);
    std::memcpy(&blockSize, memory.data() + at + 4, 4);
    // Size 8 is a header with no entries. An odd size would split an entry, and a size past end
    // would read beyond the directory.
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > end - at) {
      RefuseRelocation(image, "SizeOfBlock of the relocation block", at + 4,
                       "size " + Hex(blockSize) + ": it must be even, at least 8 and end inside the directory (" +
                           Hex(end - at) + " bytes left)");
    }
    // Every entry in the block is bounded by the page's section. If the page lies in no section,
    // the first non-padding entry is refused.
    const PeSection* section = SectionAt(image, page);
    for (uint32_t e = at + 8; e < at + blockSize; e += 2) {
      uint16_t entry;
      std::memcpy(&entry, memory.data() + e, 2);
      // The top 4 bits hold the type and the low 12 the offset in the page, so entry 0x3010 in
      // page 0x2000 is HIGHLOW at RVA 0x2010.
      unsigned type = entry >> 12;
      uint64_t target = uint64_t{page} + (entry & 0x0FFF);
      if (type == kRelAbsolute) continue;
      unsigned width = 0;
      if (type == kRelHighLow && image.format == PeFormat::Pe32) width = 4;
      if (type == kRelDir64 && image.format == PeFormat::Pe32Plus) width = 8;
      if (width == 0) {
        RefuseRelocation(image, "relocation entry", e,
                         "relocation type " + std::to_string(type) + " at RVA " + Hex(target) +
                             " is not supported in a " + (image.format == PeFormat::Pe32 ? "PE32" : "PE32+") + " image");
      }
      // The whole patched word must lie in the section: a 4-byte fix-up at 0x2FFE in a section
      // ending at 0x3000 is refused.
      if (section == nullptr || target + width > SectionEnd(*section)) {
        RefuseRelocation(image, "relocation entry", e,
                         "fixes up RVA " + Hex(target) + ", past the end of its section" +
                             (section ? " " + section->name : ""));
      }
      if (width == 4) {
        uint32_t v;
        std::memcpy(&v, memory.data() + target, 4);
        v += static_cast<uint32_t>(delta);
        std::memcpy(memory.data() + target, &v, 4);
      } else {
        uint64_t v;
        std::memcpy(&v, memory.data() + target, 8);
        v += delta;
        std::memcpy(memory.data() + target, &v, 8);
      }
      ++fixups;
    }
    at += blockSize;
  }
  return fixups;
}

// Reads and parses the file, requires the asked-for format, and takes a page-aligned arena block.
// It then loads and relocates the image there and attaches a link map if one is given or found.
LoadedImage LoadImage(const std::string& path, PeFormat format, LowArena& arena, const std::string& mapPath) {
  std::vector<uint8_t> file = ReadImageFile(path);
  LoadedImage loaded;
  try {
    PeImage pe = ParsePe(file);
    if (pe.format != format) {
      throw ImageError(format == PeFormat::Pe32 ? "not a PE32 (IA32) image" : "not a PE32+ (X64) image");
    }
    // SizeOfImage is rounded up to whole 4096-byte pages, so 0x3210 becomes 0x4000.
    loaded.size = (pe.sizeOfImage + 4095) & ~4095u;
    loaded.memory = arena.Take(loaded.size, 4096);
    // The arena never sits at a link base, so the relocations always run.
    LoadPe(pe, file, {loaded.memory, loaded.size}, loaded.Base());
    loaded.entry = loaded.Base() + pe.entryRva;
  } catch (const ImageError& e) {
    // Only parse and load errors get the image path prefixed, since read errors and link-map
    // errors come from outside this try block.
    throw ImageError(path + ": " + e.what());
  }
  // An explicit map path must load. Otherwise "<image>.map" is used only when it can be opened,
  // and without one the map stays empty, so Address throws.
  if (!mapPath.empty()) {
    loaded.map = LinkMap::Load(mapPath);
  } else if (std::FILE* probe = std::fopen((path + ".map").c_str(), "r")) {
    std::fclose(probe);
    loaded.map = LinkMap::Load(path + ".map");
  }
  return loaded;
}

uint64_t LoadedImage::Address(const std::string& path, const std::string& function) const {
  if (!map) throw ImageError(path + ": no link map to find " + function + " by (none next to the image)");
  return Base() + map->Rva(function);
}

std::string LoadedImage::Describe(uint64_t address) const {
  // Addresses outside the loaded range show as plain hex. Inside it, they show as symbol+offset
  // when a map exists, or as a bare RVA.
  if (address < Base() || address - Base() >= size) return Hex(address);
  const auto rva = static_cast<uint32_t>(address - Base());
  return map ? map->Describe(rva) : "RVA " + Hex(rva);
}

std::span<uint8_t> LoadedImage::Bytes(uint64_t address, size_t length) const {
  // The span's end is checked as well as its start, so a range that begins inside the image but
  // runs past size is refused.
  if (address < Base() || address - Base() + length > size) throw ImageError("bytes outside the loaded image");
  return {memory + (address - Base()), length};
}

}  // namespace sim::image

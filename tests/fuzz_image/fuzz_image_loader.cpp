// The files --image reads: a PE image and its link map. The first byte picks
// what the rest becomes:
//
// - 0: a whole image file, as it is;
// - 1, 2: FlexIoPei.efi (PE32) or BoardSmm.efi (PE32+) as built, with the
//   rest applied as patches, so that mutations reach the fields of a real
//   image behind headers that hold together;
// - 3: a whole link map;
// - 4: the head of FlexIoPei.efi.map as built, with the rest applied as
//   patches.
//
// Property: an image is either refused by the loader, with an ImageError
// that names the field and its place ("FIELD at offset 0x...", or "at RVA
// 0x..." for relocation data in a section's zero fill), or laid out and
// relocated to a base other than its link base. Both happen before anything
// could run it, and read nothing outside the file and write nothing outside
// SizeOfImage (exact-size buffers, under AddressSanitizer). A link map is
// either refused naming its source (and the line, for a bad symbol line) or
// read, and then every name and address can be looked up.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/image/image_sim.h"
#include "tests/fuzz_check.h"

namespace {

using sim::image::ImageError;

// Images larger than this are parsed but not laid out: the shipped ones take
// a few dozen KiB, and an exact-size load area of gigabytes per input would
// only measure the host's memory.
constexpr uint32_t LargestLoadedImage = 1u << 20;

const std::vector<uint8_t>& ShippedImage(bool Pe32Plus) {
  static const std::vector<uint8_t> pei = sim::image::ReadImageFile(FLEXIO_PEI_IMAGE);
  static const std::vector<uint8_t> smm = sim::image::ReadImageFile(BOARD_SMM_IMAGE);
  return Pe32Plus ? smm : pei;
}

// The head of FlexIoPei.efi.map as built: its header lines and its first
// public symbols. The whole map has a few hundred symbols, and reading them
// all for every input would set the pace of the run.
const std::string& ShippedMapHead() {
  static const std::string head = [] {
    const std::vector<uint8_t> bytes = sim::image::ReadImageFile(FLEXIO_PEI_IMAGE ".map");
    const std::string map(bytes.begin(), bytes.end());
    size_t end = map.find("Publics by Value");
    for (int lines = 0; lines < 10 && end != std::string::npos; lines++) {
      end = map.find('\n', end + 1);
    }
    return map.substr(0, end);
  }();
  return head;
}

// Patches of three bytes, [offset low][offset high][value]. An offset with
// its top bit set lands in the first 2 KiB (the headers and the section
// table), where most of what the loader checks lives; the value 0xFF at
// offset 0xFFFF cuts the file there instead.
template <typename Bytes>
void ApplyPatches(Bytes* Target, const uint8_t* Data, size_t Size) {
  for (size_t i = 0; i + 3 <= Size && !Target->empty(); i += 3) {
    const unsigned raw = Data[i] | Data[i + 1] << 8;
    if (raw == 0xFFFF && Data[i + 2] == 0xFF) {
      Target->resize(Target->size() / 2);
      continue;
    }
    const size_t offset = raw & 0x8000 ? raw % 0x800 : raw;
    (*Target)[offset % Target->size()] = static_cast<typename Bytes::value_type>(Data[i + 2]);
  }
}

bool NamesAPlace(const std::string& Message) {
  return Message.find(" at offset 0x") != std::string::npos || Message.find(" at RVA 0x") != std::string::npos;
}

void CheckImage(const std::vector<uint8_t>& File) {
  sim::image::PeImage pe;
  try {
    pe = sim::image::ParsePe(File);
  } catch (const ImageError& e) {
    FUZZ_CHECK(NamesAPlace(e.what()));
    return;
  }
  FUZZ_CHECK(pe.sizeOfHeaders <= pe.sizeOfImage);
  for (const sim::image::PeSection& s : pe.sections) {
    FUZZ_CHECK(s.fileSize == 0 || uint64_t{s.fileOffset} + s.fileSize <= File.size());
  }
  if (pe.sizeOfImage > LargestLoadedImage) {
    return;
  }
  // Never the link base, so the relocations always run (as in the harnesses).
  const uint64_t base = pe.linkBase == 0x10000000 ? 0x20000000 : 0x10000000;
  std::vector<uint8_t> memory(pe.sizeOfImage);
  try {
    const size_t fixups = sim::image::LoadPe(pe, File, memory, base);
    FUZZ_CHECK(fixups <= pe.relocSize / 2);
  } catch (const ImageError& e) {
    FUZZ_CHECK(NamesAPlace(e.what()));
  }
}

void CheckMap(const std::string& Text) {
  sim::image::LinkMap map;
  try {
    map = sim::image::LinkMap::Parse(Text, "fuzz.map");
  } catch (const ImageError& e) {
    FUZZ_CHECK(std::strncmp(e.what(), "fuzz.map", 8) == 0);
    return;
  }
  // A few names and addresses: found or refused, never anything else.
  for (const char* name : {"FlexIoPeiEntry", "_FlexIoPeiEntry", "memset", "?", ""}) {
    if (map.Has(name)) {
      try {
        (void)map.Describe(map.Rva(name));
      } catch (const ImageError&) {
        // A plain name shared by several symbols.
      }
    }
  }
  for (uint32_t rva : {0u, 0x1000u, 0xFFFFFFFFu}) {
    FUZZ_CHECK(!map.Describe(rva).empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  const uint8_t* rest = Data + 1;
  const size_t restSize = Size - 1;
  switch (Data[0] % 5) {
    case 0:
      CheckImage(std::vector<uint8_t>(rest, rest + restSize));
      break;
    case 1:
    case 2: {
      std::vector<uint8_t> file = ShippedImage(Data[0] % 5 == 2);
      ApplyPatches(&file, rest, restSize);
      file.shrink_to_fit();  // exact size, so a read past the end is caught
      CheckImage(file);
      break;
    }
    case 3:
      CheckMap(std::string(reinterpret_cast<const char*>(rest), restSize));
      break;
    default: {
      std::string map = ShippedMapHead();
      ApplyPatches(&map, rest, restSize);
      CheckMap(map);
      break;
    }
  }
  return 0;
}

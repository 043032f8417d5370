// PE/COFF loader: both shipped images relocated to a base that is not their
// link base, and malformed variants of the IA32 image refused by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "sim/image/image_sim.h"

namespace {

using sim::image::ImageError;
using sim::image::LinkMap;
using sim::image::PeImage;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

struct Loaded {
  PeImage pe;
  LinkMap map;
  std::vector<uint8_t> memory;
  uint64_t base;

  template <class T>
  T At(uint64_t address) const {
    T v;
    std::memcpy(&v, memory.data() + (address - base), sizeof v);
    return v;
  }
  uint64_t Symbol(const std::string& name) const { return base + map.Rva(name); }
};

Loaded LoadAt(const char* path, uint64_t base) {
  std::vector<uint8_t> file = sim::image::ReadImageFile(path);
  PeImage pe = sim::image::ParsePe(file);
  std::vector<uint8_t> memory(pe.sizeOfImage);
  EXPECT_GT(sim::image::LoadPe(pe, file, memory, base), 0u);
  return {pe, LinkMap::Load(std::string(path) + ".map"), std::move(memory), base};
}

TEST(PeLoaderTest, Ia32ImagePointersFollowTheNewBase) {
  // Base 0x10000000 is far from the 0x400000 the image was linked for.
  Loaded img = LoadAt(FLEXIO_PEI_IMAGE, 0x10000000);
  ASSERT_EQ(img.pe.format, sim::image::PeFormat::Pe32);
  ASSERT_NE(img.pe.linkBase, img.base);
  // The board tables point at the port, detect-pin, output-pad and board-pin tables.
  uint64_t tables = img.Symbol("ShippedBoardTables");
  EXPECT_EQ(img.At<uint32_t>(tables + 0), img.Symbol("PortTable"));
  EXPECT_EQ(img.At<uint32_t>(tables + 8), img.Symbol("DetectPinTable"));
  EXPECT_EQ(img.At<uint32_t>(tables + 12), img.Symbol("OutputPadTable"));
  EXPECT_EQ(img.At<uint32_t>(tables + 16), img.Symbol("BoardPinTable"));
}

TEST(PeLoaderTest, X64ImagePointersFollowTheNewBase) {
  // A base above 4 GiB exercises all 64 bits of the DIR64 fix-ups.
  Loaded img = LoadAt(BOARD_SMM_IMAGE, 0x7F1234560000ull);
  ASSERT_EQ(img.pe.format, sim::image::PeFormat::Pe32Plus);
  uint64_t table = img.Symbol("StatusNameTable");
  std::vector<uint64_t> names;
  for (int i = 0; i < 4; ++i) names.push_back(img.At<uint64_t>(table + 8 * i));
  for (uint64_t p : names) {
    EXPECT_GE(p, img.base);
    EXPECT_LT(p, img.base + img.pe.sizeOfImage);
  }
  // "Success" is the first status name.
  EXPECT_STREQ(reinterpret_cast<const char*>(img.memory.data() + (names[0] - img.base)), "Success");
}

TEST(PeLoaderTest, LinkMapFindsPlainAndDecoratedNames) {
  LinkMap map = LinkMap::Load(std::string(FLEXIO_PEI_IMAGE) + ".map");
  EXPECT_EQ(map.Rva("memset"), map.Rva("_memset"));
  EXPECT_EQ(map.Rva("FlexIoConfigure"),
            map.Rva("?FlexIoConfigure@@YAIPAPAUEFI_PEI_SERVICES@@PAUEFI_PEI_NOTIFY_DESCRIPTOR@@PAX@Z"));
  EXPECT_THROW(map.Rva("NoSuchFunction"), ImageError);
}

// Where a hang stopped: the nearest symbol at or below the RVA, by its plain name.
TEST(PeLoaderTest, LinkMapNamesAnAddressByTheSymbolAtOrBelowIt) {
  LinkMap map = LinkMap::Load(std::string(FLEXIO_PEI_IMAGE) + ".map");
  const uint32_t configure = map.Rva("FlexIoConfigure");
  EXPECT_EQ(map.Describe(configure), "FlexIoConfigure+0x0");
  EXPECT_EQ(map.Describe(configure + 1), "FlexIoConfigure+0x1");
  EXPECT_EQ(map.Describe(0x10), "RVA 0x10");  // below the first symbol (the headers)
}

// A symbol line that does not read as written is refused by its line, not
// taken in part ("-1" is no address, and an RVA has 32 bits).
TEST(PeLoaderTest, LinkMapRefusesASymbolLineByNumber) {
  const std::string head = " Preferred load address is 0000000000400000\n\n  Address  Publics by Value  Rva+Base\n";
  for (const char* value : {"-1", "401000zz", "0000000500400000"}) {
    try {
      LinkMap::Parse(head + " 0001:00000000  _Entry  " + value + "  entry.obj\n", "demo.map");
      ADD_FAILURE() << value << " accepted";
    } catch (const ImageError& e) {
      EXPECT_THAT(e.what(), HasSubstr("demo.map, line 4: ")) << value;
    }
  }
}

// ----- Malformed images -------------------------------------------------------

struct Layout {
  uint32_t pe;          // offset of the PE signature
  uint32_t sections;    // offset of the section table
  uint32_t relocFile;   // file offset of the relocation directory
  PeImage image;
};

Layout LayoutOf(const std::vector<uint8_t>& file) {
  Layout l;
  std::memcpy(&l.pe, file.data() + 0x3C, 4);
  uint16_t optionalSize;
  std::memcpy(&optionalSize, file.data() + l.pe + 20, 2);
  l.sections = l.pe + 24 + optionalSize;
  l.image = sim::image::ParsePe(file);
  for (const auto& s : l.image.sections) {
    if (l.image.relocRva >= s.rva && l.image.relocRva < s.rva + s.virtualSize) {
      l.relocFile = s.fileOffset + (l.image.relocRva - s.rva);
    }
  }
  return l;
}

template <class T>
void Poke(std::vector<uint8_t>& file, size_t at, T value) {
  std::memcpy(file.data() + at, &value, sizeof value);
}

struct Malformed {
  const char* name;
  void (*mutate)(std::vector<uint8_t>& file, const Layout& l);
  const char* message;
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class MalformedImageTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedImageTest, RefusedWithTheFault) {
  std::vector<uint8_t> file = sim::image::ReadImageFile(FLEXIO_PEI_IMAGE);
  Layout layout = LayoutOf(file);
  GetParam().mutate(file, layout);
  try {
    PeImage pe = sim::image::ParsePe(file);
    std::vector<uint8_t> memory(pe.sizeOfImage);
    sim::image::LoadPe(pe, file, memory, 0x10000000);
    FAIL() << "accepted";
  } catch (const ImageError& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    EXPECT_THAT(e.what(), ContainsRegex("^[^:]+ at (offset|RVA) 0x[0-9A-F]+"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedImageTest,
    ::testing::Values(
        Malformed{"TruncatedInSections", [](auto& f, const Layout&) { f.resize(f.size() / 2); },
                  "past the end of the file"},
        Malformed{"TruncatedInHeaders", [](auto& f, const Layout&) { f.resize(100); }, "truncated image"},
        Malformed{"NoMzSignature", [](auto& f, const Layout&) { f[0] = 'X'; }, "e_magic at offset 0x0: not a PE image"},
        Malformed{"SectionPastFile",
                  [](auto& f, const Layout& l) { Poke<uint32_t>(f, l.sections + 20, 0x00100000); },
                  "section .text (file bytes 0x100000"},
        Malformed{"SectionPastImage",
                  [](auto& f, const Layout& l) { Poke<uint32_t>(f, l.sections + 12, 0x00100000); },
                  "lies outside the image"},
        Malformed{"MachineMismatch", [](auto& f, const Layout& l) { Poke<uint16_t>(f, l.pe + 4, 0x8664); },
                  "does not match a PE32 optional header"},
        Malformed{"HeadersWithoutSectionTable",
                  // Headers of no size, in an image of no size.
                  [](auto& f, const Layout& l) {
                    Poke<uint32_t>(f, l.pe + 24 + 56, 0);
                    Poke<uint32_t>(f, l.pe + 24 + 60, 0);
                  },
                  "do not hold the headers and the section table"},
        Malformed{"RelocsStrippedButMoved",
                  [](auto& f, const Layout& l) { Poke<uint16_t>(f, l.pe + 22, 0x0103); },
                  "Characteristics at offset"},
        Malformed{"RelocBlockPastDirectory",
                  [](auto& f, const Layout& l) { Poke<uint32_t>(f, l.relocFile + 4, 0x10000); },
                  "end inside the directory"},
        Malformed{"RelocBlockShorterThanHeader",
                  [](auto& f, const Layout& l) { Poke<uint32_t>(f, l.relocFile + 4, 4); }, "at least 8"},
        Malformed{"RelocBlockPastSection",
                  // The block's page moved to the last page of .text, whose
                  // fix-ups then reach beyond the section's end.
                  [](auto& f, const Layout& l) {
                    const auto& text = l.image.sections[0];
                    Poke<uint32_t>(f, l.relocFile, (text.rva + text.virtualSize - 1) & ~0xFFFu);
                    Poke<uint16_t>(f, l.relocFile + 8, 0x3FFE);
                  },
                  "past the end of its section"},
        Malformed{"UnknownRelocType",
                  [](auto& f, const Layout& l) {
                    uint16_t entry;
                    std::memcpy(&entry, f.data() + l.relocFile + 8, 2);
                    Poke<uint16_t>(f, l.relocFile + 8, static_cast<uint16_t>((entry & 0x0FFF) | 0xA000));
                  },
                  "relocation type 10"},
        Malformed{"RelocDirectoryOutsideSections",
                  [](auto& f, const Layout& l) {
                    Poke<uint32_t>(f, l.pe + 24 + 96 + 8 * 5, 0x00F00000);
                  },
                  "does not lie inside one section"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

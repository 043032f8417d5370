// Device path to text and text to device path inside BoardSmm.efi, called by
// address, against the host build on the same inputs: same status, same text
// or binary path, same bad offset or error position, and the same pool
// traffic, with every block given back to the pool it came from.
//
// Both builds allocate from one simulated SMM environment: the host build
// through its own driver state, the image through the driver state its own
// entry point filled in (start-up chain run in the emulator first).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "fuzz_devpath_input.h"
#include "sim/image/image_sim.h"
#include "sim/smm/smm_sim.h"
#include "smm/devpath_parse/devpath_from_text.h"
#include "smm/devpath_text/devpath_to_text.h"
#include "tests/devpath_corpus/devpath_corpus.h"

namespace {

// Layout of the harness's scratch memory.
constexpr size_t kInputAt = 0;            // path bytes or UCS-2 text
constexpr size_t kInputBytes = 0xF0000;
constexpr size_t kResultAt = 0xF0000;     // CHAR16* or node pointer returned through an argument
constexpr size_t kBadOffsetAt = 0xF0008;  // UINTN
constexpr size_t kPathSizeAt = 0xF0010;   // UINTN
constexpr size_t kErrorAt = 0xF0020;      // PathTextError
constexpr uint64_t kUntouched = 0xA5A5A5A5A5A5A5A5ull;

enum class Kind { PathToText, NodeToText, PathFromText, NodeFromText };

const char* Name(Kind k) {
  switch (k) {
    case Kind::PathToText: return "DevicePathToText";
    case Kind::NodeToText: return "DeviceNodeToText";
    case Kind::PathFromText: return "DevicePathFromText";
    case Kind::NodeFromText: return "DeviceNodeFromText";
  }
  return "?";
}

// One call: bytes for the to-text side, UCS-2 text for the from-text side.
struct Call {
  Kind kind;
  std::vector<uint8_t> bytes = {};
  std::u16string text = {};
  bool displayOnly = false;
  bool shortcuts = false;
  bool absentInput = false;   // pass no path / text
  bool absentResult = false;  // pass no place for the text
  size_t size = SIZE_MAX;     // to-text Size argument; SIZE_MAX: bytes.size()
};

std::string Describe(const Call& c) {
  std::ostringstream os;
  os << Name(c.kind);
  if (c.kind == Kind::PathToText || c.kind == Kind::NodeToText) {
    os << " (display " << c.displayOnly << ", shortcuts " << c.shortcuts << ") on";
    for (size_t i = 0; i < c.bytes.size() && i < 96; ++i) {
      os << ' ' << std::hex << std::uppercase << (c.bytes[i] >> 4) << (c.bytes[i] & 15) << std::dec;
    }
    if (c.bytes.size() > 96) os << " ... (" << c.bytes.size() << " bytes)";
  } else {
    os << " on \"";
    for (size_t i = 0; i < c.text.size() && i < 200; ++i) os << (c.text[i] < 0x80 ? char(c.text[i]) : '?');
    os << (c.text.size() > 200 ? "...\"" : "\"");
  }
  return os.str();
}

// What one call left behind, comparable between the builds.
struct Outcome {
  uint64_t status = 0;                 // to-text status; from-text: whether a block came back
  std::string result;                  // "untouched", "none", or the returned block's contents
  uint64_t badOffset = 0;              // to-text BadOffset / from-text error position (raw slot)
  uint64_t pathSize = 0;               // from-text PathSize slot (raw)
  unsigned fault = 0;                  // from-text error fault (raw byte)
  std::vector<std::string> pool;       // the call's pool traffic, blocks by allocation order
  std::vector<std::string> problems;   // leaks, foreign frees, wrong pool, environment faults

  bool operator==(const Outcome& o) const {
    return status == o.status && result == o.result && badOffset == o.badOffset && pathSize == o.pathSize &&
           fault == o.fault && pool == o.pool;
  }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "status 0x" << std::hex << o.status << ", bad offset/position 0x" << o.badOffset << ", path size 0x"
     << o.pathSize << std::dec << ", fault " << o.fault << "\n    result: " << o.result << "\n    pool:";
  for (const auto& p : o.pool) os << " [" << p << "]";
  for (const auto& p : o.problems) os << "\n    problem: " << p;
  return os;
}

class DevicePathDifferentialTest : public ::testing::Test {
 protected:
  DevicePathDifferentialTest() {
    // The host build's driver state, as its start-up chain leaves it.
    sim::LoadBoardSmm(env);
    image.emplace(env, BOARD_SMM_IMAGE);
    // The image's own driver state, from its own entry point.
    EXPECT_EQ(image->CallEntry(), EFI_SUCCESS);
    scratch = image->Scratch();
  }
  ~DevicePathDifferentialTest() override {
    image.reset();
    sim::UnloadBoardSmm();
  }

  uint8_t* At(size_t offset) { return scratch.data() + offset; }
  uint64_t Addr(size_t offset) { return reinterpret_cast<uint64_t>(At(offset)); }
  uint64_t Slot(size_t offset) {
    uint64_t v;
    std::memcpy(&v, At(offset), 8);
    return v;
  }

  // Puts the input in place and presets every output slot.
  void Prepare(const Call& c) {
    if (c.kind == Kind::PathToText || c.kind == Kind::NodeToText) {
      EXPECT_LE(c.bytes.size(), kInputBytes);
      if (!c.bytes.empty()) std::memcpy(At(kInputAt), c.bytes.data(), c.bytes.size());
    } else {
      EXPECT_LT(2 * (c.text.size() + 1), kInputBytes);
      std::memcpy(At(kInputAt), c.text.c_str(), 2 * (c.text.size() + 1));
    }
    std::memset(At(kResultAt), 0xA5, kErrorAt + sizeof(PathTextError) - kResultAt);
  }

  uint64_t RunHost(const Call& c) {
    const VOID* input = c.absentInput ? nullptr : At(kInputAt);
    const auto* text = static_cast<const CHAR16*>(input);
    auto** out = c.absentResult ? nullptr : reinterpret_cast<CHAR16**>(At(kResultAt));
    const UINTN size = c.size == SIZE_MAX ? c.bytes.size() : c.size;
    auto* bad = reinterpret_cast<UINTN*>(At(kBadOffsetAt));
    auto* error = reinterpret_cast<PathTextError*>(At(kErrorAt));
    switch (c.kind) {
      case Kind::PathToText: return DevicePathToText(input, size, c.displayOnly, c.shortcuts, out, bad);
      case Kind::NodeToText: return DeviceNodeToText(input, size, c.displayOnly, c.shortcuts, out, bad);
      case Kind::PathFromText:
        return reinterpret_cast<uint64_t>(DevicePathFromText(text, reinterpret_cast<UINTN*>(At(kPathSizeAt)), error));
      case Kind::NodeFromText: return reinterpret_cast<uint64_t>(DeviceNodeFromText(text, error));
    }
    return 0;
  }

  uint64_t RunImage(const Call& c) {
    const uint64_t input = c.absentInput ? 0 : Addr(kInputAt);
    const uint64_t out = c.absentResult ? 0 : Addr(kResultAt);
    const uint64_t size = c.size == SIZE_MAX ? c.bytes.size() : c.size;
    switch (c.kind) {
      case Kind::PathToText:
      case Kind::NodeToText:
        return image->Call(Name(c.kind), {input, size, c.displayOnly, c.shortcuts, out, Addr(kBadOffsetAt)});
      case Kind::PathFromText: return image->Call(Name(c.kind), {input, Addr(kPathSizeAt), Addr(kErrorAt)});
      case Kind::NodeFromText: return image->Call(Name(c.kind), {input, Addr(kErrorAt)});
    }
    return 0;
  }

  // Runs the call in one build, reads what it returned, gives the returned
  // block back through the same build's PoolFree, and describes the pool
  // traffic of the whole exchange.
  Outcome Run(const Call& c, bool inImage) {
    Prepare(c);
    env.FailSmmAllocationsAfter(refuseAfter);
    const size_t firstCall = env.PoolCalls().size();
    const size_t liveBefore = env.Leaks().size();
    Outcome o;
    const uint64_t returned = inImage ? RunImage(c) : RunHost(c);
    const bool toText = c.kind == Kind::PathToText || c.kind == Kind::NodeToText;
    const uint64_t block = toText ? Slot(kResultAt) : returned;
    o.status = toText ? returned : returned != 0;
    o.badOffset = toText ? Slot(kBadOffsetAt) : Slot(kErrorAt + offsetof(PathTextError, Position));
    o.pathSize = Slot(kPathSizeAt);
    o.fault = *At(kErrorAt + offsetof(PathTextError, Fault));
    if (block == kUntouched) {
      o.result = "untouched";
    } else if (block == 0) {
      o.result = "none";
    } else {
      const auto* bytes = reinterpret_cast<const uint8_t*>(block);
      const std::optional<size_t> blockSize = env.LiveBlockSize(bytes);
      size_t length = 0;
      if (!blockSize) {
        o.problems.push_back("the returned block is not a live pool block");
      } else if (toText) {
        const auto* chars = reinterpret_cast<const CHAR16*>(bytes);
        while (2 * (length + 1) <= *blockSize && chars[length] != 0) ++length;
        if (2 * (length + 1) > *blockSize) o.problems.push_back("text without its terminator in its block");
        length *= 2;
      } else {
        const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes);
        length = c.kind == Kind::PathFromText ? o.pathSize : DeviceNodeLength(node);
        if (length > *blockSize) o.problems.push_back("result longer than its block");
      }
      if (blockSize) o.result.assign(reinterpret_cast<const char*>(bytes), std::min(length, *blockSize));
      const uint64_t freed = inImage ? image->Call("PoolFree", {block})
                                     : PoolFree(reinterpret_cast<VOID*>(block));
      if (freed != EFI_SUCCESS) o.problems.push_back("PoolFree of the result failed");
    }
    env.FailSmmAllocationsAfter(SIZE_MAX);
    Traffic(firstCall, o);
    if (env.Leaks().size() != liveBefore) o.problems.push_back("blocks left allocated");
    for (const auto& f : env.TakeFaults()) o.problems.push_back(f);
    return o;
  }

  // The pool calls from `first` on, blocks named by the order of their
  // allocation; a block freed twice, to the other pool, or never is a problem.
  void Traffic(size_t first, Outcome& o) {
    const auto& calls = env.PoolCalls();
    std::map<const VOID*, std::pair<size_t, sim::PoolService>> live;
    size_t allocations = 0;
    for (size_t i = first; i < calls.size(); ++i) {
      const sim::PoolCall& c = calls[i];
      std::ostringstream line;
      line << sim::PoolServiceName(c.Service);
      if (c.Service == sim::PoolService::SmmAllocatePool || c.Service == sim::PoolService::AllocatePool) {
        line << ' ' << c.Size;
        if (!EFI_ERROR(c.Status)) live[c.Block] = {allocations, c.Service};
        line << " #" << allocations++;
      } else if (auto it = live.find(c.Block); it != live.end()) {
        line << " #" << it->second.first;
        const bool smm = c.Service == sim::PoolService::SmmFreePool;
        if (smm != (it->second.second == sim::PoolService::SmmAllocatePool)) {
          o.problems.push_back("block #" + std::to_string(it->second.first) + " freed to the other pool");
        }
        live.erase(it);
      } else {
        line << " foreign";
        o.problems.push_back("free of a block not allocated by this call");
      }
      line << " -> 0x" << std::hex << c.Status;
      o.pool.push_back(line.str());
    }
    for (const auto& [block, info] : live) {
      o.problems.push_back("block #" + std::to_string(info.first) + " never freed");
    }
  }

  // Runs the call in both builds; "" when they agree and the pools are clean,
  // else a description of the difference.
  std::string Mismatch(const Call& c) {
    Outcome host, img;
    try {
      host = Run(c, false);
      img = Run(c, true);
    } catch (const sim::image::ImageFault& e) {
      return Describe(c) + ": the image faulted: " + e.what();
    }
    if (host == img && host.problems.empty() && img.problems.empty()) return "";
    std::ostringstream os;
    os << Describe(c) << "\n  host:  " << host << "\n  image: " << img;
    return os.str();
  }

  // First mismatch among the calls, or "".
  std::string FirstMismatch(const std::vector<Call>& calls) {
    for (const Call& c : calls) {
      if (std::string m = Mismatch(c); !m.empty()) return m;
    }
    return "";
  }

  // The host build's text of a node or path (both flags off), for feeding
  // the from-text side with well-formed text.
  std::u16string HostText(const std::vector<uint8_t>& bytes, Kind kind) {
    CHAR16* text = nullptr;
    const EFI_STATUS status = kind == Kind::NodeToText
                                  ? DeviceNodeToText(bytes.data(), bytes.size(), FALSE, FALSE, &text, nullptr)
                                  : DevicePathToText(bytes.data(), bytes.size(), FALSE, FALSE, &text, nullptr);
    if (EFI_ERROR(status)) return u"";
    std::u16string s(text);
    PoolFree(text);
    return s;
  }

  // Every call the corpus gives: each path whole and node by node, to text in
  // all four flag combinations, and its text and each node's text back.
  std::vector<Call> CorpusCalls() {
    std::vector<Call> calls;
    for (const auto& path : devpath_corpus::Paths()) {
      const std::vector<uint8_t> bytes = devpath_corpus::Bytes(path);
      for (int flags = 0; flags < 4; ++flags) {
        calls.push_back({Kind::PathToText, bytes, {}, (flags & 1) != 0, (flags & 2) != 0});
      }
      calls.push_back({Kind::PathFromText, {}, devpath_corpus::Text16(path)});
      for (size_t at = 0; at + 4 <= bytes.size();) {
        const size_t length = bytes[at + 2] | bytes[at + 3] << 8;
        std::vector<uint8_t> node(bytes.begin() + at, bytes.begin() + at + length);
        calls.push_back({Kind::NodeToText, node, {}, true, true});
        calls.push_back({Kind::NodeToText, node});
        calls.push_back({Kind::NodeFromText, {}, HostText(node, Kind::NodeToText)});
        at += length;
      }
    }
    return calls;
  }

  sim::SmmEnvironment env;
  std::optional<sim::image::SmmImageHarness> image;
  std::span<uint8_t> scratch;
  std::mt19937_64 rng{0xD3F1CE};
  size_t refuseAfter = SIZE_MAX;  // allocations each build's run gets before the pool refuses
};

TEST_F(DevicePathDifferentialTest, CorpusGivesTheHostResults) { EXPECT_EQ(FirstMismatch(CorpusCalls()), ""); }

TEST_F(DevicePathDifferentialTest, GeneratedNodesOfEveryConverterAndParserGiveTheHostResults) {
  // The length each parser gives its node with no parameters is the length
  // the node kind's converter expects; around it lie the short nodes and the
  // nodes with trailing bytes.
  std::map<std::pair<UINT8, UINT8>, size_t> usualLength;
  for (UINTN i = 0; i < NodeParserCount; ++i) {
    std::u16string text = std::u16string(NodeParserTable[i].Name) + u"()";
    if (EFI_DEVICE_PATH_PROTOCOL* node = DeviceNodeFromText(text.c_str(), nullptr)) {
      usualLength.emplace(std::make_pair(node->Type, node->SubType), DeviceNodeLength(node));
      PoolFree(node);
    }
  }

  std::vector<Call> calls;
  std::vector<uint8_t> mixedPath;
  for (UINTN row = 0; row < NodeConverterRowCount; ++row) {
    const NodeConverterRow& r = NodeConverterTable[row];
    const auto known = usualLength.find({r.Type, r.SubType});
    const size_t usual = known != usualLength.end() ? known->second : 24;
    for (size_t length : {usual, usual, usual - 1, usual + 1 + rng() % 40, 4 + rng() % usual, size_t{4}}) {
      length = std::max<size_t>(length, 4);
      std::vector<uint8_t> node(length);
      for (auto& b : node) b = static_cast<uint8_t>(rng());
      node[0] = r.Type;
      node[1] = r.SubType;
      node[2] = static_cast<uint8_t>(length);
      node[3] = static_cast<uint8_t>(length >> 8);
      calls.push_back({Kind::NodeToText, node, {}, rng() % 2 == 0, rng() % 2 == 0});
      // The host's text of the node: well-formed parameters for its parser.
      calls.push_back({Kind::NodeFromText, {}, HostText(node, Kind::NodeToText)});
      if (rng() % 3 == 0) mixedPath.insert(mixedPath.end(), node.begin(), node.end());
      if (rng() % 16 == 0) mixedPath.insert(mixedPath.end(), {EndDevicePathType, EndInstanceSubType, 4, 0});
    }
  }
  mixedPath.insert(mixedPath.end(), {EndDevicePathType, EndEntireSubType, 4, 0});
  calls.push_back({Kind::PathToText, mixedPath, {}, false, true});
  calls.push_back({Kind::PathToText, mixedPath, {}, true, false});
  calls.push_back({Kind::PathFromText, {}, HostText(mixedPath, Kind::PathToText)});

  // Every parser name on parameters drawn from the characters, keywords and
  // forms the parsers branch on.
  const std::u16string pieces[] = {u"0", u"1", u"0x1F", u"65535", u"0xFFFFFFFFFFFFFFFF", u"99999999999999999999",
                                   u"12345678-9ABC-DEF0-1122-334455667788", u"192.168.0.1", u"fe80::1",
                                   u"00112233445566", u"abc", u" ", u"", u"\u00E9"};
  for (UINTN i = 0; i < NodeParserCount; ++i) {
    for (int n = 0; n < 3; ++n) {
      std::u16string text = NodeParserTable[i].Name;
      text += u'(';
      for (int p = rng() % 9; p > 0; --p) {
        switch (rng() % 3) {
          case 0: text += pieces[rng() % std::size(pieces)]; break;
          case 1: text += DevpathKeywords[rng() % DevpathKeywordCount]; break;
          default: text += DevpathAlphabet[rng() % DevpathAlphabetSize];
        }
        if (p > 1) text += u',';
      }
      text += u')';
      calls.push_back({Kind::NodeFromText, {}, text});
    }
  }
  EXPECT_EQ(FirstMismatch(calls), "");
}

std::vector<uint8_t> Node(UINT8 type, UINT8 subType, size_t length, uint8_t fill = 0x11) {
  std::vector<uint8_t> n(length < 4 ? 4 : length, fill);
  n[0] = type;
  n[1] = subType;
  n[2] = static_cast<uint8_t>(length);
  n[3] = static_cast<uint8_t>(length >> 8);
  return n;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(DevicePathDifferentialTest, MalformedInputsGiveTheHostStatusAndOffset) {
  const auto pci = Node(1, 1, 6);
  const auto end = Node(EndDevicePathType, EndEntireSubType, 4);
  // A vendor node (its data prints as hex) and a file path node of the
  // greatest Length a node can state.
  auto vendor = Node(1, 4, 0xFFFF, 0x5A);
  auto file = Node(4, 4, 0xFFFF, 0x41);
  for (size_t i = 4; i + 1 < file.size(); i += 2) file[i + 1] = 0;
  std::vector<Call> calls = {
      {Kind::PathToText, {}},                                          // nothing, no end node
      {Kind::PathToText, {}, {}, false, false, true, false, 8},        // no path but a size
      {Kind::PathToText, end, {}, false, false, false, true},          // no place for the text
      {Kind::PathToText, {0x01, 0x01, 0x06}},                          // header cut short
      {Kind::PathToText, Join({pci, {0x01, 0x01}})},                   // second header cut short
      {Kind::PathToText, Join({pci, Node(1, 1, 0), end})},             // Length 0 after a good node
      {Kind::PathToText, Join({pci, Node(1, 1, 3), end})},             // Length below the header
      {Kind::PathToText, Join({pci, Node(1, 1, 40)})},                 // Length past the buffer
      {Kind::PathToText, Join({pci, pci})},                            // no end node
      {Kind::PathToText, Join({pci, end, {0xFF, 0xFF}})},              // bytes after the end are ignored
      {Kind::PathToText, Join({pci, Node(EndDevicePathType, EndInstanceSubType, 4), end})},
      {Kind::PathToText, Join({Node(EndDevicePathType, 0x42, 4), end})},  // unknown end subtype
      {Kind::PathToText, Join({Node(0x33, 0x01, 9), end})},            // unknown type
      {Kind::PathToText, Join({vendor, end})},
      {Kind::PathToText, Join({file, end})},
      {Kind::NodeToText, {0x01, 0x01, 0x03}},                          // shorter than a header
      {Kind::NodeToText, Join({pci, end})},                            // Length is not the size
      {Kind::NodeToText, Node(1, 1, 2)},                               // Length below the header
      {Kind::NodeToText, end},
      {Kind::NodeToText, {}, {}, false, false, true, false, 6},        // no node
      {Kind::NodeToText, Node(1, 1, 5)},                               // PCI one byte short
      {Kind::NodeToText, vendor},
      {Kind::NodeToText, file},
      {Kind::PathFromText, {}, u"", false, false, true},               // no text
      {Kind::NodeFromText, {}, u"", false, false, true},
      {Kind::PathFromText, {}, u""},
      {Kind::NodeFromText, {}, u""},
      {Kind::PathFromText, {}, u"PciRoot(0x0)/Pci(0x1,0x0"},            // "(" never closed
      {Kind::PathFromText, {}, u"PciRoot(0x0))/Pci(0x1,0x0)"},          // ")" without "("
      {Kind::NodeFromText, {}, u")("},
      {Kind::PathFromText, {}, u"Pci(0x1,(0x2)),,//Pci(0x2)x/,"},       // nesting, empty nodes, not a Name(params)
      {Kind::PathFromText, {}, u"NoSuchNode(1)/\\EFI\\BOOT"},            // unknown names become file paths
      {Kind::PathFromText, {}, u"Dns()"},                               // refused by its parser
      {Kind::NodeFromText, {}, u"Dns()"},
      {Kind::PathFromText, {}, u"Pci(0,0)/" + std::u16string(32765, u'f')},  // file path node too long
      {Kind::NodeFromText, {}, std::u16string(32764, u'f')},            // the longest one that fits
      {Kind::NodeFromText, {}, u"VenHw(12345678-9ABC-DEF0-1122-334455667788," + std::u16string(131062, u'a') + u")"},
  };
  // Fuzz-alphabet text, where unbalanced and odd text is common.
  for (int i = 0; i < 60; ++i) {
    std::vector<uint8_t> raw(rng() % 48);
    for (auto& b : raw) b = static_cast<uint8_t>(rng());
    calls.push_back({i % 2 ? Kind::NodeFromText : Kind::PathFromText, {}, MakeDevpathText(raw.data(), raw.size())});
  }
  EXPECT_EQ(FirstMismatch(calls), "");
}

TEST_F(DevicePathDifferentialTest, PoolRefusalsGiveTheHostStatusAndFreeEverything) {
  // The pool refuses from the k-th allocation on, for every k up to the
  // allocations the conversion needs.
  const auto& path = devpath_corpus::Paths()[4];  // the longest: HTTP boot over IPv6
  const Call calls[] = {{Kind::PathToText, devpath_corpus::Bytes(path)},
                        {Kind::PathFromText, {}, devpath_corpus::Text16(path)}};
  for (const Call& c : calls) {
    const size_t before = env.PoolCalls().size();
    ASSERT_EQ(Mismatch(c), "");
    size_t allocations = 0;  // by both builds
    for (size_t i = before; i < env.PoolCalls().size(); ++i) {
      allocations += env.PoolCalls()[i].Service == sim::PoolService::SmmAllocatePool;
    }
    allocations /= 2;
    ASSERT_GT(allocations, 0u);
    for (size_t k = 0; k < allocations; ++k) {
      refuseAfter = k;
      const std::string m = Mismatch(c);
      refuseAfter = SIZE_MAX;
      ASSERT_EQ(m, "") << "pool refusing from allocation " << k;
    }
  }
}

TEST_F(DevicePathDifferentialTest, PlantedTableFaultsInTheImageAreCaught) {
  const std::vector<Call> corpus = CorpusCalls();
  // The ACPI row pointing at the extended ACPI converter: every corpus path
  // but one starts with an ACPI node. (The first row is no use here: the
  // compiler knows its converter and never reads that slot.)
  {
    auto* table = reinterpret_cast<NodeConverterRow*>(image->Bytes(image->Address("NodeConverterTable"),
                                                                   sizeof(NodeConverterTable)).data());
    auto row = [&](UINT8 type, UINT8 subType) {
      return std::find_if(table, table + NodeConverterRowCount,
                          [&](const NodeConverterRow& r) { return r.Type == type && r.SubType == subType; });
    };
    NodeConverterRow* acpi = row(AcpiDevicePathType, 1);
    ASSERT_NE(acpi, table + NodeConverterRowCount);
    const NodeConverter original = acpi->Converter;
    acpi->Converter = row(AcpiDevicePathType, 2)->Converter;
    EXPECT_THAT(FirstMismatch(corpus), ::testing::StartsWith("DevicePathToText"));
    acpi->Converter = original;
  }
  // "Pci" and "PcCard" with their parsers swapped.
  {
    auto* table = reinterpret_cast<NodeParserEntry*>(image->Bytes(image->Address("NodeParserTable"),
                                                                  sizeof(NodeParserEntry) * 4).data());
    ASSERT_EQ(std::u16string(table[2].Name), u"Pci");
    std::swap(table[2].Parser, table[3].Parser);
    EXPECT_THAT(FirstMismatch(corpus), ::testing::StartsWith("DevicePathFromText"));
    std::swap(table[2].Parser, table[3].Parser);
  }
}

}  // namespace

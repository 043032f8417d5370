// Fixture of the text-to-device-path tests: a loaded SMM environment so the
// pool works, and helpers that parse a node text and hand back its bytes.
// A test fails on any pool fault or any block left allocated.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/smm/smm_sim.h"
#include "smm/devpath_parse/devpath_from_text.h"
#include "smm/text_parse/text_parse.h"
#include "tests/devpath_corpus/devpath_corpus.h"
#include "tests/smm_env_fixture.h"

using Bytes = std::vector<uint8_t>;

// Bytes written as hex digits; spaces are only for the reader.
inline Bytes HexBytes(const std::string& HexText) { return devpath_corpus::HexBytes(HexText.c_str()); }

inline std::string Narrow(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

class DevpathParseTest : public SmmEnvironmentTest {
 protected:
  void SetUp() override { sim::LoadBoardSmm(env); }

  // Copies a pool node's bytes and frees it; nullopt for NULL.
  static std::optional<Bytes> Take(EFI_DEVICE_PATH_PROTOCOL* Node) {
    if (Node == nullptr) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(Node);
    Bytes bytes(p, p + DeviceNodeLength(Node));
    PoolFree(Node);
    return bytes;
  }

  // One node text such as u"Pci(0x1F,0x2)", through the parser table.
  static std::optional<Bytes> Node(const std::u16string& Text) { return Take(DeviceNodeFromText(Text.c_str(), nullptr)); }

  // A parser called directly on a writable copy of its parameter list.
  static std::optional<Bytes> Call(NodeParser Parser, const std::u16string& Params) {
    std::u16string copy = Params;
    return Take(Parser(copy.data()));
  }
};

// Node text and the whole node expected (header included), or NULL.
struct NodeCase {
  std::u16string Text;
  std::optional<Bytes> Expected;
};

inline void PrintTo(const NodeCase& c, std::ostream* os) { *os << Narrow(c.Text); }

// Table-driven node test: each case parses its text and compares bytes.
class NodeCaseTest : public DevpathParseTest, public ::testing::WithParamInterface<NodeCase> {};

#define NODE_CASES(suite, ...)                                      \
  class suite : public NodeCaseTest {};                             \
  TEST_P(suite, Bytes) { EXPECT_EQ(Node(GetParam().Text), GetParam().Expected); } \
  INSTANTIATE_TEST_SUITE_P(Cases, suite, ::testing::Values(__VA_ARGS__))

inline NodeCase N(const std::u16string& Text, const std::string& Hex) { return {Text, HexBytes(Hex)}; }
// Count zero bytes as hex digits, for long zero-filled fields.
inline std::string Zeros(size_t Count) { return std::string(2 * Count, '0'); }
inline NodeCase Refused(const char16_t* Text) { return {Text, std::nullopt}; }

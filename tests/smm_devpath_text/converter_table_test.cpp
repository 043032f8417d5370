// The converter table and the generic type names.
#include <set>

#include "tests/smm_devpath_text/devpath_text_fixture.h"

namespace {

// Rows before NodeConverterRowCount must each have a converter. A repeated (Type, SubType) fails,
// because set::insert then returns false.
TEST(NodeConverterTable, FortyNineUniqueRowsThenTheZeroRow) {
  std::set<std::pair<int, int>> seen;
  for (UINTN i = 0; i < NodeConverterRowCount; i++) {
    const NodeConverterRow& row = NodeConverterTable[i];
    ASSERT_NE(row.Converter, nullptr) << "row " << i;
    EXPECT_TRUE(seen.insert({row.Type, row.SubType}).second) << "row " << i << " repeats its kind";
  }
  // The row at index NodeConverterRowCount is the terminator: all zero and with no converter.
  const NodeConverterRow& last = NodeConverterTable[NodeConverterRowCount];
  EXPECT_EQ(last.Type, 0);
  EXPECT_EQ(last.SubType, 0);
  EXPECT_EQ(last.Converter, nullptr);
}

TEST(NodeConverterTable, RowsInTableOrder) {
  // The order is not sorted by subtype; for example, 3/21 comes before 3/4. This list has 49
  // entries.
  const std::vector<std::pair<int, int>> order = {
      {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},  {1, 6},  {2, 1},  {2, 2},  {2, 3},  {3, 1},
      {3, 2},  {3, 3},  {3, 21}, {3, 22}, {3, 23}, {3, 25}, {3, 26}, {3, 29}, {3, 4},  {3, 5},
      {3, 16}, {3, 17}, {3, 15}, {3, 18}, {3, 6},  {3, 11}, {3, 12}, {3, 13}, {3, 9},  {3, 14},
      {3, 10}, {3, 19}, {3, 20}, {3, 31}, {3, 24}, {3, 27}, {3, 28}, {3, 30}, {4, 1},  {4, 2},
      {4, 3},  {4, 5},  {4, 4},  {4, 7},  {4, 6},  {4, 8},  {4, 9},  {5, 1},  {0x7F, 1}};
  ASSERT_EQ(order.size(), NodeConverterRowCount);
  for (UINTN i = 0; i < order.size(); i++) {
    const std::pair<int, int> kind(NodeConverterTable[i].Type, NodeConverterTable[i].SubType);
    EXPECT_EQ(kind, order[i]) << "row " << i + 1;
  }
}

// The vendor subtypes of the hardware, messaging and media types resolve to one converter.
TEST(NodeConverterTable, VendorRowsShareOneConverter) {
  EXPECT_EQ(FindNodeConverter(1, 4), VendorNodeToText);
  EXPECT_EQ(FindNodeConverter(3, 10), VendorNodeToText);
  EXPECT_EQ(FindNodeConverter(4, 3), VendorNodeToText);
}

TEST(NodeConverterTable, KindsWithoutARow) {
  // Kinds with no row give nullptr. This includes end-of-entire 7F/FF, since only end-instance
  // 7F/01 has a row, and the zero terminator, which is never matched.
  for (auto [type, subType] : std::vector<std::pair<int, int>>{
           {3, 7}, {3, 8}, {3, 32}, {3, 0xFF}, {0x7F, 0xFF}, {0, 0}, {6, 1}, {1, 0}}) {
    EXPECT_EQ(FindNodeConverter(type, subType), nullptr) << type << "/" << subType;
  }
}

TEST(NodeTypeNameTable, FiveNamesThenTheEndRow) {
  const std::vector<std::pair<int, std::u16string>> names = {
      {1, u"HardwarePath"}, {2, u"AcpiPath"}, {3, u"Msg"}, {4, u"MediaPath"}, {5, u"BbsPath"}};
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(NodeTypeNameTable[i].Type, names[i].first);
    EXPECT_EQ(std::u16string(NodeTypeNameTable[i].Name), names[i].second);
  }
  // Index 5 ends the name table with type 0 and a null name.
  EXPECT_EQ(NodeTypeNameTable[5].Type, 0);
  EXPECT_EQ(NodeTypeNameTable[5].Name, nullptr);
}

}  // namespace

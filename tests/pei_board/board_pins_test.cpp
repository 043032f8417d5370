// Board pad programming: the exact order of pad configurations with the
// shipped tables, group handling by position, Super I/O pins, empty tables.
#include <gtest/gtest.h>

#include <vector>

#include "board_side_fixture.h"

namespace {

using board_test::PadCfgKind;
using board_test::PadConfigured;

constexpr PadCfgKind S = PadCfgKind::Sense;
constexpr PadCfgKind G = PadCfgKind::Group;

class BoardPinsTest : public board_test::BoardSideTest {};

TEST_F(BoardPinsTest, ShippedTablesConfigurePadsInOrder) {
  Run([] { ProgramBoardPins(); });
  EXPECT_EQ(PadConfigurations(), (std::vector<PadConfigured>{
                                     {0x030A0000, S}, {0x030A0001, S}, {0x030A0001, S},
                                     {0x030A0007, S}, {0x030A0008, S}, {0x030A0008, S},
                                     {0x03040000, S}, {0x03040000, S},
                                     {0x03040000, G}, {0x03040001, G}, {0x03040002, G}, {0x03050000, G},
                                     {0x030A0000, S}, {0x030A0001, S}, {0x030A0001, S},
                                     {0x030A0007, S}, {0x030A0008, S}, {0x030A0008, S},
                                     {0x030A0007, S}, {0x030A0008, S}, {0x030A0008, S},
                                 }));
  EXPECT_FALSE(TouchedSuperIo());
  for (uint32_t pad : {0x030A0000u, 0x030A0001u, 0x030A0007u, 0x030A0008u}) {
    EXPECT_EQ(board_test::ClassifyDword0(pads->PadDword(pad, 0)), S) << std::hex << pad;
  }
  for (uint32_t pad : {0x03040000u, 0x03040001u, 0x03040002u, 0x03050000u}) {
    EXPECT_EQ(board_test::ClassifyDword0(pads->PadDword(pad, 0)), G) << std::hex << pad;
  }
}

TEST_F(BoardPinsTest, GroupSelectionDependsOnPositionAndTable) {
  // Detect table: group B pad third brings both B pads; a group pad first is
  // a plain pin; a Super I/O pin is configured to sense. Board table: a
  // group pad third is configured alone.
  static const DetectPinRecord detect[] = {{1, {0x03050001, 0x00000022, 0x03050002}}, {0xFF, {}}};
  static const BoardPinRecord boardPins[] = {{3, {0x03040001, 0x030A0000, 0x03040002}}, {0xFF, {}}};
  static const OutputPadRecord outputs[] = {{0xFF, {}}};
  const BoardTables tables = {PortTable, 6, detect, outputs, boardPins};
  sio->SetGpioRegister(0xC9, 0xFF);
  Run([&] { ProgramBoardPinsIn(&tables); });
  EXPECT_EQ(PadConfigurations(), (std::vector<PadConfigured>{
                                     {0x03050001, S},
                                     {0x03050001, G}, {0x03050002, G},
                                     {0x03040001, S}, {0x030A0000, S}, {0x03040002, G},
                                 }));
  EXPECT_EQ(sio->GpioRegister(0xC9) & 0x04, 0) << "pin 0x22 (set 2, bit 2) now senses";
  EXPECT_EQ(sio->Entries(), 1u);
}

TEST_F(BoardPinsTest, EmptyTablesDoNothing) {
  static const DetectPinRecord detect[] = {{0xFF, {0x030A0000, 0x030A0001, 0x030A0001}}};
  static const BoardPinRecord boardPins[] = {{0xFF, {0x030A0000, 0x030A0001, 0x030A0001}}};
  static const OutputPadRecord outputs[] = {{0xFF, {}}};
  const BoardTables tables = {PortTable, 6, detect, outputs, boardPins};
  Run([&] { ProgramBoardPinsIn(&tables); });
  EXPECT_TRUE(board.bus.Log().empty());
}

}  // namespace

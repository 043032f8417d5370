// GoogleTest fixture: a fresh simulated board per test, and a failure for
// any hardware access that no model owned.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/pei/board.h"

namespace sim {

class BoardTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::string faults;
    for (const Access& a : board.bus.Faults()) faults += "\n  " + FormatAccess(a);
    for (const Access& a : board.control.WidthErrors()) faults += "\n  wrong width: " + FormatAccess(a);
    EXPECT_TRUE(faults.empty() && board.bus.FaultCount() == 0)
        << board.bus.FaultCount() << " hardware accesses no model owns:" << faults;
  }

  Board board;
};

}  // namespace sim

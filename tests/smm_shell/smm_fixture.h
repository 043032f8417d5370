// Test fixture of the BoardSmm shell: a fresh simulated SMM environment and
// zeroed driver state per test. At the end the driver is unloaded and the
// test fails on any fault the environment recorded or any block left over.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/smm/smm_sim.h"
#include "smm/shell/smm_shell.h"

class SmmShellTest : public ::testing::Test {
 protected:
  void SetUp() override { DriverState = {}; }

  void TearDown() override {
    sim::UnloadBoardSmm();
    EXPECT_THAT(env.Faults(), ::testing::IsEmpty());
    EXPECT_THAT(env.Leaks(), ::testing::IsEmpty());
  }

  // Runs the start-up chain in env.
  void Load() { sim::LoadBoardSmm(env); }

  // Service of the last pool call.
  sim::PoolService LastService() const { return env.PoolCalls().back().Service; }

  sim::SmmEnvironment env;
};

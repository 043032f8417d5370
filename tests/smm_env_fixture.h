// A fresh simulated SMM environment per test. At the end BoardSmm is
// unloaded, and the test fails on any fault the environment recorded or any
// pool block left allocated.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/smm/smm_sim.h"

class SmmEnvironmentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    sim::UnloadBoardSmm();
    EXPECT_THAT(env.Faults(), ::testing::IsEmpty());
    EXPECT_THAT(env.Leaks(), ::testing::IsEmpty());
  }

  sim::SmmEnvironment env;
};

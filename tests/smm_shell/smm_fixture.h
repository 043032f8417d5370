// Test fixture of the BoardSmm shell: a fresh simulated SMM environment and
// zeroed driver state per test. At the end the driver is unloaded and the
// test fails on any fault the environment recorded or any block left over.
#pragma once

#include "smm/shell/smm_shell.h"
#include "tests/smm_env_fixture.h"

class SmmShellTest : public SmmEnvironmentTest {
 protected:
  void SetUp() override { DriverState = {}; }

  // Runs the start-up chain in env.
  void Load() { sim::LoadBoardSmm(env); }

  // Service of the last pool call.
  sim::PoolService LastService() const { return env.PoolCalls().back().Service; }
};

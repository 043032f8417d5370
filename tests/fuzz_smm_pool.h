// The simulated SMM environment of the libFuzzer harnesses that allocate from
// the SMM pool: loaded once for the whole run (the pool reuses what is freed,
// so it never runs dry), and checked after every input.
#pragma once

#include <cstdio>

#include "sim/smm/smm_sim.h"
#include "tests/fuzz_check.h"

// One input's use of the pool: on leaving, the input must have given back
// every block it took and caused no pool fault. The call record is dropped
// so that a run of millions of inputs keeps no history.
class FuzzPoolRun {
 public:
  FuzzPoolRun() : env_(Environment()), liveBefore_(env_.LiveBlockCount()) {}
  ~FuzzPoolRun() {
    if (!env_.Faults().empty()) {
      std::fprintf(stderr, "pool fault: %s\n", env_.Faults().front().c_str());
    }
    FUZZ_CHECK(env_.Faults().empty());
    FUZZ_CHECK(env_.LiveBlockCount() == liveBefore_);
    env_.ClearPoolCalls();
  }
  FuzzPoolRun(const FuzzPoolRun&) = delete;
  FuzzPoolRun& operator=(const FuzzPoolRun&) = delete;

 private:
  static sim::SmmEnvironment& Environment() {
    static sim::SmmEnvironment env;
    static const bool loaded = (sim::LoadBoardSmm(env), true);
    (void)loaded;
    return env;
  }
  sim::SmmEnvironment& env_;
  size_t liveBefore_;
};

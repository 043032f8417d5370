// Shared by the libFuzzer harnesses.
#pragma once

#include <cstdlib>

// A broken invariant: stop with a report libFuzzer records as a crash.
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) {       \
      std::abort();      \
    }                    \
  } while (0)

// One order for everything the simulator records (hardware accesses, PEI
// service calls, PPI and interface calls, notifications), so that the
// separate records of the models merge into a single timeline. Only one
// board runs at a time, so one counter serves the process.
#pragma once

#include <cstdint>

namespace sim {

// The next position in the order; strictly increasing.
inline uint64_t NextEventSeq() {
  static uint64_t next = 0;
  return ++next;
}

}  // namespace sim

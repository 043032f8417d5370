// The pool that the device-path library allocates from on the host. Where
// an SMM environment exists (a test's, a fuzzer's, with the driver loaded),
// it is that environment's simulated SMRAM pool, left as it was found;
// otherwise the host heap behind the driver's pool services
// (sim/smm/heap_pool.h), set up by the first scope and kept for the rest of
// the process, so that a batch of paths costs no set-up per path.
//
// Why the heap and not one simulated SMRAM pool for the whole run: that
// pool checks every call (live blocks, a quarantine of freed ones, red
// zones), which costs more than the conversion between the calls, and its
// fixed size would bound how much a run may hold at once. The tool's job is
// to convert; the checking of the library's pool use is the tests' and the
// fuzzers' job, and they run it on the simulated pool. In a sanitizer build
// the heap blocks are still watched by AddressSanitizer.
//
// Every conversion of the tool opens a scope before it calls the library.
#pragma once

#include <memory>

namespace devpath_tool {

class PoolScope {
 public:
  PoolScope();
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;
};

// Owns a pool block handed out by the library and gives it back.
struct PoolBlockFree {
  void operator()(void* Block) const;
};
template <typename T>
using PoolPtr = std::unique_ptr<T, PoolBlockFree>;

}  // namespace devpath_tool

// The pool that the device-path library allocates from on the host. Where
// an SMM environment exists (a test's, a fuzzer's, with the driver loaded),
// it is that environment's simulated SMRAM pool, left as it was found;
// otherwise the host heap behind the driver's pool services, set up by the
// first scope and kept for the rest of the process, so that a batch of
// paths costs no set-up per path. Every conversion of the tool opens a
// scope before it calls the library.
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

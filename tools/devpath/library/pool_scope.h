// The simulated SMM pools that the device-path library allocates from on the
// host. The first PoolScope opens them and the last one closes them; every
// conversion of the tool opens a scope of its own, and a caller that
// converts many paths in a row can hold one scope open (the simulated SMRAM
// reuses what is freed, so one environment serves any number of paths).
// Where an SMM environment already exists (a test's, a fuzzer's), the scopes
// use it and leave it as they found it.
#pragma once

#include <memory>

namespace devpath_tool {

class PoolScope {
 public:
  PoolScope();
  ~PoolScope();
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

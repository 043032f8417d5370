#include "tools/devpath/library/pool_scope.h"

#include "sim/smm/heap_pool.h"
#include "sim/smm/smm_sim.h"

namespace devpath_tool {

// A test's environment may come and go between scopes; the heap takes over
// again once it is gone.
PoolScope::PoolScope() {
  if (!sim::SmmEnvironment::Active() && !HeapPoolInUse()) {
    UseHeapPool();
  }
}

void PoolBlockFree::operator()(void* Block) const {
  if (Block != nullptr) {
    PoolFree(Block);
  }
}

}  // namespace devpath_tool

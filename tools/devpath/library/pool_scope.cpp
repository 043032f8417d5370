#include "tools/devpath/library/pool_scope.h"

#include "sim/smm/smm_sim.h"

namespace devpath_tool {

namespace {

unsigned openScopes = 0;
std::unique_ptr<sim::SmmEnvironment> environment;

}  // namespace

// A test or a fuzzer that has an SMM environment of its own (with the
// driver loaded) lends it to the scopes, and keeps it.
PoolScope::PoolScope() {
  if (openScopes++ == 0 && !sim::SmmEnvironment::Active()) {
    environment = std::make_unique<sim::SmmEnvironment>();
    sim::LoadBoardSmm(*environment);
  }
}

PoolScope::~PoolScope() {
  if (--openScopes == 0 && environment != nullptr) {
    sim::UnloadBoardSmm();
    environment.reset();
  }
}

void PoolBlockFree::operator()(void* Block) const {
  if (Block != nullptr) {
    PoolFree(Block);
  }
}

}  // namespace devpath_tool

/*
 * Counts nested scopes: the first one creates and loads the simulated board SMM environment, and
 * the last one to close unloads and destroys it.
 */
#include "tools/devpath/pool_scope.h"

#include "sim/smm/smm_sim.h"

namespace devpath_tool {

namespace {

unsigned openScopes = 0;
std::unique_ptr<sim::SmmEnvironment> environment;

}  // namespace

PoolScope::PoolScope() {
  if (openScopes++ == 0) {
    environment = std::make_unique<sim::SmmEnvironment>();
    sim::LoadBoardSmm(*environment);
  }
}

PoolScope::~PoolScope() {
  if (--openScopes == 0) {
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

// flexio-sim --image: the configuration pass run by FlexIoPei.efi in the CPU
// emulator instead of the host build, and the figures the emulator counts.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "sim/image/image_sim.h"
#include "sim/pei/board.h"
#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// The budget flexio-sim gives each call into the image unless --budget says
// otherwise: room for a sideband bridge that stays busy for two of the
// module's whole poll budgets (0x0FFFFFFF status reads each: an unlock that
// timed out, then the relock it is owed; 6.44 billion instructions in all,
// the stuck-bridge example) with a quarter to spare.
inline constexpr uint64_t kDefaultImageBudget = 8'000'000'000;

// The same steps as RunPass, with the image's entry point and callback.
PassRun RunImagePass(sim::Board& board, sim::image::PeiImageHarness& image);

// The same, but a hang ends the pass instead of leaving it: the run then holds
// what happened before it (the board keeps its records up to the hang).
struct ImagePass {
  PassRun run;
  std::optional<sim::image::ImageHang> hang;
};
ImagePass RunImagePassUpToHang(sim::Board& board, sim::image::PeiImageHarness& image);

// Instructions and stack depth of each call into the image and of the whole pass.
json FiguresJson(const std::vector<sim::image::CallFigures>& figures);
void PrintFigures(const json& figures, std::ostream& out);

}  // namespace flexio_sim

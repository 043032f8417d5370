/*
 * Runs the configuration pass with the emulated image's entry point as its body, either letting an
 * ImageHang escape or catching it so the records made before the hang still form a PassRun. Also
 * turns the emulator's per-call counts into report JSON and text.
 */
#include "tools/flexio-sim/image_pass.h"

#include <algorithm>

#include "sim/pei/event_order.h"

namespace flexio_sim {

PassRun RunImagePass(sim::Board& board, sim::image::PeiImageHarness& image) {
  return RunPass(board, [&image] { return image.CallEntry(); });
}

ImagePass RunImagePassUpToHang(sim::Board& board, sim::image::PeiImageHarness& image) {
  ImagePass pass;
  // Set before RunPass because a hang skips the assignment below, and the partial run must still
  // mark where its events start.
  pass.run.firstSeq = sim::NextEventSeq();
  bool entryReturned = false;
  try {
    pass.run = RunPass(board, [&] {
      // Also stored here: if the hang comes in the trigger, RunPass never returns, and this is the
      // only copy of the entry's status.
      pass.run.entry = image.CallEntry();
      entryReturned = true;
      return pass.run.entry;
    });
  } catch (const sim::image::ImageHang& hang) {
    pass.hang = hang;
    pass.run.hungAt = hang.where();
    // After the entry returned, only an installed trigger runs image code.
    pass.run.triggerInstalled = entryReturned;
    board.bus.RecordPolls();  // the polls of a wait the hang cut short
  }
  return pass;
}

// Instructions add up over the calls, but the stack is that of the deepest single call. Calls of
// 100 and 250 instructions with stacks of 512 and 384 bytes give 350 and 512.
json FiguresJson(const std::vector<sim::image::CallFigures>& figures) {
  json calls = json::array();
  uint64_t instructions = 0, stack = 0;
  for (const auto& f : figures) {
    calls.push_back({{"function", f.function}, {"instructions", f.instructions}, {"stack_bytes", f.stackBytes}});
    instructions += f.instructions;
    stack = std::max(stack, f.stackBytes);
  }
  return {{"calls", calls}, {"total_instructions", instructions}, {"max_stack_bytes", stack}};
}

void PrintFigures(const json& figures, std::ostream& out) {
  out << "== image figures ==\n";
  for (const auto& c : figures["calls"]) {
    out << "  " << c["function"].get<std::string>() << ": " << c["instructions"].get<uint64_t>()
        << " instructions, stack " << c["stack_bytes"].get<uint64_t>() << " bytes\n";
  }
  out << "  whole run: " << figures["total_instructions"].get<uint64_t>() << " instructions, deepest stack "
      << figures["max_stack_bytes"].get<uint64_t>() << " bytes\n";
}

}  // namespace flexio_sim

#include "tools/flexio-sim/image_pass.h"

#include <algorithm>


namespace flexio_sim {

PassRun RunImagePass(sim::Board& board, sim::image::PeiImageHarness& image) {
  return RunPass(board, [&image] { return image.CallEntry(); });
}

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

// Which engine ran the pass, for the report: the host build, or a
// FlexIoPei.efi image in the CPU emulator (its file name, SHA-256 and
// instruction budget, and where it stopped when it hung).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "sim/image/image_sim.h"
#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// The budget flexio-sim gives each call into the image unless --budget says
// otherwise: room for a sideband bridge that stays busy for two of the
// module's whole poll budgets (0x0FFFFFFF status reads each: an unlock that
// timed out, then the relock it is owed; 6.44 billion instructions in all,
// the stuck-bridge example) with a quarter to spare.
inline constexpr uint64_t kDefaultImageBudget = 8'000'000'000;

json HostEngineJson();
// ImageError when the file cannot be read.
json ImageEngineJson(const std::string& imagePath, uint64_t budget, const std::optional<sim::image::ImageHang>& hang);

// The report's first lines: "engine: host", or the image, its digest and
// budget, and the hang when there was one.
void PrintEngine(const json& engine, std::ostream& out);

}  // namespace flexio_sim

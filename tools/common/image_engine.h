// Which engine ran a simulator's report, for its first line and its JSON:
// the host build, or a firmware image in the CPU emulator (its file name,
// SHA-256 and instruction budget, and where it stopped when it hung).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

#include "sim/image/image_sim.h"

namespace tool_common {

// {"name": "host"}
nlohmann::ordered_json HostEngineJson();
// {"name", "sha256", "budget", "hang": null or {"message", "where"}}; ImageError
// when the file cannot be read.
nlohmann::ordered_json ImageEngineJson(const std::string& imagePath, uint64_t budget,
                                       const std::optional<sim::image::ImageHang>& hang);

// The report's first lines: "engine: host", or the image, its digest and
// budget, and the hang when there was one.
void PrintEngine(const nlohmann::ordered_json& engine, std::ostream& out);

}  // namespace tool_common

// flexio-sim --boots N: successive boots of one board. After a boot that ends
// in a reset (a reset write to port 0xCF9 that ended the pass, or a reset
// request handed to PlatformControlPpi's settings interface), the next boot
// runs on the board as the reset leaves it, until a boot ends without a reset
// or N boots have run.
//
// What a platform reset keeps (docs/board-scenarios.md, "Across a reset"):
// the non-volatile variables, the settings block written through the
// platform-control interface, CMOS, and the standby-powered Super I/O GPIO
// registers and output latches. Everything else (HOBs, chipset pads and their
// locks, PCI bus numbers, the control registers, the SMBus devices) starts
// again from the scenario's power-on values.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "sim/pei/board.h"
#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// The state one boot hands to the next through a reset.
struct CarryOver {
  std::array<uint8_t, 256> superIoGpio{};  // logical device 7's registers
  std::array<uint8_t, 9> superIoLatches{};  // level ports 0xA00..0xA08
  std::optional<std::vector<uint8_t>> setup, flexIoData;  // nullopt: the variable does not exist
  std::array<uint8_t, 16> settings{};     // platform-control settings block
  std::array<uint8_t, 128> cmos{};
  bool operator==(const CarryOver&) const = default;
};

// What a reset keeps of `board`, and the same applied to a freshly loaded board.
CarryOver TakeCarryOver(const sim::Board& board);
void ApplyCarryOver(const CarryOver& carry, sim::Board& board);

// Runs one boot on a board already loaded from the scenario and returns its
// report (BuildReport's shape; extra keys such as "image_figures" allowed).
using BootRunner = std::function<json(sim::Board& board)>;

// Runs up to `boots` boots (at least 1) of `scenario` and returns the first
// boot's report with two more keys: "boots" (one entry per boot: its reset,
// the reasons, where it hung, the state it started from and, from the second
// boot on, its whole report) and "verdict" (steady after K boots, or still
// resetting, or hung: a boot whose report's engine has a hang ends the boots,
// and never resets).
json RunBoots(const json& scenario, unsigned boots, const BootRunner& runBoot);

// A boot's reset reasons in words, "; " between them.
std::string ReasonsText(const json& reasons);

// The report of the last boot of RunBoots's result (the first boot's is the
// result itself).
const json& LastBootReport(const json& result);

// Where the image hung in the boot of `report` ("Function+0xOFFSET", or
// "RVA 0x..."), or null when it did not hang or no image ran.
json HungAt(const json& report);

// The text of RunBoots's result: without `perBoot` the first boot's report
// alone (a run of one boot), otherwise a header and the report of each boot,
// then the boots and the verdict. `printExtras` adds what a runner put beside
// the sections (image figures).
void PrintBoots(const json& result, std::ostream& out, bool trace, bool perBoot,
                const std::function<void(const json& report, std::ostream& out)>& printExtras = {});

}  // namespace flexio_sim

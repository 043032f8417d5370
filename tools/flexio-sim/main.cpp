// flexio-sim: runs the FlexIoPei configuration pass on the simulated board
// and reports what it did.
#include <CLI/CLI.hpp>


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <optional>
#include <sstream>

#include "tools/common/tool_main.h"
#include "tools/flexio-sim/boots.h"
#include "tools/flexio-sim/engine.h"
#include "tools/flexio-sim/image_pass.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"
#include "tools/flexio-sim/trace_events.h"

namespace {

constexpr const char* kProgram = "flexio-sim";
constexpr const char* kVersion = "flexio-sim 1.2 (report schema 2)";

constexpr const char* kDescription =
    "Runs the FlexIoPei module on a simulated board: calls its entry point, installs "
    "ConfigTriggerPpi (which runs the configuration pass) and reports what the pass did.\n"
    "Without SCENARIO the built-in typical pass runs (docs/scenarios/typical-pass.json); "
    "'-' reads the scenario from standard input.";

constexpr const char* kFooter =
    "The report holds: the pass's outcome; the decisions (switch mode and why, reset reasons and route, "
    "SMBus tuning per device, sideband messages, variable reads); reset events; the GUID HOBs, decoded; "
    "chipset pads and sideband messages; Super I/O pins; SMBus operations; platform-control calls; "
    "faults; and with --trace the ordered timeline of PEI service, PPI and interface calls, hardware "
    "accesses and the pass's phases; with --boots N, the report of each boot and the verdict (steady, or "
    "still resetting and why). Format: docs/flexio-sim.md.\n"
    "Exit status: 0 the pass was simulated (whatever the module did); 1 bad input (a scenario that "
    "cannot be read or is not a valid scenario, an image that cannot be loaded or faulted, or a report that "
    "cannot be written); 2 usage error; 3 the image hung: it ran past its instruction budget (the report "
    "shows the pass up to there and the message names where it stopped).";

int Fail(const std::string& message, int status = 1) {
  std::cerr << kProgram << ": " << message << "\n";
  return status;
}

// Writes the report; false with a message when any byte did not reach its destination.
bool WriteReport(const std::string& outputPath, const std::string& report, std::string& error) {
  const bool toStdout = outputPath.empty() || outputPath == "-";
  FILE* out = toStdout ? stdout : std::fopen(outputPath.c_str(), "wb");
  const std::string name = toStdout ? "standard output" : outputPath;
  if (out == nullptr) {
    error = name + ": cannot open for the report: " + std::strerror(errno);
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(report.data(), 1, report.size(), out) == report.size();
  ok = std::fflush(out) == 0 && ok;
  int writeErrno = errno;
  if (!toStdout && std::fclose(out) != 0) {
    ok = false;
    writeErrno = errno;
  }
  if (!ok) error = name + ": cannot write the report: " + std::strerror(writeErrno ? writeErrno : EIO);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kDescription, kProgram};
  app.footer(kFooter);
  std::string scenarioPath;
  std::string outputPath;
  bool asJson = false;
  bool trace = false;
  app.add_option("SCENARIO", scenarioPath, "scenario file (JSON, format in docs/flexio-sim.md), or - for stdin");
  app.add_flag("--json", asJson, "print the report as JSON (schema in docs/flexio-sim.md)");
  app.add_flag("--trace", trace, "add the ordered timeline of calls, accesses and phases to the text report");
  app.add_option("-o,--output", outputPath, "write the report to FILE instead of standard output")
      ->option_text("FILE");
  app.set_version_flag("--version", kVersion);
  std::string imagePath;
  bool stats = false;
  auto* imageOption = app.add_option("--image", imagePath,
                                     "run the pass in this FlexIoPei.efi in a CPU emulator instead of the host build")
                          ->option_text("FILE");
  app.add_flag("--stats", stats, "with --image: instructions and stack depth of each call into the image")
      ->needs(imageOption);
  uint64_t budget = flexio_sim::kDefaultImageBudget;
  app.add_option("--budget", budget, "with --image: instructions each call into the image may run before it "
                                     "counts as a hang")
      ->option_text("N")
      ->check(CLI::PositiveNumber)
      ->capture_default_str()
      ->needs(imageOption);
  unsigned boots = 1;
  app.add_option("--boots", boots,
                 "run up to N boots: after a boot that ends in a reset, boot again on the board as the reset "
                 "left it; stop at the first boot without a reset")
      ->option_text("N")
      ->check(CLI::Range(1u, 1000u));
  std::vector<std::string> sets;
  app.add_option("--set", sets,
                 "change one key of the scenario after reading it, as a file would write it "
                 "(chipset.bridge.busy_reads_after=0x0FFFFFFF, pci.root_ports[1].present=false); repeatable")
      ->option_text("KEY=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::string traceEventsPath;
  app.add_option("--trace-events", traceEventsPath,
                 "also write the timeline to FILE in the Trace Event Format (opens in trace viewers): a track "
                 "per device, the pass's phases as spans, one microsecond per timeline entry")
      ->option_text("FILE");
  bool printTemplate = false;
  app.add_flag("--template", printTemplate,
               "print the typical scenario with every key, to copy and edit, and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive as parse "errors" with exit code 0.
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (printTemplate) {
    std::string error;
    return WriteReport(outputPath, flexio_sim::TemplateScenario(), error) ? 0 : Fail(error);
  }
  std::vector<flexio_sim::ScenarioSetting> settings;
  for (const std::string& raw : sets) {
    flexio_sim::ScenarioSetting setting;
    try {
      if (!flexio_sim::ParseSetting(raw, setting)) {
        return Fail("--set " + raw + ": expected KEY=VALUE, for example --set cmos.bytes.0x68=1", 2);
      }
    } catch (const flexio_sim::ScenarioError& e) {
      return Fail(e.source() + ": " + e.what());
    }
    settings.push_back(std::move(setting));
  }
  if (scenarioPath.empty() && tool_common::StandardInputCarriesData()) {
    return Fail("standard input holds data but no scenario was named, so the built-in scenario would run; "
                "to read the scenario from standard input, pass - (cat board.json | flexio-sim -)",
                2);
  }

  const flexio_sim::ScenarioSource source{
      scenarioPath.empty() ? "(built-in scenario)" : scenarioPath == "-" ? "(standard input)" : scenarioPath,
      scenarioPath.empty() || scenarioPath == "-" ? "" : std::filesystem::path(scenarioPath).parent_path().string(),
      !scenarioPath.empty() && scenarioPath != "-"};
  std::string text;
  std::string error;
  if (scenarioPath.empty()) {
    text = flexio_sim::BuiltinScenario();
  } else if (!flexio_sim::ReadScenarioFile(scenarioPath, text, error)) {
    return Fail(error);
  }

  // One boot on a board loaded from the scenario: the host build, or the
  // image in the CPU emulator (loaded afresh for every boot). A hang ends the
  // boot, and the boots (RunBoots stops at a boot whose engine hung).
  std::optional<sim::image::ImageHang> hang;
  const flexio_sim::BootRunner runBoot = [&](sim::Board& board) {
    if (imagePath.empty()) {
      flexio_sim::json report = flexio_sim::BuildReport(board, flexio_sim::RunPass(board));
      report["engine"] = flexio_sim::HostEngineJson();
      return report;
    }
    sim::image::PeiImageHarness image(board, imagePath, {.instructionBudget = budget});
    flexio_sim::ImagePass pass = flexio_sim::RunImagePassUpToHang(board, image);
    if (pass.hang) hang = pass.hang;
    flexio_sim::json report = flexio_sim::BuildReport(board, pass.run);
    report["engine"] = flexio_sim::ImageEngineJson(imagePath, budget, pass.hang);
    if (stats) report["image_figures"] = flexio_sim::FiguresJson(image.Figures());
    return report;
  };
  flexio_sim::json report;
  flexio_sim::ComposedScenario scenario{{}, {}, source.name};
  try {
    scenario = flexio_sim::ComposeScenario(text, source, settings);
    report = flexio_sim::RunBoots(scenario.scenario, boots, runBoot);
  } catch (const flexio_sim::ScenarioError& e) {
    return Fail((e.source().empty() ? scenario.SourceOf(e.key()) : e.source()) + ": " + e.what());
  } catch (const sim::image::ImageError& e) {  // the message names the file
    return Fail(e.what());
  } catch (const sim::image::ImageFault& e) {
    return Fail(imagePath + ": " + e.what());
  }

  std::ostringstream rendered;
  if (asJson) {
    rendered << report.dump(2) << "\n";
  } else {
    // The engine of the last boot: the one that hung, when one did.
    flexio_sim::PrintEngine(flexio_sim::LastBootReport(report)["engine"], rendered);
    rendered << "\n";
    flexio_sim::PrintBoots(report, rendered, trace, boots > 1, [](const flexio_sim::json& one, std::ostream& out) {
      if (!one.contains("image_figures")) return;
      out << "\n";
      flexio_sim::PrintFigures(one["image_figures"], out);
    });
  }
  if (!traceEventsPath.empty() && !WriteReport(traceEventsPath, flexio_sim::TraceEvents(report).dump() + "\n", error)) {
    return Fail(error);
  }
  if (!WriteReport(outputPath, rendered.str(), error)) return Fail(error);
  if (hang) {
    std::cerr << kProgram << ": " << imagePath << ": " << hang->what() << "\n";
    return 3;
  }
  return 0;
}

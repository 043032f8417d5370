// flexio-sim: runs the FlexIoPei configuration pass on the simulated board
// and reports what it did.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "tools/flexio-sim/engine.h"
#include "tools/flexio-sim/image_pass.h"
#include "tools/flexio-sim/scenario.h"

namespace {

constexpr const char* kProgram = "flexio-sim";
constexpr const char* kVersion = "flexio-sim 1.1 (report schema 1)";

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
    "accesses and the pass's phases. Format: docs/flexio-sim.md.\n"
    "Exit status: 0 the pass was simulated (whatever the module did); 1 bad input (a scenario that "
    "cannot be read or is not a valid scenario, an image that cannot be loaded or faulted, or a report that "
    "cannot be written); 2 usage error; 3 the image hung: it ran past its instruction budget (the report "
    "shows the pass up to there and the message names where it stopped).";

int Fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return 1;
}

// Reads the whole scenario, or returns false with a message naming the OS reason.
bool ReadScenario(const std::string& path, std::string& text, std::string& error) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) error = "standard input: cannot read the scenario";
    return error.empty();
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory; give a scenario file (for example docs/scenarios/typical-pass.json)";
    return false;
  }
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    error = path + ": cannot open the scenario: " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(in) != 0;
  const int readErrno = errno;
  std::fclose(in);
  if (failed) error = path + ": cannot read the scenario: " + std::strerror(readErrno);
  return !failed;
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive as parse "errors" with exit code 0.
    return app.exit(e) == 0 ? 0 : 2;
  }

  const std::string source = scenarioPath.empty() ? "(built-in scenario)"
                              : scenarioPath == "-" ? "(standard input)"
                                                    : scenarioPath;
  std::string text;
  std::string error;
  if (scenarioPath.empty()) {
    text = flexio_sim::BuiltinScenario();
  } else if (!ReadScenario(scenarioPath, text, error)) {
    return Fail(error);
  }

  flexio_sim::json report;
  std::optional<flexio_sim::json> figures;
  std::optional<sim::image::ImageHang> hang;
  try {
    const flexio_sim::json scenario = flexio_sim::ParseScenarioText(text);
    if (imagePath.empty()) {
      report = flexio_sim::RunScenario(scenario);
      report["engine"] = flexio_sim::HostEngineJson();
    } else {
      sim::Board board;
      flexio_sim::LoadScenario(scenario, board);
      sim::image::PeiImageHarness image(board, imagePath, {.instructionBudget = budget});
      flexio_sim::ImagePass pass = flexio_sim::RunImagePassUpToHang(board, image);
      hang = pass.hang;
      report = flexio_sim::BuildReport(board, pass.run);
      report["engine"] = flexio_sim::ImageEngineJson(imagePath, budget, hang);
      if (stats) figures = flexio_sim::FiguresJson(image.Figures());
    }
  } catch (const flexio_sim::ScenarioError& e) {
    return Fail(source + ": " + e.what());
  } catch (const sim::image::ImageError& e) {  // the message names the file
    return Fail(e.what());
  } catch (const sim::image::ImageFault& e) {
    return Fail(imagePath + ": " + e.what());
  }
  if (figures && asJson) report["image_figures"] = *figures;

  std::ostringstream rendered;
  if (asJson) {
    rendered << report.dump(2) << "\n";
  } else {
    flexio_sim::PrintEngine(report["engine"], rendered);
    rendered << "\n";
    flexio_sim::PrintReport(report, rendered, trace);
    if (figures) {
      rendered << "\n";
      flexio_sim::PrintFigures(*figures, rendered);
    }
  }
  if (!WriteReport(outputPath, rendered.str(), error)) return Fail(error);
  if (hang) {
    std::cerr << kProgram << ": " << imagePath << ": " << hang->what() << "\n";
    return 3;
  }
  return 0;
}

// flexio-sim: runs the FlexIoPei configuration pass on the simulated board
// and reports what it did.
//
//   flexio-sim [SCENARIO.json] [--json] [--trace] [--image FlexIoPei.efi [--stats]]
//
// Exit status: 0 on success, 1 on a bad scenario, 2 on a usage error.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "tools/flexio-sim/image_pass.h"
#include "tools/flexio-sim/scenario.h"

int main(int argc, char** argv) {
  CLI::App app{
      "Runs the FlexIoPei configuration pass on a simulated board and reports the callback's "
      "status, the GUID HOBs created, reset events and platform-control calls.\n"
      "Without SCENARIO.json the built-in typical pass runs (docs/scenarios/typical-pass.json)."};
  std::string scenarioPath;
  bool asJson = false;
  bool trace = false;
  app.add_option("scenario", scenarioPath, "scenario file (JSON; format in docs/flexio-sim.md)");
  app.add_flag("--json", asJson, "print the report as JSON");
  app.add_flag("--trace", trace, "include the ordered hardware access log");
  std::string imagePath;
  bool stats = false;
  auto* imageOption = app.add_option("--image", imagePath,
                                     "run the pass in this FlexIoPei.efi in a CPU emulator instead of the host build");
  app.add_flag("--stats", stats, "with --image: instructions and stack depth of each call into the image")
      ->needs(imageOption);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is reported as a parse "error" with exit code 0.
    return app.exit(e) == 0 ? 0 : 2;
  }

  using flexio_sim::json;
  json scenario;
  std::string source = scenarioPath.empty() ? "(built-in scenario)" : scenarioPath;
  try {
    if (scenarioPath.empty()) {
      scenario = json::parse(flexio_sim::BuiltinScenario());
    } else {
      std::ifstream in(scenarioPath);
      if (!in) {
        std::cerr << "flexio-sim: " << scenarioPath << ": cannot open the file\n";
        return 1;
      }
      scenario = json::parse(in);
    }
  } catch (const json::parse_error& e) {
    std::cerr << "flexio-sim: " << source << ": not valid JSON: " << e.what() << "\n";
    return 1;
  }

  sim::Board board;
  try {
    flexio_sim::LoadScenario(scenario, board);
  } catch (const flexio_sim::ScenarioError& e) {
    std::cerr << "flexio-sim: " << source << ": " << e.what() << "\n";
    return 1;
  }

  flexio_sim::PassRun run;
  std::optional<json> figures;
  if (imagePath.empty()) {
    run = flexio_sim::RunPass(board);
  } else {
    try {
      sim::image::PeiImageHarness image(board, imagePath);
      run = flexio_sim::RunImagePass(board, image);
      if (stats) figures = flexio_sim::FiguresJson(image.Figures());
    } catch (const sim::image::ImageError& e) {  // the message names the file
      std::cerr << "flexio-sim: " << e.what() << "\n";
      return 1;
    } catch (const sim::image::ImageFault& e) {
      std::cerr << "flexio-sim: " << imagePath << ": " << e.what() << "\n";
      return 1;
    }
  }
  json report = flexio_sim::BuildReport(board, run, trace);
  if (figures && asJson) report["image_figures"] = *figures;
  if (asJson) {
    std::cout << report.dump(2) << "\n";
  } else {
    flexio_sim::PrintReport(report, std::cout);
    if (figures) {
      std::cout << "\n";
      flexio_sim::PrintFigures(*figures, std::cout);
    }
  }
  return 0;
}

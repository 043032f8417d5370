// flexio-sim: runs the FlexIoPei configuration pass on the simulated board
// and reports what it did.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "host/bounded_input.h"
#include "tools/common/checked_output.h"
#include "tools/common/image_engine.h"
#include "tools/common/tool_main.h"
#include "tools/common/usage_errors.h"
#include "tools/flexio-sim/boots.h"
#include "tools/flexio-sim/image_pass.h"
#include "tools/flexio-sim/outcomes.h"
#include "tools/flexio-sim/report_diff.h"
#include "tools/flexio-sim/run_summary.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"
#include "tools/flexio-sim/scenario_print.h"
#include "tools/flexio-sim/suggest.h"
#include "tools/flexio-sim/trace_events.h"

namespace {

// Prefix of every error message written by Fail and of the hang message.
constexpr const char* kProgram = "flexio-sim";
constexpr const char* kVersion = "flexio-sim 1.3 (report schema 3)";

constexpr const char* kDescription =
    "Runs the FlexIoPei module on a simulated board: calls its entry point, installs "
    "ConfigTriggerPpi (which runs the configuration pass) and reports what the pass did.\n"
    "Without SCENARIO the built-in typical pass runs (docs/scenarios/typical-pass.json); "
    "'-' reads the scenario from standard input.\n"
    "Input limits: a scenario file (and each base it names) at most 1 MiB; an image at most 16 MiB, its "
    "link map at most 16 MiB. A directory or a device given as an input is refused before reading.";

// The exit statuses listed here are the ones Run returns: 1 is Fail's default, 2 is passed for
// usage errors, 3 is returned on a hang and 4 is kStillResetting. Keep this text in step with
// those returns.
constexpr const char* kFooter =
    "The report holds: the pass's outcome; the decisions (switch mode and why, reset reasons and route, "
    "SMBus tuning per device, sideband messages, variable reads); reset events; the GUID HOBs, decoded; "
    "chipset pads and sideband messages; Super I/O pins; SMBus operations; platform-control calls; "
    "faults; and with --trace the ordered timeline of PEI service, PPI and interface calls, hardware "
    "accesses and the pass's phases; with --boots N, the report of each boot and the verdict (steady, or "
    "still resetting and why). It opens with a summary and ends with what to change: each outcome a board "
    "engineer would want changed, with the scenario keys that decided it (with --suggest, the changes that "
    "reach what is wanted, each checked by a run). Format: docs/flexio-sim.md.\n"
    "Exit status: 0 the pass was simulated (whatever the module did); 1 bad input (a scenario that "
    "cannot be read or is not a valid scenario, an image that cannot be loaded or faulted, or a report that "
    "cannot be written); 2 usage error; 3 the image hung: it ran past its instruction budget (the report "
    "shows the pass up to there, every part after the hang says \"not reached: the pass hung at "
    "`Function+0xOFFSET`\", and the message names where it stopped); 4 with --boots N: the board was still "
    "resetting after N boots.";

// Exit status of a run given --boots N whose last boot still reset.
constexpr int kStillResetting = 4;

// Returns the status so a caller can write `return Fail(...)`. Without a status it is 1 (bad
// input), and callers pass 2 for usage errors.
int Fail(const std::string& message, int status = 1) {
  std::cerr << kProgram << ": " << message << "\n";
  return status;
}

// A scenario named on the command line: a file, standard input ("-"), or
// the built-in scenario ("").
flexio_sim::ScenarioSource SourceOf(const std::string& path) {
  // Only a named file gets a directory (its parent, "" for a bare file name) and true. The
  // built-in scenario and standard input get neither.
  if (path.empty()) return {flexio_sim::kBuiltinScenarioName, "", false};
  if (path == "-") return {"(standard input)", "", false};
  return {path, std::filesystem::path(path).parent_path().string(), true};
}

// A scenario, or with `reportAllowed` a scenario or a saved --json report,
// which may be larger (a scenario over its own limit is refused once read).
bool ReadNamed(const std::string& path, bool reportAllowed, std::string& text, std::string& error) {
  // An empty path reads nothing and takes the built-in text. With `reportAllowed` the larger
  // saved-report limit applies at read time, and the scenario limit is checked in compose once the
  // text is known not to be a report.
  if (path.empty()) {
    text = flexio_sim::BuiltinScenario();
    return true;
  }
  return reportAllowed ? flexio_sim::ReadScenarioFile(path, text, error, flexio_sim::kMaxSavedReportBytes,
                                                      "scenario or saved report")
                       : flexio_sim::ReadScenarioFile(path, text, error);
}

// A scenario error as a message naming the layer that wrote the key.
std::string ScenarioMessage(const flexio_sim::ScenarioError& e, const flexio_sim::ComposedScenario& scenario) {
  // An error without its own source is traced through the composed scenario to the layer (a base
  // or a --set) that wrote its key.
  return (e.source().empty() ? scenario.SourceOf(e.key()) : e.source()) + ": " + e.what();
}

}  // namespace

// Checks the combinations of arguments, parses every --set, then takes one path: the bare
// template, --diff, --print-scenario, --template on a scenario, or a run with outcomes and
// optional suggestions.
static int Run(int argc, char** argv) {
  CLI::App app{kDescription, kProgram};
  app.footer(kFooter);
  std::vector<std::string> scenarioPaths;
  std::string outputPath;
  bool asJson = false;
  bool trace = false;
  app.add_option("SCENARIO", scenarioPaths,
                 "scenario file (JSON, format in docs/flexio-sim.md), or - for stdin; with --diff, two scenarios or "
                 "saved --json reports");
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
  // The default is shown in the help through capture_default_str, and the transform below refuses
  // 0.
  uint64_t budget = flexio_sim::kDefaultImageBudget;
  app.add_option("--budget", budget, "with --image: instructions each call into the image may run before it "
                                     "counts as a hang")
      ->option_text("N")
      ->capture_default_str()
      ->transform(tool_common::NumberFrom(1, UINT64_MAX))
      ->needs(imageOption);
  unsigned boots = 1;
  // Kept so the exit status can tell whether --boots was given at all, not just its value.
  auto* bootsOption =
      app.add_option("--boots", boots,
                     "run up to N boots: after a boot that ends in a reset, boot again on the board as the reset "
                     "left it; stop at the first boot without a reset (exit status 4 when the last one still reset)")
          ->option_text("N")
          ->transform(tool_common::NumberFrom(1, 1000));
  std::vector<std::string> sets;
  tool_common::AddRepeatableOption(app, "--set", sets,
                                   "change one key of the scenario after reading it, as a file would write it "
                                   "(chipset.bridge.busy_reads_after=0x0FFFFFFF, pci.root_ports[1].present=false); "
                                   "repeatable, one KEY=VALUE each time")
      ->option_text("KEY=VALUE");
  std::string traceEventsPath;
  app.add_option("--trace-events", traceEventsPath,
                 "also write the timeline to FILE in the Trace Event Format (opens in trace viewers): a track "
                 "per device, the pass's phases as spans, one microsecond per timeline entry")
      ->option_text("FILE");
  bool printTemplate = false;
  auto* templateOption = app.add_flag("--template", printTemplate,
                                      "print the typical scenario with every key, to copy and edit, and exit; with a "
                                      "scenario built on the typical board, that scenario with every key");
  bool printScenario = false;
  auto* printOption = app.add_flag("--print-scenario", printScenario,
                                   "print the scenario with its bases and every --set applied, as a scenario file "
                                   "that gives the same report, and exit");
  bool suggest = false;
  // Suggest is later given no boot runner, only the scenario, outcomes and boot count, so it
  // cannot use the image engine.
  auto* suggestOption =
      app.add_flag("--suggest", suggest,
                   "for each outcome to change (a reset, a board still resetting, a refused switch, an unresolved "
                   "port, SMBus not tuned, a failed sideband message), propose the smallest changes of the inputs "
                   "that decided it, each checked by running the pass again")
          ->excludes(imageOption);
  bool diff = false;
  app.add_flag("--diff", diff,
               "compare two runs (two scenarios, two saved --json reports, or one scenario and its --set "
               "changes) and print only what differs")
      ->excludes(templateOption)
      ->excludes(printOption)
      ->excludes(suggestOption);
  templateOption->excludes(printOption);
  // A returned status means the command line has already settled how the run ends.
  if (const std::optional<int> status = tool_common::ParseCommandLine(app, argc, argv)) return *status;
  // Only --diff takes a second path.
  if (scenarioPaths.size() > (diff ? 2u : 1u)) {
    return Fail(diff ? "--diff compares two runs: give two scenarios or reports, or one scenario and --set changes"
                     : "one scenario at a time; to compare two runs, add --diff",
                2);
  }
  // With two paths each side is taken as written, so there is nothing the changes would apply to.
  if (diff && scenarioPaths.size() == 2 && !sets.empty()) {
    return Fail("--diff with two scenarios takes no --set; to compare a scenario with a change, give one scenario "
                "and the --set",
                2);
  }
  // With no path and --set changes, the built-in scenario is compared with itself plus the
  // changes.
  if (diff && scenarioPaths.size() < 2 && sets.empty()) {
    return Fail("--diff needs two scenarios or saved reports, or one scenario and --set changes", 2);
  }

  // With a scenario or --set, --template instead falls through to the composed scenario below.
  if (printTemplate && scenarioPaths.empty() && sets.empty()) {
    tool_common::WriteOutput(outputPath, flexio_sim::TemplateScenario(), "scenario template");
    return 0;
  }
  std::vector<flexio_sim::ScenarioSetting> settings;
  // Every --set is parsed before any scenario is read. Bad syntax exits with 2, and a
  // ScenarioError from the value exits with 1.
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
  // Stops a piped scenario from being silently ignored in favour of the built-in one.
  if (scenarioPaths.empty() && tool_common::StandardInputCarriesData()) {
    return Fail("standard input holds data but no scenario was named, so the built-in scenario would run; "
                "to read the scenario from standard input, pass - (cat board.json | flexio-sim -)",
                2);
  }

  // One boot on a board loaded from the scenario: the host build, or the
  // image in the CPU emulator (loaded afresh for every boot). A hang ends the
  // boot, and the boots (RunBoots stops at a boot whose engine hung).
  std::optional<sim::image::ImageHang> hang;
  // Captured by reference and called by RunBoots once per boot. `hang` survives the boots, and
  // since RunBoots stops at a hung boot, it names the last one.
  const flexio_sim::BootRunner runBoot = [&](sim::Board& board) {
    if (imagePath.empty()) {
      flexio_sim::json report = flexio_sim::BuildReport(board, flexio_sim::RunPass(board));
      report["engine"] = tool_common::HostEngineJson();
      return report;
    }
    // A fresh harness for each boot, so no image state outlives a reset except what the board
    // carries over.
    sim::image::PeiImageHarness image(board, imagePath, {.instructionBudget = budget});
    flexio_sim::ImagePass pass = flexio_sim::RunImagePassUpToHang(board, image);
    if (pass.hang) hang = pass.hang;
    flexio_sim::json report = flexio_sim::BuildReport(board, pass.run);
    report["engine"] = tool_common::ImageEngineJson(imagePath, budget, pass.hang);
    // Per boot, so PrintBoots can show each boot's figures.
    if (stats) report["image_figures"] = flexio_sim::FiguresJson(image.Figures());
    return report;
  };
  // A scenario read, composed and run; or, for --diff, a saved report read.
  struct Run {
    // Filled in by compose. If ComposeScenario throws, this empty value is what ScenarioMessage
    // consults.
    flexio_sim::ComposedScenario scenario{{}, {}, ""};
    flexio_sim::json result;
    std::string name;  // the scenario and its --set changes, for --diff
  };
  // Returns nullopt on success, or the exit status to end with. `execute` false only checks the
  // scenario. `reportAllowed` lets a saved --json report stand in for a run.
  auto compose = [&](const std::string& path, const std::vector<flexio_sim::ScenarioSetting>& with, Run& run,
                     bool execute, bool reportAllowed) -> std::optional<int> {
    const flexio_sim::ScenarioSource source = SourceOf(path);
    run.name = source.name;
    // For example "board.json --set cmos.bytes.0x68=1", the label --diff shows for this side.
    for (const auto& setting : with) run.name += " --set " + setting.text;
    std::string text, error;
    if (!ReadNamed(path, reportAllowed, text, error)) return Fail(error);
    try {
      // The text is parsed first to see whether it is a saved report, which needs no run. A report
      // of the current schema becomes the result as it stands.
      if (reportAllowed) {
        flexio_sim::json saved;
        try {
          saved = flexio_sim::ParseScenarioText(text);
        } catch (const flexio_sim::ScenarioError& e) {  // not yet a scenario of layers: the file is the source
          return Fail(source.name + ": " + e.what());
        }
        if (flexio_sim::IsSavedReport(saved)) {
          if (saved["schema_version"] != flexio_sim::kReportSchemaVersion) {
            return Fail(source.name + ": a report of schema " + saved["schema_version"].dump() + "; this flexio-sim " +
                        "compares reports of schema " + std::to_string(flexio_sim::kReportSchemaVersion) +
                        ": run the scenario again");
          }
          run.result = std::move(saved);
          return std::nullopt;
        }
        // A scenario read under the larger report limit is held to its own limit here.
        if (text.size() > flexio_sim::kMaxScenarioBytes) {
          return Fail(source.name + ": the scenario is larger than its limit of " +
                      host_input::SizeText(flexio_sim::kMaxScenarioBytes));
        }
      }
      run.scenario = flexio_sim::ComposeScenario(text, source, with);
      // For --print-scenario and --template: the scenario is loaded onto a throwaway board so an
      // invalid one fails just as a run would, without running the pass.
      if (!execute) {
        sim::Board board;  // checked as a run would check it
        flexio_sim::LoadScenario(run.scenario.scenario, board);
        return std::nullopt;
      }
      run.result = flexio_sim::RunBoots(run.scenario.scenario, boots, runBoot);
    } catch (const flexio_sim::ScenarioError& e) {
      return Fail(ScenarioMessage(e, run.scenario));
    } catch (const sim::image::ImageError& e) {  // the message names the file
      return Fail(e.what());
    } catch (const sim::image::ImageFault& e) {
      // ImageFault's message does not name the file, unlike ImageError's.
      return Fail(imagePath + ": " + e.what());
    }
    return std::nullopt;
  };

  // Side a is the first path (or the built-in scenario) with no changes. Side b is the second
  // path, or the same path with the --set changes. `board.json --diff --set x=1` compares
  // board.json with board.json --set x=1.
  if (diff) {
    Run a, b;
    const std::string pathA = scenarioPaths.empty() ? "" : scenarioPaths[0];
    if (auto status = compose(pathA, {}, a, true, true)) return *status;
    // With one path, b must be a scenario for the changes to apply to, so it may not be a saved
    // report.
    if (auto status = compose(scenarioPaths.size() == 2 ? scenarioPaths[1] : pathA,
                              scenarioPaths.size() == 2 ? std::vector<flexio_sim::ScenarioSetting>{} : settings, b,
                              true, scenarioPaths.size() == 2)) {
      return *status;
    }
    const flexio_sim::json differences = flexio_sim::DiffRuns(a.result, a.name, b.result, b.name);
    std::ostringstream rendered;
    if (asJson) {
      rendered << differences.dump(2) << "\n";
    } else {
      flexio_sim::PrintDiff(differences, rendered);
    }
    tool_common::WriteOutput(outputPath, rendered.str(), "comparison");
    return 0;
  }

  Run run;
  const std::string path = scenarioPaths.empty() ? "" : scenarioPaths[0];
  // The scenario is only composed and checked, not run, when it is to be printed.
  if (auto status = compose(path, settings, run, !printScenario && !printTemplate, false)) return *status;
  if (printScenario) {
    tool_common::WriteOutput(outputPath, flexio_sim::ScenarioText(run.scenario.scenario), "scenario");
    return 0;
  }
  if (printTemplate) {
    // nullopt for a scenario not built on the typical board, refused with usage status 2.
    const std::optional<flexio_sim::json> whole = flexio_sim::TemplateOf(run.scenario.scenario);
    if (!whole) {
      return Fail(run.scenario.name + ": built on the default board, not the typical one, so the typical board's "
                  "keys of --template would change it; --print-scenario prints it composed",
                  2);
    }
    tool_common::WriteOutput(outputPath, flexio_sim::ScenarioText(*whole), "scenario template");
    return 0;
  }
  // A reference, so the outcomes added below land in the result (the first boot's report) that is
  // printed and written.
  flexio_sim::json& report = run.result;

  // What to change, and with --suggest the changes that reach it.
  const std::vector<flexio_sim::Outcome> outcomes = flexio_sim::FindOutcomes(run.scenario.scenario, report, boots);
  std::vector<flexio_sim::json> suggestions;
  // Read by index below, so it is taken to hold one entry per outcome, in the same order.
  if (suggest) suggestions = flexio_sim::Suggest(run.scenario.scenario, outcomes, boots);
  report["outcomes"] = flexio_sim::json::array();
  for (size_t i = 0; i < outcomes.size(); ++i) {
    report["outcomes"].push_back(flexio_sim::OutcomeJson(outcomes[i]));
    if (suggest) report["outcomes"][i]["suggestions"] = suggestions[i];
  }

  std::ostringstream rendered;
  if (asJson) {
    rendered << report.dump(2) << "\n";
  } else {
    // The engine of the last boot: the one that hung, when one did.
    tool_common::PrintEngine(flexio_sim::LastBootReport(report)["engine"], rendered);
    rendered << "\n";
    flexio_sim::PrintSummary(report, rendered);
    rendered << "\n";
    // Only with more than one boot allowed does the text show each boot and the verdict. The
    // callback adds figures to a boot's report only when --stats put them there.
    flexio_sim::PrintBoots(report, rendered, trace, boots > 1, [](const flexio_sim::json& one, std::ostream& out) {
      if (!one.contains("image_figures")) return;
      out << "\n";
      flexio_sim::PrintFigures(one["image_figures"], out);
    });
    rendered << "\n";
    flexio_sim::PrintOutcomes(report["outcomes"], rendered);
  }
  if (!traceEventsPath.empty()) {
    tool_common::WriteOutput(traceEventsPath, flexio_sim::TraceEvents(report).dump() + "\n", "trace events");
  }
  // The report is written before the hang exit, so a hung run still leaves the pass up to the hang
  // on record.
  tool_common::WriteOutput(outputPath, rendered.str(), "report");
  // A hang takes precedence over status 4.
  if (hang) {
    std::cerr << kProgram << ": " << imagePath << ": " << hang->what() << "\n";
    return 3;
  }
  // Without --boots the status stays 0 even if the one boot reset.
  if (bootsOption->count() > 0 && report["verdict"]["code"] == "still_resetting") return kStillResetting;
  return 0;
}

int main(int argc, char** argv) {
  return tool_common::RunTool(kProgram, [&] { return Run(argc, argv); });
}

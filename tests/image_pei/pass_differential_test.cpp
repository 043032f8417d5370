// FlexIoPei.efi against the host build: each scenario runs once on the host
// build and once in the emulated image, on a fresh board each time. The two
// reports and the two hardware access logs must be equal, access by access.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "sim/image/image_sim.h"
#include "sim/pei/board.h"
#include "tools/flexio-sim/boots.h"
#include "tools/flexio-sim/image_pass.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace {

using flexio_sim::json;
using testing::HasSubstr;
using testing::Not;
using sim::image::PeiImageHarness;

struct PassResult {
  json report;
  std::vector<sim::Access> log;
};

using Patch = std::function<void(PeiImageHarness&)>;

PassResult RunHost(const json& scenario) {
  sim::Board board;
  flexio_sim::LoadScenario(scenario, board);
  flexio_sim::PassRun run = flexio_sim::RunPass(board);
  return {flexio_sim::BuildReport(board, run, true), board.bus.Log()};
}

PassResult RunImage(const json& scenario, const Patch& patch = {}) {
  sim::Board board;
  flexio_sim::LoadScenario(scenario, board);
  PeiImageHarness image(board, FLEXIO_PEI_IMAGE);
  if (patch) patch(image);
  flexio_sim::PassRun run = flexio_sim::RunImagePass(board, image);
  return {flexio_sim::BuildReport(board, run, true), board.bus.Log()};
}

// Index of the first access that differs (or the shorter length), or -1.
long FirstDifference(const std::vector<sim::Access>& a, const std::vector<sim::Access>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (!(a[i] == b[i])) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

std::string AccessAt(const std::vector<sim::Access>& log, long i) {
  return i < static_cast<long>(log.size()) ? sim::FormatAccess(log[i]) : "(log ended)";
}

json LoadScenarioFile(const std::string& name) {
  if (name == "built-in") return json::parse(flexio_sim::BuiltinScenario());
  return flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + name);
}

std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names{"built-in"};
  for (const auto& entry : std::filesystem::directory_iterator(FLEXIO_SCENARIO_DIR)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin() + 1, names.end());
  return names;
}

class ScenarioDifferentialTest : public ::testing::TestWithParam<std::string> {};

// A bridge that stays busy for whole poll budgets (0x0FFFFFFF status reads a
// message) costs the image billions of instructions, minutes in this build:
// its full comparison is the slow test image_pei.cli_stuck_bridge_same_report.
// Here the image must stop in the poll as a hang at a budget of 20 million.
constexpr uint64_t kMostPollsCompared = 1'000'000;

TEST_P(ScenarioDifferentialTest, ImageMatchesHostBuild) {
  json scenario = LoadScenarioFile(GetParam());
  PassResult host = RunHost(scenario);
  if (host.report["chipset"]["busy_polls"].get<uint64_t>() > kMostPollsCompared) {
    try {
      RunImage(scenario);
      FAIL() << "the image finished a whole poll budget within 20 million instructions";
    } catch (const sim::image::ImageHang& hang) {
      // Stopped in the bridge poll: SidebandSend's wait or the status read it makes.
      EXPECT_THAT(hang.where(), ::testing::AnyOf(::testing::StartsWith("SidebandSend+0x"),
                                                 ::testing::StartsWith("MmioRead16+0x")));
    }
    return;
  }
  PassResult image = RunImage(scenario);
  ASSERT_FALSE(host.log.empty());
  long at = FirstDifference(host.log, image.log);
  EXPECT_EQ(at, -1) << "access " << at << ": host " << AccessAt(host.log, at) << ", image "
                    << AccessAt(image.log, at);
  EXPECT_EQ(host.report, image.report) << "host:\n" << host.report.dump(1) << "\nimage:\n" << image.report.dump(1);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioDifferentialTest, ::testing::ValuesIn(ScenarioNames()),
                         [](const auto& info) {
                           std::string n = info.param.substr(0, info.param.find('.'));
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// ----- Planted faults -----------------------------------------------------------
// A fault in code that exists only in the image, made by patching the loaded
// routine; the differential run must see it in the access log.

struct PlantedFault {
  const char* name;
  const char* function;
  std::vector<uint8_t> original;  // instruction bytes the routine is expected to hold
  std::vector<uint8_t> planted;
};

void PrintTo(const PlantedFault& f, std::ostream* os) { *os << f.name; }

void PlantIn(PeiImageHarness& image, const PlantedFault& fault) {
  // Search the first bytes of the routine for the instruction to replace.
  std::span<uint8_t> code = image.Bytes(image.Address(fault.function), 16);
  auto at = std::search(code.begin(), code.end(), fault.original.begin(), fault.original.end());
  ASSERT_NE(at, code.end()) << fault.function << " no longer holds the instruction to patch";
  std::copy(fault.planted.begin(), fault.planted.end(), at);
}

class PlantedFaultTest : public ::testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaultTest, DifferentialRunCatchesIt) {
  json scenario = LoadScenarioFile("built-in");
  PassResult host = RunHost(scenario);
  PassResult image = RunImage(scenario, [](PeiImageHarness& img) { PlantIn(img, GetParam()); });
  EXPECT_NE(FirstDifference(host.log, image.log), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PlantedFaultTest,
    ::testing::Values(
        // movzwl (%eax),%eax -> movzbl (%eax),%eax: a 16-bit register read as one byte.
        PlantedFault{"MmioRead16ReadsOneByte", "MmioRead16", {0x0F, 0xB7, 0x00}, {0x0F, 0xB6, 0x00}},
        // outb %al,%dx -> nop: a port write that never leaves the processor.
        PlantedFault{"IoWrite8DropsTheWrite", "IoWrite8", {0xEE, 0xC3}, {0x90, 0xC3}},
        // movl %eax,(%ecx) -> movb %al,(%ecx): a 32-bit register written as one byte.
        PlantedFault{"MmioWrite32WritesOneByte", "MmioWrite32", {0x89, 0x01, 0xC3}, {0x88, 0x01, 0xC3}}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- Hang ---------------------------------------------------------------------

TEST(ImageHangTest, RunPastTheBudgetIsReportedNotStuck) {
  sim::Board board;
  PeiImageHarness image(board, FLEXIO_PEI_IMAGE, {.instructionBudget = 1000});
  EXPECT_EQ(image.CallEntry().status, EFI_SUCCESS);  // the entry is a few instructions
  try {
    board.InstallConfigTrigger();
    FAIL() << "the pass finished within 1000 instructions";
  } catch (const sim::image::ImageHang& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("notify callback: hang"));
    EXPECT_THAT(e.where(), ::testing::MatchesRegex("[A-Za-z_][A-Za-z0-9_]*\\+0x[0-9A-F]+"));
    EXPECT_EQ(e.budget(), 1000u);
  }
}

// The budget counts whole translation blocks: a run that needs exactly N
// instructions finishes with a budget of N and hangs with N - 1.
TEST(ImageHangTest, BudgetIsExact) {
  auto runEntry = [](uint64_t budget) {
    sim::Board board;
    PeiImageHarness image(board, FLEXIO_PEI_IMAGE, {.instructionBudget = budget});
    image.CallEntry();
    return image.Figures().at(0).instructions;
  };
  const uint64_t entry = runEntry(1000);
  EXPECT_EQ(runEntry(entry), entry);
  EXPECT_THROW(runEntry(entry - 1), sim::image::ImageHang);
}

// ----- Hang reports ---------------------------------------------------------------

// The report of one boot of `scenario` in the image with `budget`, as
// flexio-sim builds it, and its text.
struct HungReport {
  json report;
  std::string text;
};
HungReport RunUpToHang(const json& scenario, uint64_t budget) {
  sim::Board board;
  flexio_sim::LoadScenario(scenario, board);
  PeiImageHarness image(board, FLEXIO_PEI_IMAGE, {.instructionBudget = budget});
  const flexio_sim::ImagePass pass = flexio_sim::RunImagePassUpToHang(board, image);
  HungReport hung{flexio_sim::BuildReport(board, pass.run), ""};
  std::ostringstream text;
  flexio_sim::PrintReport(hung.report, text);
  hung.text = text.str();
  return hung;
}

// Instructions the built-in pass's callback runs in the image.
uint64_t CallbackInstructions() {
  sim::Board board;
  flexio_sim::LoadScenario(LoadScenarioFile("built-in"), board);
  PeiImageHarness image(board, FLEXIO_PEI_IMAGE);
  flexio_sim::RunImagePass(board, image);
  return image.Figures().at(1).instructions;
}

// Every part a pass writes from its switch step on, and the part itself.
const char* const kPartsAfterTheSwitchStep[] = {"resets", "hobs", "smbus", "decisions", "reset_decision",
                                                "platform_control"};

TEST(HangReportTest, TheSmallestBudgetHangsInTheEntryAndNothingLaterIsReported) {
  const HungReport hung = RunUpToHang(LoadScenarioFile("built-in"), 1);
  const std::string where = hung.report["pass"]["hung_at"].get<std::string>();
  EXPECT_EQ(where, "FlexIoPeiEntry+0x0");
  EXPECT_EQ(hung.report["pass"]["hung_in"], "entry");
  for (const char* part : kPartsAfterTheSwitchStep) {
    EXPECT_EQ(hung.report[part], json({{"code", "not_reached"}, {"hung_at", where},
                                       {"text", "not reached: the pass hung at `FlexIoPeiEntry+0x0`"}}))
        << part;
  }
  EXPECT_THAT(hung.text, HasSubstr("  entry: hung at `FlexIoPeiEntry+0x0`\n"
                                   "  ConfigTriggerPpi: not reached: the pass hung at `FlexIoPeiEntry+0x0`\n"));
  EXPECT_THAT(hung.text, HasSubstr("== reset decision ==\n  not reached: the pass hung at `FlexIoPeiEntry+0x0`\n"));
  EXPECT_THAT(hung.text, Not(HasSubstr("no reset")));
}

TEST(HangReportTest, AHangInTheLastStepKeepsWhatThePassDidBeforeIt) {
  // One instruction short of the whole callback: the pass stops in its last
  // step, the CMOS gate of the SMBus tuning, after the reset request and the
  // census.
  const HungReport hung = RunUpToHang(LoadScenarioFile("built-in"), CallbackInstructions() - 1);
  const std::string where = hung.report["pass"]["hung_at"].get<std::string>();
  EXPECT_EQ(hung.report["pass"]["hung_in"], "SMBus");
  EXPECT_EQ(hung.report["reset_decision"]["decision_code"], "platform_control_request");
  EXPECT_EQ(hung.report["hobs"].back()["name"], "RootPortDeviceHob");
  EXPECT_EQ(hung.report["decisions"]["smbus"]["hung_at"], where);
  EXPECT_THAT(hung.text, HasSubstr("  CMOS 0x68 reads: 0 0 0  -> the pass hung at `" + where + "`\n"));
  EXPECT_THAT(hung.text, Not(HasSubstr("no SMBus tuning")));
}

TEST(HangReportTest, AMessageCutOffByTheBudgetIsNoBridgeTimeout) {
  // The bridge stays busy for whole poll budgets: 200,000 instructions end
  // the run inside the module's wait for the first message.
  const HungReport hung = RunUpToHang(LoadScenarioFile("locked-pads-stuck-bridge.json"), 200'000);
  EXPECT_EQ(hung.report["pass"]["hung_in"], "switches");
  const json& message = hung.report["decisions"]["sideband"].back();
  EXPECT_EQ(message["outcome_code"], "cut_off_by_budget");
  EXPECT_THAT(hung.text, HasSubstr("cut off by the instruction budget"));
  EXPECT_THAT(hung.text, Not(HasSubstr("timed out")));
}

TEST(HangReportTest, BootsStopAtAHangAndSaySoInTheVerdict) {
  const json result = flexio_sim::RunBoots(LoadScenarioFile("built-in"), 3, [](sim::Board& board) {
    PeiImageHarness image(board, FLEXIO_PEI_IMAGE, {.instructionBudget = 1000});
    const flexio_sim::ImagePass pass = flexio_sim::RunImagePassUpToHang(board, image);
    json report = flexio_sim::BuildReport(board, pass.run);
    report["engine"] = {{"hang", {{"where", pass.run.hungAt}}}};
    return report;
  });
  ASSERT_EQ(result["boots"].size(), 1u);
  EXPECT_TRUE(result["boots"][0]["reset"].is_null());
  EXPECT_EQ(result["verdict"]["code"], "hung");
  EXPECT_EQ(result["verdict"]["text"], "boot 1 hung in the image at `" +
                                           result["boots"][0]["hung_at"].get<std::string>() +
                                           "`: the boots stop there");
}

}  // namespace

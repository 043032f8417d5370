// flexio-sim: scenario loading and report building, split into sections.
//
// A section owns one top-level scenario key and/or one top-level report key.
// Sections are listed once, in sections.cpp; a new model adds a file with its
// Section and one line there. Scenario values are checked strictly: an
// unknown key or a bad value throws ScenarioError naming the key path.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pei/platform/pei_platform.h"
#include "sim/pei/board.h"

namespace flexio_sim {

using json = nlohmann::ordered_json;

// Whether value is the string text. Comparing a JSON value with a string
// directly makes a JSON string of it first, an allocation per comparison;
// the report reads its timeline entry by entry, thousands of them a pass.
inline bool IsText(const json& value, std::string_view text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

// A bad scenario: `key` is the path of the offending key ("cmos.reads.0x68");
// `source`, when known, the file or --set that holds it.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(std::string key, const std::string& what, std::string source = "")
      : std::runtime_error(key + ": " + what), key_(std::move(key)), source_(std::move(source)) {}
  const std::string& key() const { return key_; }
  const std::string& source() const { return source_; }
  void SetSource(std::string source) { source_ = std::move(source); }

 private:
  std::string key_;
  std::string source_;
};

// What running the module produced, for the report sections.
struct PassRun {
  sim::RunOutcome entry;
  bool triggerInstalled = false;
  sim::RunOutcome trigger;
  uint64_t firstSeq = 0;  // event order when the run started; the timeline starts there
  // Where the image ran past its instruction budget ("Function+0xOFFSET"),
  // or "" when the run did not hang.
  std::string hungAt;
  // The run's timeline once built, and its decisions once the first report
  // part that reads them has analysed them: shared by the parts that read them.
  std::shared_ptr<const json> timeline;
  std::shared_ptr<std::optional<json>> decisions;
};

struct Section {
  std::string scenarioKey;  // "" when the section reads nothing from the scenario
  std::string reportKey;    // "" when the section adds nothing to the report
  // Applies the key's value to the board before the module runs.
  std::function<void(const json& value, sim::Board& board, const std::string& path)> load;
  // The section's part of the report; a null value leaves it out.
  std::function<json(const sim::Board& board, const PassRun& run)> report;
  // Readable rendering of the part; null renders it generically.
  std::function<void(const json& part, std::ostream& out)> text;
  bool traceOnly = false;  // text rendering shown only with --trace (the JSON always has the part)
  // The first phase of the pass whose work the part reports ("switches",
  // "SMBus": the timeline's phase names). When the pass hung before it, the
  // part is {"code": "not_reached", ...} and its text, under `title`, says
  // where the pass hung.
  std::string phase;
  std::string title;
};

// The registered sections, in report order.
const std::vector<Section>& Sections();

// Decoder of one GUID HOB's data for the report.
struct HobDecoder {
  EFI_GUID guid;
  std::string name;
  // Decoded fields of the HOB (whole HOB bytes, header included).
  std::function<json(const std::vector<uint8_t>& hob)> decode;
};
const std::vector<HobDecoder>& HobDecoders();

// Built-in scenario: the board's typical pass (docs/scenarios/typical-pass.json).
const char* BuiltinScenario();
// The same board with every key written out, to copy and edit
// (docs/scenario-template.json).
const char* TemplateScenario();

// The largest scenario file read (a base included): a scenario is a few KiB
// of JSON, the template with every key 5 KiB.
inline constexpr size_t kMaxScenarioBytes = 1u << 20;
// The largest saved --json report that --diff reads: a report of one boot is
// a few hundred KiB, and each further boot of --boots adds as much.
inline constexpr size_t kMaxSavedReportBytes = 64u << 20;
// Reads a whole scenario file ("-": standard input), or returns false with a
// message naming the file and what is wrong: a missing file or one that is
// no file (a directory, a device), with the system's reason, or a file over
// `limit` (the input is called `what` in the message).
bool ReadScenarioFile(const std::string& path, std::string& text, std::string& error,
                      size_t limit = kMaxScenarioBytes, const char* what = "scenario");
// How deep objects and lists may nest in a scenario: far more than any key
// needs, and little enough that nothing recurses deeply over a hostile file.
inline constexpr size_t kMaxScenarioDepth = 32;
// Parses one JSON value (a --set value for key `path`); none when it is not
// valid JSON. A value nested deeper than kMaxScenarioDepth is a ScenarioError.
std::optional<json> ParseJsonValue(const std::string& text, const std::string& path);
// Parses scenario text. A syntax error is a ScenarioError whose key is
// "line L, column C"; a key repeated inside one object is refused by path,
// and so is nesting deeper than kMaxScenarioDepth.
json ParseScenarioText(const std::string& text);
// Applies a whole scenario (an object) to the board.
void LoadScenario(const json& scenario, sim::Board& board);
// Runs the entry and, unless the scenario withheld it, installs the trigger.
// The module's entry point (the host build's, or callEntry when given, as the
// image runner does), then the trigger as the scenario asks.
PassRun RunPass(sim::Board& board, const std::function<sim::RunOutcome()>& callEntry = {});
// Version of the JSON report's shape; raised whenever a key changes meaning or type.
inline constexpr int kReportSchemaVersion = 3;
// Builds the whole report object from what the board recorded. Every key is
// always present, whatever the run did. (The flag is kept for older callers;
// the report no longer depends on it.)
json BuildReport(const sim::Board& board, const PassRun& run, bool trace = true);
// Loads `scenario` onto a fresh board, runs the pass on the host build and
// builds its report, with the boots and verdict of up to `boots` boots
// (see boots.h).
json RunScenario(const json& scenario, unsigned boots = 1);
// Prints the report as text; parts marked traceOnly only when `trace`.
void PrintReport(const json& report, std::ostream& out, bool trace = true);

// ----- Value helpers for section loaders -----------------------------------

// An unsigned number given as a JSON number or a "0x..." / decimal string,
// at most `max`.
uint64_t ParseNumber(const json& value, const std::string& path, uint64_t max);
bool ParseBool(const json& value, const std::string& path);
// An EFI status given by name ("EFI_NOT_FOUND") or number.
EFI_STATUS ParseStatus(const json& value, const std::string& path);
// A count that starts at 1 ("from the n-th call"), at most `max`.
uint64_t ParseOrdinal(const json& value, const std::string& path, uint64_t max);
// One of `words`, spelt exactly; a near miss names the accepted forms.
std::string ParseWord(const json& value, const std::string& path, std::initializer_list<const char*> words);
// Checks that `value` is an object whose keys are all in `allowed`; an
// unknown key names the nearest known one.
void ExpectObject(const json& value, const std::string& path, std::initializer_list<const char*> allowed);
// The known key nearest to `key` by edit distance, or "" when none is close.
std::string NearestKey(const std::string& key, const std::vector<std::string>& known);
// Keys of an object read as numbers ("0x68", "104"), each at most `max`. Two
// keys naming the same number are refused.
struct NumberedItem {
  uint64_t number;
  const json& value;
  std::string path;
};
std::vector<NumberedItem> NumberedItems(const json& value, const std::string& path, uint64_t max,
                                        const std::string& what);
// A list of bytes: JSON array of numbers.
std::vector<uint8_t> ParseBytes(const json& value, const std::string& path);
// A value as a message shows it: its JSON text, cut after a few dozen
// characters.
std::string Excerpt(const json& value);
// Path of a child key.
std::string Child(const std::string& path, const std::string& key);

// ----- Report helpers -------------------------------------------------------
std::string StatusName(EFI_STATUS status);
std::string Hex(uint64_t value, int digits);
json BytesJson(const uint8_t* data, size_t size);

}  // namespace flexio_sim

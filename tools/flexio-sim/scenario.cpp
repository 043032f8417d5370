/*
 * Turns a scenario's JSON into board state, runs one pass of the module and builds and prints its
 * report, all through the registered Sections. LoadScenario checks every top-level key before
 * letting each section load its value in registration order. RunPass runs the entry, then the
 * trigger installs. BuildReport builds the timeline once, shares it through a copy of the PassRun,
 * and asks each section for its part or a not-reached marker. The value helpers parse strictly,
 * throwing ScenarioError with the key path and a close spelling where one exists. PrintReport
 * renders each part with the section's own text function or a generic indented layout.
 */
#include "tools/flexio-sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "pei/flexio/flexio_config.h"
#include "pei/gpio/chipset_gpio.h"
#include "sim/pei/chipset_pads.h"
#include "sim/pei/event_order.h"
#include "tools/common/nearest_name.h"
#include "tools/flexio-sim/boots.h"
#include "tools/flexio-sim/scenario_options.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// ----- Value helpers --------------------------------------------------------

std::string Child(const std::string& path, const std::string& key) {
  // A key is echoed in messages: a very long one is cut, an empty one quoted
  // (or the message would name nothing).
  constexpr size_t kShownKey = 40;
  const std::string shown = key.empty()                ? "\"\""
                            : key.size() <= kShownKey ? key
                                                      : key.substr(0, kShownKey) + "...";
  // A top-level key has no leading dot: Child("", "cmos") is "cmos", Child("cmos", "reads") is
  // "cmos.reads".
  return path.empty() ? shown : path + "." + shown;
}

static const char kNumberForms[] = "a JSON number, a decimal string or a \"0x...\" hex string";

// Takes an unsigned JSON number as is, a signed one only when not negative, or a string read as
// hex after "0x"/"0X" or else as decimal; floats and other types are refused, then the result is
// checked against max.
uint64_t ParseNumber(const json& value, const std::string& path, uint64_t max) {
  uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    // A signed integer (as a scenario built in code holds) that is not negative is a number too.
    if (value.get<int64_t>() < 0) throw ScenarioError(path, "must not be negative");
    n = static_cast<uint64_t>(value.get<int64_t>());
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // "0x" alone is too short to count as hex, so its digits are "0x" itself, which fail the
    // decimal check and give "bad number".
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most 16 digits, in hex or decimal alike; a longer string is a bad number even when its
    // value would fit.
    bool ok = !digits.empty() && digits.size() <= 16;
    for (char c : digits) {
      ok = ok && (hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)));
    }
    if (ok) {
      try {
        n = std::stoull(digits, nullptr, hex ? 16 : 10);
      } catch (const std::exception&) {
        ok = false;
      }
    }
    if (!ok) throw ScenarioError(path, "bad number " + Excerpt(value) + "; write " + kNumberForms);
  } else if (value.is_number_float()) {
    throw ScenarioError(path, "expected a whole number, got " + Excerpt(value));
  } else {
    throw ScenarioError(path, std::string("expected ") + kNumberForms + ", got " + Excerpt(value));
  }
  // With max 0xFF and "300", the message reads "value 300 is out of range: accepted 0 to 255
  // (0xFF)".
  if (n > max) {
    throw ScenarioError(path, "value " + std::to_string(n) + " is out of range: accepted 0 to " + std::to_string(max) +
                                  " (" + Hex(max, 0) + ")");
  }
  return n;
}

uint64_t ParseOrdinal(const json& value, const std::string& path, uint64_t max) {
  const uint64_t n = ParseNumber(value, path, max);
  // Zero passes ParseNumber but is refused here, since ordinals count calls from 1.
  if (n == 0) {
    throw ScenarioError(path, "out of range: counts start at 1 (1 = the first call), accepted 1 to " +
                                  std::to_string(max));
  }
  return n;
}

static std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

static std::string Quoted(std::initializer_list<const char*> words) {
  std::string list;
  for (const char* w : words) list += (list.empty() ? "\"" : ", \"") + std::string(w) + "\"";
  return list;
}

// An exact match is returned; a string differing only in case names the right spelling; anything
// else, a non-string included, lists every accepted word.
std::string ParseWord(const json& value, const std::string& path, std::initializer_list<const char*> words) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    for (const char* w : words) {
      if (text == w) return text;
    }
    for (const char* w : words) {
      if (Lower(text) == Lower(w)) {
        throw ScenarioError(path, "\"" + text + "\" is spelt \"" + w + "\" (words are case-sensitive)");
      }
    }
  }
  throw ScenarioError(path, "expected one of " + Quoted(words) + ", got " + Excerpt(value));
}

bool ParseBool(const json& value, const std::string& path) {
  if (!value.is_boolean()) throw ScenarioError(path, "expected true or false (JSON booleans), got " + Excerpt(value));
  return value.get<bool>();
}

static const std::map<EFI_STATUS, std::string>& StatusNames() {
  // Built once on the first call and reused by StatusName and ParseStatus.
  static const std::map<EFI_STATUS, std::string> names = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
      {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
      {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
      {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
      {EFI_NOT_READY, "EFI_NOT_READY"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
      {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
      {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
      {EFI_TIMEOUT, "EFI_TIMEOUT"},
      {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
      {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
      {EFI_ABORTED, "EFI_ABORTED"},
      {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR"},
      {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
      {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
  };
  return names;
}

std::string StatusName(EFI_STATUS status) {
  auto it = StatusNames().find(status);
  // A status with no name is shown as hex of at least 8 digits: 5 becomes "0x00000005".
  return it != StatusNames().end() ? it->second : Hex(status, 8);
}

EFI_STATUS ParseStatus(const json& value, const std::string& path) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    for (const auto& [code, name] : StatusNames()) {
      if (name == text) return code;
    }
    // A string that is no status name and does not start with "0x" is refused; a name equal but
    // for case wins over the edit-distance suggestion. Non-strings and "0x" strings go on to
    // ParseNumber, capped at 32 bits.
    if (text.rfind("0x", 0) != 0) {
      std::vector<std::string> names;
      for (const auto& [code, name] : StatusNames()) names.push_back(name);
      std::string near = NearestKey(text, names);
      for (const auto& name : names) {
        if (Lower(name) == Lower(text)) near = name;
      }
      throw ScenarioError(path, "unknown status " + Excerpt(value) +
                                    (near.empty() ? "" : "; did you mean \"" + near + "\"?") +
                                    " Write a status name in capitals (\"EFI_NOT_FOUND\") or a number");
    }
  }
  return static_cast<EFI_STATUS>(ParseNumber(value, path, 0xFFFFFFFFu));
}

std::string NearestKey(const std::string& key, const std::vector<std::string>& known) {
  return tool_common::NearestName(key, known);
}

static std::string UnknownKeyMessage(const std::string& key, const std::vector<std::string>& known) {
  std::string near = NearestKey(key, known);
  if (!near.empty()) return "unknown key; did you mean \"" + near + "\"?";
  std::string list;
  for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
  return "unknown key; known keys here: " + list;
}

void ExpectObject(const json& value, const std::string& path, std::initializer_list<const char*> allowed) {
  if (!value.is_object()) throw ScenarioError(path, "expected an object, got " + Excerpt(value));
  const std::vector<std::string> known(allowed.begin(), allowed.end());
  for (const auto& item : value.items()) {
    // The first unknown key throws, with that key's path and the nearest known key or, when none
    // is close, the whole list.
    if (std::find(known.begin(), known.end(), item.key()) == known.end()) {
      throw ScenarioError(Child(path, item.key()), UnknownKeyMessage(item.key(), known));
    }
  }
}

std::vector<NumberedItem> NumberedItems(const json& value, const std::string& path, uint64_t max,
                                        const std::string& what) {
  if (!value.is_object()) throw ScenarioError(path, "expected an object of " + what);
  std::vector<NumberedItem> items;
  std::map<uint64_t, std::string> seen;
  for (const auto& item : value.items()) {
    std::string p = Child(path, item.key());
    // Each key is parsed as a number through a JSON string, so "0x68" and "104" are both 104 and
    // count as the same item.
    uint64_t n = ParseNumber(json(item.key()), p, max);
    auto [it, fresh] = seen.emplace(n, item.key());
    if (!fresh) {
      throw ScenarioError(p, "names the same " + Hex(n, 0) + " as key \"" + it->second + "\"; give each once");
    }
    // The item refers into `value`, so it is valid only while `value` lives.
    items.push_back({n, item.value(), std::move(p)});
  }
  return items;
}

std::vector<uint8_t> ParseBytes(const json& value, const std::string& path) {
  if (!value.is_array()) throw ScenarioError(path, "expected an array of bytes");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < value.size(); ++i) {
    // Each element must be 0 to 0xFF; its path names the index from 0, as "bytes[2]".
    bytes.push_back(static_cast<uint8_t>(ParseNumber(value[i], path + "[" + std::to_string(i) + "]", 0xFF)));
  }
  return bytes;
}

std::string Hex(uint64_t value, int digits) {
  char text[24];
  // digits is the smallest width, padded with zeros: Hex(0x3, 4) is "0x0003", Hex(0xFF, 0) is
  // "0xFF".
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

json BytesJson(const uint8_t* data, size_t size) {
  json bytes = json::array();
  for (size_t i = 0; i < size; ++i) bytes.push_back(data[i]);
  return bytes;
}

// ----- Scenario and run ------------------------------------------------------

void LoadScenario(const json& scenario, sim::Board& board) {
  if (!scenario.is_object()) throw ScenarioError("(scenario)", "expected a JSON object");
  std::map<std::string, const Section*> byKey;
  for (const Section& s : Sections()) {
    // Sections that read nothing from the scenario have no key and are not listed.
    if (!s.scenarioKey.empty()) byKey[s.scenarioKey] = &s;
  }
  // "base" is listed only so a near miss suggests it; the key itself is refused below.
  std::vector<std::string> known{"base"};
  for (const auto& [key, section] : byKey) known.push_back(key);
  for (const auto& item : scenario.items()) {
    if (item.key() == "base") {
      throw ScenarioError("base", "a base is applied when the scenario is read (ComposeScenario), before loading");
    }
    // All keys are checked before any section loads, so an unknown key throws before this call
    // changes the board.
    if (!byKey.contains(item.key())) throw ScenarioError(Child("", item.key()), UnknownKeyMessage(item.key(), known));
  }
  // Sections load in registration order, whatever order the file uses.
  for (const Section& s : Sections()) {
    // A section with a key but no load function reads nothing, even when the key is given.
    if (s.scenarioKey.empty() || !s.load) continue;
    if (auto it = scenario.find(s.scenarioKey); it != scenario.end()) s.load(*it, board, s.scenarioKey);
  }
}

PassRun RunPass(sim::Board& board, const std::function<sim::RunOutcome()>& callEntry) {
  PassRun run;
  // Taken before the entry runs, so the timeline starts at this pass's first event.
  run.firstSeq = sim::NextEventSeq();
  // Every boot loads the module afresh: its one cached value (the chipset
  // series) starts unknown, as in a newly loaded image.
  if (!callEntry) ResetChipsetSeriesCache();
  run.entry = callEntry ? callEntry() : board.CallEntry(FlexIoPeiEntry);
  // Installs the trigger up to triggerInstalls times while installTrigger is set, stopping once
  // the entry or the last install asked for a reset; triggerInstalled records that at least one
  // install ran.
  for (unsigned n = 0; n < Options(board).triggerInstalls && Options(board).installTrigger && !run.entry.reset &&
                      !run.trigger.reset;
       ++n) {
    run.triggerInstalled = true;
    run.trigger = board.InstallConfigTrigger();
  }
  // The pass is over; a sideband message the module stopped waiting for
  // still completes on the bridge's own time.
  if (auto* pads = board.Find<sim::ChipsetPads>()) pads->LetBridgeFinish();
  return run;
}

json BuildReport(const sim::Board& board, const PassRun& pass, bool) {
  // The timeline is built once; the parts that read it share it.
  PassRun run = pass;
  // The copy lets the timeline and the empty decisions slot be attached without changing the
  // caller's PassRun. The flag parameter is unused.
  run.timeline = std::make_shared<const json>(BuildTimeline(board, pass));
  run.decisions = std::make_shared<std::optional<json>>();
  json report = json::object();
  report["schema_version"] = kReportSchemaVersion;
  const std::string hungAt = HangLocation(*run.timeline);
  for (const Section& s : Sections()) {
    if (s.reportKey.empty() || !s.report) continue;
    // A section with no phase is always reported; otherwise a pass that hung before its phase gets
    // the not-reached object naming where it hung.
    const bool reached = s.phase.empty() || PhaseReached(*run.timeline, s.phase);
    report[s.reportKey] = reached ? s.report(board, run) : NotReachedJson(hungAt);
  }
  return report;
}

json RunScenario(const json& scenario, unsigned boots) {
  // Each boot's report comes from one pass of the host build's entry on that boot's board.
  return RunBoots(scenario, boots, [](sim::Board& board) { return BuildReport(board, RunPass(board)); });
}

// ----- Text rendering ----------------------------------------------------------

static std::string Scalar(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// Objects print one key per line. Nested objects, and arrays whose first element is structured, go
// two spaces deeper. Arrays of scalars print on one line. An object inside an array prints as "-
// k=v ...", with its structured members below, four spaces deeper.
static void RenderGeneric(const json& v, std::ostream& out, int indent) {
  std::string pad(indent, ' ');
  if (v.is_object()) {
    for (const auto& item : v.items()) {
      const json& child = item.value();
      // Only the first element is checked, so an array is taken as structured or scalar by its
      // first entry.
      if (child.is_object() || (child.is_array() && !child.empty() && child[0].is_structured())) {
        out << pad << item.key() << ":\n";
        RenderGeneric(child, out, indent + 2);
      } else if (child.is_array()) {
        out << pad << item.key() << ":";
        for (const auto& e : child) out << " " << Scalar(e);
        out << "\n";
      } else {
        out << pad << item.key() << ": " << Scalar(child) << "\n";
      }
    }
  } else if (v.is_array()) {
    for (const auto& e : v) {
      if (e.is_object()) {
        out << pad << "-";
        bool nested = false;
        for (const auto& item : e.items()) {
          if (item.value().is_structured()) {
            nested = true;
            continue;
          }
          out << " " << item.key() << "=" << Scalar(item.value());
        }
        out << "\n";
        if (nested) {
          for (const auto& item : e.items()) {
            if (!item.value().is_structured()) continue;
            out << pad << "  " << item.key() << ":\n";
            RenderGeneric(item.value(), out, indent + 4);
          }
        }
      } else {
        out << pad << "- " << Scalar(e) << "\n";
      }
    }
  } else {
    out << pad << Scalar(v) << "\n";
  }
}

void PrintReport(const json& report, std::ostream& out, bool trace) {
  bool first = true;
  for (const Section& s : Sections()) {
    // Sections print in registration order, the same order BuildReport fills them in; traceOnly
    // parts are skipped unless trace.
    if (s.reportKey.empty() || (s.traceOnly && !trace)) continue;
    auto it = report.find(s.reportKey);
    // A key missing from the report, such as one from an older saved report, or a null part,
    // prints nothing and no blank line.
    if (it == report.end() || it->is_null()) continue;
    if (!first) out << "\n";
    first = false;
    if (IsNotReached(*it)) {
      out << "== " << s.title << " ==\n  " << (*it)["text"].get<std::string>() << "\n";
    } else if (s.text) {
      s.text(*it, out);
    } else {
      out << "== " << s.reportKey << " ==\n";
      // An empty array prints "(none)" rather than just the bare heading.
      if (it->is_array() && it->empty()) {
        out << "  (none)\n";
      } else {
        RenderGeneric(*it, out, 2);
      }
    }
  }
}

}  // namespace flexio_sim

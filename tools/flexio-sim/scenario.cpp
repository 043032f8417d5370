#include "tools/flexio-sim/scenario.h"

#include <cstdio>
#include <map>
#include <set>

#include "pei/flexio/flexio_config.h"
#include "tools/flexio-sim/scenario_options.h"

namespace flexio_sim {

// ----- Value helpers --------------------------------------------------------

std::string Child(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

uint64_t ParseNumber(const json& value, const std::string& path, uint64_t max) {
  uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    throw ScenarioError(path, "must not be negative");
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 16) throw ScenarioError(path, "bad number \"" + text + "\"");
    for (char c : digits) {
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) {
        throw ScenarioError(path, "bad number \"" + text + "\"");
      }
    }
    try {
      n = std::stoull(digits, nullptr, hex ? 16 : 10);
    } catch (const std::exception&) {
      throw ScenarioError(path, "bad number \"" + text + "\"");
    }
  } else {
    throw ScenarioError(path, "expected a number or a \"0x...\" string");
  }
  if (n > max) throw ScenarioError(path, "value " + std::to_string(n) + " is above " + std::to_string(max));
  return n;
}

bool ParseBool(const json& value, const std::string& path) {
  if (!value.is_boolean()) throw ScenarioError(path, "expected true or false");
  return value.get<bool>();
}

static const std::map<EFI_STATUS, std::string>& StatusNames() {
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
  return it != StatusNames().end() ? it->second : Hex(status, 8);
}

EFI_STATUS ParseStatus(const json& value, const std::string& path) {
  if (value.is_string()) {
    for (const auto& [code, name] : StatusNames()) {
      if (name == value.get_ref<const std::string&>()) return code;
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (text.rfind("0x", 0) != 0) throw ScenarioError(path, "unknown status \"" + text + "\"");
  }
  return static_cast<EFI_STATUS>(ParseNumber(value, path, 0xFFFFFFFFu));
}

void ExpectObject(const json& value, const std::string& path, std::initializer_list<const char*> allowed) {
  if (!value.is_object()) throw ScenarioError(path, "expected an object");
  for (const auto& item : value.items()) {
    bool known = false;
    for (const char* k : allowed) known |= item.key() == k;
    if (!known) throw ScenarioError(Child(path, item.key()), "unknown key");
  }
}

std::vector<uint8_t> ParseBytes(const json& value, const std::string& path) {
  if (!value.is_array()) throw ScenarioError(path, "expected an array of bytes");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < value.size(); ++i) {
    bytes.push_back(static_cast<uint8_t>(ParseNumber(value[i], path + "[" + std::to_string(i) + "]", 0xFF)));
  }
  return bytes;
}

std::string Hex(uint64_t value, int digits) {
  char text[24];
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
    if (!s.scenarioKey.empty()) byKey[s.scenarioKey] = &s;
  }
  for (const auto& item : scenario.items()) {
    auto it = byKey.find(item.key());
    if (it == byKey.end()) throw ScenarioError(item.key(), "unknown key");
  }
  // Sections load in registration order, whatever order the file uses.
  for (const Section& s : Sections()) {
    if (s.scenarioKey.empty() || !s.load) continue;
    if (auto it = scenario.find(s.scenarioKey); it != scenario.end()) s.load(*it, board, s.scenarioKey);
  }
}

PassRun RunPass(sim::Board& board) {
  PassRun run;
  run.entry = board.CallEntry(FlexIoPeiEntry);
  if (Options(board).installTrigger && !run.entry.reset) {
    run.triggerInstalled = true;
    run.trigger = board.InstallConfigTrigger();
  }
  return run;
}

json BuildReport(const sim::Board& board, const PassRun& run, bool trace) {
  json report = json::object();
  for (const Section& s : Sections()) {
    if (s.reportKey.empty() || !s.report || (s.traceOnly && !trace)) continue;
    json part = s.report(board, run);
    if (!part.is_null()) report[s.reportKey] = std::move(part);
  }
  return report;
}

// ----- Text rendering ----------------------------------------------------------

static std::string Scalar(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

static void RenderGeneric(const json& v, std::ostream& out, int indent) {
  std::string pad(indent, ' ');
  if (v.is_object()) {
    for (const auto& item : v.items()) {
      const json& child = item.value();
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

void PrintReport(const json& report, std::ostream& out) {
  bool first = true;
  for (const Section& s : Sections()) {
    if (s.reportKey.empty()) continue;
    auto it = report.find(s.reportKey);
    if (it == report.end()) continue;
    if (!first) out << "\n";
    first = false;
    if (s.text) {
      s.text(*it, out);
    } else {
      out << "== " << s.reportKey << " ==\n";
      if (it->is_array() && it->empty()) {
        out << "  (none)\n";
      } else {
        RenderGeneric(*it, out, 2);
      }
    }
  }
}

}  // namespace flexio_sim

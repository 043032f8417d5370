#include "tools/flexio-sim/report_diff.h"

#include <map>
#include <set>
#include <vector>

namespace flexio_sim {

namespace {

// One compared value of a run, by a path that names what it is.
using Facts = std::vector<std::pair<std::string, json>>;

// Timeline positions move whenever anything before them does, and these
// texts restate a code beside them (with positions in them): neither says
// that a run decided differently.
const std::set<std::string> kLeftOut = {"attempted_at", "started_at", "setup_read_at", "setup_pad_switch_read_at",
                                        "index",        "why",        "outcome",       "decision",
                                        "mode",         "note",       "access",        "timeline_index"};

// What an entry of a list is called: its first key's value when that names
// it ("port 4", "0x03060003"), or its position from 1.
std::string EntryName(const json& entry, size_t position) {
  if (entry.is_object() && !entry.empty()) {
    const auto first = entry.items().begin();
    if (!kLeftOut.contains(first.key()) && first.value().is_primitive()) {
      const std::string value = first.value().is_string() ? first.value().get<std::string>() : first.value().dump();
      return first.key() == "port" ? "port " + value : value;
    }
  }
  return std::to_string(position + 1);
}

void Flatten(const json& v, const std::string& path, Facts& facts) {
  if (v.is_object()) {
    bool first = true;
    for (const auto& item : v.items()) {
      // A list entry's naming key is already in its path.
      const bool naming = first && path.ends_with("]") && item.value().is_primitive();
      first = false;
      if (naming || kLeftOut.contains(item.key())) continue;
      Flatten(item.value(), path + "." + item.key(), facts);
    }
    return;
  }
  if (v.is_array() && !v.empty() && v[0].is_object()) {
    std::map<std::string, unsigned> seen;  // a name given twice (a pad read twice) gets "#2"
    for (size_t i = 0; i < v.size(); ++i) {
      const std::string name = EntryName(v[i], i);
      const unsigned n = ++seen[name];
      Flatten(v[i], path + "[" + name + (n > 1 ? " #" + std::to_string(n) : "") + "]", facts);
    }
    return;
  }
  facts.push_back({path, v});
}

// The compared values of one boot's report, prefixed with `boot`.
void BootFacts(const json& report, const std::string& boot, Facts& facts) {
  Flatten(report["decisions"], boot + "decisions", facts);
  Flatten(report["reset_decision"], boot + "reset_decision", facts);
  for (size_t i = 0; i < report["resets"].size(); ++i) {
    const json& r = report["resets"][i];
    facts.push_back({boot + "resets[" + std::to_string(i + 1) + "]",
                     r["value"].get<std::string>() + (r["ended_pass"].get<bool>() ? ", ended the pass" : "")});
  }
  std::map<std::string, unsigned> seen;
  for (const json& hob : report["hobs"]) {
    const std::string name = hob["name"].get<std::string>();
    const unsigned n = ++seen[name];
    const std::string path = boot + "hobs[" + name + (n > 1 ? " #" + std::to_string(n) : "") + "]";
    facts.push_back({path + ".length", hob["length"]});
    Flatten(hob["fields"].is_null() ? hob["data"] : hob["fields"], path + (hob["fields"].is_null() ? ".data" : ".fields"),
            facts);
  }
  Flatten(report["chipset"]["pads"], boot + "chipset.pads", facts);
  Flatten(report["super_io"]["pins"], boot + "super_io.pins", facts);
  size_t writes = 0;
  for (const json& op : report["smbus"]["operations"]) {
    if (op["op"] != "write") continue;
    facts.push_back({boot + "smbus.writes[" + std::to_string(++writes) + "]",
                     op["device"].get<std::string>() + " register " + op["register"].dump() + " <- " +
                         op["value"].get<std::string>() + " (" + op["status"].get<std::string>() + ")"});
  }
}

Facts RunFacts(const json& result) {
  Facts facts;
  const json& boots = result["boots"];
  const bool several = boots.size() > 1;
  for (const json& b : boots) {
    const std::string prefix = several ? "boot " + b["boot"].dump() + ": " : "";
    BootFacts(b["report"].is_null() ? result : b["report"], prefix, facts);
  }
  facts.push_back({"verdict", result["verdict"]["text"]});
  facts.push_back({"verdict.why", result["verdict"]["why"]});
  return facts;
}

// Facts of one boot's report within RunFacts, when the other run had one
// boot only: "boot 1: " is added to the other side so the boots line up.
Facts Prefixed(Facts facts, bool add) {
  if (!add) return facts;
  for (auto& [path, value] : facts) {
    if (!path.starts_with("verdict")) path = "boot 1: " + path;
  }
  return facts;
}

}  // namespace

bool IsSavedReport(const json& value) {
  return value.is_object() && value.contains("schema_version") && value.contains("decisions");
}

json DiffRuns(const json& a, const std::string& nameA, const json& b, const std::string& nameB) {
  const bool severalA = a["boots"].size() > 1, severalB = b["boots"].size() > 1;
  const Facts factsA = Prefixed(RunFacts(a), severalB && !severalA);
  const Facts factsB = Prefixed(RunFacts(b), severalA && !severalB);
  std::map<std::string, const json*> inB;
  for (const auto& [path, value] : factsB) inB[path] = &value;
  std::set<std::string> inA;
  json differences = json::array();
  for (const auto& [path, value] : factsA) {
    inA.insert(path);
    auto it = inB.find(path);
    if (it == inB.end()) {
      differences.push_back({{"path", path}, {"a", value}, {"b", nullptr}});
    } else if (*it->second != value) {
      differences.push_back({{"path", path}, {"a", value}, {"b", *it->second}});
    }
  }
  for (const auto& [path, value] : factsB) {
    if (!inA.contains(path)) differences.push_back({{"path", path}, {"a", nullptr}, {"b", value}});
  }
  return {{"a", nameA}, {"b", nameB}, {"differences", std::move(differences)}};
}

void PrintDiff(const json& diff, std::ostream& out) {
  auto text = [](const json& v) {
    if (v.is_null()) return std::string("(none)");
    return v.is_string() ? v.get<std::string>() : v.dump();
  };
  out << "--- " << diff["a"].get<std::string>() << "\n+++ " << diff["b"].get<std::string>() << "\n";
  if (diff["differences"].empty()) out << "no difference\n";
  for (const json& d : diff["differences"]) {
    out << d["path"].get<std::string>() << ": " << text(d["a"]) << " -> " << text(d["b"]) << "\n";
  }
}

}  // namespace flexio_sim

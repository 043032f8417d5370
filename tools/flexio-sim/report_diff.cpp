#include "tools/flexio-sim/report_diff.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace flexio_sim {

namespace {

// One compared value of a run, by a path that names what it is.
using Facts = std::vector<std::pair<std::string, json>>;

// Timeline positions move whenever anything before them does, and these
// texts restate a code beside them (with positions in them): neither says
// that a run decided differently. A port's "mode" is its "mode_name" again.
const std::set<std::string> kLeftOut = {"attempted_at", "started_at", "setup_read_at", "setup_pad_switch_read_at",
                                        "index",        "why",        "outcome",       "decision",
                                        "note",         "access",     "timeline_index"};

// The keys whose value names an entry of a list ("port 4", "0x03060003");
// other entries are named by their position from 1.
const std::set<std::string> kNamingKeys = {"switch", "port", "pad", "device", "pin", "root_port", "entry"};

std::string EntryName(const json& entry, size_t position) {
  if (entry.is_object() && !entry.empty()) {
    const auto first = entry.items().begin();
    if (kNamingKeys.contains(first.key()) && first.value().is_primitive()) {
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
      const bool naming = first && path.ends_with("]") && kNamingKeys.contains(item.key());
      first = false;
      if (naming || kLeftOut.contains(item.key()) || (item.key() == "mode" && v.contains("mode_name"))) continue;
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
  std::map<std::string, size_t> inA, inB;
  for (size_t i = 0; i < factsA.size(); ++i) inA[factsA[i].first] = i;
  for (size_t j = 0; j < factsB.size(); ++j) inB[factsB[j].first] = j;
  // Each difference at its place in A; a value only B has right after the
  // value before it in B that A has too.
  std::vector<std::tuple<size_t, size_t, json>> placed;  // (place in A, order after it, difference)
  for (size_t i = 0; i < factsA.size(); ++i) {
    const auto& [path, value] = factsA[i];
    auto it = inB.find(path);
    const json other = it == inB.end() ? json(nullptr) : factsB[it->second].second;
    if (it == inB.end() || other != value) placed.push_back({i + 1, 0, {{"path", path}, {"a", value}, {"b", other}}});
  }
  size_t anchor = 0;
  for (size_t j = 0; j < factsB.size(); ++j) {
    const auto& [path, value] = factsB[j];
    if (auto it = inA.find(path); it != inA.end()) {
      anchor = it->second + 1;
      continue;
    }
    placed.push_back({anchor, j + 1, {{"path", path}, {"a", nullptr}, {"b", value}}});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& x, const auto& y) {
    return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
  });
  json differences = json::array();
  for (auto& entry : placed) differences.push_back(std::move(std::get<2>(entry)));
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

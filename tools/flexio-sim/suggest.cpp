#include "tools/flexio-sim/suggest.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "tools/flexio-sim/scenario_compose.h"

namespace flexio_sim {

namespace {

// Changes tried together when fewer do not help, and how many candidates of
// each size at most: more than the deciding inputs of any outcome give.
constexpr size_t kMaxChangesTogether = 3;
constexpr size_t kMaxCandidatesPerSize = 32;
// A bridge wait this long or longer costs the search more than its own runs:
// the module polls the busy bit once per read, up to 0x0FFFFFFF reads.
constexpr uint64_t kCostlyBusyReads = 1'000'000;

struct Change {
  std::string key;
  json from, to;
};
using Candidate = std::vector<Change>;

std::string ValueText(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }
std::string SetText(const Change& c) { return c.key + "=" + ValueText(c.to); }

std::string CandidateText(const Candidate& candidate) {
  std::string text;
  for (const Change& c : candidate) text += (text.empty() ? "" : " ") + SetText(c);
  return text;
}

bool CostlyWait(const json& v) {
  if (v == "stuck") return true;
  try {
    return ParseNumber(v, "", UINT64_MAX) >= kCostlyBusyReads;
  } catch (const ScenarioError&) {
    return false;
  }
}

// A bridge whose waits stall the module: the same bridge with those waits
// cut to one busy read (none before the first message), and the first
// message (from 1) of a boot that stalls.
struct StallingBridge {
  json quick;
  size_t firstStalled = SIZE_MAX;
};

std::optional<StallingBridge> Stalls(const json& scenario) {
  const json* found = FindKey(scenario, "chipset.bridge");
  if (found == nullptr || !found->is_object()) return std::nullopt;
  StallingBridge bridge{*found};
  json& quick = bridge.quick;
  size_t& first = bridge.firstStalled;
  if (quick.contains("stuck_from_message")) {
    try {
      first = ParseNumber(quick["stuck_from_message"], "", SIZE_MAX);
    } catch (const ScenarioError&) {
    }
    quick.erase("stuck_from_message");
  }
  if (quick.contains("busy_reads_before") && CostlyWait(quick["busy_reads_before"])) {
    quick["busy_reads_before"] = 0;
    first = 1;
  }
  size_t listed = 0;
  if (quick.contains("busy_reads_per_message") && quick["busy_reads_per_message"].is_array()) {
    json& waits = quick["busy_reads_per_message"];
    listed = waits.size();
    for (size_t i = 0; i < waits.size(); ++i) {
      if (CostlyWait(waits[i])) waits[i] = 1, first = std::min(first, i + 1);
    }
  }
  if (quick.contains("busy_reads_after") && CostlyWait(quick["busy_reads_after"])) {
    quick["busy_reads_after"] = 1;
    first = std::min(first, listed + 1);
  }
  if (first == SIZE_MAX) return std::nullopt;
  return bridge;
}

// The runs of one search, each candidate run once with the most boots any
// outcome asked of it.
class Runs {
 public:
  struct Run {
    json result;         // null when not run
    std::string notRun;  // why not
    unsigned boots = 0;
    size_t probeMessages = 0;  // messages the first boot sent with the bridge's stalls cut short
  };

  Runs(const json& scenario, SearchFigures& figures)
      : scenario_(scenario), stalls_(Stalls(scenario)), figures_(figures) {}

  // The first message of a boot that stalls on this board's bridge, or SIZE_MAX.
  size_t FirstStalled() const { return stalls_ ? stalls_->firstStalled : SIZE_MAX; }

  const Run& Of(const Candidate& candidate, unsigned boots) {
    Run& run = runs_[CandidateText(candidate)];
    if (run.boots >= boots) return run;
    run = {nullptr, "", boots};
    try {
      json board = scenario_;
      for (const Change& c : candidate) ApplySetting(board, {SetText(c), c.key, c.to});
      if (stalls_) {
        // A run that sends no message never meets the stall: it costs no
        // more than this one, and is run for real below.
        json quick = board;
        *FindKey(quick, "chipset.bridge") = stalls_->quick;
        const json probe = RunScenario(quick, boots);
        ++figures_.probes;
        run.probeMessages = probe["decisions"]["sideband"].size();
        size_t sent = 0;
        for (const json& b : probe["boots"]) sent += (b["report"].is_null() ? probe : b["report"])["decisions"]["sideband"].size();
        if (sent > 0) {
          run.notRun = "not run: it still sends sideband messages over this board's stalled bridge, where each "
                       "run waits out the module's whole poll budget";
          return run;
        }
      }
      run.result = RunScenario(board, boots);
      ++figures_.runs;
      figures_.boots += run.result["boots"].size();
    } catch (const ScenarioError& e) {
      run.notRun = std::string("not run: ") + e.what();
    }
    return run;
  }

 private:
  const json& scenario_;
  std::optional<StallingBridge> stalls_;
  SearchFigures& figures_;
  std::map<std::string, Run> runs_;
};

json ChangesJson(const Candidate& candidate) {
  json changes = json::array();
  for (const Change& c : candidate) changes.push_back({{"key", c.key}, {"from", c.from}, {"to", c.to}});
  return changes;
}

json SuggestOne(const Outcome& o, unsigned boots, Runs& runs) {
  std::vector<const DecidingInput*> settable;
  for (const DecidingInput& in : o.inputs) {
    if (in.Settable() && !in.candidates.empty()) settable.push_back(&in);
  }
  // Single changes first, then two, then three, each of a different input.
  std::vector<std::vector<Candidate>> rounds(kMaxChangesTogether);
  std::function<void(size_t, Candidate&)> grow = [&](size_t from, Candidate& partial) {
    for (size_t i = from; i < settable.size(); ++i) {
      for (const json& v : settable[i]->candidates) {
        partial.push_back({settable[i]->key, settable[i]->value, v});
        std::vector<Candidate>& round = rounds[partial.size() - 1];
        if (round.size() < kMaxCandidatesPerSize) round.push_back(partial);
        if (partial.size() < kMaxChangesTogether) grow(i + 1, partial);
        partial.pop_back();
      }
    }
  };
  Candidate partial;
  grow(0, partial);
  json proposals = json::array(), tried = json::array();
  size_t notRun = 0;
  for (const std::vector<Candidate>& round : rounds) {
    for (const Candidate& candidate : round) {
      const Runs::Run& run = runs.Of(candidate, o.acrossBoots ? boots : 1);
      bool checked = !run.result.is_null();
      const bool reached = checked && Reached(o, run.result);
      std::string result = checked ? ResultText(o, run.result) : run.notRun;
      // A run that sends as many messages as the bridge lets through before
      // it stalls times out there: no need to wait it out to know.
      if (!checked && o.code == "sideband_timed_out" && run.probeMessages >= runs.FirstStalled()) {
        checked = true;
        result = "still times out: its message " + std::to_string(runs.FirstStalled()) +
                 " meets the stalled bridge (seen with the stalls cut short)";
      }
      notRun += !checked;
      json set = json::array();
      for (const Change& c : candidate) set.push_back(SetText(c));
      tried.push_back({{"set", set}, {"result", result}, {"reached", reached}, {"checked", checked}});
      if (reached) proposals.push_back({{"changes", ChangesJson(candidate)}, {"set", set}, {"result", result}});
    }
    if (!proposals.empty()) break;
  }
  std::string conclusion;
  if (settable.empty()) {
    conclusion = "nothing to try: " + o.unchangeable;
  } else if (proposals.empty() && notRun == tried.size()) {
    conclusion = "not checked: every change tried still sends sideband messages over this board's stalled bridge, "
                 "where each run waits out the module's whole poll budget (check one with --set)";
  } else if (proposals.empty()) {
    conclusion = "no change within the search reaches it (" + std::to_string(tried.size() - notRun) + " checked" +
                 (notRun ? ", " + std::to_string(notRun) + " more not run: they send sideband messages over this "
                                                           "board's stalled bridge"
                         : std::string()) +
                 ")";
  }
  // The faults behind it, which the search does not change.
  std::string causes;
  for (const DecidingInput& in : o.inputs) {
    if (in.kind == "fault") causes += (causes.empty() ? "" : ", ") + in.key + " = " + ValueText(in.value);
  }
  if (!conclusion.empty() && !causes.empty()) conclusion += "; caused by " + causes + ", faults the search leaves alone";
  return {{"proposals", std::move(proposals)},
          {"tried", std::move(tried)},
          {"conclusion", conclusion.empty() ? json(nullptr) : json(conclusion)}};
}

}  // namespace

std::vector<json> Suggest(const json& scenario, const std::vector<Outcome>& outcomes, unsigned boots,
                          SearchFigures* figures) {
  SearchFigures local;
  Runs runs(scenario, figures ? *figures : local);
  std::vector<json> suggestions;
  for (const Outcome& o : outcomes) suggestions.push_back(SuggestOne(o, boots, runs));
  return suggestions;
}

}  // namespace flexio_sim

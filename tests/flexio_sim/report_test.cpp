// Reports that explain: ports, sideband messages, refused switches, SMBus
// after a reset, codes beside texts, reset events, phases of every pass, the
// Setup read a decision came from, and the trace-event file.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"
#include "tools/flexio-sim/trace_events.h"

namespace {

using flexio_sim::json;

// The report of a scenario written over the typical board (or, with
// `typical` false, over the default board).
json ReportOver(const std::string& keys, bool typical = true) {
  // The typical board is the built-in scenario text, parsed; with `typical` false the start is an
  // empty object, so only the given keys shape the board. The keys are merged into that start
  // before the run, and the whole report comes back as JSON.
  json scenario = typical ? flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario()) : json::object();
  flexio_sim::MergeScenario(scenario, flexio_sim::ParseScenarioText(keys));
  return flexio_sim::RunScenario(scenario);
}

// Passing false to PrintReport leaves the "== timeline ==" section out of the text, so searches
// here only see the explanations and never match a line of the access log.
std::string Text(const json& report) {
  std::ostringstream text;
  flexio_sim::PrintReport(report, text, false);
  return text.str();
}

// One row of the parameterised port test: the scenario keys, which board they go over, the index
// into decisions.ports to look at, and the code and why text expected there. `name` becomes the
// test's suffix, so each must be distinct and a valid gtest name.
struct PortCase {
  const char* name;
  const char* keys;
  bool typical;
  unsigned port;
  const char* code;
  const char* why;
};

// Lets gtest show a failing case by its name instead of a dump of the struct's bytes.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortExplanationTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortExplanationTest, SaysWhatWasReadAndWhichRowMatched) {
  // The port object is dumped on a code mismatch, so the pins and levels the module read show in
  // the failure.
  const json port = ReportOver(GetParam().keys, GetParam().typical)["decisions"]["ports"][GetParam().port];
  EXPECT_EQ(port["code"], GetParam().code) << port.dump();
  EXPECT_EQ(port["why"], GetParam().why);
}

// Each case's name becomes the suffix of its test, e.g.
// Cases/PortExplanationTest.SaysWhatWasReadAndWhichRowMatched/RowMatched.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortExplanationTest,
    ::testing::Values(
        PortCase{"RowMatched", "{}", true, 4, "matched", "signals (0, 0, 0) match row 1 of the port's table: mode 2"},
        PortCase{"NoDetectPins", "{}", true, 0, "no_detect_pins",
                 "the board gives this port no detect pins: it stays unresolved"},
        // The pad's input changes between the module's reads: (0, 1, 0) is no row.
        PortCase{"NoRowMatches", R"({"chipset": {"pads": {"0x030A0008": {"input_reads": [0,0,0,0,0,0,0,0,0,0,1,0]}}}})",
                 false, 4, "no_row_matches", "signals (0, 1, 0) match no row of the port's table"},
        PortCase{"PadUnreadable", R"({"chipset": {"device_id": "0x9D9F"}})", false, 2, "pad_unreadable",
                 "pad 0x030A0000, 0x030A0001 could not be read (signal 0xFFFF), so no row matches"},
        PortCase{"NoHob", R"({"hob_faults": {"create_hob_fails_only": 1}})", true, 4, "no_hob",
                 "no FlexIoConfigHob: the pass did not record the ports"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pin entry pairs the pad with the raw dword read and the level taken from it: pad 0x030A0007
// read 0x00000100 gives level 0. Modes are four hex digits, and an unresolved port carries 0xFFFF
// with the name "unresolved".
TEST(PortExplanationTest, LevelsReadAndFixedWidthModes) {
  const json report = ReportOver("{}");
  const json& port4 = report["decisions"]["ports"][4];
  EXPECT_EQ(port4["pins"][0], json::parse(R"({"pad": "0x030A0007", "read": "0x00000100", "level": 0})"));
  EXPECT_EQ(port4["mode"], "0x0002");
  EXPECT_EQ(port4["mode_name"], "mode 2");
  const json& hobPort0 = report["hobs"][0]["fields"][0];
  EXPECT_EQ(hobPort0["mode"], "0xFFFF");
  EXPECT_EQ(hobPort0["mode_name"], "unresolved");
  EXPECT_EQ(hobPort0["signal0"], "0x0000");
  // The expected port 4 line lists three levels although two come from the same pad 0x030A0008, so
  // each signal is printed with its own pad.
  EXPECT_NE(Text(report).find("port 0  signal0 0x0000  signal1 0x0000  signal2 0x0000  mode 0xFFFF (unresolved)"),
            std::string::npos);
  EXPECT_NE(Text(report).find("  port 4: mode 2 (levels read: 0x030A0007 0, 0x030A0008 0, 0x030A0008 0): signals "
                              "(0, 0, 0) match row 1 of the port's table: mode 2\n"),
            std::string::npos);
}

// Each message says which lock register and pads it changes and why; a
// message the bridge never let start is listed too, also when it is the first.
TEST(SidebandExplanationTest, UnlockWriteRelockAndAStuckFirstMessage) {
  // A tx-locked switch pad together with Setup byte 0x6E7 set to 1 makes the module write that
  // pad, which takes exactly two sideband messages: an unlock before the write and a relock after
  // it.
  const json locked = ReportOver(R"({"chipset": {"pads": {"0x03060003": {"tx_lock": true}}},
                                     "variables": {"Setup": {"bytes": {"0x6E7": 1}}}})");
  const json& messages = locked["decisions"]["sideband"];
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["purpose"], "unlock");
  EXPECT_EQ(messages[0]["register"], "tx-lock of group 0x306, pads 0-7");
  // The why text is searched rather than compared whole, so it may carry more after the pad and
  // dword it names.
  EXPECT_NE(messages[0]["why"].get<std::string>().find("opens tx-lock of pad 0x03060003 for the write of pad "
                                                       "0x03060003 dw0"),
            std::string::npos)
      << messages[0]["why"];
  EXPECT_EQ(messages[1]["purpose"], "relock");
  EXPECT_EQ(messages[1]["why"], "closes tx-lock of pad 0x03060003 again");
  EXPECT_EQ(messages[1]["outcome_code"], "applied");

  // With the bridge stuck before anything starts, the first message still gets an entry, with
  // started_at null. The text must show that entry rather than print the empty "(none)" list.
  const json stuck = ReportOver(R"({"chipset": {"bridge": {"busy_reads_before": "stuck"},
                                                "pads": {"0x03060003": {"tx_lock": true}}},
                                    "variables": {"Setup": {"bytes": {"0x6E7": 1}}}})");
  const json& first = stuck["decisions"]["sideband"];
  ASSERT_EQ(first.size(), 1u) << "later messages fail at once, without touching the bridge";
  EXPECT_EQ(first[0]["outcome_code"], "timed_out_before_start");
  EXPECT_TRUE(first[0]["started_at"].is_null());
  EXPECT_EQ(first[0]["register"], "tx-lock of group 0x306, pads 0-7");
  const std::string text = Text(stuck);
  EXPECT_EQ(text.find("== sideband messages ==\n  (none)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("timed out before it started: the bridge stayed busy"), std::string::npos);
}

// A switch asked to change whose write did not take is one thing in every
// part of the report: refused, no change, no reset.
TEST(RefusedSwitchTest, OneWording) {
  // FLEXIO_SCENARIO_DIR is a string macro, so literal concatenation builds the file path at
  // compile time.
  const json report = flexio_sim::RunScenario(
      flexio_sim::ComposeScenarioFile(FLEXIO_SCENARIO_DIR "/locked-pads-stuck-bridge.json"));
  // The same refusal is checked in three places so they cannot disagree: the decision code, the
  // decision text naming the pad with its found and asked levels, and the code "refused" on switch
  // index 2. The "no switch ... had to change" wording must not appear beside them.
  const json& decision = report["reset_decision"];
  EXPECT_EQ(decision["decision_code"], "no_reset_write_refused");
  EXPECT_EQ(decision["decision"],
            "no reset: the write did not take, so nothing changed (switch pad 0x03060003 found 0, asked 1)");
  EXPECT_EQ(report["decisions"]["switches"]["switches"][2]["code"], "refused");
  EXPECT_EQ(Text(report).find("no switch or output level had to change"), std::string::npos);
}

TEST(SmbusExplanationTest, NotReachedWhenThePassEndedWithTheReset) {
  // With the platform-control PPI off, the reset goes out through port 0xCF9 and ends the pass.
  // CMOS byte 0x68 set to 1 is the setting under which tuning runs elsewhere, so every device here
  // must report that the pass ended before SMBus.
  const json report = ReportOver(R"({"ppis": {"platform_control": false}, "cmos": {"bytes": {"0x68": 1}}})");
  ASSERT_FALSE(report["pass"]["ended_by_reset"].is_null());
  for (const json& d : report["decisions"]["smbus"]["devices"]) {
    EXPECT_EQ(d["outcome_code"], "pass_ended_by_reset");
    EXPECT_EQ(d["outcome"], "not reached: the pass ended with the reset");
  }
  EXPECT_NE(Text(report).find("SMBus tuning: not reached: the pass ended with the reset"), std::string::npos);
  // On the typical board the pass reaches SMBus but tunes nothing, so the first device carries
  // "not_tuned" rather than the reset code.
  EXPECT_EQ(ReportOver("{}")["decisions"]["smbus"]["devices"][0]["outcome_code"], "not_tuned");
}

TEST(CodesTest, ReasonsAndDecisionsCarryAStableCode) {
  const json report = ReportOver("{}");
  // On the typical board the one reset reason is a changed switch, the mode comes from the Setup
  // byte, and only the first of the three switches changes.
  EXPECT_EQ(report["reset_decision"]["reasons"][0]["code"], "switch_changed");
  EXPECT_EQ(report["reset_decision"]["decision_code"], "platform_control_request");
  EXPECT_EQ(report["decisions"]["switches"]["why_code"], "setup_byte");
  std::vector<std::string> codes;
  for (const json& s : report["decisions"]["switches"]["switches"]) codes.push_back(s["code"]);
  EXPECT_EQ(codes, (std::vector<std::string>{"changed", "unchanged", "unchanged"}));
}

TEST(ResetEventTest, CitesItsTimelineIndex) {
  // With platform_control off the reset is the io-write of 0x0E to 0x0CF9. The reset entry's
  // timeline_index must point at that very write, and the text cites the same index.
  const json report = ReportOver(R"({"ppis": {"platform_control": false}})");
  ASSERT_EQ(report["resets"].size(), 1u);
  const json& reset = report["resets"][0];
  const json& entry = report["timeline"][reset["timeline_index"].get<size_t>()];
  EXPECT_EQ(entry["name"], "io-write");
  EXPECT_EQ(entry["args"]["address"], "0x0CF9");
  EXPECT_EQ(entry["args"]["value"], "0x0E");
  EXPECT_NE(Text(report).find("0x0E written to port 0xCF9 (timeline " + reset["timeline_index"].dump() + ")"),
            std::string::npos);
}

TEST(PhasesTest, EveryPassIsMarked) {
  // trigger_installs 2 runs the pass twice, so each phase marker is counted twice, except "reset
  // decision", which only the first pass marks.
  const json report = ReportOver(R"({"ppis": {"trigger_installs": 2}})");
  std::map<std::string, int> seen;
  for (const json& e : report["timeline"]) {
    if (e["kind"] == "phase") ++seen[e["name"]];
  }
  for (const char* phase : {"sense", "switches", "stored record", "pads", "HOB", "census", "SMBus"}) {
    EXPECT_EQ(seen[phase], 2) << phase;
  }
  EXPECT_EQ(seen["reset decision"], 1) << "the second pass finds nothing to change";
}

// The store's contents change after the first read: the pins follow the
// first read, and so does the mode the report gives.
TEST(SetupReadTest, DecisionsCiteTheReadTheyCameFrom) {
  // later_bytes changes Setup after its first read. The switch step keeps mode 1 from that first
  // read although 0x6E4 later holds 2. The pad step reads Setup again and sees 0x6E7 as 1. Both
  // read_at values are timeline indexes, so the first must be the smaller.
  const json report = ReportOver(R"({"variables": {"Setup": {"later_bytes": {"0x6E4": 2, "0x6E7": 1}}}})");
  const json& sw = report["decisions"]["switches"];
  EXPECT_EQ(sw["mode"], 1);
  EXPECT_EQ(sw["setup_mode"], 1);
  EXPECT_EQ(sw["switches"][0]["asked"], 0) << "mode 1 drives pin 0x81 low";
  EXPECT_EQ(sw["setup_pad_switch"], 1) << "the pad step reads Setup a second time";
  EXPECT_LT(sw["setup_read_at"].get<long>(), sw["setup_pad_switch_read_at"].get<long>());
  EXPECT_NE(sw["why"].get<std::string>().find("holds 1 (read at timeline " + sw["setup_read_at"].dump() + ")"),
            std::string::npos);
}

TEST(TraceEventsTest, TracksPerDeviceAndPhasesAsSpansInsideThePass) {
  // The second argument to RunScenario is passed as 2; the trace is then built from the whole
  // result.
  const json result = flexio_sim::RunScenario(flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario()), 2);
  const json trace = flexio_sim::TraceEvents(result);
  // The first loop names tracks from "M" thread_name events keyed by pid and tid. The second
  // counts "X" complete events per named track and picks out the FlexIoConfigure pass span and the
  // phase spans on pid 1, tid 1.
  std::map<int, std::map<int, std::string>> tracks;  // pid -> tid -> name
  std::map<std::string, int> eventsOnTrack;
  json pass, phases = json::array();
  for (const json& e : trace["traceEvents"]) {
    if (e["ph"] == "M" && e["name"] == "thread_name") tracks[e["pid"]][e["tid"]] = e["args"]["name"];
  }
  for (const json& e : trace["traceEvents"]) {
    if (e["ph"] != "X") continue;
    ++eventsOnTrack[tracks[e["pid"]][e["tid"]]];
    if (e["pid"] == 1 && e["name"] == "FlexIoConfigure") pass = e;
    if (e["pid"] == 1 && e["tid"] == 1 && e["name"] != "FlexIoConfigure") phases.push_back(e);
  }
  EXPECT_EQ(tracks.size(), 2u) << "one process per boot";
  for (const char* track : {"PPIs and services", "PCI", "pads", "Super I/O", "CMOS", "pass and phases"}) {
    EXPECT_GT(eventsOnTrack[track], 0) << track;
  }
  ASSERT_TRUE(pass.is_object());
  // Eight phase spans must each lie within the pass span. The first, "sense", must end exactly
  // where the next begins, so consecutive phases leave no gap.
  ASSERT_EQ(phases.size(), 8u);
  for (const json& p : phases) {
    EXPECT_GE(p["ts"].get<uint64_t>(), pass["ts"].get<uint64_t>()) << p["name"];
    EXPECT_LE(p["ts"].get<uint64_t>() + p["dur"].get<uint64_t>(),
              pass["ts"].get<uint64_t>() + pass["dur"].get<uint64_t>())
        << p["name"];
  }
  EXPECT_EQ(phases[0]["name"], "sense");
  EXPECT_EQ(phases[0]["ts"].get<uint64_t>() + phases[0]["dur"].get<uint64_t>(), phases[1]["ts"].get<uint64_t>());
}

}  // namespace

namespace {

// The fault-injection finding: a bridge that completes each message only
// after exactly the module's poll bound. The unlock times out, the write is
// refused, the bridge completes the unlock late; the relock that still goes
// out closes the lock again, so no lock is left open after the pass.
TEST(LateUnlockTest, NoLockIsLeftOpenAfterThePass) {
  // Each case pairs an example scenario with a bridge override, the pad to check afterwards, and
  // which lock field of that pad must read 1 after the pass.
  struct Case {
    const char* example;
    const char* bridge;
    const char* pad;
    const char* lock;
  };
  for (const Case& c : {Case{"locked-switch-pad.json", R"({"busy_reads_after": "0x0FFFFFFF"})", "0x03060003", "tx_lock"},
                        Case{"locked-pads.json", R"({"busy_reads_per_message": ["0x0FFFFFFF"]})", "0x030A0007",
                             "cfg_lock"}}) {
    SCOPED_TRACE(c.example);
    json scenario = flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + c.example);
    // The override is merged under chipset.bridge, so the example's other keys stay as the file
    // gives them.
    flexio_sim::MergeScenario(scenario, json{{"chipset", {{"bridge", json::parse(c.bridge)}}}});
    const json report = flexio_sim::RunScenario(scenario);
    // The lock field is looked up by name, so the same loop checks tx_lock for the switch pad and
    // cfg_lock for the pad in the other case.
    for (const json& pad : report["chipset"]["pads"]) {
      if (pad["pad"] == c.pad) EXPECT_EQ(pad[c.lock], 1) << pad.dump();
    }
    const json& messages = report["decisions"]["sideband"];
    ASSERT_GE(messages.size(), 2u);
    // The first message must time out and then complete late, and a relock must still follow it.
    EXPECT_EQ(messages[0]["outcome_code"], "timed_out_completed_later");
    EXPECT_EQ(messages[1]["purpose"], "relock");
  }
}

}  // namespace

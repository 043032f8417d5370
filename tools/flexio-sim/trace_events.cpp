/*
 * Converts a RunBoots result into a Trace Event Format object. Each boot's report becomes a
 * process whose pid is its boot number, and the top-level result is process 1. Each process gets
 * named tracks through "M" metadata events. AddBoot emits that metadata, then the pass and phase
 * spans that AddPassSpans builds in one walk of the timeline, then one unit-long "X" event per
 * access or call entry. EntryTrack picks each entry's track from its port or memory address, or
 * from its call name. Timestamps are the entries' "index" values, so the viewer's order follows
 * the timeline.
 */
#include "tools/flexio-sim/trace_events.h"

#include <string>

namespace flexio_sim {

namespace {

// Tracks of a boot, in the order a viewer lists them.
enum Track : int { kPass = 1, kPpis, kPci, kPads, kSideband, kSuperIo, kCmos, kSmbus, kControl, kOther };

// Each track paired with the label emitted as its thread_name, in the enum's order.
constexpr struct {
  Track track;
  const char* name;
} kTrackNames[] = {
    {kPass, "pass and phases"}, {kPpis, "PPIs and services"}, {kPci, "PCI"},       {kPads, "pads"},
    {kSideband, "sideband"},     {kSuperIo, "Super I/O"},       {kCmos, "CMOS"},     {kSmbus, "SMBus"},
    {kControl, "reset and control registers"}, {kOther, "other"},
};

Track AccessTrack(const json& args, bool io) {
  // The address arrives as a hex string; std::stoull throws if it does not parse.
  const uint64_t address = std::stoull(args["address"].get<std::string>(), nullptr, 16);
  if (io) {
    if (address == 0x70 || address == 0x71) return kCmos;
    if (address == 0x2E || address == 0x2F || address == 0xED || (address >= 0xA00 && address <= 0xA08)) {
      return kSuperIo;
    }
    return address == 0xCF9 ? kControl : kOther;
  }
  // Checked before the PCI range that contains it: 0xE00F9010 goes to sideband, 0xE00FA000 to PCI.
  if (address >= 0xE00F9000 && address < 0xE00FA000) return kSideband;  // PCI 0:31.1, the bridge
  if (address >= 0xE0000000 && address < 0xF0000000) return kPci;
  if (address >= 0xFD000000 && address < 0xFE000000) return kPads;
  if (address == 0xFE001024 || address == 0xFE001048) return kControl;
  return kOther;
}

Track EntryTrack(const json& e) {
  const std::string kind = e["kind"];
  if (kind == "access") {
    const std::string name = e["name"];
    // A name starting with "io-" marks a port access; rfind at position 0 is a prefix test.
    return AccessTrack(e["args"], name.rfind("io-", 0) == 0);
  }
  // Every call other than SmbusExecute lands on the PPIs track.
  if (kind == "call") return e["name"] == "SmbusExecute" ? kSmbus : kPpis;
  return kPass;
}

json Event(const char* ph, const std::string& name, int pid, Track tid, uint64_t ts) {
  return {{"name", name}, {"ph", ph}, {"pid", pid}, {"tid", static_cast<int>(tid)}, {"ts", ts}};
}

json Metadata(const char* what, int pid, Track tid, const std::string& name) {
  return {{"name", what}, {"ph", "M"}, {"pid", pid}, {"tid", static_cast<int>(tid)}, {"args", {{"name", name}}}};
}

// The spans of one pass: FlexIoConfigure from its entry to its return (or
// the end of the timeline when a reset ended it), each phase up to the next
// phase or the end of its pass.
void AddPassSpans(const json& timeline, int pid, json& events) {
  // A pass or phase still open when the timeline ends is closed at the timeline's length.
  const uint64_t end = timeline.size();
  uint64_t passStart = 0, phaseStart = 0;
  std::string phase;
  bool inPass = false;
  auto closePhase = [&](uint64_t at) {
    if (phase.empty()) return;
    json span = Event("X", phase, pid, kPass, phaseStart);
    span["dur"] = at - phaseStart;
    span["args"] = {{"index", phaseStart}};
    events.push_back(std::move(span));
    phase.clear();
  };
  auto closePass = [&](uint64_t at) {
    closePhase(at);
    // The open phase is closed even when no pass is open.
    if (!inPass) return;
    json span = Event("X", "FlexIoConfigure", pid, kPass, passStart);
    span["dur"] = at - passStart;
    span["args"] = {{"index", passStart}};
    events.push_back(std::move(span));
    inPass = false;
  };
  for (const json& e : timeline) {
    const uint64_t at = e["index"].get<uint64_t>();
    if (e["kind"] == "callback" && e["name"] == "FlexIoConfigure") {
      if (e["note"] == "entered") {
        // A second entry while a pass is open closes the first pass at this index, so passes never
        // overlap.
        closePass(at);
        inPass = true;
        passStart = at;
      } else {
        // Closing one past the return keeps the return entry inside the span: entered at 10 and
        // returned at 25 gives dur 16.
        closePass(at + 1);
      }
    } else if (e["kind"] == "phase") {
      closePhase(at);
      phase = e["name"].get<std::string>();
      phaseStart = at;
    }
  }
  closePass(end);
}

// One entry of the timeline as an event on its device's track.
json EntryEvent(const json& e, int pid) {
  const std::string kind = e["kind"];
  const std::string note = e["note"];
  std::string name = e["name"];
  json args = e["args"];
  if (kind == "access") {
    // Access names get the note appended, or the address when there is no note.
    name += " " + (note.empty() ? args["address"].get<std::string>() : note);
  }
  args["index"] = e["index"];
  if (!e["status"].is_null()) args["status"] = e["status"];
  if (!note.empty()) args["note"] = note;
  json event = Event("X", name, pid, EntryTrack(e), e["index"].get<uint64_t>());
  // One unit per entry, so adjacent entries never overlap on a track.
  event["dur"] = 1;
  event["args"] = std::move(args);
  return event;
}

void AddBoot(const json& report, int pid, json& events) {
  events.push_back(Metadata("process_name", pid, kPass, "boot " + std::to_string(pid)));
  for (const auto& t : kTrackNames) events.push_back(Metadata("thread_name", pid, t.track, t.name));
  const json& timeline = report["timeline"];
  AddPassSpans(timeline, pid, events);
  for (const json& e : timeline) {
    if (e["kind"] == "access" || e["kind"] == "call") events.push_back(EntryEvent(e, pid));
  }
}

}  // namespace

json TraceEvents(const json& result) {
  json events = json::array();
  AddBoot(result, 1, events);
  for (const json& boot : result["boots"]) {
    // Boots without a report are skipped.
    if (!boot["report"].is_null()) AddBoot(boot["report"], boot["boot"].get<int>(), events);
  }
  return {{"traceEvents", std::move(events)}, {"displayTimeUnit", "ns"}};
}

}  // namespace flexio_sim

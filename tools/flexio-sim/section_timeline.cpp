// Report "timeline": everything the run did, in the order it happened, as one
// list: PEI service calls, GetVariable, SMBus Execute, PlatformControlPpi
// calls, hardware accesses (with a note where the address has a name) and
// the pass's phases. The models keep separate records, each stamped from one
// event order, so merging is a sort. The phases are read off the calls and
// accesses that open them; the module itself marks nothing.
//
// Runs of identical accesses (the 100 delay writes, a busy bridge's polls,
// including those answered on the bus's fast path) are one entry with their
// count.
#include <algorithm>
#include <cstdio>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/chipset_pads.h"
#include "sim/pei/guid_util.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

// One record before it becomes a timeline entry. Accesses stay plain until
// runs of identical ones are merged, so a long logged busy wait costs one
// entry, not one JSON object per read.
struct Event {
  // Event-order stamp shared by every model's records; the sort below orders on it alone.
  uint64_t seq;
  json entry;                         // calls, callbacks
  const sim::Access* access = nullptr;  // accesses
  // One-based position in the bus log, so 0 can mark a fast-path poll run, which has no log
  // position.
  uint64_t logIndex = 0;
  // How many identical accesses this record stands for. Counts are summed when runs are merged.
  uint64_t count = 0;
  // Address note computed from the index-register state at the time of the access.
  std::string note;
};

// A call or a callback, which carries its entry whole.
Event CallEvent(uint64_t Seq, json Entry) { return {Seq, std::move(Entry), nullptr, 0, 0, {}}; }

// Merges only two accesses that agree in kind, width, address, value, fault and note, and that are
// both logged or both fast-path. A logged status read and a fast-path poll run therefore stay
// separate entries. Because the note is compared, two reads of port 0x71 under different CMOS
// indexes also stay separate.
bool SameAccess(const Event& a, const Event& b) {
  return a.access && b.access && a.access->kind == b.access->kind && a.access->width == b.access->width &&
         a.access->address == b.access->address && a.access->value == b.access->value &&
         a.access->fault == b.access->fault && a.note == b.note && (a.logIndex == 0) == (b.logIndex == 0);
}

// An object with room for its keys: a timeline has an entry per hardware
// access, and growing each entry's object key by key costs more than
// filling it.
json ObjectWithRoom(size_t Keys) {
  json object = json::object();
  object.get_ref<json::object_t&>().reserve(Keys);
  return object;
}

// "index" is a placeholder 0. BuildTimeline renumbers every entry once the phase markers are in
// place.
json Entry(const char* kind, std::string name, json args, json status, std::string note = "") {
  json e = ObjectWithRoom(6);
  e["index"] = 0;
  e["kind"] = kind;
  e["name"] = std::move(name);
  e["args"] = std::move(args);
  e["status"] = std::move(status);
  e["note"] = std::move(note);
  return e;
}

// Only the four PPIs the pass uses have names; any other GUID reports as "(unknown)".
std::string PpiName(const EFI_GUID& guid) {
  struct Known {
    const EFI_GUID* guid;
    const char* name;
  };
  static const Known known[] = {
      {&gEfiPeiReadOnlyVariable2PpiGuid, "EFI_PEI_READ_ONLY_VARIABLE2_PPI"},
      {&gEfiPeiSmbus2PpiGuid, "EFI_PEI_SMBUS2_PPI"},
      {&gPlatformControlPpiGuid, "PlatformControlPpi"},
      {&gConfigTriggerPpiGuid, "ConfigTriggerPpi"},
  };
  for (const Known& k : known) {
    if (sim::SameGuid(*k.guid, guid)) return k.name;
  }
  return "(unknown)";
}

// Code units below 0x80 are copied as they are and every other one becomes '?'. For example, a
// name containing U+00E9 gets a '?' in that position.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Names of addresses, following the index registers the module writes first
// (CMOS index, Super I/O index and logical device).
class AddressNotes {
 public:
  // Keeps state across calls, so Note must see every access in log order for the index-based notes
  // to be right. BuildTimeline calls it even for accesses older than the run.
  explicit AddressNotes(const sim::Board& board) : board_(board) {}

  std::string Note(const sim::Access& a) {
    const bool io = a.kind == sim::AccessKind::IoRead || a.kind == sim::AccessKind::IoWrite;
    return io ? PortNote(a) : MemoryNote(a);
  }

 private:
  std::string PortNote(const sim::Access& a) {
    const uint64_t port = a.address;
    if (port == 0x70) {
      // Only writes move the remembered index, and bit 7 is masked off. For example, writing 0x8E
      // selects CMOS byte 0x0E.
      if (a.IsWrite()) cmosIndex_ = a.value & 0x7F;
      return "CMOS index " + Hex(a.value & 0x7F, 2);
    }
    // Named by the index most recently written to port 0x70, or 0 before any write.
    if (port == 0x71) return "CMOS byte " + Hex(cmosIndex_, 2);
    if (port == 0x2E) {
      // Every write to 0x2E updates the index, entry-key bytes included; the next access to 0x2F
      // is named from it.
      if (a.IsWrite()) sioIndex_ = static_cast<uint8_t>(a.value);
      return "Super I/O index or entry key";
    }
    if (port == 0x2F) {
      // With index 0x07 selected, a write to the data port chooses the logical device used in
      // later register notes.
      if (sioIndex_ == 0x07) {
        if (a.IsWrite()) sioDevice_ = static_cast<uint8_t>(a.value);
        return "Super I/O logical device select";
      }
      if (sioIndex_ == 0x02) return "Super I/O configuration control (0x02: exit)";
      return "Super I/O register " + Hex(sioIndex_, 2) + " of logical device " + std::to_string(sioDevice_);
    }
    if (port >= 0xA00 && port <= 0xA08) {
      // Ports 0xA00 to 0xA08 map to sets 1 to 9. For example, 0xA00 covers pins 0x10-0x17 and
      // 0xA08 covers pins 0x90-0x97.
      const unsigned set = static_cast<unsigned>(port - 0xA00 + 1);
      return "Super I/O levels of pins " + Hex(set << 4, 2) + "-" + Hex(set << 4 | 7, 2);
    }
    if (port == 0xED) return "delay port";
    // Only a write with bit 2 set is called a platform reset; reads and other writes are plain
    // "reset control".
    if (port == 0xCF9) return a.IsWrite() && (a.value & 0x04) ? "reset control: platform reset" : "reset control";
    return "";
  }

  std::string MemoryNote(const sim::Access& a) {
    if (a.address == 0xFE001024) return "strap register (bit 2: reset at once)";
    if (a.address == 0xFE001048) return "control register (bit 20 set before a reset)";
    // The offset is decoded as bus in bits 20 and up, device in bits 15-19, function in bits 12-14
    // and register in bits 0-11. For example, 0xE00F9000 gives offset 0xF9000, which is 0:31.1 reg
    // 0x000.
    if (a.address >= 0xE0000000 && a.address < 0xF0000000) return PciNote(a.address - 0xE0000000);
    if (a.address >= 0xFD000000 && a.address < 0xFE000000) {
      const sim::ChipsetPads* pads = board_.Find<sim::ChipsetPads>();
      std::string what = pads ? pads->Describe(a.address) : "";
      // The chipset pad model's description wins. Without one, the community byte is bits 16-23 of
      // the address; for example, 0xFD6E0000 gives 0x6E.
      return what.empty() ? "chipset community " + Hex((a.address >> 16) & 0xFF, 2) : what;
    }
    return "";
  }

  static std::string PciNote(uint64_t offset) {
    const unsigned bus = static_cast<unsigned>(offset >> 20), device = (offset >> 15) & 0x1F,
                   function = (offset >> 12) & 7, reg = offset & 0xFFF;
    std::string where = "PCI " + std::to_string(bus) + ":" + std::to_string(device) + "." +
                        std::to_string(function) + " reg " + Hex(reg, 3);
    std::string what;
    if (bus == 0 && device == 31 && function == 1) {
      switch (reg) {
        case 0x00: what = "sideband bridge id"; break;
        case 0xD0: what = "sideband address"; break;
        case 0xD4: what = "sideband data"; break;
        case 0xD8: what = "sideband status (bit 0 busy)"; break;
        case 0xDA: what = "sideband routing"; break;
        case 0xDC: what = "sideband extended address"; break;
      }
    } else if (bus == 0 && device == 31 && function == 0 && reg == 0x02) {
      what = "chipset device id";
    } else if (bus == 0 && ((device == 29 && function == 0) || (device == 27 && (function == 0 || function == 4)))) {
      what = reg == 0x18 ? "root port bus numbers" : reg == 0x00 ? "root port id" : "root port";
    } else if (bus != 0 && reg == 0x00) {
      what = "endpoint id";
    } else if (bus != 0 && reg == 0x08) {
      what = "endpoint class";
    }
    return what.empty() ? where : where + ": " + what;
  }

  const sim::Board& board_;
  uint8_t cmosIndex_ = 0;
  uint8_t sioIndex_ = 0;
  uint8_t sioDevice_ = 0;
};

// Width is recorded in bytes and shown in bits, with the value padded to two hex digits per byte.
// For example, a 4-byte read shows width 32 and an 8-digit value. I/O addresses get 4 digits and
// memory addresses get 8.
json AccessEntry(const sim::Access& a, uint64_t logIndex, std::string note) {
  const bool io = a.kind == sim::AccessKind::IoRead || a.kind == sim::AccessKind::IoWrite;
  json args = ObjectWithRoom(6);
  args["access"] = logIndex;
  args["width"] = a.width * 8;
  args["address"] = Hex(a.address, io ? 4 : 8);
  args["value"] = Hex(a.value, a.width * 2);
  args["count"] = a.count;
  args["fault"] = a.fault;
  return Entry("access", sim::AccessKindName(a.kind), std::move(args), nullptr, std::move(note));
}

// Host addresses change from run to run; a HOB is named by its offset in the
// HOB list instead, so reports of one scenario compare line by line.
json ServiceEntry(const sim::PeiFoundation::ServiceCall& c, uint64_t hobListBase) {
  json args = json::object();
  std::string name = c.service;
  std::string note;
  // PPIs the host installs for the platform are logged under a prefixed name. They are shown as
  // ordinary InstallPpi calls, with a note saying where they came from.
  if (name == "host:InstallPpi") {
    name = "InstallPpi";
    note = "installed by the platform";
  }
  if (name == "LocatePpi" || name == "NotifyPpi" || name == "InstallPpi" || name == "ReInstallPpi") {
    args["ppi"] = PpiName(c.guid);
    args["guid"] = sim::GuidToString(c.guid);
    if (name == "LocatePpi") args["instance"] = c.argument;
  } else if (name == "CreateHob") {
    // The argument packs the HOB type above bit 16 and the length in the low 16 bits. For example,
    // 0x00040078 gives type 4 and length 120.
    args["type"] = c.argument >> 16;
    args["length"] = c.argument & 0xFFFF;
    // "none" when no HOB address was returned. Otherwise the offset is taken from the HOB list
    // base the caller passes.
    args["list_offset"] = c.address ? Hex(c.address - hobListBase, 4) : "none";
  } else if (name == "SetMem") {
    args["size"] = c.size;
    args["value"] = Hex(c.argument, 2);
  } else if (name == "SetBootMode") {
    args["mode"] = c.argument;
  }
  return Entry("call", name, std::move(args), StatusName(c.status), note);
}

json VariableEntry(const sim::VariableStore::Call& c) {
  json args = json::object();
  args["name"] = Narrow(c.name);
  args["guid"] = sim::GuidToString(c.guid);
  args["size_in"] = c.sizeIn;
  args["size_out"] = c.sizeOut;
  return Entry("call", "GetVariable", std::move(args), StatusName(c.status));
}

json SmbusEntry(const sim::SmbusHost::Operation& o) {
  json args = json::object();
  args["address"] = Hex(o.address, 2);
  args["device"] = Hex(o.address << 1, 2);
  args["command"] = o.command;
  args["operation"] = o.operation == EfiSmbusReadByte ? "read-byte" : o.operation == EfiSmbusWriteByte ? "write-byte"
                                                                                                   : "other";
  args["length"] = o.length;
  args["pec"] = o.pecCheck;
  args["data"] = Hex(o.value, 2);
  return Entry("call", "SmbusExecute", std::move(args), StatusName(o.status));
}

json PlatformControlEntry(const sim::PlatformControl::Call& c) {
  using Kind = sim::PlatformControl::CallKind;
  json args = json::object();
  // GetInterface calls record the interface index under "index"; every other kind records it under
  // "interface".
  args[c.kind == Kind::GetInterface ? "index" : "interface"] = c.index;
  args["context"] = Hex(c.context, 8);
  if (c.kind == Kind::Command) args["code"] = c.code;
  if (c.kind == Kind::SettingsRead || c.kind == Kind::SettingsWrite) {
    args["block"] = BytesJson(c.block.Bytes, sizeof c.block.Bytes);
  }
  return Entry("call", sim::CallKindName(c.kind), std::move(args), StatusName(c.status));
}

// before is the position in the entry list that the phase marker is inserted in front of.
struct PhaseMark {
  size_t before;
  const char* name;
  const char* note;
};

// Where each phase of one pass begins, within the pass's entries [first,
// end), found from the call or access that opens it; phases whose opening
// never happened get no marker.
void MarkPassPhases(const std::vector<json>& entries, size_t first, size_t end, std::vector<PhaseMark>& marks) {
  auto isCall = [](const json& e, const char* name) { return IsText(e["kind"], "call") && IsText(e["name"], name); };
  auto locatesVariables = [&](const json& e) {
    return isCall(e, "LocatePpi") && IsText(e["args"]["ppi"], "EFI_PEI_READ_ONLY_VARIABLE2_PPI");
  };
  auto access = [](const json& e, const char* name, const char* address) {
    return IsText(e["kind"], "access") && IsText(e["name"], name) && IsText(e["args"]["address"], address);
  };
  size_t i = first;
  auto find = [&](auto match) {
    while (i < end && !match(entries[i])) ++i;
    return i < end;
  };
  if (find([](const json& e) { return IsText(e["kind"], "access"); })) {
    marks.push_back({i, "sense", "detect signals of the six ports"});
  }
  // The first variable-PPI locate opens "switches". The cursor steps past it, skips the second
  // locate, and the third locate opens "stored record".
  if (find(locatesVariables)) marks.push_back({i, "switches", "Setup switch mode, gate pads, pins 0x81/0x83, switch pad"});
  ++i;
  if (find(locatesVariables)) ++i;
  if (find(locatesVariables)) {
    marks.push_back({i, "stored record", "FlexIoData read"});
    size_t after = i + 1;
    // A GetVariable right after the third locate belongs to the stored record. For example, a
    // locate at entry 40 and GetVariable at 41 put the pads marker before entry 42.
    if (after < end && isCall(entries[after], "GetVariable")) ++after;
    marks.push_back({after, "pads", "board pads to their working configuration"});
    i = after;
  }
  // The configuration HOB is recognised by its length of 120.
  if (find([&](const json& e) { return isCall(e, "CreateHob") && e["args"]["length"] == 120; })) {
    marks.push_back({i, "HOB", "FlexIoConfigHob, then each port resolved and its output pads driven"});
  }
  const size_t afterHob = i;
  // The strap read happens only on the reset path. When it is absent, the cursor goes back to just
  // after the HOB marker so the census search is not lost.
  if (find([&](const json& e) { return access(e, "mmio-read", "0xFE001024"); })) {
    marks.push_back({i, "reset decision", "a switch or output level changed"});
  } else {
    i = afterHob;
  }
  // The census creates its HOB first, then walks the root ports.
  if (find([&](const json& e) {
        return (isCall(e, "CreateHob") && e["args"]["length"] == 44) ||
               (IsText(e["kind"], "access") && e["note"].get<std::string>().rfind("PCI 0:29.0", 0) == 0);
      })) {
    marks.push_back({i, "census", "endpoints behind the three root ports"});
  }
  // The SMBus step opens with the write of index 0x68 to CMOS port 0x70.
  if (find([&](const json& e) { return access(e, "io-write", "0x0070") && IsText(e["args"]["value"], "0x68"); })) {
    marks.push_back({i, "SMBus", "CMOS 0x68 gate, then SMBus device tuning"});
  }
}

// Marks the phases of every pass: each FlexIoConfigure call, up to its
// return or the next call.
void MarkPhases(std::vector<json>& entries) {
  // A pass runs from a FlexIoConfigure "entered" entry up to the next FlexIoConfigure callback
  // entry, which is its return or a later entry, or to the end of the list.
  auto passStart = [](const json& e) {
    return IsText(e["kind"], "callback") && IsText(e["name"], "FlexIoConfigure") && IsText(e["note"], "entered");
  };
  std::vector<size_t> starts;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (passStart(entries[k])) starts.push_back(k);
  }
  std::vector<PhaseMark> marks;
  for (size_t p = 0; p < starts.size(); ++p) {
    size_t end = p + 1 < starts.size() ? starts[p + 1] : entries.size();
    for (size_t k = starts[p] + 1; k < end; ++k) {
      if (IsText(entries[k]["kind"], "callback") && IsText(entries[k]["name"], "FlexIoConfigure")) {
        end = k;
        break;
      }
    }
    MarkPassPhases(entries, starts[p] + 1, end, marks);
  }
  std::vector<json> merged;
  size_t m = 0;
  // Marks come out in entry order because each pass's marks never move backwards and passes follow
  // one another. The loop runs to entries.size() inclusive so that a mark placed after the last
  // entry is still emitted. Several marks may share one position.
  for (size_t k = 0; k <= entries.size(); ++k) {
    for (; m < marks.size() && marks[m].before == k; ++m) {
      merged.push_back(Entry("phase", marks[m].name, json::object(), nullptr, marks[m].note));
    }
    if (k < entries.size()) merged.push_back(std::move(entries[k]));
  }
  entries = std::move(merged);
}

// Arrays print as bare hex bytes: Hex's two-character "0x" prefix is dropped, so [1, 2] prints as
// "[01 02]". Non-string scalars use their JSON form.
std::string ArgText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    std::string bytes;
    for (const auto& b : v) bytes += (bytes.empty() ? "" : " ") + Hex(b.get<unsigned>(), 2).substr(2);
    return "[" + bytes + "]";
  }
  return v.dump();
}

}  // namespace

// Returns the run's cached timeline when there is one. Otherwise it builds into *Built, and the
// returned reference is valid only while the caller keeps that object alive.
const json& TimelineOf(const sim::Board& board, const PassRun& run, json* Built) {
  if (run.timeline) return *run.timeline;
  *Built = BuildTimeline(board, run);
  return *Built;
}

json BuildTimeline(const sim::Board& board, const PassRun& run) {
  std::vector<Event> events;
  AddressNotes notes(board);
  const auto& log = board.bus.Log();
  for (size_t i = 0; i < log.size(); ++i) {
    // Notes are computed even for accesses older than the run, so CMOS and Super I/O indexes
    // written earlier still name this run's accesses.
    std::string note = notes.Note(log[i]);  // every access: the index registers carry over
    // Stored one-based so that logIndex 0 is free to mark fast-path polls.
    if (log[i].seq >= run.firstSeq) events.push_back({log[i].seq, nullptr, &log[i], i + 1, log[i].count, std::move(note)});
  }
  for (const sim::Access& p : board.bus.PollRuns()) {
    if (p.seq < run.firstSeq) continue;
    // The fast path answers the bridge's status register only.
    events.push_back({p.seq, nullptr, &p, 0, p.count, "sideband status (bit 0 busy), fast-path polls"});
  }
  for (const auto& c : board.pei.Calls()) {
    if (c.seq >= run.firstSeq) {
      // The handoff pointer is the base that HOB list offsets are measured from.
      events.push_back(CallEvent(c.seq, ServiceEntry(c, reinterpret_cast<uintptr_t>(board.pei.HandOff()))));
    }
  }
  for (const auto& n : board.pei.Notifications()) {
    // The callback's entry is placed at seqStart. Its return is added at seqEnd only if it
    // returned, which is what MarkPhases uses to close a pass.
    if (n.seqStart < run.firstSeq) continue;
    const bool trigger = sim::SameGuid(n.guid, gConfigTriggerPpiGuid);
    const std::string name = trigger ? "FlexIoConfigure" : "notify callback";
    events.push_back(CallEvent(n.seqStart, Entry("callback", name, json::object(), nullptr, "entered")));
    if (n.returned) {
      events.push_back(CallEvent(n.seqEnd, Entry("callback", name, json::object(), StatusName(n.status), "returned")));
    }
  }
  for (const auto& c : board.variables.Calls()) {
    if (c.seq >= run.firstSeq) events.push_back(CallEvent(c.seq, VariableEntry(c)));
  }
  for (const auto& o : board.smbus.Operations()) {
    if (o.seq >= run.firstSeq) events.push_back(CallEvent(o.seq, SmbusEntry(o)));
  }
  for (const auto& c : board.platformControl.Calls()) {
    if (c.seq >= run.firstSeq) events.push_back(CallEvent(c.seq, PlatformControlEntry(c)));
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.seq < b.seq; });

  std::vector<json> entries;
  entries.reserve(events.size());
  // Non-access events pass through unchanged. An access absorbs every following identical access,
  // so three identical logged reads with count 1 each become one entry with count 3.
  for (size_t i = 0; i < events.size();) {
    Event& e = events[i];
    if (!e.access) {
      entries.push_back(std::move(e.entry));
      ++i;
      continue;
    }
    uint64_t count = e.count;
    size_t next = i + 1;
    for (; next < events.size() && SameAccess(e, events[next]); ++next) count += events[next].count;
    sim::Access run = *e.access;
    run.count = count;
    // The entry carries the zero-based log position of the first access in the run.
    json entry = AccessEntry(run, e.logIndex ? e.logIndex - 1 : 0, std::move(e.note));
    if (!e.logIndex) entry["args"]["access"] = nullptr;  // fast-path reads have no log position
    entries.push_back(std::move(entry));
    i = next;
  }
  // Phase markers are inserted before numbering, so they take indices like any other entry.
  MarkPhases(entries);
  json timeline = json::array();
  // Two extra slots leave room for the log-full note and the hang entry.
  timeline.get_ref<json::array_t&>().reserve(entries.size() + 2);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i]["index"] = i;
    timeline.push_back(std::move(entries[i]));
  }
  // The bus counts more accesses than it keeps once its log is full. The difference is reported as
  // one note at the end.
  if (board.bus.AccessCount() > log.size()) {
    timeline.push_back(Entry("note", "log full", json::object(), nullptr,
                             std::to_string(board.bus.AccessCount() - log.size()) +
                                 " later hardware accesses were counted but not kept"));
    timeline.back()["index"] = entries.size();
  }
  // The image stopped here: nothing after this entry ran.
  if (!run.hungAt.empty()) {
    timeline.push_back(Entry("hang", "instruction budget", {{"where", run.hungAt}}, nullptr,
                             "the image ran past its instruction budget"));
    // The hang entry takes the last index, after the log-full note if there is one.
    timeline.back()["index"] = timeline.size() - 1;
  }
  return timeline;
}

// Matches the zero-based log position that an access entry starts at. An access that was merged
// into a run starting earlier has no entry of its own and gives null, as do fast-path polls.
json TimelineIndexOfAccess(const json& timeline, uint64_t access) {
  for (const json& e : timeline) {
    if (IsText(e["kind"], "access") && e["args"]["access"] == access) return e["index"];
  }
  return nullptr;
}

static void PrintTimelineEntry(const json& e, std::ostream& out) {
  char index[16];
  // Right-aligns the index in six columns so the entries line up.
  std::snprintf(index, sizeof index, "%6llu", static_cast<unsigned long long>(e["index"].get<uint64_t>()));
  out << "  " << index << "  ";
  const std::string kind = e["kind"].get<std::string>();
  const std::string note = e["note"].get<std::string>();
  if (kind == "phase") {
    out << "---- " << e["name"].get<std::string>() << ": " << note << " ----\n";
    return;
  }
  if (kind == "hang") {
    out << "---- hung at `" << e["args"]["where"].get<std::string>() << "`: " << note << " ----\n";
    return;
  }
  if (kind == "access") {
    const json& a = e["args"];
    const std::string name = e["name"].get<std::string>();
    char text[96];
    std::snprintf(text, sizeof text, "%-10s %2d %s %s %s", name.c_str(), a["width"].get<int>(),
                  a["address"].get<std::string>().c_str(), name.find("read") != std::string::npos ? "->" : "<-",
                  a["value"].get<std::string>().c_str());
    out << text;
    // A repeat count appears only for merged runs, which have a count above 1.
    if (a["count"].get<uint64_t>() > 1) out << "  x" << a["count"].get<uint64_t>();
    if (a["fault"].get<bool>()) out << "  FAULT";
    if (!note.empty()) out << "  ; " << note;
    out << "\n";
    return;
  }
  // Calls, callbacks and the log-full note print as name(key value, ...), followed by their status
  // when they have one.
  out << e["name"].get<std::string>() << "(";
  bool first = true;
  for (const auto& item : e["args"].items()) {
    out << (first ? "" : ", ") << item.key() << " " << ArgText(item.value());
    first = false;
  }
  out << ")";
  if (!e["status"].is_null()) out << " -> " << e["status"].get<std::string>();
  if (!note.empty()) out << "  ; " << note;
  out << "\n";
}

Section TimelineSection() {
  Section s;
  s.reportKey = "timeline";
  // traceOnly is set for the timeline section.
  s.traceOnly = true;
  s.report = [](const sim::Board& board, const PassRun& run) {
    json built;
    return TimelineOf(board, run, &built);
  };
  s.text = [](const json& timeline, std::ostream& out) {
    out << "== timeline ==\n";
    for (const auto& e : timeline) PrintTimelineEntry(e, out);
  };
  return s;
}

}  // namespace flexio_sim

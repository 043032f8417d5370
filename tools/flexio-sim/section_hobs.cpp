// Report "hobs": every GUID HOB in the list, with its bytes and, when a
// decoder knows its GUID, its decoded fields.
#include <sstream>

#include "sim/pei/guid_util.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// The report runs in the "switches" phase; it emits one JSON object per GUID HOB, in the order
// GuidHobs() returns them, and the text printer below reads back exactly the keys set here.
Section HobReportSection() {
  Section s;
  s.reportKey = "hobs";
  s.phase = "switches";  // the first HOB is an unlock record of the switch pad
  s.title = "GUID HOBs";
  s.report = [](const sim::Board& board, const PassRun&) {
    json hobs = json::array();
    for (const auto& hob : board.pei.GuidHobs()) {
      json j = json::object();
      // The decoder list is scanned to the end without a break, so if two decoders share a GUID
      // the later one wins; with no match the HOB is reported as "(unknown)" with null fields.
      const HobDecoder* decoder = nullptr;
      for (const auto& d : HobDecoders()) {
        if (sim::SameGuid(d.guid, hob.name)) decoder = &d;
      }
      j["name"] = decoder ? decoder->name : "(unknown)";
      j["guid"] = sim::GuidToString(hob.name);
      j["length"] = hob.length;
      // "data" holds only the bytes after the EFI_HOB_GUID_TYPE header, while the decoder below
      // gets the whole HOB including that header.
      size_t header = sizeof(EFI_HOB_GUID_TYPE);
      j["data"] = BytesJson(hob.bytes.data() + header, hob.bytes.size() - header);
      j["fields"] = decoder ? decoder->decode(hob.bytes) : json(nullptr);
      hobs.push_back(std::move(j));
    }
    return hobs;
  };
  s.text = [](const json& hobs, std::ostream& out) {
    out << "== GUID HOBs ==\n";
    if (hobs.empty()) out << "  (none)\n";
    for (const auto& h : hobs) {
      out << "  " << h["name"].get<std::string>() << "  " << h["guid"].get<std::string>()
          << "  HobLength " << h["length"].get<unsigned>() << "\n";
      const json& data = h["data"];
      for (size_t i = 0; i < data.size(); i += 16) {
        // The row label is the offset from the start of the HOB, not from the data, so rows read
        // +018, +028, +038 (24, 40, 56) with up to 16 bytes each.
        out << "    +" << Hex(24 + i, 3).substr(2) << ":";
        for (size_t k = i; k < i + 16 && k < data.size(); ++k) {
          out << " " << Hex(data[k].get<unsigned>(), 2).substr(2);
        }
        out << "\n";
      }
      // HOBs without a decoder print only their byte dump.
      if (h["fields"].is_null()) continue;
      // Each field row is one JSON object printed on one line as "key value" pairs, two spaces
      // apart.
      for (const auto& row : h["fields"]) {
        out << "    ";
        bool first = true;
        for (const auto& item : row.items()) {
          // Strings print without quotes; numbers and other values print through dump().
          const std::string value = item.value().is_string() ? item.value().get<std::string>() : item.value().dump();
          // A field's name ("mode_name") follows its value in brackets.
          if (item.key().size() > 5 && item.key().ends_with("_name")) {
            out << " (" << value << ")";
            continue;
          }
          out << (first ? "" : "  ") << item.key() << " " << value;
          first = false;
        }
        out << "\n";
      }
    }
  };
  return s;
}

Section FaultReportSection() {
  Section s;
  s.reportKey = "faults";
  s.report = [](const sim::Board& board, const PassRun&) -> json {
    json faults = json::array();
    for (const auto& a : board.bus.Faults()) faults.push_back(sim::FormatAccess(a));
    // The bus may count more faults than it keeps; with 12 counted and 10 kept, one extra line
    // reads "... and 2 more".
    if (board.bus.FaultCount() > board.bus.Faults().size()) {
      faults.push_back("... and " + std::to_string(board.bus.FaultCount() - board.bus.Faults().size()) +
                       " more");
    }
    // Width errors come after the fault list and its overflow line, each marked "wrong width:".
    for (const auto& a : board.control.WidthErrors()) faults.push_back("wrong width: " + sim::FormatAccess(a));
    return faults;
  };
  s.text = [](const json& faults, std::ostream& out) {
    if (faults.empty()) {
      out << "== faults ==\n  (none: every access reached a model that accepts it)\n";
      return;
    }
    out << "== FAULTS: accesses no model owns or accepts ==\n";
    // Every entry is a string, since the report only pushes formatted text.
    for (const auto& f : faults) out << "  " << f.get<std::string>() << "\n";
  };
  return s;
}

}  // namespace flexio_sim

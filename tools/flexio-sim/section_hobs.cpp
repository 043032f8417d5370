// Report "hobs": every GUID HOB in the list, with its bytes and, when a
// decoder knows its GUID, its decoded fields.
#include <sstream>

#include "sim/pei/guid_util.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

Section HobReportSection() {
  Section s;
  s.reportKey = "hobs";
  s.report = [](const sim::Board& board, const PassRun&) {
    json hobs = json::array();
    for (const auto& hob : board.pei.GuidHobs()) {
      json j = json::object();
      const HobDecoder* decoder = nullptr;
      for (const auto& d : HobDecoders()) {
        if (sim::SameGuid(d.guid, hob.name)) decoder = &d;
      }
      j["name"] = decoder ? decoder->name : "(unknown)";
      j["guid"] = sim::GuidToString(hob.name);
      j["length"] = hob.length;
      size_t header = sizeof(EFI_HOB_GUID_TYPE);
      j["data"] = BytesJson(hob.bytes.data() + header, hob.bytes.size() - header);
      if (decoder) j["fields"] = decoder->decode(hob.bytes);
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
        out << "    +" << Hex(24 + i, 3).substr(2) << ":";
        for (size_t k = i; k < i + 16 && k < data.size(); ++k) {
          out << " " << Hex(data[k].get<unsigned>(), 2).substr(2);
        }
        out << "\n";
      }
      if (!h.contains("fields")) continue;
      for (const auto& row : h["fields"]) {
        out << "    ";
        bool first = true;
        for (const auto& item : row.items()) {
          out << (first ? "" : "  ") << item.key() << " "
              << (item.value().is_string() ? item.value().get<std::string>() : item.value().dump());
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
    if (board.bus.FaultCount() > board.bus.Faults().size()) {
      faults.push_back("... and " + std::to_string(board.bus.FaultCount() - board.bus.Faults().size()) +
                       " more");
    }
    for (const auto& a : board.control.WidthErrors()) faults.push_back("wrong width: " + sim::FormatAccess(a));
    return faults;
  };
  s.text = [](const json& faults, std::ostream& out) {
    if (faults.empty()) {
      out << "== faults ==\n  (none: every access reached a model that accepts it)\n";
      return;
    }
    out << "== FAULTS: accesses no model owns or accepts ==\n";
    for (const auto& f : faults) out << "  " << f.get<std::string>() << "\n";
  };
  return s;
}

Section TraceSection() {
  Section s;
  s.reportKey = "trace";
  s.traceOnly = true;
  s.report = [](const sim::Board& board, const PassRun&) {
    json trace = json::array();
    for (const auto& a : board.bus.Log()) {
      json j = json::object();
      j["kind"] = sim::AccessKindName(a.kind);
      j["width"] = a.width * 8;
      j["address"] = Hex(a.address, a.kind == sim::AccessKind::IoRead || a.kind == sim::AccessKind::IoWrite ? 4 : 8);
      j["value"] = Hex(a.value, a.width * 2);
      if (a.fault) j["fault"] = true;
      trace.push_back(std::move(j));
    }
    if (board.bus.AccessCount() > board.bus.Log().size()) {
      // Only the first accesses are kept; the last element says how many more there were.
      json note = json::object();
      note["not_logged"] = board.bus.AccessCount() - board.bus.Log().size();
      trace.push_back(std::move(note));
    }
    return trace;
  };
  s.text = [](const json& trace, std::ostream& out) {
    out << "== access log ==\n";
    size_t i = 0;
    for (const auto& a : trace) {
      if (a.contains("not_logged")) {
        out << "  (only the first accesses are logged; " << a["not_logged"].get<uint64_t>()
            << " more are not shown)\n";
        continue;
      }
      char index[16];
      std::snprintf(index, sizeof index, "%5zu", i++);
      out << "  " << index << "  " << a["kind"].get<std::string>() << " " << a["width"].get<int>()
          << "-bit " << a["address"].get<std::string>()
          << (a["kind"].get<std::string>().find("read") != std::string::npos ? " -> " : " <- ")
          << a["value"].get<std::string>() << (a.contains("fault") ? "  FAULT" : "") << "\n";
    }
  };
  return s;
}

}  // namespace flexio_sim

/*
 * Turns a composed scenario into printable text, and into a template copy when its base chain ends
 * at the typical board. Write indents by two spaces, putting each key of an object, and each entry
 * of an array that holds objects or arrays, on its own line. TemplateOf parses the template
 * scenario, merges the composed scenario over it, then puts the description and origin first.
 */
#include "tools/flexio-sim/scenario_print.h"

#include "tools/flexio-sim/scenario_compose.h"

namespace flexio_sim {

namespace {

void Write(const json& value, std::string& out, int indent) {
  const std::string pad(indent, ' ');
  const std::string inner(indent + 2, ' ');
  // Empty objects fall through to dump and print as "{}".
  if (value.is_object() && !value.empty()) {
    out += "{\n";
    size_t n = 0;
    for (const auto& item : value.items()) {
      out += inner + json(item.key()).dump() + ": ";
      Write(item.value(), out, indent + 2);
      out += ++n < value.size() ? ",\n" : "\n";
    }
    out += pad + "}";
    return;
  }
  bool flat = value.is_array();
  // flat stays true only for arrays whose entries are all scalars; an empty array counts as flat
  // and prints "[]".
  for (const json& e : value.is_array() ? value : json::array()) flat = flat && !e.is_structured();
  if (value.is_array() && !flat) {
    out += "[\n";
    for (size_t i = 0; i < value.size(); ++i) {
      out += inner;
      Write(value[i], out, indent + 2);
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    out += pad + "]";
    return;
  }
  if (value.is_array()) {  // numbers and words: one line
    out += "[";
    for (size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + value[i].dump();
    out += "]";
    return;
  }
  out += value.dump();
}

// Whether the composed scenario's board starts from the typical one.
bool OnTypical(const json& composed) {
  const json* origin = FindKey(composed, "composed_from");
  if (origin == nullptr || !origin->is_object()) return false;
  const json& bases = (*origin)["bases"];
  // Bases are listed nearest first, so the last one is the board at the bottom of the chain; with
  // no bases, only the built-in scenario itself counts.
  if (bases.is_array() && !bases.empty()) return bases.back() == "typical";
  return (*origin)["file"] == kBuiltinScenarioName;
}

}  // namespace

std::string ScenarioText(const json& scenario) {
  std::string out;
  Write(scenario, out, 0);
  return out + "\n";
}

std::optional<json> TemplateOf(const json& composed) {
  if (!OnTypical(composed)) return std::nullopt;
  json board = ParseScenarioText(TemplateScenario());
  board.erase("description");  // the template's own, or the scenario's below
  // A pad given its whole ownership field gives no 2-bit owner.
  if (const json* pads = FindKey(composed, "chipset.pads"); pads != nullptr && pads->is_object()) {
    for (const auto& [pad, keys] : pads->items()) {
      if (keys.is_object() && keys.contains("owner_nibble")) {
        // Merge only adds and replaces keys, so the template's owner must go first or it would
        // stay beside the scenario's owner_nibble.
        if (json* same = FindKey(board, "chipset.pads." + pad)) same->erase("owner");
      }
    }
  }
  MergeScenario(board, composed);
  // The description and the origin first, as in the composed scenario.
  json ordered = json::object();
  for (const char* key : {"description", "composed_from"}) {
    if (board.contains(key)) ordered[key] = board[key];
  }
  for (const auto& item : board.items()) {
    if (!ordered.contains(item.key())) ordered[item.key()] = item.value();
  }
  return ordered;
}

}  // namespace flexio_sim

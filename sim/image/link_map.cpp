// Public symbols of the images' link maps ("Publics by Value" lines:
// section:offset, name, RVA plus preferred base, object).
#include <charconv>
#include <cstdint>
#include <sstream>

#include "host/bounded_input.h"
#include "sim/image/emulator.h"

namespace sim::image {

namespace {

// The plain name behind a decorated one: "?Name@@..." -> "Name", "_name" -> "name".
std::string PlainName(const std::string& name) {
  // A leading '?' marks a decorated name, and the plain name is what lies between it and the first
  // '@': "?Init@@YAXXZ" gives "Init". With no '@', everything after the '?' is kept.
  if (!name.empty() && name[0] == '?') {
    size_t at = name.find('@');
    return name.substr(1, at == std::string::npos ? std::string::npos : at - 1);
  }
  // Only one leading underscore is dropped, so "_main" gives "main" and "__x" gives "_x".
  if (!name.empty() && name[0] == '_') return name.substr(1);
  return name;
}

}  // namespace

LinkMap LinkMap::Parse(const std::string& text, const std::string& source) {
  LinkMap map;
  map.source_ = source;
  std::istringstream in(text);
  std::string line;
  uint64_t preferredBase = 0;
  bool havePreferredBase = false;
  bool inPublics = false;
  size_t lineNumber = 0;
  // Lines are read in order, so the preferred-load-address line must come before any symbol,
  // because every RVA is its value minus that base. Lines before "Publics by Value" are skipped.
  while (std::getline(in, line)) {
    ++lineNumber;
    const auto where = [&] { return source + ", line " + std::to_string(lineNumber); };
    if (line.find("Preferred load address is") != std::string::npos) {
      // The base is read as hex from the text after " is ", so "... is 10000000" gives 0x10000000.
      // If that read fails, havePreferredBase stays false and every later symbol throws.
      std::istringstream words(line.substr(line.find(" is ") + 4));
      words >> std::hex >> preferredBase;
      havePreferredBase = !words.fail();
      continue;
    }
    if (line.find("Publics by Value") != std::string::npos) {
      inPublics = true;
      continue;
    }
    if (!inPublics) continue;
    std::istringstream words(line);
    std::string address, name, value;
    // A symbol line needs at least three words, and its first word must hold a ':'
    // (section:offset). Headings, blank lines and other short lines are passed over.
    if (!(words >> address >> name >> value) || address.find(':') == std::string::npos) continue;
    uint64_t va = 0;
    // The whole third word must be hex. "10001234" parses, while "1000123g" or "0x1000" stop early
    // and throw.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), va, 16);
    if (error != std::errc() || end != value.data() + value.size()) {
      throw ImageError(where() + ": bad address \"" + value + "\" for " + name + " (expected hex digits)");
    }
    if (!havePreferredBase || va < preferredBase) {
      throw ImageError(where() + ": symbol " + name + " lies below the preferred load address");
    }
    // An image spans less than 4 GiB: an RVA is 32 bits.
    if (va - preferredBase > UINT32_MAX) {
      throw ImageError(where() + ": symbol " + name + " lies 4 GiB or more above the preferred load address");
    }
    // With base 0x10000000 and value 0x10001234, the RVA is 0x1234. The decorated name is keyed
    // exactly, and its plain name goes into plain_ and byRva_, so lookups and descriptions work
    // with either form.
    auto rva = static_cast<uint32_t>(va - preferredBase);
    map.exact_[name] = rva;
    map.plain_.emplace(PlainName(name), rva);
    map.byRva_.emplace(rva, PlainName(name));
  }
  if (map.exact_.empty()) throw ImageError(source + ": no public symbols found (not a link map?)");
  return map;
}

LinkMap LinkMap::Load(const std::string& path) {
  try {
    return Parse(host_input::ReadInput(path, kMaxLinkMapBytes, "link map"), path);
  } catch (const host_input::InputError& e) {
    throw ImageError(e.what());
  }
}

bool LinkMap::Has(const std::string& name) const { return exact_.count(name) || plain_.count(name); }

uint32_t LinkMap::Rva(const std::string& name) const {
  if (auto it = exact_.find(name); it != exact_.end()) return it->second;
  // An exact decorated match wins. Otherwise a plain name may match several decorated symbols, and
  // an answer comes only when exactly one does.
  auto [first, last] = plain_.equal_range(name);
  if (first == last) throw ImageError(source_ + ": no symbol " + name);
  if (std::next(first) != last) throw ImageError(source_ + ": " + name + " names several symbols; use the decorated name");
  return first->second;
}

std::string LinkMap::Describe(uint32_t rva) const {
  // The owner of an RVA is the symbol with the greatest start not above it: upper_bound finds the
  // first start above, and the entry before it is the owner. With starts 0x1000 "A" and 0x1400
  // "B", the RVA 0x1410 becomes "B+" and Hex(0x10). When no start lies at or below the RVA, the
  // bare RVA is shown.
  auto above = byRva_.upper_bound(rva);
  if (above == byRva_.begin()) return "RVA " + Hex(rva);
  const auto& [start, name] = *std::prev(above);
  return name + "+" + Hex(rva - start);
}

}  // namespace sim::image

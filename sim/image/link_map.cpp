// Public symbols of the images' link maps ("Publics by Value" lines:
// section:offset, name, RVA plus preferred base, object).
#include <sstream>

#include "host/bounded_input.h"
#include "sim/image/emulator.h"

namespace sim::image {

namespace {

// The plain name behind a decorated one: "?Name@@..." -> "Name", "_name" -> "name".
std::string PlainName(const std::string& name) {
  if (!name.empty() && name[0] == '?') {
    size_t at = name.find('@');
    return name.substr(1, at == std::string::npos ? std::string::npos : at - 1);
  }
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
  while (std::getline(in, line)) {
    if (line.find("Preferred load address is") != std::string::npos) {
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
    if (!(words >> address >> name >> value) || address.find(':') == std::string::npos) continue;
    uint64_t va = 0;
    try {
      va = std::stoull(value, nullptr, 16);
    } catch (const std::exception&) {
      throw ImageError(source + ": bad address \"" + value + "\" for " + name);
    }
    if (!havePreferredBase || va < preferredBase) {
      throw ImageError(source + ": symbol " + name + " lies below the preferred load address");
    }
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
  auto [first, last] = plain_.equal_range(name);
  if (first == last) throw ImageError(source_ + ": no symbol " + name);
  if (std::next(first) != last) throw ImageError(source_ + ": " + name + " names several symbols; use the decorated name");
  return first->second;
}

std::string LinkMap::Describe(uint32_t rva) const {
  auto above = byRva_.upper_bound(rva);
  if (above == byRva_.begin()) return "RVA " + Hex(rva);
  const auto& [start, name] = *std::prev(above);
  return name + "+" + Hex(rva - start);
}

}  // namespace sim::image

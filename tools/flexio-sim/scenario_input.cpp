// Scenario text to JSON, with messages a scenario author can act on: a syntax
// error names its line and column, and a key given twice in one object is
// refused instead of the last one silently winning.
#include <optional>
#include <vector>

#include "host/bounded_input.h"
#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

namespace {

struct Frame {
  bool object;
  std::vector<std::string> keys;  // keys seen so far (objects)
  std::string key;                // current key (objects)
  size_t index = 0;               // current element (arrays)
};

std::string FramePath(const std::vector<Frame>& stack) {
  std::string path;
  // The outermost frame is the scenario object itself and has no name.
  for (size_t i = 1; i < stack.size(); ++i) {
    const Frame& parent = stack[i - 1];
    path = parent.object ? Child(path, parent.key) : path + "[" + std::to_string(parent.index) + "]";
  }
  return path;
}

ScenarioError TooDeep(const std::string& path) {
  return ScenarioError(path.empty() ? "(scenario)" : path,
                       "nested more than " + std::to_string(kMaxScenarioDepth) +
                           " levels deep; a scenario's keys go at most 6 levels deep");
}

// "line L, column C" of the byte at 1-based position `byte`.
std::string Position(const std::string& text, size_t byte) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's explanation without its exception prefix and position.
std::string Reason(const json::parse_error& e) {
  std::string what = e.what();
  for (const char* marker : {"syntax error while parsing ", "parse error: "}) {
    if (auto at = what.find(marker); at != std::string::npos) return what.substr(at + std::string(marker).size());
  }
  return what;
}

}  // namespace

json ParseScenarioText(const std::string& text) {
  std::vector<Frame> stack;
  std::string repeated;  // path of a repeated key, once found
  auto elementDone = [&] {
    if (!stack.empty() && !stack.back().object) ++stack.back().index;
  };
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (stack.size() == kMaxScenarioDepth) throw TooDeep(FramePath(stack));
        stack.push_back({event == json::parse_event_t::object_start, {}, {}});
        break;
      case json::parse_event_t::key: {
        Frame& f = stack.back();
        const std::string key = parsed.get<std::string>();
        for (const auto& k : f.keys) {
          if (k == key && repeated.empty()) repeated = Child(FramePath(stack), key);
        }
        f.keys.push_back(key);
        f.key = key;
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        stack.pop_back();
        elementDone();
        break;
      case json::parse_event_t::value: elementDone(); break;
    }
    return true;
  };
  json scenario;
  try {
    scenario = json::parse(text, watch);
  } catch (const json::parse_error& e) {
    throw ScenarioError(Position(text, e.byte), "not valid JSON: " + Reason(e));
  }
  if (!repeated.empty()) {
    throw ScenarioError(repeated, "key given twice in the same object; keep one");
  }
  return scenario;
}

std::optional<json> ParseJsonValue(const std::string& text, const std::string& path) {
  size_t depth = 0;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json&) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      if (++depth > kMaxScenarioDepth) throw TooDeep(path);
    }
    if (event == json::parse_event_t::object_end || event == json::parse_event_t::array_end) --depth;
    return true;
  };
  json value = json::parse(text, watch, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool ReadScenarioFile(const std::string& path, std::string& text, std::string& error, size_t limit,
                      const char* what) {
  try {
    text = host_input::ReadInput(path, limit, what);
    return true;
  } catch (const host_input::InputError& e) {
    error = e.what();
    return false;
  }
}

std::string Excerpt(const json& value) {
  constexpr size_t kShown = 60;
  std::string text = value.dump();
  if (text.size() <= kShown) return text;
  return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " characters)";
}

}  // namespace flexio_sim

// The frame of a tool's main: no exception leaves it, and output that never
// reached standard output is not reported as success.
#pragma once

#include <functional>
#include <string>

namespace tool_common {

// Runs `body` as the main of the tool `tool` and returns the exit status.
// Before it, a standard stream the caller left closed is held by a
// descriptor that fails every use, so no file the tool opens takes its
// number. After it, what the tool printed through std::cout or stdout is
// flushed; a failure there turns status 0 into 1 with a message. Any
// exception ends the tool with status 1 and "TOOL: reason" on standard
// error: a refused input or output as its message says, anything else as
// an unexpected failure.
int RunTool(const std::string& tool, const std::function<int()>& body);

// Whether standard input carries data the user meant to pass: a file
// redirected in that is not empty, or a pipe or socket that has data (or
// soon has: a writer such as cat starts at the same time). A terminal,
// /dev/null or a closed input carries none. A tool that reads standard
// input only when told ("-") refuses, with that hint, data it would ignore.
bool StandardInputCarriesData();

}  // namespace tool_common

// Runs the devpath tool in this process, as a user runs it: the arguments,
// stdin, and what comes out on stdout and stderr with the exit status.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devpath/commands/devpath_commands.h"

struct ToolRun {
  int Exit;
  std::string Out;
  std::string Err;
};

inline ToolRun RunDevpath(const std::vector<std::string>& Args, const std::string& Stdin = "") {
  std::vector<const char*> argv = {"devpath"};
  for (const std::string& arg : Args) argv.push_back(arg.c_str());
  std::istringstream in(Stdin);
  std::ostringstream out;
  std::ostringstream err;
  auto* oldIn = std::cin.rdbuf(in.rdbuf());
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  std::cin.clear();
  const int exit =
      devpath_tool::RunDevpathTool(static_cast<int>(argv.size()), argv.data(), devpath_tool::AddDevpathCommands);
  std::cin.rdbuf(oldIn);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  std::cin.clear();
  return {exit, out.str(), err.str()};
}

// A file in the test's temporary directory holding Content; its path.
inline std::string TempFile(const std::string& Name, const std::string& Content) {
  const std::string path = ::testing::TempDir() + Name;
  std::ofstream(path, std::ios::binary) << Content;
  return path;
}

inline std::string ReadWholeFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

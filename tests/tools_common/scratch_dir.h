// A directory of its own for each test, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer; it creates a
    // directory with a unique name.
    std::string pattern = (std::filesystem::temp_directory_path() / "tool_common.XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  // Removes the directory with whatever the test left in it.
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string File(const std::string& name, const std::string& content) const {
    // Replaces any existing file of that name and returns its full path.
    std::ofstream(path / name, std::ios::binary) << content;
    return (path / name).string();
  }
  std::string Path(const std::string& name) const { return (path / name).string(); }
};

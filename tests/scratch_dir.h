// A directory of its own for each test, removed afterwards. ctest runs tests
// side by side, and other checkouts on the same machine run the same tests
// at the same time: a file name fixed in the shared temporary directory
// would be written by two of them at once.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "scratch.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // A file in the directory holding `content`; its path.
  std::string File(const std::string& name, const std::string& content) const {
    std::ofstream(path / name, std::ios::binary) << content;
    return Path(name);
  }
  // The path of `name` in the directory (nothing is created).
  std::string Path(const std::string& name) const { return (path / name).string(); }
  // A new directory in the directory; its path.
  std::string Directory(const std::string& name) const {
    std::filesystem::create_directories(path / name);
    return Path(name);
  }
};

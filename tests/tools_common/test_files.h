// What the tests of the shared layer work on: a directory of their own,
// standard streams pointed elsewhere for a while, and the message of a
// refusal.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/scratch_dir.h"

// Standard input or output (`fd`) taken from another descriptor, or from a
// file opened with `flags`, while the object lives.
struct StandardStreamFrom {
  int fd, saved;
  StandardStreamFrom(int fd, int other) : fd(fd), saved(::dup(fd)) { Redirect(other); }
  StandardStreamFrom(int fd, const char* file, int flags) : fd(fd), saved(::dup(fd)) {
    const int other = ::open(file, flags);
    Redirect(other);
    ::close(other);
  }
  ~StandardStreamFrom() {
    Redirect(saved);
    ::close(saved);
    if (fd == STDOUT_FILENO) std::clearerr(stdout);
  }

 private:
  void Redirect(int other) {
    if (fd == STDOUT_FILENO) std::fflush(stdout);
    ::dup2(other, fd);
  }
};

// The message of the `Refusal` that `action` throws, or "(not refused)".
template <typename Refusal>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Refusal& e) {
    return e.what();
  }
  return "(not refused)";
}

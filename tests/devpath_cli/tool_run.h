// Runs the devpath tool in this process, as a user runs it: the arguments,
// stdin, and what comes out on stdout and stderr with the exit status.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"
#include "tools/devpath/commands/devpath_commands.h"

struct ToolRun {
  int Exit;
  std::string Out;
  std::string Err;
};

// Points a standard descriptor at Path for the life of the object.
class RedirectedFd {
 public:
  RedirectedFd(int Fd, const std::string& Path, int Flags) : fd_(Fd), saved_(dup(Fd)) {
    const int file = open(Path.c_str(), Flags, 0600);
    dup2(file, Fd);
    close(file);
  }
  ~RedirectedFd() {
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

inline std::string ReadWholeFile(const std::string& Path);

// Runs the tool with stdin read from StdinPath and stdout written to
// StdoutPath (devices such as /dev/zero and /dev/full included).
inline ToolRun RunDevpathOn(const std::vector<std::string>& Args, const std::string& StdinPath,
                            const std::string& StdoutPath) {
  std::vector<const char*> argv = {"devpath"};
  for (const std::string& arg : Args) argv.push_back(arg.c_str());
  std::ostringstream err;
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  std::cout.flush();
  std::fflush(stdout);
  int exit = 0;
  {
    const RedirectedFd in(STDIN_FILENO, StdinPath, O_RDONLY);
    const RedirectedFd out(STDOUT_FILENO, StdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
    exit = devpath_tool::RunDevpathTool(static_cast<int>(argv.size()), argv.data(), devpath_tool::AddDevpathCommands);
    std::cout.flush();
    std::cout.clear();
    std::fflush(stdout);
    std::clearerr(stdout);
  }
  std::cerr.rdbuf(oldErr);
  return {exit, "", err.str()};
}

// The tool reads stdin and writes stdout through their descriptors, as it
// does when run: here a file holding Stdin and a file that collects stdout,
// in a directory of the run's own.
inline ToolRun RunDevpath(const std::vector<std::string>& Args, const std::string& Stdin = "") {
  const ScratchDir files;
  const std::string outPath = files.Path("stdout");
  ToolRun run = RunDevpathOn(Args, files.File("stdin", Stdin), outPath);
  run.Out = ReadWholeFile(outPath);
  return run;
}

inline std::string ReadWholeFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

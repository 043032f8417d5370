// A refused input, as every subcommand reports it: which input (the text
// argument, a hex argument, stdin, a file, a line of a batch), where in it,
// and what is wrong. Text positions count from 1; byte offsets into a binary
// device path count from 0, as offsets do.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace devpath_tool {

struct Failure {
  std::string Source;    // "text", "argument 2", "stdin", a file name, "line 3"
  size_t Line = 0;       // line of a multi-line input, from 1; 0: not given
  size_t Character = 0;  // character in the text (or line), from 1; 0: not given
  size_t Byte = 0;       // byte of undecodable UTF-8, from 1; 0: not given
  bool HasOffset = false;
  size_t Offset = 0;  // byte offset into a binary device path
  std::string Message;

  static Failure Plain(std::string Source, std::string Message);
  // Index counts from 0 here and is reported from 1.
  static Failure AtCharacter(std::string Source, size_t Index, std::string Message);
  static Failure AtByte(std::string Source, size_t Index, std::string Message);
  static Failure AtOffset(std::string Source, size_t Offset, std::string Message);
};

// "stdin, line 2, character 5: ..." without the command's name.
std::string DescribeFailure(const Failure& F);
// {"source": ..., "line": ..., "character": ..., "byte": ..., "offset": ..., "message": ...},
// with only the places the failure has.
nlohmann::ordered_json FailureJson(const Failure& F);

// Thrown by the input and output helpers; the subcommand reports it and
// exits with status 1.
struct ToolFailure : std::runtime_error {
  explicit ToolFailure(Failure F) : std::runtime_error(DescribeFailure(F)), Detail(std::move(F)) {}
  Failure Detail;
};

}  // namespace devpath_tool

// Input and output of the devpath tool: bytes from hex text, a file or
// stdin; UCS-2 <-> UTF-8; and the host SMM pools the library allocates from.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "smm/shell/smm_shell.h"

namespace devpath_tool {

// Bad input; the message names the fault (and its place, where it has one).
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bytes written as hex digit pairs; white space may stand anywhere between
// digits. Refuses other characters (naming their position) and an odd digit
// count.
std::vector<uint8_t> ParseHexText(const std::string& Text);

// The whole content of the file at Path, or of stdin.
std::vector<uint8_t> ReadFileBytes(const std::string& Path);
std::vector<uint8_t> ReadStdinBytes();

// UCS-2 code units to UTF-8; a surrogate pair becomes one character, a lone
// surrogate is encoded as the code unit it is.
std::string Ucs2ToUtf8(const CHAR16* Text);
std::string Ucs2ToUtf8(const std::u16string& Text);
// UTF-8 to UCS-2; refuses malformed UTF-8 and characters beyond U+FFFF.
std::u16string Utf8ToUcs2(const std::string& Text);

// The simulated SMM environment with the driver's pool services working,
// for as long as the session lives. One at a time.
class PoolSession {
 public:
  PoolSession();
  ~PoolSession();
  PoolSession(const PoolSession&) = delete;
  PoolSession& operator=(const PoolSession&) = delete;

 private:
  struct Environment;
  std::unique_ptr<Environment> env_;
};

// Owns a pool block handed out by the library and gives it back.
struct PoolBlockFree {
  void operator()(void* Block) const;
};
template <typename T>
using PoolPtr = std::unique_ptr<T, PoolBlockFree>;

}  // namespace devpath_tool

/*
 * Writes a tool's output whole or not at all, choosing the method by what the path names: standard
 * output, a variable in an efivarfs mount, an existing file that is neither regular nor a
 * directory, or a regular file. The last is written to a uniquely named temporary file beside its
 * target and renamed over the target only in Finish(). The other two named kinds that cannot be
 * renamed get their content in one write() call. An OutputStream is used as constructor, any
 * number of Write() calls, then Finish(). A failure at any step throws OutputError, and a stream
 * destroyed before Finish() removes its temporary file.
 */
#include "tools/common/checked_output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace tool_common {

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string DirectoryOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  // "out/report.json" gives "out", while a bare "report.json" has an empty parent and gives ".".
  return parent.empty() ? "." : parent;
}

// The file a path names: a symbolic link is followed, so replacing the
// file keeps the link.
std::string FileBehind(const std::string& path) {
  std::error_code error;
  // A path that does not exist yet is not a link (is_symlink sets `error` and returns false), so
  // it is kept as given.
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  return error ? path : target.string();
}

bool OnEfivarfs(const std::string& path) {
  struct statfs fs;
  // A variable that does not exist yet cannot be looked up itself, so its directory's file system
  // decides; when both lookups fail the path counts as not on efivarfs.
  if (::statfs(path.c_str(), &fs) != 0 && ::statfs(DirectoryOf(path).c_str(), &fs) != 0) return false;
  return static_cast<unsigned long>(fs.f_type) == EFIVARFS_MAGIC;
}

// A descriptor closed on every path; Close() reports the error a late
// write-back shows only there.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int Close() {
    const int result = ::close(fd);
    // Resetting fd keeps the destructor from closing the descriptor a second time.
    fd = -1;
    return result;
  }
};

// Writes everything, in as many calls as the destination takes.
bool WriteAll(int fd, std::string_view content, WriteCall write) {
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    // Setting errno lets the caller's message give a reason even when write() returned 0.
    if (n == 0) errno = EIO;  // no progress and no reason given
    if (n <= 0) return false;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A UEFI variable, a device or a pipe: one write() call, since a variable is
// set by each call and a device may take a call as one record.
void WriteInOneCall(const std::string& path, std::string_view content, const std::string& what, int flags,
                    WriteCall write) {
  // `flags` adds O_CREAT for a variable; an InPlace output must already exist. Neither truncates.
  OpenFile out{::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644)};
  if (out.fd < 0) throw OutputError(path + ": cannot open for the " + what + ": " + Reason(errno));
  ssize_t n;
  do {
    n = write(out.fd, content.data(), content.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw OutputError(path + ": cannot write the " + what + ": " + Reason(errno));
  // A partial write is refused: 10 of 40 bytes sent is a failure, not something to resend.
  if (static_cast<size_t>(n) != content.size()) {
    throw OutputError(path + ": cannot write the " + what + " in one call: " + std::to_string(n) + " of " +
                      std::to_string(content.size()) + " bytes went out");
  }
  if (out.Close() != 0) throw OutputError(path + ": cannot write the " + what + ": " + Reason(errno));
}

// A name beside `target` that no other writer uses.
std::string TemporaryNameBeside(const std::string& target) {
  // The process id and a counter shared by all threads give names such as
  // ".report.json.tmp-1234-0"; the constructor's O_EXCL loop takes the next number if one is
  // taken.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path path(target);
  return (path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                std::to_string(counter++)))
      .string();
}

}  // namespace

OutputKind OutputKindOf(const std::string& path) {
  if (path.empty() || path == "-") return OutputKind::StandardOutput;
  // Checked before stat(), because a variable file is regular and would otherwise count as File.
  if (OnEfivarfs(path)) return OutputKind::Efivarfs;
  struct stat info;
  // A path that does not exist, or a directory, falls to File; the constructor rejects the
  // directory.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return OutputKind::InPlace;
  }
  return OutputKind::File;
}

std::string OutputName(const std::string& path) { return path.empty() || path == "-" ? "standard output" : path; }

void WriteOutput(const std::string& path, std::string_view content, const std::string& what, WriteCall write) {
  switch (OutputKindOf(path)) {
    case OutputKind::Efivarfs:
      return WriteInOneCall(path, content, what, O_CREAT, write);
    case OutputKind::InPlace:
      return WriteInOneCall(path, content, what, 0, write);
    case OutputKind::StandardOutput:
    case OutputKind::File:
      break;
  }
  OutputStream out(path, what, write);
  out.Write(content);
  out.Finish();
}

OutputStream::OutputStream(const std::string& path, const std::string& what, WriteCall write)
    : path_(path), what_(what), kind_(OutputKindOf(path)), write_(write) {
  switch (kind_) {
    case OutputKind::StandardOutput:
      // Both C++ and C buffers go out first, so text printed earlier precedes what is written
      // straight to descriptor 1.
      std::cout.flush();
      if (std::fflush(stdout) != 0) Fail("write");
      fd_ = STDOUT_FILENO;
      return;
    case OutputKind::Efivarfs:
      return;  // gathered, then written in one call
    case OutputKind::InPlace:
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) Fail("open for");
      return;
    case OutputKind::File:
      break;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw OutputError(path + ": is a directory; give a file name for the " + what);
  }
  target_ = FileBehind(path);
  do {
    temporary_ = TemporaryNameBeside(target_);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EEXIST);
  if (fd_ < 0) {
    // Cleared so that the destructor does not unlink a name this stream never created.
    temporary_.clear();
    Fail("create");
  }
}

OutputStream::~OutputStream() {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
  // A stream that never finished deletes its temporary file, leaving the target as it was.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputStream::Write(std::string_view piece) {
  pending_.append(piece);
  // 64u << 10 is 65536 bytes. A variable is never flushed early, so all its content reaches one
  // write() in Finish().
  if (kind_ != OutputKind::Efivarfs && pending_.size() >= (64u << 10)) Flush();
}

void OutputStream::Flush() {
  if (!WriteAll(fd_, pending_, write_)) Fail("write");
  pending_.clear();
}

void OutputStream::Finish() {
  if (kind_ == OutputKind::Efivarfs) {
    WriteInOneCall(path_, pending_, what_, O_CREAT, write_);
    pending_.clear();
    return;
  }
  Flush();
  if (kind_ == OutputKind::StandardOutput) return;
  struct stat old;
  // Copies the permission bits of the file being replaced; a new file keeps 0666 less the umask.
  if (kind_ == OutputKind::File && ::stat(target_.c_str(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0) {
    Fail("write");
  }
  const int fd = fd_;
  // fd_ is cleared before close() so that a failed close, which throws, is not followed by a
  // second close in the destructor.
  fd_ = -1;
  if (::close(fd) != 0) Fail("write");
  if (kind_ == OutputKind::File) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("replace");
    // Cleared only after the rename succeeds; if rename fails, the destructor removes the
    // temporary file.
    temporary_.clear();
  }
}

void OutputStream::Fail(const std::string& doing) {
  // Reads errno when called, so it must come straight after the call that failed.
  throw OutputError(OutputName(path_) + ": cannot " + doing + " the " + what_ + ": " + Reason(errno));
}

}  // namespace tool_common

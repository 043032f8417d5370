// The simulated board's hardware bus: every port and memory-mapped access of
// module code arrives here by width, is routed to the model that owns the
// address and is appended to an ordered access log. An access that no model
// owns is a fault: it is recorded, reads return all ones, and the test
// fixture fails any test that leaves a fault behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class Space : uint8_t { Io, Mmio };

enum class AccessKind : uint8_t { IoRead, IoWrite, MmioRead, MmioWrite };

const char* AccessKindName(AccessKind kind);

struct Access {
  AccessKind kind;
  uint8_t width;     // bytes: 1, 2 or 4
  uint64_t address;  // port number or memory address
  uint32_t value;    // value read or written
  bool fault = false;
  uint64_t count = 1;  // identical reads this entry stands for (polls answered on the fast path)
  uint64_t seq = 0;    // position in the simulator's event order (NextEventSeq)

  bool IsRead() const { return kind == AccessKind::IoRead || kind == AccessKind::MmioRead; }
  bool IsWrite() const { return !IsRead(); }
  bool operator==(const Access& o) const {
    return kind == o.kind && width == o.width && address == o.address && value == o.value &&
           fault == o.fault && count == o.count;
  }
};

std::string FormatAccess(const Access& access);

// A port or memory-mapped device. Addresses passed in are absolute (port
// number or memory address); widths are 1, 2 or 4 bytes.
class Device {
 public:
  virtual ~Device() = default;
  virtual uint32_t Read(Space space, uint64_t address, unsigned width) = 0;
  virtual void Write(Space space, uint64_t address, unsigned width, uint32_t value) = 0;
};

// Fast path for a status register that module code polls in a tight loop
// (the sideband bridge's busy bit). While armed, an MMIO read of exactly
// `address` and `width` returns `value` without routing or logging and counts
// in `reads`; when `budget` runs out (UINT64_MAX: never) the hook disarms and
// reads go through the bus again. The owning model arms and disarms it.
struct PollHook {
  bool armed = false;
  uint64_t address = 0;
  unsigned width = 0;
  uint32_t value = 0;
  uint64_t budget = 0;
  uint64_t reads = 0;
  uint64_t recorded = 0;  // of `reads`, those already kept as a poll run by the bus
};

class HardwareBus {
 public:
  // Gives `device` the addresses first..last (inclusive) of `space`. An access
  // must lie wholly inside one mapped range to reach its device. Ranges must
  // not overlap; a later overlapping map throws std::logic_error.
  void Map(Space space, uint64_t first, uint64_t last, Device& device, std::string name);
  void Unmap(Device& device);

  // One hook for the process: only one board exists at a time.
  static inline PollHook poll;

  uint32_t Read(Space space, uint64_t address, unsigned width);
  void Write(Space space, uint64_t address, unsigned width, uint32_t value);

  const std::vector<Access>& Log() const { return log_; }
  // Reads answered on the poll fast path, one entry per unbroken run with its
  // count, in the same event order as the log (they are not in Log()).
  const std::vector<Access>& PollRuns() const { return pollRuns_; }
  // Keeps the fast-path reads made since the last access as a poll run. The
  // bus does this before every access; call it once more when module code
  // has stopped running.
  void RecordPolls();
  const std::vector<Access>& Faults() const { return faults_; }
  void ClearLog() { log_.clear(); }
  void ClearFaults() { faults_.clear(); }

  // The log keeps the first `logLimit` accesses; later ones are counted but
  // not stored, so a long bounded busy-wait cannot exhaust memory. Faults are
  // kept up to the same limit and counted beyond it.
  size_t logLimit = size_t{1} << 20;
  // Every access since construction, logged or not; the index of the next one.
  uint64_t AccessCount() const { return accessCount_; }
  uint64_t FaultCount() const { return faultCount_; }

  // A fault a model detects itself (an access it owns but must refuse, for
  // example a register written through the wrong path). Counted and kept like
  // an unowned access, so the test fixture fails the test.
  void ReportFault(const Access& access);

  // Owner name of an address, or "" when unowned (for reports).
  std::string OwnerOf(Space space, uint64_t address) const;

 private:
  struct Range {
    Space space;
    uint64_t first;
    uint64_t last;
    Device* device;
    std::string name;
  };
  const Range* Find(Space space, uint64_t address, unsigned width) const;

  std::vector<Range> ranges_;
  void Record(const Access& access);

  std::vector<Access> log_;
  std::vector<Access> pollRuns_;
  std::vector<Access> faults_;
  uint64_t accessCount_ = 0;
  uint64_t faultCount_ = 0;
};

}  // namespace sim

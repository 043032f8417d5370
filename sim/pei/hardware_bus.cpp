/*
 * Routes each port and memory-mapped access to the device whose mapped range wholly contains it,
 * and keeps the ordered log, the fault list and the counters. Read and Write first turn any
 * fast-path poll reads into a poll run, then look up the range with Find, mask the value to the
 * access width and pass it to Record, which stamps the event sequence. An access with no owning
 * range is recorded as a fault, and a read of it answers all ones. A write that reaches a device
 * is recorded before the device acts on it.
 */
#include "sim/pei/hardware_bus.h"

#include <cstdio>
#include <stdexcept>

#include "sim/pei/event_order.h"

namespace sim {

const char* AccessKindName(AccessKind kind) {
  switch (kind) {
    case AccessKind::IoRead: return "io-read";
    case AccessKind::IoWrite: return "io-write";
    case AccessKind::MmioRead: return "mmio-read";
    case AccessKind::MmioWrite: return "mmio-write";
  }
  return "?";
}

std::string FormatAccess(const Access& a) {
  char text[96];
  bool io = a.kind == AccessKind::IoRead || a.kind == AccessKind::IoWrite;
  // Ports print as four hex digits, memory addresses as eight, and the value as two digits per
  // byte: a 2-byte I/O read of 0xAB from port 0x64 prints "io-read" padded to ten, then "16 port
  // 0x0064 -> 0x00AB".
  std::snprintf(text, sizeof text, "%-10s %u %s%0*llX %s 0x%0*X%s", AccessKindName(a.kind),
                a.width * 8, io ? "port 0x" : "0x", io ? 4 : 8,
                static_cast<unsigned long long>(a.address), a.IsRead() ? "->" : "<-",
                a.width * 2, a.value, a.fault ? "  FAULT: no device" : "");
  return text;
}

void HardwareBus::Map(Space space, uint64_t first, uint64_t last, Device& device,
                      std::string name) {
  if (last < first) throw std::logic_error("bus map: empty range for " + name);
  for (const Range& r : ranges_) {
    // Inclusive ranges overlap when each starts no later than the other ends; ranges in different
    // spaces never clash, so port 0x80 and memory address 0x80 can both be mapped.
    if (r.space == space && first <= r.last && r.first <= last) {
      throw std::logic_error("bus map: " + name + " overlaps " + r.name);
    }
  }
  ranges_.push_back({space, first, last, &device, std::move(name)});
}

void HardwareBus::Unmap(Device& device) {
  std::erase_if(ranges_, [&](const Range& r) { return r.device == &device; });
}

const HardwareBus::Range* HardwareBus::Find(Space space, uint64_t address, unsigned width) const {
  for (const Range& r : ranges_) {
    // address + width - 1 is the last byte touched: a 4-byte read at 0xFE of a range ending at
    // 0xFF is not found and becomes a fault, although its first byte is owned.
    if (r.space == space && address >= r.first && address + width - 1 <= r.last) return &r;
  }
  return nullptr;
}

std::string HardwareBus::OwnerOf(Space space, uint64_t address) const {
  const Range* r = Find(space, address, 1);
  return r ? r->name : std::string();
}

static uint32_t WidthMask(unsigned width) {
  // Width 4 is taken apart because shifting a 32-bit 1 by 32 is undefined; width 2 gives 0xFFFF.
  return width >= 4 ? 0xFFFFFFFFu : ((1u << (width * 8)) - 1);
}

void HardwareBus::RecordPolls() {
  if (poll.reads <= poll.recorded) return;
  Access run{AccessKind::MmioRead, static_cast<uint8_t>(poll.width), poll.address, poll.value};
  // Only the reads since the last kept run are counted: reads 10 with recorded 7 gives a run of 3.
  run.count = poll.reads - poll.recorded;
  // The run takes its sequence number here, before the access that triggered the flush gets its
  // own, so the run sorts ahead of that access.
  run.seq = NextEventSeq();
  poll.recorded = poll.reads;
  pollRuns_.push_back(run);
}

void HardwareBus::Record(const Access& logged) {
  Access access = logged;
  access.seq = NextEventSeq();
  ++accessCount_;
  // The access is counted even when the log is full and it is not stored.
  if (log_.size() < logLimit) log_.push_back(access);
  if (access.fault) {
    ++faultCount_;
    if (faults_.size() < logLimit) faults_.push_back(access);
  }
}

void HardwareBus::ReportFault(const Access& access) {
  Access a = access;
  a.fault = true;
  ++faultCount_;
  if (faults_.size() < logLimit) faults_.push_back(a);
}

uint32_t HardwareBus::Read(Space space, uint64_t address, unsigned width) {
  RecordPolls();
  AccessKind kind = space == Space::Io ? AccessKind::IoRead : AccessKind::MmioRead;
  const Range* r = Find(space, address, width);
  if (!r) {
    Record({kind, static_cast<uint8_t>(width), address, WidthMask(width), true});
    return WidthMask(width);
  }
  // The device's answer is masked as well, so bits above the width never reach the caller or the
  // log.
  uint32_t value = r->device->Read(space, address, width) & WidthMask(width);
  Record({kind, static_cast<uint8_t>(width), address, value});
  return value;
}

void HardwareBus::Write(Space space, uint64_t address, unsigned width, uint32_t value) {
  RecordPolls();
  AccessKind kind = space == Space::Io ? AccessKind::IoWrite : AccessKind::MmioWrite;
  value &= WidthMask(width);
  const Range* r = Find(space, address, width);
  if (!r) {
    Record({kind, static_cast<uint8_t>(width), address, value, true});
    return;
  }
  // Logged before the device acts: a write that resets the platform ends the
  // pass from inside the device and must still appear in the log.
  Record({kind, static_cast<uint8_t>(width), address, value});
  r->device->Write(space, address, width, value);
}

}  // namespace sim

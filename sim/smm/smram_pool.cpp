/*
 * Serves SMRAM pool blocks out of one anonymous mapping. Free space is indexed twice, by offset
 * and by length. Allocate takes the best fit from the length index and splits off the rest. Free
 * moves a block's span into a FIFO quarantine. Spans leave the quarantine oldest first, once the
 * quarantined bytes pass the limit or when an allocation finds no fit, and are merged with their
 * free neighbours by offset. AddressSanitizer poisoning follows the block state: only live blocks'
 * bytes are unpoisoned.
 */
#include "sim/smm/smram_pool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

// New blocks hold this instead of zeros, so code that relies on zeroed pool
// memory shows up.
constexpr uint8_t GarbageByte = 0xAF;
// Every span length is a multiple of this and the mapping starts page-aligned, so every block
// starts 16-byte aligned.
constexpr size_t BlockAlignment = 16;

}  // namespace

SmramPool::SmramPool(size_t Size, size_t QuarantineLimit) : size_(Size), quarantineLimit_(QuarantineLimit) {
  // MAP_NORESERVE reserves no swap for the whole region up front.
  void* region = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) {
    std::perror("mmap of the simulated SMRAM");
    std::abort();
  }
  base_ = static_cast<uint8_t*>(region);
  // The whole region starts poisoned and as one free span.
  ASAN_POISON_MEMORY_REGION(base_, size_);
  AddFreeSpan({0, size_});
}

SmramPool::~SmramPool() {
  ASAN_UNPOISON_MEMORY_REGION(base_, size_);
  munmap(base_, size_);
}

bool SmramPool::Contains(const void* Address) const {
  const auto* byte = static_cast<const uint8_t*>(Address);
  return byte >= base_ && byte < base_ + size_;
}

// Block plus red zone, rounded up to 16: a 1-byte block takes 48 bytes, a 16-byte block 48, and a
// 0-byte block 32.
size_t SmramPool::SpanLength(size_t BlockSize) {
  return (BlockSize + RedZone + BlockAlignment - 1) & ~(BlockAlignment - 1);
}

void* SmramPool::Allocate(size_t Size) {
  // Rejecting sizes above the region first keeps SpanLength from wrapping, for example at
  // SIZE_MAX.
  if (Size > size_) {
    return nullptr;
  }
  const size_t length = SpanLength(Size);
  // The pair (length, 0) finds the shortest span that fits, and the lowest offset among spans of
  // that length.
  auto fit = freeByLength_.lower_bound({length, 0});
  while (fit == freeByLength_.end() && !quarantine_.empty()) {
    ReleaseOldestQuarantined();
    fit = freeByLength_.lower_bound({length, 0});
  }
  if (fit == freeByLength_.end()) {
    return nullptr;
  }
  const Span free = {fit->second, fit->first};
  RemoveFreeSpan(free);
  // The remainder stays free after the block. For example, a free span {0, 4096} and a 48-byte
  // span give a block at 0 and leave {48, 4048} free.
  if (free.Length > length) {
    AddFreeSpan({free.Offset + length, free.Length - length});
  }
  uint8_t* block = base_ + free.Offset;
  // Free space is poisoned throughout, so the red zone already is.
  ASAN_UNPOISON_MEMORY_REGION(block, Size);
  // Only the Size bytes are unpoisoned and filled; the padding and red zone stay poisoned.
  std::memset(block, GarbageByte, Size);
  live_[block] = Size;
  return block;
}

bool SmramPool::Free(const void* Block) {
  const auto it = live_.find(Block);
  if (it == live_.end()) {
    return false;
  }
  ASAN_POISON_MEMORY_REGION(Block, it->second);
  // The span is rebuilt from the recorded size with SpanLength, the same length that Allocate
  // took.
  const Span span = {static_cast<size_t>(static_cast<const uint8_t*>(Block) - base_), SpanLength(it->second)};
  live_.erase(it);
  quarantine_.push_back(span);
  quarantineBytes_ += span.Length;
  // The newest block stays even when it alone is over the limit.
  while (quarantineBytes_ > quarantineLimit_ && quarantine_.size() > 1) {
    ReleaseOldestQuarantined();
  }
  return true;
}

// A linear scan over the quarantine, matching span starts exactly.
bool SmramPool::IsQuarantined(const void* Block) const {
  return std::any_of(quarantine_.begin(), quarantine_.end(),
                     [&](const Span& span) { return base_ + span.Offset == Block; });
}

void SmramPool::ReleaseOldestQuarantined() {
  Span span = quarantine_.front();
  quarantine_.pop_front();
  quarantineBytes_ -= span.Length;
  // Merge with the free neighbours on either side.
  auto next = freeByOffset_.lower_bound(span.Offset);
  if (next != freeByOffset_.end() && next->first == span.Offset + span.Length) {
    const Span after = {next->first, next->second};
    RemoveFreeSpan(after);
    span.Length += after.Length;
  }
  // Searched again because removing the following span erased the element that next pointed to.
  next = freeByOffset_.lower_bound(span.Offset);
  if (next != freeByOffset_.begin()) {
    const auto prev = std::prev(next);
    if (prev->first + prev->second == span.Offset) {
      const Span before = {prev->first, prev->second};
      RemoveFreeSpan(before);
      span = {before.Offset, before.Length + span.Length};
    }
  }
  AddFreeSpan(span);
}

void SmramPool::AddFreeSpan(Span Free) {
  // Both indexes are kept in step; every free span sits in each, and RemoveFreeSpan needs its
  // exact offset and length.
  freeByOffset_.emplace(Free.Offset, Free.Length);
  freeByLength_.emplace(Free.Length, Free.Offset);
}

void SmramPool::RemoveFreeSpan(Span Free) {
  freeByOffset_.erase(Free.Offset);
  freeByLength_.erase({Free.Length, Free.Offset});
}

}  // namespace sim

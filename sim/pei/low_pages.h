// Whole pages below 4 GiB (mmap MAP_32BIT), for simulator storage that
// 32-bit module code reaches through 32-bit pointers (the PEI services block,
// the HOB list), and that the image harness maps into the emulator as it is.
//
// A process makes and drops many boards (a fuzzing run, the runs behind
// --suggest and --boots), and mapping fresh pages, faulting them in and
// unmapping them again costs more than clearing pages already mapped: pages
// given back are kept, a few blocks of each size, and handed out again.
#pragma once

#include <cstddef>

namespace sim {

inline constexpr size_t kLowPage = 4096;

// Bytes rounded up to whole pages.
constexpr size_t LowPageBytes(size_t bytes) { return (bytes + kLowPage - 1) & ~(kLowPage - 1); }

// Bytes (a whole number of pages) below 4 GiB, zeroed; null when none can
// be mapped.
void* TakeLowPages(size_t bytes);
// Pages from TakeLowPages, with the size they were taken with.
void GiveBackLowPages(void* pages, size_t bytes);

}  // namespace sim

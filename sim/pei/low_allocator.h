// Allocator of whole pages below 4 GiB (low_pages.h), for simulator storage
// that 32-bit module code reaches through 32-bit pointers (the HOB list), and
// that the image harness maps into the emulator as it is.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "sim/pei/low_pages.h"

namespace sim {

template <class T>
struct LowAllocator {
  using value_type = T;
  LowAllocator() = default;
  template <class U>
  LowAllocator(const LowAllocator<U>&) {}

  T* allocate(size_t n) {
    void* p = TakeLowPages(LowPageBytes(n * sizeof(T)));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { GiveBackLowPages(p, LowPageBytes(n * sizeof(T))); }
  // The pages come zeroed: an element made without a value is left as its
  // page holds it (zero), so that an area is not written twice before
  // anything is stored in it.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const LowAllocator<U>&) const { return true; }
};

}  // namespace sim

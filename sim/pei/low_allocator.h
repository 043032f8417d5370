// Allocator of whole pages below 4 GiB (mmap MAP_32BIT), for simulator
// storage that 32-bit module code reaches through 32-bit pointers (the HOB
// list), and that the image harness maps into the emulator as it is.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <utility>

namespace sim {

inline constexpr size_t kLowPage = 4096;

template <class T>
struct LowAllocator {
  using value_type = T;
  LowAllocator() = default;
  template <class U>
  LowAllocator(const LowAllocator<U>&) {}

  T* allocate(size_t n) {
    void* p = mmap(nullptr, PageBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { munmap(p, PageBytes(n)); }
  // The pages come zeroed from mmap: an element made without a value is left
  // as its page holds it (zero), so that an area is not touched page by page
  // before anything is stored in it.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  static size_t PageBytes(size_t n) { return (n * sizeof(T) + kLowPage - 1) & ~(kLowPage - 1); }

  template <class U>
  bool operator==(const LowAllocator<U>&) const { return true; }
};

}  // namespace sim

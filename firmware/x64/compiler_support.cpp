// Memory routines the compiler calls on its own (structure copies, zeroing
// and loops it recognises), for an image that links no C library. Written
// with string instructions so that the compiler cannot turn them back into
// calls to themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

__attribute__((no_builtin)) void* memcpy(void* Destination, const void* Source, size_t Length) {
  void* dst = Destination;
  __asm__ volatile("rep movsb" : "+D"(dst), "+S"(Source), "+c"(Length) : : "memory");
  return Destination;
}

__attribute__((no_builtin)) void* memmove(void* Destination, const void* Source, size_t Length) {
  const uintptr_t d = reinterpret_cast<uintptr_t>(Destination);
  const uintptr_t s = reinterpret_cast<uintptr_t>(Source);
  if (Length == 0 || d <= s || d - s >= Length) {
    return memcpy(Destination, Source, Length);
  }
  // Overlap with the destination above the source: copy from the top down.
  void* dst = static_cast<uint8_t*>(Destination) + Length - 1;
  const void* src = static_cast<const uint8_t*>(Source) + Length - 1;
  __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(dst), "+S"(src), "+c"(Length) : : "memory", "cc");
  return Destination;
}

__attribute__((no_builtin)) void* memset(void* Buffer, int Value, size_t Length) {
  void* dst = Buffer;
  __asm__ volatile("rep stosb" : "+D"(dst), "+c"(Length) : "a"(Value) : "memory");
  return Buffer;
}

__attribute__((no_builtin)) int memcmp(const void* A, const void* B, size_t Length) {
  const uint8_t* a = static_cast<const uint8_t*>(A);
  const uint8_t* b = static_cast<const uint8_t*>(B);
  for (size_t i = 0; i < Length; i++) {
    if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return 0;
}

}  // extern "C"

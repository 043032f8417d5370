/*
 * Copies and zeroes memory in 8-byte chunks plus a byte tail, moving each chunk through a local
 * UINT64 so unaligned addresses work; MemCopy also handles overlapping ranges.
 */
#include "smm/shell/smm_shell.h"

VOID* MemCopy(VOID* Destination, const VOID* Source, UINTN Length) {
  UINT8* dst = static_cast<UINT8*>(Destination);
  const UINT8* src = static_cast<const UINT8*>(Source);
  // Returning early on zero length also keeps s + Length - 1 from wrapping below s.
  if (Length == 0) {
    return Destination;
  }
  const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t s = reinterpret_cast<uintptr_t>(src);
  // Copies backward only when the source starts below the destination and reaches it: s=100,
  // d=102, Length=4 gives 103 >= 102, so the copy goes backward.
  if (s >= d || s + Length - 1 < d) {
    UINTN quads = Length / 8;
    for (UINTN i = 0; i < quads; i++) {
      UINT64 q;
      __builtin_memcpy(&q, src + i * 8, 8);  // unaligned-safe quadword move
      __builtin_memcpy(dst + i * 8, &q, 8);
    }
    for (UINTN i = quads * 8; i < Length; i++) {
      dst[i] = src[i];
    }
  } else {
    for (UINTN i = Length; i > 0; i--) {
      dst[i - 1] = src[i - 1];
    }
  }
  return Destination;
}

VOID* MemZero(VOID* Buffer, UINTN Length) {
  UINT8* p = static_cast<UINT8*>(Buffer);
  UINTN quads = Length / 8;
  const UINT64 zero = 0;
  for (UINTN i = 0; i < quads; i++) {
    __builtin_memcpy(p + i * 8, &zero, 8);
  }
  for (UINTN i = quads * 8; i < Length; i++) {
    p[i] = 0;
  }
  return Buffer;
}

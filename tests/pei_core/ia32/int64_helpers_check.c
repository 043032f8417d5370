/* Runs the IA32 image's 64-bit arithmetic helpers natively as a 32-bit
 * program: each helper is called with the compiler's own convention for it
 * (operands on the stack and popped by the callee for multiply and divide,
 * EDX:EAX and CL for shifts) and compared with the compiler's inline code or
 * the division cores. Exit status 0 = all pass, else the failing check's number. */
#include "firmware/ia32/int64_math.h"

typedef unsigned long long u64;
typedef long long s64;

extern void __allmul(void);
extern void __aulldiv(void);
extern void __aullrem(void);
extern void __alldiv(void);
extern void __allrem(void);

static int stackMismatch;

/* Pushes the two operands (second first), calls the helper and checks that it
 * popped exactly the 16 bytes of operands; the result comes back in EDX:EAX. */
static u64 CallStackHelper(void (*helper)(void), u64 a, u64 b) {
  unsigned operands[4] = {(unsigned)a, (unsigned)(a >> 32), (unsigned)b, (unsigned)(b >> 32)};
  u64 result;
  int delta;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl 12(%%ecx)\n\t"
      "pushl 8(%%ecx)\n\t"
      "pushl 4(%%ecx)\n\t"
      "pushl (%%ecx)\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%edi\n\t"
      "subl %%esi, %%edi\n\t"
      "movl %%esi, %%esp"
      : "=A"(result), "=D"(delta)
      : "c"(operands), "b"(helper)
      : "esi", "memory", "cc");
  if (delta != 0) stackMismatch = 1;
  return result;
}

#define _allmul(a, b) CallStackHelper(__allmul, (a), (b))
#define _aulldiv(a, b) CallStackHelper(__aulldiv, (a), (b))
#define _aullrem(a, b) CallStackHelper(__aullrem, (a), (b))
#define _alldiv(a, b) ((s64)CallStackHelper(__alldiv, (u64)(a), (u64)(b)))
#define _allrem(a, b) ((s64)CallStackHelper(__allrem, (u64)(a), (u64)(b)))

static u64 Shift(const char* which, u64 value, unsigned count) {
  u64 result;
  unsigned lo = (unsigned)value, hi = (unsigned)(value >> 32);
  if (which[0] == 'l') {
    __asm__ volatile("call __allshl" : "=A"(result) : "a"(lo), "d"(hi), "c"(count) : "cc");
  } else if (which[0] == 'u') {
    __asm__ volatile("call __aullshr" : "=A"(result) : "a"(lo), "d"(hi), "c"(count) : "cc");
  } else {
    __asm__ volatile("call __allshr" : "=A"(result) : "a"(lo), "d"(hi), "c"(count) : "cc");
  }
  return result;
}

static void Exit(int code) {
  __asm__ volatile("int $0x80" : : "a"(1), "b"(code));
  for (;;) {
  }
}

static const u64 kValues[] = {0, 1, 2, 3, 7, 10, 0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull,
                              0x100000000ull, 0x123456789ABCDEFull, 0x8000000000000000ull,
                              0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull};
#define COUNT (sizeof kValues / sizeof kValues[0])

/* Volatile so the compiler cannot fold the reference computations away. */
static volatile unsigned sink;

static int Run(void) {
  int check = 0;
  for (unsigned i = 0; i < COUNT; ++i) {
    for (unsigned j = 0; j < COUNT; ++j) {
      u64 a = kValues[i], b = kValues[j];
      ++check;
      if (_allmul(a, b) != a * b) return check;
      if (b == 0) continue;
      u64 q, r;
      q = FwDivU64(a, b, &r);
      ++check;
      if (_aulldiv(a, b) != q || _aullrem(a, b) != r) return check;
      s64 sa = (s64)a, sb = (s64)b, sr;
      if (sa == (s64)0x8000000000000000ull && sb == -1) continue;
      s64 sq = FwDivS64(sa, sb, &sr);
      ++check;
      if (_alldiv(sa, sb) != sq || _allrem(sa, sb) != sr) return check;
    }
    for (unsigned n = 0; n < 70; ++n) {
      u64 a = kValues[i];
      u64 l = n < 64 ? a << n : 0;
      u64 u = n < 64 ? a >> n : 0;
      s64 s = n < 64 ? (s64)a >> n : ((s64)a < 0 ? -1 : 0);
      ++check;
      if (Shift("l", a, n) != l || Shift("u", a, n) != u || (s64)Shift("s", a, n) != s) return check;
    }
  }
  /* Signed examples with known answers. */
  ++check;
  if (_alldiv(-7, 2) != -3 || _allrem(-7, 2) != -1 || _alldiv(7, -2) != -3 || _allrem(7, -2) != 1) {
    return check;
  }
  sink = (unsigned)check;
  return stackMismatch ? 255 : 0;
}

void _start(void) { Exit(Run()); }

/* 64-bit division for the IA32 image, done by shift and subtract so that no
 * call to a division helper can be emitted from inside it. The assembly
 * helpers in int64_helpers.S call these; the host test suite checks them
 * against the host's own 64-bit arithmetic. */
#include "firmware/ia32/int64_math.h"

unsigned long long FwDivU64(unsigned long long Dividend, unsigned long long Divisor,
                            unsigned long long* Remainder) {
  unsigned long long Quotient = 0;
  unsigned long long Rest = 0;
  if (Divisor == 0) {
    /* The processor would fault; give a defined answer instead. */
    if (Remainder) *Remainder = Dividend;
    return ~0ull;
  }
  for (int Bit = 63; Bit >= 0; --Bit) {
    Rest = (Rest << 1) | ((Dividend >> Bit) & 1);
    if (Rest >= Divisor) {
      Rest -= Divisor;
      Quotient |= 1ull << Bit;
    }
  }
  if (Remainder) *Remainder = Rest;
  return Quotient;
}

long long FwDivS64(long long Dividend, long long Divisor, long long* Remainder) {
  int NegativeQuotient = (Dividend < 0) != (Divisor < 0);
  int NegativeRemainder = Dividend < 0;
  /* Magnitudes as unsigned values, so the most negative value needs no special case. */
  unsigned long long N = Dividend < 0 ? 0ull - (unsigned long long)Dividend : (unsigned long long)Dividend;
  unsigned long long D = Divisor < 0 ? 0ull - (unsigned long long)Divisor : (unsigned long long)Divisor;
  unsigned long long R = 0;
  unsigned long long Q = FwDivU64(N, D, &R);
  if (Remainder) *Remainder = (long long)(NegativeRemainder ? 0ull - R : R);
  return (long long)(NegativeQuotient ? 0ull - Q : Q);
}

// 64-bit division cores of the IA32 image's compiler support routines,
// checked against the host's arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "firmware/ia32/int64_math.h"

namespace {

// Every pair drawn from the edge values and 200 random ones is divided, and both the quotient and
// the remainder must match the host's. The edge values sit around the 32-bit boundary and the top
// bit. Each random value is shifted right by a random 0 to 63 bits, so small and large magnitudes
// both appear. The fixed seed makes the pairs the same on every run.
TEST(Int64MathTest, UnsignedMatchesHostDivision) {
  const uint64_t edges[] = {0, 1, 2, 3, 7, 0xFFFFFFFFull, 0x100000000ull, 0x123456789ABCDEFull,
                            0x8000000000000000ull, ~0ull};
  std::mt19937_64 random(42);
  std::vector<uint64_t> values(std::begin(edges), std::end(edges));
  for (int i = 0; i < 200; ++i) values.push_back(random() >> (random() % 64));
  for (uint64_t n : values) {
    for (uint64_t d : values) {
      if (d == 0) continue;
      unsigned long long rem = 0;
      ASSERT_EQ(FwDivU64(n, d, &rem), n / d) << n << " / " << d;
      ASSERT_EQ(rem, n % d) << n << " % " << d;
    }
  }
}

TEST(Int64MathTest, SignedTruncatesTowardZero) {
  const int64_t values[] = {0, 1, -1, 7, -7, 3, -3, std::numeric_limits<int64_t>::max(),
                            std::numeric_limits<int64_t>::min(), 0x123456789LL, -0x123456789LL};
  for (int64_t n : values) {
    for (int64_t d : values) {
      // INT64_MIN / -1 overflows on the host, so there is nothing to compare against.
      if (d == 0 || (n == std::numeric_limits<int64_t>::min() && d == -1)) continue;
      long long rem = 0;
      ASSERT_EQ(FwDivS64(n, d, &rem), n / d) << n << " / " << d;
      ASSERT_EQ(rem, n % d) << n << " % " << d;
    }
  }
}

// A zero divisor is not an error here: the quotient is all ones and the remainder is the dividend.
TEST(Int64MathTest, DivisionByZeroIsDefined) {
  unsigned long long rem = 0;
  EXPECT_EQ(FwDivU64(42, 0, &rem), ~0ull);
  EXPECT_EQ(rem, 42u);
}

}  // namespace

// The simulated SMRAM pool reuses freed space, but only after a quarantine,
// and keeps every byte outside a live block poisoned; misuse of either pool
// is a fault with its own message.
#include <sanitizer/asan_interface.h>

#include <map>
#include <random>
#include <vector>

#include "sim/smm/smram_pool.h"
#include "tests/smm_shell/smm_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A 1 MiB pool with a 64 KiB quarantine.
constexpr size_t PoolSize = 1u << 20;
constexpr size_t Quarantine = 64u << 10;

// Allocates 20 times the pool in total and frees a random block whenever more than 40 are live, so
// the pool can only keep going by reusing freed space. The seed fixes the sequence.
TEST(SmramPoolTest, ChurnOfManyTimesThePoolReusesOnlyWhatLeftTheQuarantine) {
  sim::SmramPool pool(PoolSize, Quarantine);
  std::mt19937 random(19);
  std::vector<std::pair<void*, size_t>> live;
  // Per freed block, the quarantine bytes freed in total when it was freed:
  // a block's span is its size and red zone, rounded up to 16 bytes.
  std::map<const void*, size_t> freedAtByte;
  size_t freedBytes = 0;
  constexpr size_t LargestBlock = 8191;
  size_t allocatedBytes = 0;
  size_t reused = 0;
  while (allocatedBytes < 20 * PoolSize) {
    // Two thirds of requests are under 64 bytes; one third go up to LargestBlock.
    const size_t size = random() % 3 == 0 ? random() % (LargestBlock + 1) : random() % 64;
    void* block = pool.Allocate(size);
    ASSERT_NE(block, nullptr) << "after " << allocatedBytes << " bytes";
    if (const auto it = freedAtByte.find(block); it != freedAtByte.end()) {
      // The blocks freed after it filled the quarantine, less its own span.
      EXPECT_GT(freedBytes - it->second, Quarantine - (LargestBlock + sim::SmramPool::RedZone + 15))
          << "a block freed too recently came back";
      freedAtByte.erase(it);
      reused++;
    }
    allocatedBytes += size;
    live.emplace_back(block, size);
    if (live.size() > 40) {
      const size_t victim = random() % live.size();
      ASSERT_TRUE(pool.Free(live[victim].first));
      // Each free counts as its size plus RedZone plus 15, at least the span rounded up to 16.
      freedBytes += live[victim].second + sim::SmramPool::RedZone + 15;
      freedAtByte[live[victim].first] = freedBytes;
      live.erase(live.begin() + static_cast<long>(victim));
    }
  }
  // More than 1000 reuses show that freed space does leave the quarantine.
  EXPECT_GT(reused, 1000u);
  EXPECT_EQ(pool.LiveBlocks().size(), live.size());
}

TEST(SmramPoolTest, TheQuarantineGivesWayRatherThanFailAnAllocation) {
  // Half the pool is quarantine, so a freed three-quarter block is still quarantined when the next
  // three-quarter request arrives.
  sim::SmramPool pool(PoolSize, PoolSize / 2);
  void* first = pool.Allocate(PoolSize * 3 / 4);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(pool.Free(first));
  EXPECT_TRUE(pool.IsQuarantined(first));
  void* second = pool.Allocate(PoolSize * 3 / 4);
  EXPECT_EQ(second, first) << "the only space large enough";
  EXPECT_FALSE(pool.IsQuarantined(first));
  // With three quarters live, a request for half cannot be met; only quarantined space is ever
  // given up.
  EXPECT_EQ(pool.Allocate(PoolSize / 2), nullptr) << "live blocks are never given up";
  EXPECT_EQ(pool.Allocate(PoolSize + 1), nullptr);
}

TEST(SmramPoolTest, BytesOutsideLiveBlocksArePoisoned) {
#if defined(__has_feature) && __has_feature(address_sanitizer)
  sim::SmramPool pool(PoolSize, Quarantine);
  auto* block = static_cast<uint8_t*>(pool.Allocate(13));
  auto* next = static_cast<uint8_t*>(pool.Allocate(8));
  EXPECT_EQ(__asan_region_is_poisoned(block, 13), nullptr);
  // Every byte from the end of the 13-byte block up to the next block must be poisoned, and that
  // gap is at least RedZone.
  for (uint8_t* byte = block + 13; byte < next; byte++) {
    EXPECT_TRUE(__asan_address_is_poisoned(byte)) << "red zone byte " << byte - block;
  }
  EXPECT_GE(static_cast<size_t>(next - block), 13 + sim::SmramPool::RedZone);
  ASSERT_TRUE(pool.Free(block));
  // After the free the block's first byte is the first poisoned one, so any read of it is
  // reported.
  EXPECT_EQ(__asan_region_is_poisoned(block, 13), block) << "use after free";
  // The bytes right after the 8-byte block are its red zone.
  EXPECT_TRUE(__asan_address_is_poisoned(next + 8));
#else
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

// Misuse of the pools, as the environment reports it.
TEST_F(SmmShellTest, EachMisuseOfThePoolsIsAFaultNamingIt) {
  VOID* smram = nullptr;
  VOID* boot = nullptr;
  env.Allocate(sim::PoolService::SmmAllocatePool, EfiRuntimeServicesData, 16, &smram);
  env.Allocate(sim::PoolService::AllocatePool, EfiRuntimeServicesData, 16, &boot);
  UINT8 stray = 0;
  // Three wrong frees: an SMRAM block via FreePool, a boot-services block via SmmFreePool, and a
  // stack byte that neither pool knows.
  EXPECT_EQ(env.Free(sim::PoolService::FreePool, smram), EFI_INVALID_PARAMETER);
  EXPECT_EQ(env.Free(sim::PoolService::SmmFreePool, boot), EFI_INVALID_PARAMETER);
  EXPECT_EQ(env.Free(sim::PoolService::SmmFreePool, &stray), EFI_INVALID_PARAMETER);
  // The matching frees still succeed, so none of the wrong ones released a block. The two repeats
  // after them are double frees.
  EXPECT_EQ(env.Free(sim::PoolService::SmmFreePool, smram), EFI_SUCCESS);
  EXPECT_EQ(env.Free(sim::PoolService::FreePool, boot), EFI_SUCCESS);
  EXPECT_EQ(env.Free(sim::PoolService::SmmFreePool, smram), EFI_INVALID_PARAMETER);
  EXPECT_EQ(env.Free(sim::PoolService::FreePool, boot), EFI_INVALID_PARAMETER);
  // One fault per misuse, in call order. Taking them clears the list, so the fixture does not fail
  // the test on them.
  EXPECT_THAT(env.TakeFaults(), ElementsAre(HasSubstr("FreePool of an SMRAM block"),
                                            HasSubstr("SmmFreePool of a boot-services block"),
                                            HasSubstr("SmmFreePool of an unknown block"),
                                            HasSubstr("SmmFreePool of a block already freed"),
                                            HasSubstr("FreePool of a block already freed")));
  // Both blocks were released by their matching frees, so none is left over.
  EXPECT_EQ(env.LiveBlockCount(), 0u);
}

}  // namespace

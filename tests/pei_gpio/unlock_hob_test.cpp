// The unlock-record HOB: size per series, entry layout, creation once, and a
// HOB of the same name that is too small.
#include <cstring>

#include "tests/pei_gpio/gpio_fixture.h"

namespace gpio_test {
namespace {

class UnlockHobTest : public PadTest {
 protected:
  std::vector<sim::PeiFoundation::GuidHob> UnlockHobs() const {
    return board.pei.GuidHobs(PadUnlockHobGuid);
  }
  PadUnlockEntry Entry(const sim::PeiFoundation::GuidHob& hob, unsigned index) const {
    PadUnlockEntry e{};
    std::memcpy(&e, hob.bytes.data() + 24 + 8 * index, sizeof e);
    return e;
  }
  // A HOB with the unlock name (or `name`) but room for `entries` entries,
  // made before the module runs (as another module might have left it).
  UINT8* CreateForeignUnlockHob(unsigned entries, const EFI_GUID& name = PadUnlockHobGuid) {
    UINT8* hob = CreateRawHob(4, static_cast<UINT16>(24 + 8 * entries));
    std::memcpy(hob + 8, &name, sizeof(EFI_GUID));
    std::memset(hob + 24, 0, 8 * entries);
    return hob;
  }
  UINT8* CreateRawHob(UINT16 type, UINT16 length) {
    CONST EFI_PEI_SERVICES** services = board.pei.Services();
    VOID* hob = nullptr;
    EXPECT_EQ((*services)->CreateHob(services, type, length, &hob), EFI_SUCCESS);
    return static_cast<UINT8*>(hob);
  }
  static PadUnlockEntry EntryAt(const UINT8* hob, unsigned index) {
    PadUnlockEntry e{};
    std::memcpy(&e, hob + 24 + 8 * index, sizeof e);
    return e;
  }
};

TEST_F(UnlockHobTest, CreatedHobIsSizedForTheSeriesAndZeroed) {
  struct Case {
    uint16_t device_id;
    uint16_t length;
  } cases[] = {{kSeries1DeviceId, 168}, {kSeries2DeviceId, 152}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    UseChipset(c.device_id);
    board.pei.hobFill = 0xA5;
    PadUnlockEntry* entries = CreateUnlockHob();
    ASSERT_NE(entries, nullptr);
    auto hobs = UnlockHobs();
    ASSERT_FALSE(hobs.empty());
    const auto& hob = hobs.back();
    EXPECT_EQ(hob.length, c.length);
    EXPECT_EQ(reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(hob.bytes.data())->HobType, 4);
    const uint8_t name[16] = {0x49, 0x2E, 0x89, 0xA7, 0x9F, 0x0F, 0x66, 0x41,
                              0xB8, 0xD6, 0x8A, 0x9B, 0xD9, 0x8B, 0x17, 0x38};
    EXPECT_EQ(std::memcmp(hob.bytes.data() + 8, name, 16), 0);
    for (size_t i = 24; i < hob.bytes.size(); ++i) EXPECT_EQ(hob.bytes[i], 0) << i;
  }
}

TEST_F(UnlockHobTest, SlotIndexCountsOneEntryPerRegisterOfEveryEarlierGroup) {
  struct Case {
    uint16_t device_id;
    uint32_t row, index, slot;
  } cases[] = {
      {kSeries1DeviceId, 0, 0, 0},   {kSeries1DeviceId, 12, 0, 12}, {kSeries1DeviceId, 12, 1, 13},
      {kSeries1DeviceId, 13, 0, 14}, {kSeries1DeviceId, 16, 0, 17},
      {kSeries2DeviceId, 9, 1, 10},  {kSeries2DeviceId, 10, 0, 11}, {kSeries2DeviceId, 14, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " index " << c.index);
    UseChipset(c.device_id);
    EXPECT_EQ(UnlockSlotIndex(c.row, c.index), c.slot);
  }
}

TEST_F(UnlockHobTest, FirstRequestCreatesTheHobAndLaterOnesFindIt) {
  EXPECT_EQ(RecordPadUnlock(PadId(3, 12, 33), 0xC), EFI_SUCCESS);
  EXPECT_EQ(RecordPadUnlock(PadId(3, 13, 0), 0x3), EFI_SUCCESS);
  EXPECT_EQ(board.pei.CountCalls("CreateHob"), 1u);
  auto hobs = UnlockHobs();
  ASSERT_EQ(hobs.size(), 1u);
  EXPECT_EQ(hobs[0].length, 168);
  EXPECT_EQ(Entry(hobs[0], 13).TxUnlockMask, 1u << 1);
  EXPECT_EQ(Entry(hobs[0], 13).CfgUnlockMask, 0u);
  EXPECT_EQ(Entry(hobs[0], 14).CfgUnlockMask, 1u << 0);
  EXPECT_EQ(Entry(hobs[0], 14).TxUnlockMask, 0u);
}

TEST_F(UnlockHobTest, RequestValuesSetOnlyTheOpenParts) {
  struct Case {
    uint32_t request;
    bool cfg, tx;
  } cases[] = {{0x5, false, false}, {0xF, true, true}, {0x3, true, false},
               {0xC, false, true},  {0x1, false, false}, {0xE, false, true}};
  UseChipset(kSeries2DeviceId);
  // Pad n of group 0x403 (entry 3) takes case n, so each case owns one bit.
  for (uint32_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].request);
    EXPECT_EQ(RecordPadUnlock(PadId(4, 3, n), cases[n].request), EFI_SUCCESS);
    auto hobs = UnlockHobs();
    ASSERT_EQ(hobs.size(), 1u);  // created by the first request although it set nothing
    EXPECT_EQ((Entry(hobs[0], 3).CfgUnlockMask >> n) & 1, cases[n].cfg ? 1u : 0u);
    EXPECT_EQ((Entry(hobs[0], 3).TxUnlockMask >> n) & 1, cases[n].tx ? 1u : 0u);
  }
  auto hobs = UnlockHobs();
  EXPECT_EQ(Entry(hobs[0], 2).CfgUnlockMask | Entry(hobs[0], 2).TxUnlockMask |
                Entry(hobs[0], 4).CfgUnlockMask | Entry(hobs[0], 4).TxUnlockMask,
            0u);
}

TEST_F(UnlockHobTest, EmptyRequestDoesNotLookForTheHob) {
  EXPECT_EQ(RecordPadUnlock(PadId(3, 1, 1), 0), EFI_SUCCESS);
  EXPECT_EQ(board.pei.CountCalls("GetHobList"), 0u);
  EXPECT_TRUE(UnlockHobs().empty());
}

TEST_F(UnlockHobTest, CreateFailureIsNotFound) {
  board.pei.FailCreateHobFrom(1);
  EXPECT_EQ(RecordPadUnlock(PadId(3, 1, 1), 0xF), EFI_NOT_FOUND);
  EXPECT_TRUE(UnlockHobs().empty());
  UINT32 count = 77;
  EXPECT_EQ(GetUnlockHob(&count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(UnlockHobTest, ExistingShortHobLimitsTheEntries) {
  CreateForeignUnlockHob(1);
  EXPECT_EQ(RecordPadUnlock(PadId(3, 1, 0), 0xF), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RecordPadUnlock(PadId(3, 12, 33), 0xF), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RecordPadUnlock(PadId(3, 0, 24), 0x3), EFI_SUCCESS);  // entry 0 fits
  EXPECT_EQ(board.pei.CountCalls("CreateHob"), 1u);                // only the test's own
  auto hobs = UnlockHobs();
  ASSERT_EQ(hobs.size(), 1u);
  EXPECT_EQ(Entry(hobs[0], 0).CfgUnlockMask, 1u << 24);
  UINT32 count = 0;
  EXPECT_NE(GetUnlockHob(&count), nullptr);
  EXPECT_EQ(count, 1u);
}

// The first HOB of the whole unlock name is the one used: neither a HOB
// whose name differs in its first or its last word, nor a later HOB of the
// same name.
TEST_F(UnlockHobTest, RequestGoesToTheFirstHobOfTheWholeName) {
  EFI_GUID firstWordDiffers = PadUnlockHobGuid;
  firstWordDiffers.Data1 ^= 1;
  EFI_GUID lastWordDiffers = PadUnlockHobGuid;
  lastWordDiffers.Data4[7] ^= 1;
  const UINT8* decoys[] = {CreateForeignUnlockHob(18, firstWordDiffers),
                           CreateForeignUnlockHob(18, lastWordDiffers)};
  const UINT8* first = CreateForeignUnlockHob(18);
  const UINT8* second = CreateForeignUnlockHob(18);

  EXPECT_EQ(RecordPadUnlock(PadId(3, 12, 33), 0xF), EFI_SUCCESS);
  EXPECT_EQ(board.pei.CountCalls("CreateHob"), 4u) << "only the test's own";
  EXPECT_EQ(EntryAt(first, 13).CfgUnlockMask, 1u << 1);
  EXPECT_EQ(EntryAt(first, 13).TxUnlockMask, 1u << 1);
  for (const UINT8* other : {decoys[0], decoys[1], second}) {
    EXPECT_EQ(EntryAt(other, 13).CfgUnlockMask | EntryAt(other, 13).TxUnlockMask, 0u);
  }
}

// A GUID HOB shorter than the 24-byte GUID HOB header holds no name, even
// when its bytes begin like the unlock name: it is passed over, and the
// unlock HOB is created whole behind it and found again from then on.
TEST_F(UnlockHobTest, GuidHobTooShortForItsNameIsNotTheUnlockHob) {
  UINT8* stub = CreateRawHob(4, 16);
  std::memcpy(stub + 8, &PadUnlockHobGuid, 8);

  EXPECT_EQ(RecordPadUnlock(PadId(3, 1, 2), 0x3), EFI_SUCCESS);
  EXPECT_EQ(RecordPadUnlock(PadId(3, 1, 3), 0x3), EFI_SUCCESS);
  EXPECT_EQ(board.pei.CountCalls("CreateHob"), 2u) << "the stub and one unlock HOB";
  auto hobs = UnlockHobs();
  ASSERT_EQ(hobs.size(), 1u);
  EXPECT_EQ(hobs[0].length, 168);
  EXPECT_EQ(Entry(hobs[0], 1).CfgUnlockMask, 0x0Cu);
}

// A HOB shorter than its own header stops every walk of the list there, so a
// HOB created behind it could never be found: the request is refused and
// nothing is created, however often it is repeated.
class BrokenHobListTest : public UnlockHobTest, public testing::WithParamInterface<UINT16> {};

TEST_P(BrokenHobListTest, GetsNoUnlockHob) {
  UINT8* hob = CreateRawHob(0x8000, 16);
  reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(hob)->HobLength = GetParam();
  EXPECT_EQ(FindUnlockHob(), nullptr);
  for (int request = 0; request < 2; ++request) {
    EXPECT_EQ(RecordPadUnlock(PadId(3, 1, 1), 0xF), EFI_NOT_FOUND);
  }
  EXPECT_EQ(board.pei.CountCalls("CreateHob"), 1u) << "only the test's own";
}

INSTANTIATE_TEST_SUITE_P(HobLength, BrokenHobListTest, testing::Values(0, 7));

}  // namespace
}  // namespace gpio_test

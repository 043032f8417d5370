// Simulated PEI Foundation and PPIs: the behaviour module code relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/board_fixture.h"
#include "sim/pei/guid_util.h"

namespace {

class FoundationTest : public sim::BoardTest {
 protected:
  // This is the PEI Services pointer that module entry points and notify callbacks receive.
  const EFI_PEI_SERVICES** services() { return board.pei.Services(); }
};

// Module code finds the services through the IDT, so the simulated pointer must be the same one,
// below 4 GiB, and must carry the PEI services signature.
TEST_F(FoundationTest, ServicesPointerSitsBelowTheIdtInLowMemory) {
  EXPECT_EQ(PeiServicesFromIdt(), board.pei.Services());
  EXPECT_LT(reinterpret_cast<uintptr_t>(board.pei.Services()), 0x100000000ull);
  EXPECT_EQ((*PeiServicesFromIdt())->Hdr.Signature, PEI_SERVICES_SIGNATURE);
}

TEST_F(FoundationTest, HobListRunsFromHandoffToEndWithAlignedLengths) {
  VOID* hob = nullptr;
  // 44 bytes is not a multiple of 8, so this call exercises rounding.
  ASSERT_EQ((*services())->CreateHob(services(), EFI_HOB_TYPE_GUID_EXTENSION, 44, &hob), EFI_SUCCESS);
  ASSERT_EQ((*services())->CreateHob(services(), EFI_HOB_TYPE_GUID_EXTENSION, 120, &hob), EFI_SUCCESS);

  VOID* list = nullptr;
  ASSERT_EQ((*services())->GetHobList(services(), &list), EFI_SUCCESS);
  EXPECT_EQ(list, board.pei.HandOff());

  auto hobs = board.pei.Hobs();
  // The list holds the handoff HOB, the two created HOBs and the end HOB, in that order.
  ASSERT_EQ(hobs.size(), 4u);
  EXPECT_EQ(hobs[0]->HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(hobs[0]->HobLength, 56);
  EXPECT_EQ(hobs[1]->HobLength, 48);  // 44 rounded up to the next multiple of 8
  EXPECT_EQ(hobs[2]->HobLength, 120);
  EXPECT_EQ(hobs[3]->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  // Every HOB is 8-byte aligned and has a zero Reserved field.
  for (const auto* h : hobs) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 8, 0u);
    EXPECT_EQ(h->Reserved, 0u);
  }
  // The handoff table's end pointer must follow each new HOB, since walkers stop at the end HOB.
  EXPECT_EQ(board.pei.HandOff()->EfiEndOfHobList, reinterpret_cast<uintptr_t>(hobs[3]));
  EXPECT_EQ(board.pei.HandOff()->Version, EFI_HOB_HANDOFF_TABLE_VERSION);
}

// Boards are made and dropped by the thousand in one process, and the pages
// below 4 GiB they hold are handed from one to the next: a board must start
// on a HOB area as clean as freshly mapped pages, whatever the last one left.
TEST(FoundationPagesTest, ABoardStartsCleanOnTheLowPagesOfTheBoardBeforeIt) {
  uintptr_t firstArea = 0;
  {
    sim::PeiFoundation first;
    firstArea = first.HandOff()->EfiMemoryBottom;
    const EFI_PEI_SERVICES** services = first.Services();
    VOID* hob = nullptr;
    ASSERT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 1000, &hob), EFI_SUCCESS);
    const EFI_HOB_HANDOFF_INFO_TABLE* phit = first.HandOff();
    // This marks every free byte of the first area with 0xA5; the second board must not see it.
    std::memset(reinterpret_cast<void*>(phit->EfiFreeMemoryBottom), 0xA5,
                phit->EfiMemoryTop - phit->EfiFreeMemoryBottom);
  }
  sim::PeiFoundation next;
  const EFI_HOB_HANDOFF_INFO_TABLE* phit = next.HandOff();
  EXPECT_EQ(phit->EfiMemoryBottom, firstArea);  // the same pages, handed on
  EXPECT_EQ(next.Hobs().size(), 2u);            // the handoff and the end, nothing left over
  const auto* free = reinterpret_cast<const uint8_t*>(phit->EfiFreeMemoryBottom);
  const size_t freeBytes = phit->EfiMemoryTop - phit->EfiFreeMemoryBottom;
  // Every free byte must read zero, so 0xA5 left by the previous board would fail here.
  EXPECT_EQ(std::count(free, free + freeBytes, 0), static_cast<ptrdiff_t>(freeBytes));
}

TEST_F(FoundationTest, CreateHobFaultFromTheNthCall) {
  // HOB type 4 is the GUID extension. The first call succeeds; the second and every later one
  // fail, so only one HOB exists.
  board.pei.FailCreateHobFrom(2);
  VOID* hob = nullptr;
  EXPECT_EQ((*services())->CreateHob(services(), 4, 32, &hob), EFI_SUCCESS);
  EXPECT_EQ((*services())->CreateHob(services(), 4, 32, &hob), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ((*services())->CreateHob(services(), 4, 32, &hob), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(board.pei.GuidHobs().size(), 1u);
}

TEST_F(FoundationTest, CreateHobRunsOutOfSpaceCleanly) {
  VOID* hob = nullptr;
  EFI_STATUS status = EFI_SUCCESS;
  int created = 0;
  while ((status = (*services())->CreateHob(services(), 4, 0xFF00, &hob)) == EFI_SUCCESS) ++created;
  EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
  EXPECT_GT(created, 0);
  // After the failure the list must still end with the end HOB, so a walker never runs into unused
  // memory.
  EXPECT_EQ(board.pei.Hobs().back()->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
}

TEST_F(FoundationTest, LocatePpiFindsInstalledPpisAndReportsAbsentOnes) {
  VOID* ppi = nullptr;
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  // Instance 0 finds the SMBus PPI together with its descriptor, and instance 1 reports
  // EFI_NOT_FOUND because only one is installed.
  EXPECT_EQ((*services())->LocatePpi(services(), &gEfiPeiSmbus2PpiGuid, 0, &descriptor, &ppi),
            EFI_SUCCESS);
  EXPECT_EQ(ppi, board.smbus.Ppi());
  EXPECT_EQ(descriptor->Ppi, ppi);
  EXPECT_EQ((*services())->LocatePpi(services(), &gEfiPeiSmbus2PpiGuid, 1, nullptr, &ppi),
            EFI_NOT_FOUND);

  // A removed PPI is reported as not found rather than left in place.
  board.RemovePpi(gPlatformControlPpiGuid);
  EXPECT_EQ((*services())->LocatePpi(services(), &gPlatformControlPpiGuid, 0, nullptr, &ppi),
            EFI_NOT_FOUND);
}

// Notify callbacks for the tests below.
int notifyCount = 0;
// The callback only counts its calls; its arguments are ignored.
EFI_STATUS EFIAPI CountNotify(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  ++notifyCount;
  return EFI_SUCCESS;
}
EFI_GUID testGuid = {0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
// Only the address of testPpi is used, as the interface pointer.
UINT32 testPpi;

// A notify registered before the install fires when the PPI is installed, and a copy registered
// afterwards fires during NotifyPpi itself, bringing the count to 2.
TEST_F(FoundationTest, NotifyFiresOnInstallAndAtOnceForAnInstalledPpi) {
  notifyCount = 0;
  static EFI_PEI_NOTIFY_DESCRIPTOR notify = {
      EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &testGuid,
      CountNotify};
  static EFI_PEI_PPI_DESCRIPTOR ppi = {
      EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &testGuid, &testPpi};

  EXPECT_EQ((*services())->NotifyPpi(services(), &notify), EFI_SUCCESS);
  EXPECT_EQ(notifyCount, 0);
  EXPECT_EQ((*services())->InstallPpi(services(), &ppi), EFI_SUCCESS);
  EXPECT_EQ(notifyCount, 1);

  // A second registration for the same, already installed PPI fires right away.
  static EFI_PEI_NOTIFY_DESCRIPTOR late = notify;
  EXPECT_EQ((*services())->NotifyPpi(services(), &late), EFI_SUCCESS);
  EXPECT_EQ(notifyCount, 2);
}

TEST_F(FoundationTest, MalformedDescriptorListsAreRefusedWhole) {
  // The second entry carries the notify flag, so InstallPpi rejects the list and the valid first
  // entry is not installed either.
  static EFI_PEI_PPI_DESCRIPTOR notAPpi[] = {
      {EFI_PEI_PPI_DESCRIPTOR_PPI, &testGuid, &testPpi},
      {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &testGuid,
       &testPpi}};
  EXPECT_EQ((*services())->InstallPpi(services(), notAPpi), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(board.pei.IsInstalled(testGuid));

  // A notify list flagged as a PPI is refused in the same way.
  static EFI_PEI_NOTIFY_DESCRIPTOR ppiFlag = {
      EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &testGuid, CountNotify};
  EXPECT_EQ((*services())->NotifyPpi(services(), &ppiFlag), EFI_INVALID_PARAMETER);
}

TEST_F(FoundationTest, SetMemAndCopyMem) {
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  (*services())->SetMem(buffer + 2, 4, 0xEE);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8}));
  (*services())->CopyMem(buffer, buffer + 6, 2);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[1], 8);
}

// GetVariable rules, one row per case.
struct VariableCase {
  const char* name;
  const char16_t* variable;
  // The starting value of the in/out size; sizeOut is the value expected after the call.
  UINTN size;
  // When false, a null buffer is passed.
  bool withBuffer;
  EFI_STATUS status;
  UINTN sizeOut;
};

void PrintTo(const VariableCase& c, std::ostream* os) { *os << c.name; }


class VariableTest : public sim::BoardTest, public ::testing::WithParamInterface<VariableCase> {};

TEST_P(VariableTest, GetVariableRules) {
  const VariableCase& c = GetParam();
  // The store holds a 3-byte variable, so sizes of 3 or more succeed.
  board.variables.Set(u"Small", gSetupVariableGuid, {0x11, 0x22, 0x33});
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI* ppi = board.variables.Ppi();
  uint8_t buffer[8] = {};
  UINTN size = c.size;
  UINT32 attributes = 0;
  EFI_STATUS status = ppi->GetVariable(ppi, c.variable, &gSetupVariableGuid, &attributes,
                                       &size, c.withBuffer ? buffer : nullptr);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(size, c.sizeOut);
  if (status == EFI_SUCCESS) {
    EXPECT_EQ(buffer[2], 0x33);
    EXPECT_EQ(attributes, sim::VariableStore::kDefaultAttributes);
  }
}

// When the call fails for lack of room, the size is set to the 3 bytes needed, including the
// size-only query (size 0, no buffer). A missing buffer with a nonzero size, or an unknown name,
// leaves the size unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariableTest,
    ::testing::Values(VariableCase{"Found", u"Small", 8, true, EFI_SUCCESS, 3},
                      VariableCase{"ExactSize", u"Small", 3, true, EFI_SUCCESS, 3},
                      VariableCase{"TooSmall", u"Small", 2, true, EFI_BUFFER_TOO_SMALL, 3},
                      VariableCase{"SizeQuery", u"Small", 0, false, EFI_BUFFER_TOO_SMALL, 3},
                      VariableCase{"NoBuffer", u"Small", 8, false, EFI_INVALID_PARAMETER, 8},
                      VariableCase{"Unknown", u"Missing", 8, true, EFI_NOT_FOUND, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FoundationTest, VariableFaultOverridesTheStore) {
  // The injected error wins even though the 3561-byte buffer would be large enough, and a null
  // attributes pointer is accepted.
  board.variables.FailWith(u"Setup", gSetupVariableGuid, EFI_DEVICE_ERROR);
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI* ppi = board.variables.Ppi();
  std::vector<uint8_t> buffer(3561);
  UINTN size = buffer.size();
  EXPECT_EQ(ppi->GetVariable(ppi, u"Setup", &gSetupVariableGuid, nullptr, &size, buffer.data()),
            EFI_DEVICE_ERROR);
}

}  // namespace

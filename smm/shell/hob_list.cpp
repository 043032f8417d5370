#include "smm/shell/smm_shell.h"

namespace {

UINT64 LoadQuad(const VOID* Address) {
  UINT64 value;
  __builtin_memcpy(&value, Address, sizeof(value));
  return value;
}

}  // namespace

bool GuidEqual(const EFI_GUID* A, const EFI_GUID* B) {
  const UINT8* a = reinterpret_cast<const UINT8*>(A);
  const UINT8* b = reinterpret_cast<const UINT8*>(B);
  return LoadQuad(a) == LoadQuad(b) && LoadQuad(a + 8) == LoadQuad(b + 8);
}

VOID* FindHobList(VOID) {
  if (DriverState.HobList != nullptr) {
    return DriverState.HobList;
  }
  const EFI_SYSTEM_TABLE* systemTable = DriverState.SystemTable;
  if (systemTable == nullptr || systemTable->NumberOfTableEntries == 0) {
    return nullptr;
  }
  for (UINTN i = 0; i < systemTable->NumberOfTableEntries; i++) {
    const EFI_CONFIGURATION_TABLE& entry = systemTable->ConfigurationTable[i];
    if (GuidEqual(&entry.VendorGuid, &gEfiHobListGuid)) {
      DriverState.HobList = entry.VendorTable;
      return DriverState.HobList;
    }
  }
  return nullptr;
}

bool HobListHasGuidHob(const VOID* HobList, const EFI_GUID* Name) {
  const UINT8* hob = static_cast<const UINT8*>(HobList);
  for (;;) {
    // Copied out: a HOB length that is not a multiple of 8 leaves the next
    // header unaligned.
    EFI_HOB_GENERIC_HEADER header;
    __builtin_memcpy(&header, hob, sizeof(header));
    // A HOB shorter than its header would never move the walk on: a broken
    // list ends there rather than hang the processor in SMM.
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || header.HobLength < sizeof(header)) {
      return false;
    }
    // A GUID HOB too short to hold its name has none: the bytes where the name
    // would be belong to the HOBs after it, or lie past the end of the list.
    if (header.HobType == EFI_HOB_TYPE_GUID_EXTENSION && header.HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        GuidEqual(reinterpret_cast<const EFI_GUID*>(hob + offsetof(EFI_HOB_GUID_TYPE, Name)), Name)) {
      return true;
    }
    hob += header.HobLength;
  }
}

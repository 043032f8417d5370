// PadUnlockHob: per 32-pad register of every group, the pads whose
// configuration or output-state lock a later phase must leave open.
#include "pei/gpio/chipset_gpio.h"

#include "pei/gpio/gpio_internal.h"

namespace {

constexpr UINT32 LockOpen = 3;

// Little-endian 32-bit word at p (HOB memory is only known to be 8-byte
// aligned, and this keeps clear of type punning).
UINT32 LoadWord(const UINT8* p) {
  return (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24;
}

bool IsUnlockHobName(const EFI_GUID* Name) {
  const UINT8* A = (const UINT8*)Name;
  const UINT8* B = (const UINT8*)&PadUnlockHobGuid;
  for (UINT32 Offset = 0; Offset < sizeof(EFI_GUID); Offset += 4) {
    if (LoadWord(A + Offset) != LoadWord(B + Offset)) {
      return false;
    }
  }
  return true;
}

// Entries a HOB of this length holds; a length too short for the header
// holds none.
UINT32 EntryCount(const EFI_HOB_GUID_TYPE* Hob) {
  UINT16 Length = Hob->Header.HobLength;
  if (Length < PadUnlockHobHeaderSize) {
    return 0;
  }
  return (UINT16)(Length - PadUnlockHobHeaderSize) / sizeof(PadUnlockEntry);
}

PadUnlockEntry* FirstEntry(EFI_HOB_GUID_TYPE* Hob) {
  return (PadUnlockEntry*)((UINT8*)Hob + PadUnlockHobHeaderSize);
}

}  // namespace

UINT32 UnlockSlotIndex(UINT32 GroupRow, UINT32 RegIndex) {
  UINT32 Rows;
  const PadGroupDesc* Table = SelectGroupTable(&Rows);
  UINT32 Index = RegIndex;
  // Each group takes (PadCount >> 5) + 1 entries, one per register index.
  for (UINT32 Row = 0; Row < GroupRow && Row < Rows; Row++) {
    Index += ((UINT32)Table[Row].PadCount >> 5) + 1;
  }
  return Index;
}

EFI_HOB_GUID_TYPE* FindUnlockHob(VOID) {
  const EFI_PEI_SERVICES** Services = PeiServicesFromIdt();
  VOID* List = NULL;
  if (EFI_ERROR((*Services)->GetHobList(Services, &List)) || List == NULL) {
    return NULL;
  }
  UINT8* Position = (UINT8*)List;
  for (;;) {
    EFI_HOB_GENERIC_HEADER* Header = (EFI_HOB_GENERIC_HEADER*)Position;
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return NULL;
    }
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION && Header->HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        IsUnlockHobName(&((EFI_HOB_GUID_TYPE*)Position)->Name)) {
      return (EFI_HOB_GUID_TYPE*)Position;
    }
    // A HOB shorter than its own header would never let the walk move on.
    if (Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
      return NULL;
    }
    Position += Header->HobLength;
  }
}

PadUnlockEntry* CreateUnlockHob(VOID) {
  UINT32 Count = 0;
  for (GpioGroupId Group = GroupIdOf(0); Group <= LastGroupId(); Group++) {
    Count += (GroupPadCount(Group) >> 5) + 1;
  }
  const EFI_PEI_SERVICES** Services = PeiServicesFromIdt();
  VOID* Hob = NULL;
  UINT16 Length = (UINT16)(PadUnlockHobHeaderSize + Count * sizeof(PadUnlockEntry));
  if (EFI_ERROR((*Services)->CreateHob(Services, EFI_HOB_TYPE_GUID_EXTENSION, Length, &Hob)) ||
      Hob == NULL) {
    return NULL;
  }
  EFI_HOB_GUID_TYPE* GuidHob = (EFI_HOB_GUID_TYPE*)Hob;
  const UINT8* Source = (const UINT8*)&PadUnlockHobGuid;
  UINT8* Name = (UINT8*)&GuidHob->Name;
  for (UINT32 Byte = 0; Byte < sizeof(EFI_GUID); Byte++) {
    Name[Byte] = Source[Byte];
  }
  PadUnlockEntry* Entries = FirstEntry(GuidHob);
  (*Services)->SetMem(Entries, Count * sizeof(PadUnlockEntry), 0);
  return Entries;
}

PadUnlockEntry* GetUnlockHob(UINT32* Count) {
  EFI_HOB_GUID_TYPE* Hob = FindUnlockHob();
  if (Hob != NULL) {
    *Count = EntryCount(Hob);
    return FirstEntry(Hob);
  }
  PadUnlockEntry* Entries = CreateUnlockHob();
  if (Entries == NULL) {
    *Count = 0;
    return NULL;
  }
  // The count is taken from the HOB as the list holds it.
  Hob = FindUnlockHob();
  *Count = Hob != NULL ? EntryCount(Hob) : 0;
  return Entries;
}

EFI_STATUS RecordPadUnlock(GpioPadId Pad, UINT32 Request) {
  if (Request == 0) {
    return EFI_SUCCESS;
  }
  UINT32 Count;
  PadUnlockEntry* Entries = GetUnlockHob(&Count);
  if (Count == 0) {
    return EFI_NOT_FOUND;
  }
  UINT32 Slot = UnlockSlotIndex((Pad >> 16) & 0xFF, (Pad >> 5) & 0x7FF);
  if (Slot >= Count) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 PadMask = 1u << PadBit(Pad);
  if ((Request & 3) == LockOpen) {
    Entries[Slot].CfgUnlockMask |= PadMask;
  }
  if (((Request >> 2) & 3) == LockOpen) {
    Entries[Slot].TxUnlockMask |= PadMask;
  }
  return EFI_SUCCESS;
}

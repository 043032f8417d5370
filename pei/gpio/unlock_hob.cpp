// PadUnlockHob: per 32-pad register of every group, the pads whose
// configuration or output-state lock a later phase must leave open.
#include "pei/gpio/chipset_gpio.h"

#include "pei/gpio/gpio_internal.h"

namespace {

constexpr UINT32 LockOpen = 3;

// Little-endian 16- and 32-bit words at p (a HOB whose length is not a
// multiple of 8 leaves the next one unaligned, and this keeps clear of type
// punning).
UINT16 LoadHalf(const UINT8* p) { return (UINT16)(p[0] | p[1] << 8); }
UINT32 LoadWord(const UINT8* p) {
  return (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24;
}

bool IsUnlockHobName(const UINT8* Name) {
  const UINT8* Wanted = (const UINT8*)&PadUnlockHobGuid;
  for (UINT32 Offset = 0; Offset < sizeof(EFI_GUID); Offset += 4) {
    if (LoadWord(Name + Offset) != LoadWord(Wanted + Offset)) {
      return false;
    }
  }
  return true;
}

// How a walk of the HOB list for the unlock HOB ended.
enum class UnlockHobSearch {
  Found,       // the first unlock HOB of the list
  NotInList,   // the end marker was reached: a HOB created now can be found
  Unwalkable,  // no list, or a HOB shorter than its own header: the walk
               // cannot get past it, so neither this module nor a later
               // phase could ever reach a HOB created behind it
};

UnlockHobSearch SearchUnlockHob(EFI_HOB_GUID_TYPE** Hob) {
  const EFI_PEI_SERVICES** Services = PeiServicesFromIdt();
  VOID* List = NULL;
  if (EFI_ERROR((*Services)->GetHobList(Services, &List)) || List == NULL) {
    return UnlockHobSearch::Unwalkable;
  }
  UINT8* Position = (UINT8*)List;
  for (;;) {
    const UINT16 Type = LoadHalf(Position + offsetof(EFI_HOB_GENERIC_HEADER, HobType));
    const UINT16 Length = LoadHalf(Position + offsetof(EFI_HOB_GENERIC_HEADER, HobLength));
    if (Type == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return UnlockHobSearch::NotInList;
    }
    // A GUID HOB shorter than the 24-byte GUID HOB header holds no name (the
    // bytes where it would be belong to the HOBs after it), so it is never the
    // unlock HOB and is stepped over like any other.
    if (Type == EFI_HOB_TYPE_GUID_EXTENSION && Length >= PadUnlockHobHeaderSize &&
        IsUnlockHobName(Position + offsetof(EFI_HOB_GUID_TYPE, Name))) {
      *Hob = (EFI_HOB_GUID_TYPE*)Position;
      return UnlockHobSearch::Found;
    }
    // A HOB shorter than its own header would never let the walk move on.
    if (Length < sizeof(EFI_HOB_GENERIC_HEADER)) {
      return UnlockHobSearch::Unwalkable;
    }
    Position += Length;
  }
}

// Entries of an unlock HOB found by SearchUnlockHob, whose length covers the
// header: what follows it, in whole entries.
UINT32 EntryCount(const EFI_HOB_GUID_TYPE* Hob) {
  const UINT16 Length = LoadHalf((const UINT8*)Hob + offsetof(EFI_HOB_GENERIC_HEADER, HobLength));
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
  EFI_HOB_GUID_TYPE* Hob = NULL;
  return SearchUnlockHob(&Hob) == UnlockHobSearch::Found ? Hob : NULL;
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
  EFI_HOB_GUID_TYPE* Hob = NULL;
  switch (SearchUnlockHob(&Hob)) {
    case UnlockHobSearch::Found:
      *Count = EntryCount(Hob);
      return FirstEntry(Hob);
    case UnlockHobSearch::Unwalkable:
      // Creating one would only add an unreachable HOB on every request.
      *Count = 0;
      return NULL;
    case UnlockHobSearch::NotInList:
      break;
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

// Pad configuration records: applying one to a pad, reading one back, and the
// output/input level operations.
#include "pei/gpio/chipset_gpio.h"

#include "pei/gpio/gpio_internal.h"

namespace {

// Word 0 event bits that also drive the interrupt enables: bit 15 marks the
// route as given (and clears the enables), bits 16-18 select NMI, SMI, GPE.
constexpr UINT32 EventGiven = 1u << 15;
constexpr UINT32 EventNmi = 1u << 16;
constexpr UINT32 EventSmi = 1u << 17;
constexpr UINT32 EventGpe = 1u << 18;

// Word 1 lock requests: bits 10:9 configuration lock, bits 12:11 output state.
constexpr UINT32 LockSelMask = 0x1E00;
constexpr UINT32 LockOpen = 3;

// Register values read back, by 2-bit reset field, for ordinary groups and for
// the two alternate-encoding groups. An index beyond a table gives 0.
constexpr UINT32 ResetSelFromHw[] = {1, 3, 5};
constexpr UINT32 AltResetSelFromHw[] = {7, 3, 5, 1};

// Selector field (v << 1) | 1 of a register value v.
constexpr UINT32 Selector(UINT32 Value) { return Value << 1 | 1; }

EFI_STATUS CheckLevelPad(GpioPadId Pad) {
  if (!PadIsValid(Pad)) {
    return EFI_INVALID_PARAMETER;
  }
  return PadHostOwned(Pad) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

}  // namespace

BOOLEAN IsAltResetGroup(GpioGroupId GroupId) {
  return GroupId == 0x30B || GroupId == 0x408 ? TRUE : FALSE;
}

EFI_STATUS ResetSelToHw(GpioGroupId GroupId, UINT8 ResetSel, UINT32* HwValue) {
  bool Alt = IsAltResetGroup(GroupId);
  switch (ResetSel) {
    case 0x00:
      *HwValue = 0;
      return EFI_SUCCESS;
    case 0x01: case 0x09: case 0x0F:
      *HwValue = Alt ? 3 : 0;
      return EFI_SUCCESS;
    case 0x03: case 0x0B:
      *HwValue = 1;
      return EFI_SUCCESS;
    case 0x05: case 0x0D:
      *HwValue = 2;
      return EFI_SUCCESS;
    case 0x07:
      if (Alt) {
        *HwValue = 0;
        return EFI_SUCCESS;
      }
      return EFI_INVALID_PARAMETER;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

UINT8 HwToResetSel(GpioGroupId GroupId, UINT32 HwValue) {
  if (IsAltResetGroup(GroupId)) {
    return HwValue < 4 ? (UINT8)AltResetSelFromHw[HwValue] : 0;
  }
  return HwValue < 3 ? (UINT8)ResetSelFromHw[HwValue] : 0;
}

VOID PadConfigToMasks(GpioPadId Pad, const PadConfig* Config, PadCfgMasks* Masks) {
  for (UINT32 Index = 0; Index < 3; Index++) {
    Masks->Mask[Index] = 0;
    Masks->Value[Index] = 0;
  }
  UINT32 W0 = Config->Word0;
  UINT32 W1 = Config->Word1;
  UINT32 ResetHw;
  // A reset selector the group cannot use cancels every dword change.
  if (EFI_ERROR(ResetSelToHw(PadGroup(Pad), (UINT8)(W0 >> 24), &ResetHw))) {
    return;
  }
  UINT32 Mask0 = 0;
  UINT32 Value0 = 0;
  if ((W0 & 0x3F000000) != 0) {  // reset
    Mask0 |= 0xC0000000;
    Value0 |= ResetHw << 30;
  }
  if ((W0 & 0x00700000) != 0) {  // trigger
    Mask0 |= 0x06000000;
    Value0 |= ((W0 >> 21) & 3) << 25;
  }
  if ((W0 & 0x000F8000) != 0) {  // route
    Mask0 |= 0x001E0000;
    Value0 |= ((W0 >> 16) & 0xF) << 17;
  }
  if ((W0 & 0x00000380) != 0) {  // buffer
    Mask0 |= 0x00000300;
    Value0 |= W0 & 0x00000300;
  }
  if ((W0 & 0x00000C00) != 0) {  // inversion
    Mask0 |= 0x00800000;
    Value0 |= ((W0 >> 11) & 1) << 23;
  }
  if ((W0 & 0x00006000) != 0) {  // output level
    Mask0 |= 0x00000001;
    Value0 |= (W0 >> 14) & 1;
  }
  if ((W1 & 0x00006000) != 0) {  // misc
    Mask0 |= 0x10000000;
    Value0 |= ((W1 >> 14) & 1) << 28;
  }
  if ((W0 & 0x0000000F) != 0) {  // mode
    Mask0 |= 0x00001C00;
    Value0 |= ((W0 >> 1) & 7) << 10;
  }
  Masks->Mask[0] = Mask0;
  Masks->Value[0] = Value0;
  if ((W1 & 0x0000001F) != 0) {  // termination
    Masks->Mask[1] = 0x00003C00;
    Masks->Value[1] = ((W1 >> 1) & 0xF) << 10;
  }
}

EFI_STATUS PadApplyConfig(GpioPadId Pad, const PadConfig* Config) {
  if (!PadIsValid(Pad) || !PadHostOwned(Pad)) {
    return EFI_UNSUPPORTED;
  }
  UINT32 W0 = Config->Word0;
  UINT32 W1 = Config->Word1;
  // A GPE-routed pad must stay configurable for the OS, so it has to come
  // with a request to keep its configuration lock open.
  if ((W0 & (EventGiven | EventGpe)) == (EventGiven | EventGpe) && ((W1 >> 9) & 3) != LockOpen) {
    return EFI_INVALID_PARAMETER;
  }

  PadCfgMasks Masks;
  PadConfigToMasks(Pad, Config, &Masks);
  // A lock that cannot be opened leaves its bits as they were; the record is
  // still applied as far as the hardware lets it, and not reported.
  for (UINT32 Index = 0; Index < 3; Index++) {
    PadUpdateCfgDword(Pad, Index, ~Masks.Mask[Index], Masks.Value[Index]);
  }

  GpioGroupId Group = PadGroup(Pad);
  UINT32 RegIndex = PadRegIndex(Pad);
  UINT32 Bit = PadBit(Pad);
  UINT32 HostAnd;
  UINT32 HostOr;
  if ((W0 & (EventGiven | EventSmi)) == (EventGiven | EventSmi)) {
    // SMI delivery needs the pad in host (ACPI) ownership.
    HostAnd = ~(1u << Bit);
    HostOr = 1u << Bit;
  } else {
    HostAnd = ~(((W0 >> 5) & 1) << Bit);
    HostOr = ((W0 >> 6) & 1) << Bit;
  }
  GroupRegUpdate(RegKind::HostOwn, Group, RegIndex, HostAnd, HostOr);

  UINT32 EnableClear = ~(((W0 >> 15) & 1) << Bit);
  GroupRegUpdate(RegKind::GpeEnable, Group, RegIndex, EnableClear, ((W0 >> 18) & 1) << Bit);
  if (GroupHasNmi(Group)) {
    GroupRegUpdate(RegKind::NmiEnable, Group, RegIndex, EnableClear, ((W0 >> 16) & 1) << Bit);
  } else if ((W0 & EventNmi) != 0) {
    return EFI_UNSUPPORTED;
  }
  if (GroupHasSmi(Group)) {
    GroupRegUpdate(RegKind::SmiEnable, Group, RegIndex, EnableClear, ((W0 >> 17) & 1) << Bit);
  } else if ((W0 & EventSmi) != 0) {
    return EFI_UNSUPPORTED;
  }

  if ((W1 & LockSelMask) == 0) {
    return EFI_SUCCESS;
  }
  UINT32 Request = (W1 >> 9) & 3;
  UINT32 TxRequest = (W1 >> 11) & 3;
  if ((W0 & 0x1F) == 1 && ((W0 >> 7) & 0x3F) == 5 && TxRequest == 0) {
    // Mode 0 with buffer selector 5 and nothing said about the output state:
    // the output state is recorded as open.
    TxRequest = LockOpen;
  }
  Request |= TxRequest << 2;
  return RecordPadUnlock(Pad, Request);
}

VOID RegsToPadConfig(GpioGroupId GroupId, UINT32 Dword0, UINT32 Dword1, PadConfig* Config) {
  // Host ownership (word 0 bits 6:5) and the lock requests and reserved bits
  // of word 1 are not derived from the dwords.
  UINT32 W0 = Config->Word0 & 0x00000060;
  UINT32 W1 = Config->Word1 & 0xFFC01E00;

  W0 |= (UINT32)HwToResetSel(GroupId, Dword0 >> 30) << 24;
  W0 |= Selector((Dword0 >> 10) & 7);
  W0 |= Selector((Dword0 >> 8) & 3) << 7;
  if ((Dword0 & 0x200) == 0) {
    // Inversion only means something when buffer bit 9 is clear.
    W0 |= Selector((Dword0 >> 23) & 1) << 10;
  }
  W0 |= Selector(Dword0 & 1) << 13;
  W0 |= Selector((Dword0 >> 17) & 0xF) << 15;
  W0 |= Selector((Dword0 >> 25) & 3) << 20;

  W1 |= Selector((Dword1 >> 10) & 0xF);
  W1 |= Selector((Dword0 >> 28) & 1) << 13;

  Config->Word0 = W0;
  Config->Word1 = W1;
}

EFI_STATUS PadReadConfig(GpioPadId Pad, PadConfig* Config) {
  if (!PadIsValid(Pad) || !PadHostOwned(Pad)) {
    return EFI_UNSUPPORTED;
  }
  GpioGroupId Group = PadGroup(Pad);
  UINT32 RegIndex = PadRegIndex(Pad);
  UINT32 Bit = PadBit(Pad);
  UINT32 Dword0 = PadReadCfgDword(Pad, 0);
  UINT32 Dword1 = PadReadCfgDword(Pad, 1);
  RegsToPadConfig(Group, Dword0, Dword1, Config);

  UINT32 W0 = Config->Word0 & ~0x60u;
  UINT32 W1 = Config->Word1 & ~0x1E00u;
  W0 |= Selector((GroupRegRead(RegKind::HostOwn, Group, RegIndex) >> Bit) & 1) << 5;
  // A set lock bit reads back as "locked" (01), a clear one as "open" (11).
  UINT32 CfgLocked = (GroupRegRead(RegKind::CfgLock, Group, RegIndex) >> Bit) & 1;
  UINT32 TxLocked = (GroupRegRead(RegKind::TxLock, Group, RegIndex) >> Bit) & 1;
  W1 |= Selector(CfgLocked ^ 1) << 9;
  W1 |= Selector(TxLocked ^ 1) << 11;
  Config->Word0 = W0;
  Config->Word1 = W1;
  return EFI_SUCCESS;
}

EFI_STATUS PadWriteOutput(GpioPadId Pad, UINT32 Value) {
  EFI_STATUS Status = CheckLevelPad(Pad);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return PadUpdateCfgDword(Pad, 0, 0xFFFFFFFE, Value);
}

EFI_STATUS PadReadOutput(GpioPadId Pad, UINT32* Level) {
  EFI_STATUS Status = CheckLevelPad(Pad);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Level = PadReadCfgDword(Pad, 0) & 1;
  return EFI_SUCCESS;
}

EFI_STATUS PadReadInput(GpioPadId Pad, UINT32* Level) {
  EFI_STATUS Status = CheckLevelPad(Pad);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Level = (PadReadCfgDword(Pad, 0) >> 1) & 1;
  return EFI_SUCCESS;
}

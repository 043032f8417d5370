// Per-group register blocks, lock registers and a pad's own configuration
// dwords. Lock registers are readable through the community window but only
// change through sideband messages.
#include "pei/gpio/chipset_gpio.h"

#include "pei/gpio/gpio_internal.h"

namespace {

constexpr UINT32 RegKindCount = 8;

// Bytes between consecutive 32-pad registers of a block: lock registers are
// interleaved (configuration, output state, configuration, ...).
UINT32 RegKindStride(RegKind Kind) {
  return Kind == RegKind::CfgLock || Kind == RegKind::TxLock ? 8 : 4;
}

UINT16 RegKindBase(const PadGroupDesc* Row, RegKind Kind) {
  switch (Kind) {
    case RegKind::HostOwn:   return Row->HostOwnBase;
    case RegKind::GpeEnable: return Row->GpeEnableBase;
    case RegKind::GpeStatus: return Row->GpeStatusBase;
    case RegKind::SmiEnable: return Row->SmiEnableBase;
    case RegKind::SmiStatus: return Row->SmiStatusBase;
    case RegKind::NmiEnable: return Row->NmiEnableBase;
    case RegKind::CfgLock:   return Row->CfgLockBase;
    case RegKind::TxLock:    return Row->TxLockBase;
  }
  return PadRegAbsent;
}

// Community address of register RegIndex of a block, or 0 when the group has
// no such row or block.
UINTN GroupRegAddress(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex) {
  const PadGroupDesc* Row = GroupRow(GroupId);
  if (Row == NULL) {
    return 0;
  }
  UINT16 Base = RegKindBase(Row, Kind);
  if (Base == PadRegAbsent) {
    return 0;
  }
  return PcrAddress(Row->PortId, Base + RegIndex * RegKindStride(Kind));
}

// Enable registers may only change while the pad's configuration lock is open.
bool IsLockedEnable(RegKind Kind) {
  return Kind == RegKind::GpeEnable || Kind == RegKind::SmiEnable || Kind == RegKind::NmiEnable;
}

EFI_STATUS LockRead(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex, UINT32* Value) {
  if (!GroupRegIndexOk(GroupId, RegIndex)) {
    return EFI_INVALID_PARAMETER;
  }
  *Value = GroupRegRead(Kind, GroupId, RegIndex);
  return EFI_SUCCESS;
}

EFI_STATUS LockChange(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex, UINT32 AndMask,
                      UINT32 OrMask) {
  if (!GroupRegIndexOk(GroupId, RegIndex)) {
    return EFI_INVALID_PARAMETER;
  }
  return LockRegUpdate(Kind, GroupId, RegIndex, AndMask, OrMask);
}

EFI_STATUS PadLockBit(RegKind Kind, GpioPadId Pad, BOOLEAN* Locked) {
  if (!PadIsValid(Pad)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Lock = GroupRegRead(Kind, PadGroup(Pad), PadRegIndex(Pad));
  *Locked = (BOOLEAN)((Lock >> PadBit(Pad)) & 1);
  return EFI_SUCCESS;
}

}  // namespace

UINT32 GroupRegRead(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex) {
  if ((UINT32)Kind >= RegKindCount) {
    return 0;
  }
  UINTN Address = GroupRegAddress(Kind, GroupId, RegIndex);
  return Address != 0 ? MmioRead32(Address) : 0;
}

VOID GroupRegUpdate(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex, UINT32 AndMask,
                    UINT32 OrMask) {
  if ((UINT32)Kind > (UINT32)RegKind::NmiEnable) {
    return;
  }
  UINTN Address = GroupRegAddress(Kind, GroupId, RegIndex);
  if (Address == 0) {
    return;
  }
  UINT32 Lock = 0;
  if (IsLockedEnable(Kind)) {
    if (EFI_ERROR(CfgLockRead(GroupId, RegIndex, &Lock))) {
      Lock = 0;
    }
    if (Lock != 0) {
      if ((Lock & (~AndMask | OrMask)) == 0) {
        // No locked pad is touched by this update.
        Lock = 0;
      } else if (EFI_ERROR(CfgUnlockBits(GroupId, RegIndex, Lock))) {
        // Every pad of the register that is locked is opened for the write;
        // if that fails the register stays as it is. An unlock the bridge
        // may still carry out is followed by the relock, so that no pad is
        // left open.
        if (SidebandRelockOwed()) {
          CfgLockBits(GroupId, RegIndex, Lock);
        }
        return;
      }
    }
  }
  UINT32 Value = MmioRead32(Address);
  MmioWrite32(Address, (Value & AndMask) | OrMask);
  if (Lock != 0) {
    CfgLockBits(GroupId, RegIndex, Lock);
  }
}

EFI_STATUS LockRegUpdate(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex, UINT32 AndMask,
                         UINT32 OrMask) {
  if (Kind != RegKind::CfgLock && Kind != RegKind::TxLock) {
    return EFI_UNSUPPORTED;
  }
  UINT32 Current = 0;
  EFI_STATUS ReadStatus = Kind == RegKind::CfgLock ? CfgLockRead(GroupId, RegIndex, &Current)
                                                   : TxLockRead(GroupId, RegIndex, &Current);
  if (EFI_ERROR(ReadStatus)) {
    Current = 0;
  }
  const PadGroupDesc* Row = GroupRow(GroupId);
  if (Row == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINT16 Base = RegKindBase(Row, Kind);
  if (Base == PadRegAbsent) {
    return EFI_UNSUPPORTED;
  }
  UINT32 NewValue = (Current & AndMask) | OrMask;
  UINT32 Offset = (UINT32)Base + RegIndex * 8;
  UINT8 Response;
  EFI_STATUS Status = SidebandSend((UINT8)Row->PortId, &NewValue, (UINT64)Offset, &Response,
                                   SidebandOpcodeLockWrite);
  // An unlock that timed out may still reach the register: its relock is owed.
  if (Status == EFI_TIMEOUT && (Current & ~NewValue) != 0) {
    SidebandOweRelock();
  }
  return Status;
}

EFI_STATUS CfgLockRead(GpioGroupId GroupId, UINT32 RegIndex, UINT32* Value) {
  return LockRead(RegKind::CfgLock, GroupId, RegIndex, Value);
}

EFI_STATUS TxLockRead(GpioGroupId GroupId, UINT32 RegIndex, UINT32* Value) {
  return LockRead(RegKind::TxLock, GroupId, RegIndex, Value);
}

EFI_STATUS CfgUnlockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits) {
  return LockChange(RegKind::CfgLock, GroupId, RegIndex, ~Bits, 0);
}

EFI_STATUS TxUnlockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits) {
  return LockChange(RegKind::TxLock, GroupId, RegIndex, ~Bits, 0);
}

EFI_STATUS CfgLockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits) {
  return LockChange(RegKind::CfgLock, GroupId, RegIndex, 0xFFFFFFFF, Bits);
}

EFI_STATUS TxLockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits) {
  return LockChange(RegKind::TxLock, GroupId, RegIndex, 0xFFFFFFFF, Bits);
}

EFI_STATUS PadCfgLocked(GpioPadId Pad, BOOLEAN* Locked) {
  return PadLockBit(RegKind::CfgLock, Pad, Locked);
}

EFI_STATUS PadTxLocked(GpioPadId Pad, BOOLEAN* Locked) {
  return PadLockBit(RegKind::TxLock, Pad, Locked);
}

EFI_STATUS PadRelockCfg(GpioPadId Pad) {
  return CfgLockBits(PadGroup(Pad), PadRegIndex(Pad), 1u << PadBit(Pad));
}

EFI_STATUS PadReadOwner(GpioPadId Pad, UINT32* Owner) {
  if (!PadIsValid(Pad)) {
    return EFI_INVALID_PARAMETER;
  }
  const PadGroupDesc* Row = GroupRow(PadGroup(Pad));
  UINT32 Number = PadNumber(Pad);
  // Eight pads per register, a nibble each; the low 2 bits name the owner.
  UINT32 Reg = MmioRead32(PcrAddress(Row->PortId, Row->OwnerBase + (Number >> 3) * 4));
  *Owner = (Reg >> ((Number & 7) * 4)) & 3;
  return EFI_SUCCESS;
}

BOOLEAN PadHostOwned(GpioPadId Pad) {
  UINT32 Owner;
  return !EFI_ERROR(PadReadOwner(Pad, &Owner)) && Owner == 0 ? TRUE : FALSE;
}

static UINTN PadCfgDwordAddress(GpioPadId Pad, UINT32 DwordIndex) {
  const PadGroupDesc* Row = GroupRow(PadGroup(Pad));
  if (Row == NULL) {
    return 0;
  }
  return PcrAddress(Row->PortId, Row->PadCfgBase + PadNumber(Pad) * 16 + DwordIndex * 4);
}

UINT32 PadReadCfgDword(GpioPadId Pad, UINT32 DwordIndex) {
  UINTN Address = PadCfgDwordAddress(Pad, DwordIndex);
  return Address != 0 ? MmioRead32(Address) : 0;
}

EFI_STATUS PadUpdateCfgDword(GpioPadId Pad, UINT32 DwordIndex, UINT32 AndMask, UINT32 OrMask) {
  UINTN Address = PadCfgDwordAddress(Pad, DwordIndex);
  if (Address == 0) {
    return EFI_SUCCESS;
  }
  GpioGroupId Group = PadGroup(Pad);
  UINT32 RegIndex = PadRegIndex(Pad);
  UINT32 PadMask = 1u << PadBit(Pad);
  UINT32 Touched = ~AndMask | OrMask;

  // Bit 0 (the output level) is guarded by the output-state lock, every
  // other bit by the configuration lock. Only this pad's own bits are opened;
  // the write goes ahead even if opening fails, but the hardware then keeps
  // the locked bits, which the caller learns from the status.
  EFI_STATUS Status = EFI_SUCCESS;
  BOOLEAN RelockCfg = FALSE;
  BOOLEAN RelockTx = FALSE;
  BOOLEAN Locked = FALSE;
  if ((Touched & ~1u) != 0 && !EFI_ERROR(PadCfgLocked(Pad, &Locked)) && Locked) {
    Status = CfgUnlockBits(Group, RegIndex, PadMask);
    RelockCfg = TRUE;
  }
  Locked = FALSE;
  if ((Touched & 1u) != 0 && !EFI_ERROR(PadTxLocked(Pad, &Locked)) && Locked) {
    EFI_STATUS TxStatus = TxUnlockBits(Group, RegIndex, PadMask);
    if (!EFI_ERROR(Status)) {
      Status = TxStatus;
    }
    RelockTx = TRUE;
  }

  UINT32 Value = MmioRead32(Address);
  MmioWrite32(Address, (Value & AndMask) | OrMask);

  if (RelockCfg) {
    PadRelockCfg(Pad);
  }
  if (RelockTx) {
    TxLockBits(Group, RegIndex, PadMask);
  }
  return Status;
}

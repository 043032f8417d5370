// Chipset GPIO pad services of FlexIoPei: pad and group identifiers, chipset
// series detection, the per-series group tables, register access with lock
// handling over the sideband bridge, pad configuration records and the
// unlock-record HOB.
//
// The board side calls only PadApplyConfig, PadReadInput, PadReadOutput and
// PadWriteOutput; the rest is declared here as the library's contract and for
// the tests.
#pragma once

#include "pei/platform/pei_platform.h"

// ---------------------------------------------------------------------------
// Identifiers, series and group tables
// ---------------------------------------------------------------------------

// Pad identifier: bits 31:24 chipset id (4 on series 2, 3 otherwise), bits
// 23:16 group index (row of the series' group table), bits 15:0 pad number.
typedef UINT32 GpioPadId;

// Group identifier: a pad identifier shifted right by 16 (chipset id in bits
// 15:8, group index in bits 7:0), carried in a 32-bit word.
typedef UINT32 GpioGroupId;

// Detected chipset series: 1, 2, or ChipsetSeriesUnknown.
typedef UINT8 ChipsetSeries;

constexpr ChipsetSeries ChipsetSeriesUnknown = 0xFF;

// Chipset ids carried in bits 31:24 of a pad identifier.
constexpr UINT32 ChipsetIdSeries1 = 3;
constexpr UINT32 ChipsetIdSeries2 = 4;

// Marks a register block that a group does not have.
constexpr UINT16 PadRegAbsent = 0xFFFF;

// One row of a group table. Offsets are byte offsets inside the community
// reached through PortId (only its low 8 bits are used).
struct PadGroupDesc {
  UINT16 PortId;
  UINT16 OwnerBase;      // 4 bits per pad, 8 pads per register
  UINT16 HostOwnBase;    // 1 bit per pad, 32 pads per register
  UINT16 IrqStatusBase;
  UINT16 IrqEnableBase;
  UINT16 GpeStatusBase;
  UINT16 GpeEnableBase;
  UINT16 SmiStatusBase;
  UINT16 SmiEnableBase;
  UINT16 NmiStatusBase;
  UINT16 NmiEnableBase;
  UINT16 CfgLockBase;    // lock registers are 8 bytes apart
  UINT16 TxLockBase;
  UINT16 PadCfgBase;     // 16-byte configuration block per pad
  UINT16 PadCount;
};

constexpr UINT32 GroupTable1Rows = 17;
constexpr UINT32 GroupTable2Rows = 15;

// Group table of series 1 (group ids 0x300-0x310, in row order). Columns:
// PortId, OwnerBase, HostOwnBase, IrqStatusBase, IrqEnableBase, GpeStatusBase,
// GpeEnableBase, SmiStatusBase, SmiEnableBase, NmiStatusBase, NmiEnableBase,
// CfgLockBase, TxLockBase, PadCfgBase, PadCount (decimal).
inline constexpr PadGroupDesc GroupTable1[GroupTable1Rows] = {
    {0x6E, 0x20, 0xC0, 0x100, 0x120, 0x140, 0x160, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x80, 0x84, 0x600, 25},  // 300
    {0x6E, 0x30, 0xC4, 0x104, 0x124, 0x144, 0x164, 0x184, 0x1A4, 0x1C4, 0x1E4, 0x88, 0x8C, 0x790, 26},  // 301
    {0x6D, 0x20, 0xC0, 0x100, 0x120, 0x140, 0x160, 0x180, 0x1A0, 0x1C0, 0x1E0, 0x80, 0x84, 0x600, 24},  // 302
    {0x6D, 0x2C, 0xC4, 0x104, 0x124, 0x144, 0x164, 0x184, 0x1A4, 0x1C4, 0x1E4, 0x88, 0x8C, 0x780, 24},  // 303
    {0x6B, 0x38, 0xC8, 0x108, 0x128, 0x148, 0x168, 0x188, 0x1A8, 0x1C8, 0x1E8, 0x90, 0x94, 0x900, 13},  // 304
    {0x6B, 0x40, 0xCC, 0x10C, 0x12C, 0x14C, 0x16C, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x98, 0x9C, 0x9D0, 24},  // 305
    {0x6D, 0x38, 0xC8, 0x108, 0x128, 0x148, 0x168, 0x188, 0x1A8, PadRegAbsent, PadRegAbsent, 0x90, 0x94, 0x900, 8},  // 306
    {0x6B, 0x2C, 0xC4, 0x104, 0x124, 0x144, 0x164, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x88, 0x8C, 0x780, 24},  // 307
    {0x6A, 0x30, 0xC8, 0x108, 0x128, 0x148, 0x168, 0x188, 0x1A8, 0x1C8, 0x1E8, 0x90, 0x94, 0x740, 18},  // 308
    {0x6A, 0x3C, 0xCC, 0x10C, 0x12C, 0x14C, 0x16C, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x98, 0x9C, 0x860, 12},  // 309
    {0x6B, 0x20, 0xC0, 0x100, 0x120, 0x140, 0x160, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x80, 0x84, 0x600, 24},  // 30A
    {0x6C, 0x20, 0xB0, 0x100, 0x120, 0x140, 0x160, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x80, 0x84, 0x600, 16},  // 30B
    {0x6D, 0x40, 0xD0, 0x110, 0x130, 0x150, 0x170, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0xA0, 0xA4, 0xA00, 40},  // 30C
    {0x6B, 0x4C, 0xD0, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0xA0, 0xA4, 0xB50, 9},  // 30D
    {0x6D, 0x3C, 0xCC, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x98, 0x9C, 0x980, 8},  // 30E
    {0x6A, 0x20, 0xC0, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x80, 0x84, 0x600, 11},  // 30F
    {0x6A, 0x28, 0xC4, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x88, 0x8C, 0x6B0, 9},  // 310
};

// Group table of series 2 (group ids 0x400-0x40E), same columns.
inline constexpr PadGroupDesc GroupTable2[GroupTable2Rows] = {
    {0x6E, 0x20, 0xB0, 0x100, 0x120, 0x140, 0x160, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x80, 0x84, 0x600, 25},  // 400
    {0x6E, 0x30, 0xB4, 0x104, 0x124, 0x144, 0x164, 0x184, 0x1A4, 0x1C4, 0x1E4, 0x88, 0x8C, 0x790, 26},  // 401
    {0x6A, 0x20, 0xB0, 0x100, 0x120, 0x140, 0x160, 0x180, 0x1A0, 0x1C0, 0x1E0, 0x80, 0x84, 0x600, 24},  // 402
    {0x6D, 0x20, 0xB0, 0x100, 0x120, 0x140, 0x160, 0x180, 0x1A0, 0x1C0, 0x1E0, 0x80, 0x84, 0x600, 24},  // 403
    {0x6A, 0x2C, 0xB4, 0x104, 0x124, 0x144, 0x164, 0x184, 0x1A4, 0x1C4, 0x1E4, 0x88, 0x8C, 0x780, 24},  // 404
    {0x6D, 0x30, 0xB4, 0x104, 0x124, 0x144, 0x164, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x88, 0x8C, 0x790, 24},  // 405
    {0x6E, 0x40, 0xB8, 0x108, 0x128, 0x148, 0x168, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x90, 0x94, 0x930, 8},  // 406
    {0x6D, 0x3C, 0xB8, 0x108, 0x128, 0x148, 0x168, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x90, 0x94, 0x910, 24},  // 407
    {0x6C, 0x20, 0xB0, 0x100, 0x120, 0x140, 0x160, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x80, 0x84, 0x600, 16},  // 408
    {0x6D, 0x48, 0xBC, 0x10C, 0x12C, 0x14C, 0x16C, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x98, 0x9C, 0xA90, 40},  // 409
    {0x6E, 0x44, 0xBC, 0x10C, 0x12C, 0x14C, 0x16C, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x98, 0x9C, 0x9B0, 9},  // 40A
    {0x6B, 0x20, 0xB0, 0x100, 0x120, 0x140, 0x160, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x80, 0x84, 0x600, 8},  // 40B
    {0x6B, 0x24, 0xB4, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x88, 0x8C, 0x680, 11},  // 40C
    {0x6A, 0x38, 0xB8, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x90, 0x94, 0x900, 9},  // 40D
    {0x6A, 0x40, 0xBC, 0x10C, 0x12C, 0x14C, 0x16C, PadRegAbsent, PadRegAbsent, PadRegAbsent, PadRegAbsent, 0x98, 0x9C, 0x990, 6},  // 40E
};

// Series of the chipset, from the cached byte or, while it is unknown, from the
// device identifier of 0:31.0 (a recognised answer is cached for good).
ChipsetSeries DetectChipsetSeries(VOID);

// Forgets the cached series so that the next call detects again. For tests,
// which model more than one chipset in one process; firmware never calls it.
VOID ResetChipsetSeriesCache(VOID);

// TRUE when the chipset is series 2.
BOOLEAN IsSeries2(VOID);

// Group table of the running series (series 1 table for an unknown chipset);
// its row count goes to *RowCount.
const PadGroupDesc* SelectGroupTable(UINT32* RowCount);

// Group id of row GroupIndex: the series' chipset id in bits 15:8.
GpioGroupId GroupIdOf(UINT32 GroupIndex);

// Group id of the table's last row (0x310 on series 1, 0x40E on series 2).
GpioGroupId LastGroupId(VOID);

// PadCount of row (GroupId & 0xFF), 0 when there is no such row. The chipset id
// is not compared.
UINT32 GroupPadCount(GpioGroupId GroupId);

// TRUE when GroupId is a group of the running series and RegIndex names one of
// its 32-pad registers.
BOOLEAN GroupRegIndexOk(GpioGroupId GroupId, UINT32 RegIndex);

// TRUE when the group has SMI / NMI registers; FALSE for a row beyond the
// table.
BOOLEAN GroupHasSmi(GpioGroupId GroupId);
BOOLEAN GroupHasNmi(GpioGroupId GroupId);

// TRUE when the pad's chipset id, group index and pad number all fit the
// running series.
BOOLEAN PadIsValid(GpioPadId Pad);

// Memory address of a 32-bit community register: 0xFD000000 | port << 16 |
// offset, with the offset wrapped to 16 bits.
UINTN PcrAddress(UINT32 PortId, UINT32 Offset);

// ---------------------------------------------------------------------------
// Register access primitives and the sideband message
// ---------------------------------------------------------------------------

// Register block of a group. Kinds 0-5 are 32-pad registers 4 bytes apart,
// kinds 6 and 7 the lock registers, 8 bytes apart and changed only by sideband.
enum class RegKind : UINT32 {
  HostOwn = 0,
  GpeEnable = 1,
  GpeStatus = 2,
  SmiEnable = 3,
  SmiStatus = 4,
  NmiEnable = 5,
  CfgLock = 6,
  TxLock = 7,
};

// Busy-bit poll budget of each wait of SidebandSend.
constexpr UINT32 SidebandBusyPollLimit = 0x0FFFFFFF;

// The only message opcode this module sends: a lock register write.
constexpr UINT8 SidebandOpcodeLockWrite = 0x13;

// Register of kind Kind for the group's register RegIndex; 0 without any read
// when the kind is above 7 or the group has no such block (a row beyond the
// table has none). The register index is not validated.
UINT32 GroupRegRead(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex);

// (old & AndMask) | OrMask on a register of kind 0-5; enable registers (1, 3, 5)
// are unlocked around the write when a configuration lock covers the change.
// Other kinds, absent blocks and rows beyond the table are ignored. The
// register index is not validated.
VOID GroupRegUpdate(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex, UINT32 AndMask,
                    UINT32 OrMask);

// Changes a lock register (kind 6 or 7) by a sideband message. EFI_UNSUPPORTED
// for other kinds or an absent block; otherwise the status of SidebandSend.
EFI_STATUS LockRegUpdate(RegKind Kind, GpioGroupId GroupId, UINT32 RegIndex, UINT32 AndMask,
                         UINT32 OrMask);

// Read a lock register. EFI_INVALID_PARAMETER (value untouched) for a bad group
// or register index.
EFI_STATUS CfgLockRead(GpioGroupId GroupId, UINT32 RegIndex, UINT32* Value);
EFI_STATUS TxLockRead(GpioGroupId GroupId, UINT32 RegIndex, UINT32* Value);

// Clear / set lock bits. EFI_INVALID_PARAMETER for a bad group or register
// index, otherwise the status of LockRegUpdate.
EFI_STATUS CfgUnlockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits);
EFI_STATUS TxUnlockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits);
EFI_STATUS CfgLockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits);
EFI_STATUS TxLockBits(GpioGroupId GroupId, UINT32 RegIndex, UINT32 Bits);

// The pad's configuration / output-state lock bit. EFI_INVALID_PARAMETER
// (flag untouched) for an invalid pad.
EFI_STATUS PadCfgLocked(GpioPadId Pad, BOOLEAN* Locked);
EFI_STATUS PadTxLocked(GpioPadId Pad, BOOLEAN* Locked);

// Sets the pad's configuration lock bit again.
EFI_STATUS PadRelockCfg(GpioPadId Pad);

// The pad's 2-bit ownership value (0 = host). EFI_INVALID_PARAMETER for an
// invalid pad.
EFI_STATUS PadReadOwner(GpioPadId Pad, UINT32* Owner);

// TRUE when the pad is valid and owned by the host.
BOOLEAN PadHostOwned(GpioPadId Pad);

// Configuration dword DwordIndex of the pad; 0 without a read for a group row
// beyond the table. Not otherwise validated.
UINT32 PadReadCfgDword(GpioPadId Pad, UINT32 DwordIndex);

// (old & AndMask) | OrMask on a configuration dword, opening the pad's own
// configuration lock (any bit but bit 0 changes) and output-state lock (bit 0
// changes) around the write and closing them again. The write goes ahead even
// when a lock cannot be opened; the result is then the status of the first
// failed unlock (the locked bits kept their value), else EFI_SUCCESS. Not
// validated beyond ignoring a group row outside the table.
EFI_STATUS PadUpdateCfgDword(GpioPadId Pad, UINT32 DwordIndex, UINT32 AndMask, UINT32 OrMask);

// Sends one register write message through the sideband bridge at 0:31.1.
// EFI_INVALID_PARAMETER for an opcode outside {0, 1, 4, 5, 6, 7, 0x13} (no
// access); any accepted opcode sends a lock write (opcode field 0x13).
// EFI_DEVICE_ERROR when the bridge is hidden or answers with a non-zero
// response status, EFI_TIMEOUT when the busy bit stays set. Once a message
// has timed out, every later one of the pass returns EFI_TIMEOUT at once,
// without touching the bridge or *Response. *Response gets 4 before the
// message is sent and the 2-bit response status after it.
EFI_STATUS SidebandSend(UINT8 PortId, const UINT32* Data, UINT64 Offset, UINT8* Response,
                        UINT8 Opcode);

// Starts a pass: a bridge that timed out in an earlier pass is tried again.
VOID SidebandStartPass(VOID);

// ---------------------------------------------------------------------------
// Pad configuration
// ---------------------------------------------------------------------------

// Packed configuration record of selector fields: a field of 0 leaves the
// setting alone, (v << 1) | 1 asks for value v.
//   Word0: 4:0 mode, 6:5 host ownership, 12:7 buffer, 14:13 output level,
//          23:15 event route/trigger, 31:24 reset.
//   Word1: 8:0 termination, 12:9 lock requests, 21:13 misc.
struct PadConfig {
  UINT32 Word0;
  UINT32 Word1;
};

// Change masks and values for configuration dwords 0, 1 and 2; dword i is
// written (old & ~Mask[i]) | Value[i].
struct PadCfgMasks {
  UINT32 Mask[3];
  UINT32 Value[3];
};

// Applies a record to a pad: configuration dwords, host ownership, GPE/NMI/SMI
// enables, then records a lock-open request in the unlock HOB.
// EFI_UNSUPPORTED for an invalid or foreign-owned pad, or for an NMI/SMI route
// on a group without those registers (earlier changes stay);
// EFI_INVALID_PARAMETER for a GPE route without a configuration-unlock request
// (nothing changed); EFI_NOT_FOUND / EFI_INVALID_PARAMETER from the unlock HOB.
EFI_STATUS PadApplyConfig(GpioPadId Pad, const PadConfig* Config);

// Reads a pad's configuration back into *Config (word 1 bits 31:22 are kept).
// EFI_UNSUPPORTED (record untouched) for an invalid or foreign-owned pad.
EFI_STATUS PadReadConfig(GpioPadId Pad, PadConfig* Config);

// Drives the pad's output level (dword 0 bit 0) to Value (0 or 1, not masked).
// EFI_INVALID_PARAMETER for an invalid pad, EFI_UNSUPPORTED when not host-owned;
// when the pad's output state is locked and the lock cannot be opened, the
// level does not change and the unlock's status is returned.
EFI_STATUS PadWriteOutput(GpioPadId Pad, UINT32 Value);

// Output level (dword 0 bit 0) / input level (dword 0 bit 1) of the pad into
// *Level. EFI_INVALID_PARAMETER for an invalid pad, EFI_UNSUPPORTED when not
// host-owned; *Level untouched on failure.
EFI_STATUS PadReadOutput(GpioPadId Pad, UINT32* Level);
EFI_STATUS PadReadInput(GpioPadId Pad, UINT32* Level);

// Builds the dword masks of a record for the pad's group; all zero when the
// reset selector cannot be translated.
VOID PadConfigToMasks(GpioPadId Pad, const PadConfig* Config, PadCfgMasks* Masks);

// Register value of a reset selector byte for the group. EFI_INVALID_PARAMETER
// (value untouched) for a byte the group cannot use.
EFI_STATUS ResetSelToHw(GpioGroupId GroupId, UINT8 ResetSel, UINT32* HwValue);

// Reset selector byte for a 2-bit register value of the group.
UINT8 HwToResetSel(GpioGroupId GroupId, UINT32 HwValue);

// TRUE for the two groups with the alternate reset encoding (0x30B, 0x408).
BOOLEAN IsAltResetGroup(GpioGroupId GroupId);

// Rewrites the register-derived fields of *Config from dwords 0 and 1.
VOID RegsToPadConfig(GpioGroupId GroupId, UINT32 Dword0, UINT32 Dword1, PadConfig* Config);

// ---------------------------------------------------------------------------
// Unlock record HOB
// ---------------------------------------------------------------------------

// One entry per 32-pad register of every group of the running series.
struct PadUnlockEntry {
  UINT32 CfgUnlockMask;
  UINT32 TxUnlockMask;
};

// Name of the unlock-record GUID HOB (A7892E49-0F9F-4166-B8D6-8A9BD98B1738).
alignas(8) inline constexpr EFI_GUID PadUnlockHobGuid = {
    0xA7892E49, 0x0F9F, 0x4166, {0xB8, 0xD6, 0x8A, 0x9B, 0xD9, 0x8B, 0x17, 0x38}};

// Bytes before the first entry of the HOB (the GUID HOB header).
constexpr UINT32 PadUnlockHobHeaderSize = 24;

// Records a 4-bit lock request (bits 1:0 configuration, 3:2 output state; 3 =
// keep open) for the pad. EFI_SUCCESS at once for 0; EFI_NOT_FOUND when the HOB
// is not in the list and cannot be created there (see GetUnlockHob);
// EFI_INVALID_PARAMETER when the pad's entry is beyond the HOB.
EFI_STATUS RecordPadUnlock(GpioPadId Pad, UINT32 Request);

// First entry of the unlock HOB and its entry count into *Count. When the walk
// reaches the end of the list without it, the HOB is created. NULL and 0 when
// that fails, and also, without creating anything, when the list cannot be
// walked to its end (no list, or a HOB shorter than its 8-byte header): a HOB
// created behind such a break could never be found again.
PadUnlockEntry* GetUnlockHob(UINT32* Count);

// The first unlock HOB of the HOB list, or NULL. A GUID HOB shorter than the
// 24-byte GUID HOB header holds no name and is never taken for it.
EFI_HOB_GUID_TYPE* FindUnlockHob(VOID);

// Creates a zeroed unlock HOB sized for the running series; its first entry,
// or NULL when the HOB cannot be created.
PadUnlockEntry* CreateUnlockHob(VOID);

// Entry index of register RegIndex of group row GroupRow.
UINT32 UnlockSlotIndex(UINT32 GroupRow, UINT32 RegIndex);

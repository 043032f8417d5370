// Pad and group identifiers, chipset series detection and group table lookups.
#include "pei/gpio/chipset_gpio.h"

#include "pei/gpio/gpio_internal.h"

namespace {

// The detected series, or ChipsetSeriesUnknown while no recognised device
// identifier has been read. Besides the sideband bridge's timeout flag, the
// module's only mutable state.
ChipsetSeries mChipsetSeries = ChipsetSeriesUnknown;

// Device identifier of the LPC/eSPI function 0:31.0; its low 5 bits carry the
// SKU and are ignored.
constexpr UINTN ChipsetDeviceIdAddress = PciEcamAddress(0, 31, 0, 2);
constexpr UINT16 DeviceIdFamilyMask = 0xFFE0;

}  // namespace

ChipsetSeries DetectChipsetSeries(VOID) {
  if (mChipsetSeries != ChipsetSeriesUnknown) {
    return mChipsetSeries;
  }
  UINT16 Family = MmioRead16(ChipsetDeviceIdAddress) & DeviceIdFamilyMask;
  ChipsetSeries Series = ChipsetSeriesUnknown;
  if (Family == 0x0280 || Family == 0x9D80) {
    Series = 2;
  } else if (Family == 0x0680 || Family == 0xA300) {
    Series = 1;
  }
  // An unknown answer is stored too, which keeps the cache at "unknown": the
  // next call reads the device identifier again.
  mChipsetSeries = Series;
  return Series;
}

VOID ResetChipsetSeriesCache(VOID) { mChipsetSeries = ChipsetSeriesUnknown; }

BOOLEAN IsSeries2(VOID) { return DetectChipsetSeries() == 2 ? TRUE : FALSE; }

const PadGroupDesc* SelectGroupTable(UINT32* RowCount) {
  if (IsSeries2()) {
    *RowCount = GroupTable2Rows;
    return GroupTable2;
  }
  *RowCount = GroupTable1Rows;
  return GroupTable1;
}

static UINT32 SeriesChipsetId(VOID) { return IsSeries2() ? ChipsetIdSeries2 : ChipsetIdSeries1; }

GpioGroupId GroupIdOf(UINT32 GroupIndex) { return (SeriesChipsetId() << 8) | GroupIndex; }

GpioGroupId LastGroupId(VOID) {
  UINT32 Rows;
  SelectGroupTable(&Rows);
  return GroupIdOf(Rows - 1);
}

const PadGroupDesc* GroupRow(GpioGroupId GroupId) {
  UINT32 Rows;
  const PadGroupDesc* Table = SelectGroupTable(&Rows);
  UINT32 Row = GroupId & 0xFF;
  return Row < Rows ? &Table[Row] : NULL;
}

UINT32 GroupPadCount(GpioGroupId GroupId) {
  const PadGroupDesc* Row = GroupRow(GroupId);
  return Row != NULL ? Row->PadCount : 0;
}

BOOLEAN GroupRegIndexOk(GpioGroupId GroupId, UINT32 RegIndex) {
  if (GroupId < GroupIdOf(0) || GroupId > LastGroupId()) {
    return FALSE;
  }
  const PadGroupDesc* Row = GroupRow(GroupId);
  if (Row == NULL) {
    return FALSE;
  }
  return RegIndex <= ((UINT32)Row->PadCount - 1) >> 5 ? TRUE : FALSE;
}

// A row number beyond the table has no SMI or NMI block either, rather than
// reading past the table.
BOOLEAN GroupHasSmi(GpioGroupId GroupId) {
  const PadGroupDesc* Row = GroupRow(GroupId);
  return Row != NULL && Row->SmiStatusBase != PadRegAbsent ? TRUE : FALSE;
}

BOOLEAN GroupHasNmi(GpioGroupId GroupId) {
  const PadGroupDesc* Row = GroupRow(GroupId);
  return Row != NULL && Row->NmiEnableBase != PadRegAbsent ? TRUE : FALSE;
}

BOOLEAN PadIsValid(GpioPadId Pad) {
  if ((Pad >> 24) != SeriesChipsetId()) {
    return FALSE;
  }
  UINT32 Rows;
  const PadGroupDesc* Table = SelectGroupTable(&Rows);
  UINT32 Row = (Pad >> 16) & 0xFF;
  if (Row >= Rows) {
    return FALSE;
  }
  return PadNumber(Pad) < Table[Row].PadCount ? TRUE : FALSE;
}

UINTN PcrAddress(UINT32 PortId, UINT32 Offset) {
  return (UINTN)(PcrWindowBase | (PortId & 0xFF) << 16 | (Offset & 0xFFFF));
}

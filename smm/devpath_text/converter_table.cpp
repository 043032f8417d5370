/*
 * Maps a node's Type and SubType to its converter. NodeConverterTable lists the rows in order and
 * ends with an all-zero row. At compile time BuildGrid folds the table into a grid indexed by type
 * slot and subtype, and FindNodeConverter answers every lookup from that grid, so the result is
 * the table's first matching row. A static_assert stops the build if any row falls outside the
 * grid.
 */
#include "smm/devpath_text/devpath_to_text.h"

// Order matters only between rows with the same Type and SubType, where the earlier row wins. The
// vendor converter appears under three different types, so those rows do not collide.
constexpr NodeConverterRow NodeConverterTable[NodeConverterRowCount + 1] = {
    {HardwareDevicePathType, 1, PciNodeToText},
    {HardwareDevicePathType, 2, PcCardNodeToText},
    {HardwareDevicePathType, 3, MemoryMappedNodeToText},
    {HardwareDevicePathType, 4, VendorNodeToText},
    {HardwareDevicePathType, 5, ControllerNodeToText},
    {HardwareDevicePathType, 6, BmcNodeToText},
    {AcpiDevicePathType, 1, AcpiNodeToText},
    {AcpiDevicePathType, 2, AcpiExNodeToText},
    {AcpiDevicePathType, 3, AcpiAdrNodeToText},
    {MessagingDevicePathType, 1, AtapiNodeToText},
    {MessagingDevicePathType, 2, ScsiNodeToText},
    {MessagingDevicePathType, 3, FibreNodeToText},
    {MessagingDevicePathType, 21, FibreExNodeToText},
    {MessagingDevicePathType, 22, SasExNodeToText},
    {MessagingDevicePathType, 23, NvmeNodeToText},
    {MessagingDevicePathType, 25, UfsNodeToText},
    {MessagingDevicePathType, 26, SdNodeToText},
    {MessagingDevicePathType, 29, EmmcNodeToText},
    {MessagingDevicePathType, 4, I1394NodeToText},
    {MessagingDevicePathType, 5, UsbNodeToText},
    {MessagingDevicePathType, 16, UsbWwidNodeToText},
    {MessagingDevicePathType, 17, LogicalUnitNodeToText},
    {MessagingDevicePathType, 15, UsbClassNodeToText},
    {MessagingDevicePathType, 18, SataNodeToText},
    {MessagingDevicePathType, 6, I2oNodeToText},
    {MessagingDevicePathType, 11, MacNodeToText},
    {MessagingDevicePathType, 12, Ipv4NodeToText},
    {MessagingDevicePathType, 13, Ipv6NodeToText},
    {MessagingDevicePathType, 9, InfinibandNodeToText},
    {MessagingDevicePathType, 14, UartNodeToText},
    {MessagingDevicePathType, 10, VendorNodeToText},
    {MessagingDevicePathType, 19, IscsiNodeToText},
    {MessagingDevicePathType, 20, VlanNodeToText},
    {MessagingDevicePathType, 31, DnsNodeToText},
    {MessagingDevicePathType, 24, UriNodeToText},
    {MessagingDevicePathType, 27, BluetoothNodeToText},
    {MessagingDevicePathType, 28, WiFiNodeToText},
    {MessagingDevicePathType, 30, BluetoothLeNodeToText},
    {MediaDevicePathType, 1, HardDriveNodeToText},
    {MediaDevicePathType, 2, CdromNodeToText},
    {MediaDevicePathType, 3, VendorNodeToText},
    {MediaDevicePathType, 5, MediaProtocolNodeToText},
    {MediaDevicePathType, 4, FilePathNodeToText},
    {MediaDevicePathType, 7, FvNodeToText},
    {MediaDevicePathType, 6, FvFileNodeToText},
    {MediaDevicePathType, 8, OffsetNodeToText},
    {MediaDevicePathType, 9, RamDiskNodeToText},
    {BbsDevicePathType, 1, BbsNodeToText},
    {EndDevicePathType, EndInstanceSubType, EndInstanceNodeToText},
    {0, 0, nullptr},
};

namespace {

// Every row's type has a slot here and every subtype is below 32, so the
// table is also laid out as a grid of row numbers at build time and a lookup
// is two reads rather than a walk over the rows.
constexpr UINT8 IndexedTypes[] = {HardwareDevicePathType, AcpiDevicePathType, MessagingDevicePathType,
                                  MediaDevicePathType,    BbsDevicePathType,  EndDevicePathType};
constexpr UINTN IndexedTypeCount = sizeof(IndexedTypes);
constexpr UINTN IndexedSubTypeCount = 32;

// Returns the position of Type in IndexedTypes, or IndexedTypeCount when the type is not listed.
// Callers treat that value as "no slot".
constexpr UINTN TypeSlot(UINT8 Type) {
  UINTN slot = 0;
  while (slot < IndexedTypeCount && IndexedTypes[slot] != Type) {
    slot++;
  }
  return slot;
}

// Row number + 1 of the first row for each (type, subtype); 0 for none.
struct ConverterGrid {
  // UINT8 cells can hold row numbers up to 255, which is room for the 49 rows.
  UINT8 RowPlusOne[IndexedTypeCount][IndexedSubTypeCount];
};

constexpr ConverterGrid BuildGrid() {
  ConverterGrid grid = {};
  // From the last row to the first, so that the first matching row wins.
  for (UINTN row = NodeConverterRowCount; row > 0; row--) {
    const NodeConverterRow& entry = NodeConverterTable[row - 1];
    // A later write to the same cell overwrites an earlier one, so walking backwards leaves the
    // lowest row number. Storing row rather than row - 1 keeps 0 free to mean an empty cell.
    grid.RowPlusOne[TypeSlot(entry.Type)][entry.SubType] = static_cast<UINT8>(row);
  }
  return grid;
}

constexpr bool EveryRowIndexed() {
  for (UINTN row = 0; row < NodeConverterRowCount; row++) {
    const NodeConverterRow& entry = NodeConverterTable[row];
    if (TypeSlot(entry.Type) == IndexedTypeCount || entry.SubType >= IndexedSubTypeCount) {
      return false;
    }
  }
  return true;
}
// A row outside the grid would make BuildGrid write outside RowPlusOne. This check rejects such a
// table at build time with a readable message.
static_assert(EveryRowIndexed(), "a converter row falls outside the lookup grid");

constexpr ConverterGrid Grid = BuildGrid();

}  // namespace

NodeConverter FindNodeConverter(UINT8 Type, UINT8 SubType) {
  const UINTN slot = TypeSlot(Type);
  // For example, the end-of-entire node (0x7F, 0xFF) has a type slot, but its subtype is not below
  // 32, so it has no converter.
  if (slot == IndexedTypeCount || SubType >= IndexedSubTypeCount) {
    return nullptr;
  }
  // For example, (0x02, 2) gives slot 1 and a cell value of 8, which is table row 7,
  // AcpiExNodeToText.
  const UINT8 row = Grid.RowPlusOne[slot][SubType];
  return row != 0 ? NodeConverterTable[row - 1].Converter : nullptr;
}

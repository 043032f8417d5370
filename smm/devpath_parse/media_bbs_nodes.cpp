// Media nodes (type 4) and the BIOS boot specification node (type 5).
#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

namespace {

// Disk type GUIDs of RAM disks (the same values name these ranges in the
// ACPI memory tables).
constexpr EFI_GUID VirtualDiskGuid = {0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID VirtualCdGuid = {0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID PersistentVirtualDiskGuid = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID PersistentVirtualCdGuid = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

// ParamValue64 writes 0 before anything else, so an absent or refused parameter stores eight zero
// bytes.
VOID StoreParam64(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, const CHAR16* Text) {
  UINT64 value;
  ParamValue64(Text, &value);
  StoreLe(Node, Offset, value, 8);
}

EFI_DEVICE_PATH_PROTOCOL* ParseGuidOnlyNode(CHAR16* Params, UINT8 SubType) {
  CHAR16* cursor = Params;
  // The node is 20 bytes: the 4-byte header and a 16-byte GUID at offset 4. Only the first
  // parameter is read, and any others are ignored.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(4, SubType, 20);
  if (node != nullptr) {
    StoreGuidParam(node, 4, TakeNextParam(&cursor));
  }
  return node;
}

constexpr NumberNodeLayout CdromLayout = {4, 2, 24, {{4, 4}, {8, 8}, {16, 8}}};
constexpr NumberNodeLayout OffsetLayout = {4, 8, 24, {{8, 8}, {16, 8}}};
// The node is 38 bytes: start at 4, end at 12, the 16-byte type GUID at 20 (stored by the caller)
// and the 2-byte instance at 36.
constexpr NumberNodeLayout RamDiskLayout = {4, 9, 38, {{4, 8}, {12, 8}, {36, 2}}};  // start, end, instance

// RAM disk whose type GUID follows the numbers in the text only when Type
// is absent.
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskWithType(CHAR16* Params, const EFI_GUID* Type) {
  // ParseNumberNode leaves Params just after the instance parameter, so the TakeNextParam below
  // reads the parameter that follows the three numbers.
  EFI_DEVICE_PATH_PROTOCOL* node = ParseNumberNode(&Params, RamDiskLayout);
  if (node == nullptr) {
    return nullptr;
  }
  // The fixed-type forms ignore any GUID written after the numbers.
  if (Type != nullptr) {
    StoreGuid(node, 20, *Type);
  } else {
    StoreGuidParam(node, 20, TakeNextParam(&Params));
  }
  return node;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseHdNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* partition = TakeNextParam(&cursor);
  const CHAR16* type = TakeNextParam(&cursor);
  const CHAR16* signature = TakeNextParam(&cursor);
  const CHAR16* start = TakeNextParam(&cursor);
  const CHAR16* size = TakeNextParam(&cursor);
  // The layout is: header 4, partition number 4 at 4, start at 8, size at 16, a 16-byte signature
  // at 24, the format at 40 and the signature type at 41.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(4, 1, 42);
  if (node == nullptr) {
    return nullptr;
  }
  StoreLe(node, 4, ParamValue(partition), 4);
  // Bytes 40 and 41: partition format (1 MBR, 2 GPT) and signature type.
  if (TextEquals(type, u"MBR")) {
    // Stored little-endian, 0x0101 writes 1 into both bytes 40 and 41. The MBR signature fills
    // only 4 of the 16 signature bytes, and the rest stay zero.
    StoreLe(node, 40, 0x0101, 2);
    StoreLe(node, 24, ParamValue(signature), 4);
  } else if (TextEquals(type, u"GPT")) {
    StoreLe(node, 40, 0x0202, 2);
    StoreGuidParam(node, 24, signature);
  } else {
    // For any other type text, byte 40 stays 0, the signature parameter is ignored and the
    // signature field stays zero.
    StoreLe(node, 41, ParamValue(type), 1);
  }
  StoreParam64(node, 8, start);
  StoreParam64(node, 16, size);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseCdromNode(CHAR16* Params) { return ParseNumberNode(&Params, CdromLayout); }

EFI_DEVICE_PATH_PROTOCOL* ParseMediaNode(CHAR16* Params) { return ParseGuidOnlyNode(Params, 5); }
EFI_DEVICE_PATH_PROTOCOL* ParseFvFileNode(CHAR16* Params) { return ParseGuidOnlyNode(Params, 6); }
EFI_DEVICE_PATH_PROTOCOL* ParseFvNode(CHAR16* Params) { return ParseGuidOnlyNode(Params, 7); }

EFI_DEVICE_PATH_PROTOCOL* ParseOffsetNode(CHAR16* Params) { return ParseNumberNode(&Params, OffsetLayout); }

EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(CHAR16* Params) { return ParseRamDiskWithType(Params, nullptr); }
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDiskNode(CHAR16* Params) {
  return ParseRamDiskWithType(Params, &VirtualDiskGuid);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCdNode(CHAR16* Params) { return ParseRamDiskWithType(Params, &VirtualCdGuid); }
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDiskNode(CHAR16* Params) {
  return ParseRamDiskWithType(Params, &PersistentVirtualDiskGuid);
}
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCdNode(CHAR16* Params) {
  return ParseRamDiskWithType(Params, &PersistentVirtualCdGuid);
}

EFI_DEVICE_PATH_PROTOCOL* ParseBbsNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* type = TakeNextParam(&cursor);
  const CHAR16* id = TakeNextParam(&cursor);
  const CHAR16* flags = TakeNextParam(&cursor);
  const UINTN idLength = NodeTextLength(id);
  // 9 is the header (4), the device type (2), the flags (2) and the id's terminator (1). For
  // example, id "ABC" gives a length of 12.
  const UINT16 length = FitNodeLength(9, idLength);
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(5, 1, length);
  if (node == nullptr) {
    return nullptr;
  }
  // A name's index plus one is its code: "Floppy" is 1 and "Network" is 6.
  constexpr const CHAR16* DeviceTypeNames[] = {u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network"};
  UINTN deviceType = 0;
  for (UINTN i = 0; i < sizeof(DeviceTypeNames) / sizeof(DeviceTypeNames[0]) && deviceType == 0; i++) {
    if (TextEquals(type, DeviceTypeNames[i])) {
      deviceType = i + 1;
    }
  }
  // A type text that matches no name, such as "0x80" or "7", is read as a number instead.
  if (deviceType == 0) {
    deviceType = ParamValue(type);
  }
  StoreLe(node, 4, deviceType, 2);
  StoreNarrowText(node, 8, id, idLength);  // the zero fill terminates it
  StoreLe(node, 6, ParamValue(flags), 2);
  return node;
}

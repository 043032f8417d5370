// Shared by the parsers of this folder: packed little- and big-endian field
// stores, the builder of nodes made of plain numbers, 8-bit string copies,
// the bounded text measure, and the parsers of the table entries.
#pragma once

#include "smm/devpath_parse/devpath_from_text.h"

// Node fields sit at any byte offset, so they are stored byte by byte.
inline VOID StoreLe(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINT64 Value, UINTN Bytes) {
  UINT8* at = reinterpret_cast<UINT8*>(Node) + Offset;
  for (UINTN i = 0; i < Bytes; i++) {
    at[i] = static_cast<UINT8>(Value >> (8 * i));
  }
}

// SCSI-style 8-byte arrays hold the number most significant byte first.
inline VOID StoreBe64(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINT64 Value) {
  UINT8* at = reinterpret_cast<UINT8*>(Node) + Offset;
  for (UINTN i = 0; i < 8; i++) {
    at[i] = static_cast<UINT8>(Value >> (8 * (7 - i)));
  }
}

inline UINT8* NodeBytes(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset) {
  return reinterpret_cast<UINT8*>(Node) + Offset;
}

// A field that the text gives as a plain number (read as ParamValue reads
// it), stored little-endian in Bytes bytes (1, 2, 4 or 8) at Offset; a
// wider value keeps only its low bytes.
struct NumberField {
  UINT8 Offset;
  UINT8 Bytes;
};

// A node whose parameters are plain numbers: its header, and its fields in
// the order the text gives them (which need not be the order in the node);
// unused entries, of 0 bytes, end the list.
constexpr UINTN MaxNumberFields = 3;
struct NumberNodeLayout {
  UINT8 Type;
  UINT8 SubType;
  UINT16 Length;
  NumberField Fields[MaxNumberFields];
};

// Node of Layout whose fields take the next parameters at *Cursor, one
// each: a missing parameter reads as 0, and *Cursor is left after the last
// one taken, so a caller can read on. NULL (nothing taken) when the pool
// refuses.
EFI_DEVICE_PATH_PROTOCOL* ParseNumberNode(CHAR16** Cursor, const NumberNodeLayout& Layout);

// GUID parameter into a packed field; a malformed GUID leaves it zero.
VOID StoreGuidParam(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, const CHAR16* Text);
VOID StoreGuid(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, const EFI_GUID& Guid);

// Characters of Text, reading no more than NodeTextLimit of them: every
// caller refuses text that long (even as hex digits, two per byte), since a
// node holding it could not state its Length.
constexpr UINTN NodeTextLimit = 2 * MaxDeviceNodeLength + 2;
UINTN NodeTextLength(const CHAR16* Text);

// Node length Fixed + Variable when it fits 16 bits, else 0 (refused).
inline UINT16 FitNodeLength(UINTN Fixed, UINTN Variable) {
  return Fixed + Variable <= MaxDeviceNodeLength ? static_cast<UINT16>(Fixed + Variable) : 0;
}

// Count characters of Text as 8-bit characters (low byte of each) at Offset.
VOID StoreNarrowText(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, const CHAR16* Text, UINTN Count);

// Whole-parameter keyword test.
bool TextEquals(const CHAR16* Text, const CHAR16* Keyword);

// Parsers of the table entries, grouped by the files that hold them.
#define DEVPATH_PARSER(name) EFI_DEVICE_PATH_PROTOCOL* name(CHAR16* Params)
// generic and vendor
DEVPATH_PARSER(ParsePathNode);
DEVPATH_PARSER(ParseHardwarePathNode);
DEVPATH_PARSER(ParseAcpiPathNode);
DEVPATH_PARSER(ParseMsgNode);
DEVPATH_PARSER(ParseMediaPathNode);
DEVPATH_PARSER(ParseBbsPathNode);
DEVPATH_PARSER(ParseVenHwNode);
DEVPATH_PARSER(ParseVenMsgNode);
DEVPATH_PARSER(ParseVenMediaNode);
// hardware and ACPI
DEVPATH_PARSER(ParsePciNode);
DEVPATH_PARSER(ParsePcCardNode);
DEVPATH_PARSER(ParseMemoryMappedNode);
DEVPATH_PARSER(ParseCtrlNode);
DEVPATH_PARSER(ParseBmcNode);
DEVPATH_PARSER(ParseAcpiNode);
DEVPATH_PARSER(ParsePciRootNode);
DEVPATH_PARSER(ParsePcieRootNode);
DEVPATH_PARSER(ParseFloppyNode);
DEVPATH_PARSER(ParseKeyboardNode);
DEVPATH_PARSER(ParseSerialNode);
DEVPATH_PARSER(ParseParallelPortNode);
DEVPATH_PARSER(ParseAcpiExNode);
DEVPATH_PARSER(ParseAcpiExpNode);
DEVPATH_PARSER(ParseAcpiAdrNode);
// messaging: storage, bus, serial
DEVPATH_PARSER(ParseAtaNode);
DEVPATH_PARSER(ParseScsiNode);
DEVPATH_PARSER(ParseFibreNode);
DEVPATH_PARSER(ParseFibreExNode);
DEVPATH_PARSER(ParseI1394Node);
DEVPATH_PARSER(ParseI2oNode);
DEVPATH_PARSER(ParseInfinibandNode);
DEVPATH_PARSER(ParseVenPcAnsiNode);
DEVPATH_PARSER(ParseVenVt100Node);
DEVPATH_PARSER(ParseVenVt100PlusNode);
DEVPATH_PARSER(ParseVenUtf8Node);
DEVPATH_PARSER(ParseDebugPortNode);
DEVPATH_PARSER(ParseUartFlowCtrlNode);
DEVPATH_PARSER(ParseSasNode);
DEVPATH_PARSER(ParseSasExNode);
DEVPATH_PARSER(ParseNvmeNode);
DEVPATH_PARSER(ParseUfsNode);
DEVPATH_PARSER(ParseSdNode);
DEVPATH_PARSER(ParseEmmcNode);
DEVPATH_PARSER(ParseUartNode);
DEVPATH_PARSER(ParseUnitNode);
DEVPATH_PARSER(ParseSataNode);
// USB
DEVPATH_PARSER(ParseUsbNode);
DEVPATH_PARSER(ParseUsbClassEntry);
DEVPATH_PARSER(ParseUsbAudioNode);
DEVPATH_PARSER(ParseUsbCdcControlNode);
DEVPATH_PARSER(ParseUsbHidNode);
DEVPATH_PARSER(ParseUsbImageNode);
DEVPATH_PARSER(ParseUsbPrinterNode);
DEVPATH_PARSER(ParseUsbMassStorageNode);
DEVPATH_PARSER(ParseUsbHubNode);
DEVPATH_PARSER(ParseUsbCdcDataNode);
DEVPATH_PARSER(ParseUsbSmartCardNode);
DEVPATH_PARSER(ParseUsbVideoNode);
DEVPATH_PARSER(ParseUsbDiagnosticNode);
DEVPATH_PARSER(ParseUsbWirelessNode);
DEVPATH_PARSER(ParseUsbDeviceFirmwareUpdateNode);
DEVPATH_PARSER(ParseUsbIrdaBridgeNode);
DEVPATH_PARSER(ParseUsbTestAndMeasurementNode);
DEVPATH_PARSER(ParseUsbWwidNode);
// messaging: network and wireless
DEVPATH_PARSER(ParseMacNode);
DEVPATH_PARSER(ParseIpv4Node);
DEVPATH_PARSER(ParseIpv6Node);
DEVPATH_PARSER(ParseIscsiNode);
DEVPATH_PARSER(ParseVlanNode);
DEVPATH_PARSER(ParseDnsNode);
DEVPATH_PARSER(ParseUriNode);
DEVPATH_PARSER(ParseBluetoothNode);
DEVPATH_PARSER(ParseWiFiNode);
DEVPATH_PARSER(ParseBluetoothLeNode);
// media and BIOS boot
DEVPATH_PARSER(ParseHdNode);
DEVPATH_PARSER(ParseCdromNode);
DEVPATH_PARSER(ParseMediaNode);
DEVPATH_PARSER(ParseFvNode);
DEVPATH_PARSER(ParseFvFileNode);
DEVPATH_PARSER(ParseOffsetNode);
DEVPATH_PARSER(ParseRamDiskNode);
DEVPATH_PARSER(ParseVirtualDiskNode);
DEVPATH_PARSER(ParseVirtualCdNode);
DEVPATH_PARSER(ParsePersistentVirtualDiskNode);
DEVPATH_PARSER(ParsePersistentVirtualCdNode);
DEVPATH_PARSER(ParseBbsNode);
#undef DEVPATH_PARSER

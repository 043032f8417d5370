// Device path to text: a growable UCS-2 text buffer, the converter of every
// known node kind reached through NodeConverterTable, and conversion of one
// node or of a whole device path.
//
// A node is the 4-byte header (Type, SubType, 16-bit little-endian Length
// including the header) followed by its fields, packed, at any alignment.
// Every routine here reads only the Length bytes of a node and never past the
// buffer it is given; a node too short for its fields prints in the generic
// form "HardwarePath(0x<sub>,<hex data>)" (or "AcpiPath", "Msg", "MediaPath",
// "BbsPath", and "Path(0x<type>,0x<sub>,<hex data>)" for other types), which
// the text-to-node side reads back into the same bytes.
#pragma once

#include "smm/base/pool_memory.h"
#include "smm/base/uefi_types.h"
#include "smm/print/format_engine.h"

// Growable UCS-2 text. Empty is {absent, 0, 0}; the owner releases Chars
// with PoolFree. Once a growth fails AppendFailed is set, the text is kept as
// it was and later appends do nothing.
struct TextBuffer {
  CHAR16* Chars;     // pool block: the text and its terminator
  UINTN CharCount;   // characters in use, terminator not counted
  UINTN Capacity;    // size of Chars in bytes
  BOOLEAN AppendFailed;
};

// Appends the text of Format and Args; returns Chars. When the text and its
// terminator do not fit, Chars first grows to room for the current text,
// twice the new text and two characters. A text of MaxTextLength characters
// or more, or a failed growth, appends nothing and sets AppendFailed; so does
// every append after that.
CHAR16* AppendTextList(TextBuffer* Text, const CHAR16* Format, FormatArgList Args);

// The same for a format the compiler has read (a string literal); any other
// format text is read as AppendTextList reads it.
CHAR16* AppendPlannedText(TextBuffer* Text, const FormatPlan& Format, FormatArgList Args);

template <typename... Args>
CHAR16* AppendText(TextBuffer* Text, const FormatPlan& Format, Args... Values) {
  const FormatArgs<Args...> list(Values...);
  return AppendPlannedText(Text, Format, list);
}

// Makes room for at least Chars more characters and the terminator without
// changing the text, growing at least to twice the current capacity so that a
// long run of appends copies the text only a logarithmic number of times.
// Sets AppendFailed when the pool refuses.
VOID TextBufferReserve(TextBuffer* Text, UINTN Chars);

// Appends the text of one node. Node points at max(4, Length) readable bytes,
// Length from its header; the node's Type and SubType match the converter's
// row. A node too short for the fields the converter reads prints in the
// generic form.
typedef VOID (*NodeConverter)(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

struct NodeConverterRow {
  UINT8 Type;
  UINT8 SubType;
  NodeConverter Converter;
};

// 49 rows and the all-zero row that ends the table.
constexpr UINTN NodeConverterRowCount = 49;
extern const NodeConverterRow NodeConverterTable[NodeConverterRowCount + 1];

struct NodeTypeNameRow {
  UINT8 Type;
  const CHAR16* Name;
};

// Names of the generic per-type forms, types 1 to 5, then {0, absent}.
extern const NodeTypeNameRow NodeTypeNameTable[6];

// Converter of (Type, SubType): the first matching row before the zero row;
// absent when there is none.
NodeConverter FindNodeConverter(UINT8 Type, UINT8 SubType);

// The generic form of a node: its subtype and its Length - 4 data bytes in
// hex (none for a Length below 4).
VOID AppendGenericNode(TextBuffer* Text, const VOID* Node);

// Device path types and the end node subtypes.
constexpr UINT8 HardwareDevicePathType = 0x01;
constexpr UINT8 AcpiDevicePathType = 0x02;
constexpr UINT8 MessagingDevicePathType = 0x03;
constexpr UINT8 MediaDevicePathType = 0x04;
constexpr UINT8 BbsDevicePathType = 0x05;
constexpr UINT8 EndDevicePathType = 0x7F;
constexpr UINT8 EndInstanceSubType = 0x01;
constexpr UINT8 EndEntireSubType = 0xFF;
constexpr UINTN DevicePathHeaderSize = 4;

// Converts the device path in the first Size bytes of Path. Nodes are joined
// with "/"; an end-of-instance node gives "," with no "/" on either side; the
// end-of-entire node ends the path (bytes after it are ignored). DisplayOnly
// asks for the short display forms, AllowShortcuts for the names of the known
// messaging vendor nodes.
//
// On success *Text is a pool block owned by the caller (release it with
// PoolFree). On failure *Text is absent and *BadOffset (when given) holds the
// byte offset of the fault; nothing past Size is read:
//   EFI_INVALID_PARAMETER  Text absent, or Path absent with a Size (offset
//                          0), or a node whose
//                          header does not fit in the bytes left, whose
//                          Length is below 4 or runs past Size;
//   EFI_NOT_FOUND          no end-of-entire node before Size (offset Size);
//   EFI_OUT_OF_RESOURCES   the pool refused (offset of the node being printed).
EFI_STATUS DevicePathToText(const VOID* Path, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                            CHAR16** Text, UINTN* BadOffset);

// Converts exactly one node: its Length must equal Size. A node kind without
// a converter, the end-of-entire node included, prints in the generic form.
// Statuses and *BadOffset as for DevicePathToText; a Size below 4 or a
// Length other than Size is EFI_INVALID_PARAMETER at offset 0.
EFI_STATUS DeviceNodeToText(const VOID* Node, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                            CHAR16** Text, UINTN* BadOffset);

// Converters, one per node kind (the vendor one serves hardware, messaging
// and media vendor nodes).
VOID PciNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID PcCardNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID MemoryMappedNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID VendorNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID ControllerNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID BmcNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID AcpiNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID AcpiExNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID AcpiAdrNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID AtapiNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID ScsiNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID FibreNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID FibreExNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID SasExNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID NvmeNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID UfsNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID SdNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID EmmcNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID I1394NodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID UsbNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID UsbWwidNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID LogicalUnitNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID UsbClassNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID SataNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID I2oNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID MacNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID Ipv4NodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID Ipv6NodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID InfinibandNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID UartNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID IscsiNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID VlanNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID DnsNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID UriNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID BluetoothNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID WiFiNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID BluetoothLeNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID HardDriveNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID CdromNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID MediaProtocolNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID FilePathNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID FvNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID FvFileNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID OffsetNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID RamDiskNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID BbsNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);
VOID EndInstanceNodeToText(TextBuffer*, const VOID*, BOOLEAN, BOOLEAN);

// Text to device path: the node parser table, the helpers every parser
// shares, the parsers that several names use, and whole-path parsing.
//
// A node parser takes the text between a node name's parentheses as a
// writable NUL-terminated parameter list, cuts it up in place and returns a
// zero-filled pool node (the caller owns it and releases it with PoolFree).
// Parsers report no errors: a malformed number, GUID or address leaves its
// field as the conversion leaves it (mostly 0). They return NULL only when
// the node cannot be allocated, when the text would make the node longer
// than a 16-bit Length can say, or for an empty DNS server list.
#pragma once

#include "smm/base/pool_memory.h"
#include "smm/base/uefi_types.h"

// Header of every device path node; the node's fields follow it, packed.
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];  // little-endian, whole node including this header
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

// Largest Length a node can carry.
constexpr UINTN MaxDeviceNodeLength = 0xFFFF;

// Node Length as stored (the field may sit at any address).
inline UINT16 DeviceNodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return static_cast<UINT16>(Node->Length[0] | (Node->Length[1] << 8));
}

typedef EFI_DEVICE_PATH_PROTOCOL* (*NodeParser)(CHAR16* Params);

struct NodeParserEntry {
  const CHAR16* Name;
  NodeParser Parser;
};

// The 86 node names in their fixed order, then an entry with both members
// null. Names are unique and compared exactly (case-sensitive).
constexpr UINTN NodeParserCount = 86;
extern const NodeParserEntry NodeParserTable[NodeParserCount + 1];

// Parser of the name Name[0 .. NameLength - 1]; NULL when the table has no
// such name.
NodeParser FindNodeParser(const CHAR16* Name, UINTN NameLength);

// ---------------------------------------------------------------------------
// Helpers shared by the parsers.

// Zero-filled pool node with its header set; NULL for a Length below 4 or
// when the pool refuses.
EFI_DEVICE_PATH_PROTOCOL* NewDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length);

// Next comma-separated parameter at *Cursor, terminated in place (the comma
// is overwritten). At the list's end it returns an empty text and leaves
// *Cursor there, so missing parameters read as empty.
CHAR16* TakeNextParam(CHAR16** Cursor);

// Number in a parameter: hexadecimal when its first character after spaces
// and zeros is "x" or "X", else decimal. No digits give 0, overflow all
// ones; absent or over-long text gives 0.
UINTN ParamValue(const CHAR16* Text);
VOID ParamValue64(const CHAR16* Text, UINT64* Value);

// Generic node of type Type: parameters subtype and hex data; odd final
// digit ignored, data with a non-hex character left zero.
EFI_DEVICE_PATH_PROTOCOL* ParseTypedNode(UINT8 Type, CHAR16* Params);

// Vendor-defined node (GUID, then hex data) of the given type and subtype.
// An odd final data digit is the high nibble of the last data byte;
// data with a non-hex character is left zero.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* Params, UINT8 Type, UINT8 SubType);

// Compressed EISA id of three letters and a hex product number ("PNP0A03"
// is 0x0A0341D0; letters are case-blind), or 0 for the text "0". Other text
// shorter than three letters is read only up to its terminator: missing
// letters and number count 0.
UINT32 ParseEisaId(const CHAR16* Text);

// ACPI node (2/1) with _HID PNP Product and _UID from the first parameter.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPnpNode(CHAR16* Params, UINT16 Product);

// What a USB class name fixes; the rest comes from the parameters.
struct UsbClassPreset {
  bool ClassFromText;
  UINT8 Class;
  bool SubClassFromText;
  UINT8 SubClass;
};
// USB Class node (3/15) from VID, PID, [class], [subclass], protocol.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(CHAR16* Params, const UsbClassPreset& Preset);

// IP protocol number: "UDP" 17, "TCP" 6, else the parameter as a number.
UINT16 ParseProtocolWord(const CHAR16* Text);

// ---------------------------------------------------------------------------
// Whole text device paths.

enum class PathTextFault : UINT8 {
  None,
  AbsentText,             // no text given
  TextTooLong,            // more than MaxTextLength characters
  UnbalancedParentheses,  // a ")" without its "(", or a "(" never closed
  NodeTooLong,            // a file path node longer than a Length can say
  NodeRefused,            // the node's parser built nothing: text too long
                          // for one node, an empty DNS list, or no memory
  OutOfResources,         // the pool refused a working or result block
  EndNodeInText,          // a generic node text builds an end-of-entire node
                          // (the path's own end node is added at its end)
};

struct PathTextError {
  PathTextFault Fault;
  UINTN Position;  // character index where the faulty node (or text) starts
};

// Binary device path of a UCS-2 text path: instances separated by top-level
// ",", nodes by top-level "/" (separators inside parentheses belong to the
// node), empty node texts skipped. "Name(params)" with a name of the table
// goes to its parser; any other node text becomes a file path node (4/4)
// holding the text. Instances end with end-of-instance nodes and the path
// with end-of-entire; a node text that builds an end-of-entire node itself
// is refused, since it would hide the nodes after it. Returns a pool block
// of *PathSize bytes (when given), or NULL with *Error (when given) saying
// why.
EFI_DEVICE_PATH_PROTOCOL* DevicePathFromText(const CHAR16* Text, UINTN* PathSize, PathTextError* Error);

// One node from its text, as one node of DevicePathFromText, without an end
// node. Top-level "," and "/" are part of the node's text.
EFI_DEVICE_PATH_PROTOCOL* DeviceNodeFromText(const CHAR16* Text, PathTextError* Error);

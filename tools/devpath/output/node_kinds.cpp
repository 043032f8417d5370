/*
 * Describes the known device-path node kinds in a table keyed by type and subtype; vendor subtypes
 * are further told apart by the 16-byte GUID at byte 4. Each entry carries a display name and the
 * offset, size and name of each field. FindNodeKind returns the first entry that matches a node,
 * and NodeKindName and NodeTypeName give the labels the node listings print. FixedLayoutSize
 * derives from a kind's fields how many bytes its fixed part covers. The table is built once, on
 * first use, and kinds are handed out as pointers into it.
 */
#include "tools/devpath/output/node_kinds.h"

#include <algorithm>
#include <cstring>

namespace devpath_tool {

namespace {

// Vendor GUIDs in the byte order the node stores them.
constexpr uint8_t PcAnsiGuid[] = {0x53, 0x47, 0xC1, 0xE0, 0xBE, 0xF9, 0xD2, 0x11,
                                  0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
constexpr uint8_t Vt100Guid[] = {0x65, 0x60, 0xA6, 0xDF, 0x19, 0xB4, 0xD3, 0x11,
                                 0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
constexpr uint8_t Vt100PlusGuid[] = {0x0B, 0xC7, 0xAE, 0x7B, 0xE0, 0x57, 0x76, 0x4C,
                                     0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43};
constexpr uint8_t VtUtf8Guid[] = {0xD6, 0xA0, 0x15, 0xAD, 0xEC, 0x8B, 0xCF, 0x4A,
                                  0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88};
constexpr uint8_t FlowControlGuid[] = {0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C,
                                       0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4};
constexpr uint8_t SasGuid[] = {0xB4, 0xDD, 0x87, 0xD4, 0x8B, 0x00, 0xD9, 0x11,
                               0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D};
constexpr uint8_t DebugPortGuid[] = {0xD2, 0xE8, 0xA4, 0xEB, 0x58, 0x38, 0xEC, 0x41,
                                     0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0};

// The layout shared by plain vendor nodes: a 16-byte GUID at offset 4, then data of any length up
// to the node's end.
const std::vector<NodeField> VendorFields = {{4, 16, "vendor GUID"}, {20, 0, "vendor data"}};
// A layout of only a 16-byte GUID at offset 4, used by the media kinds that name a protocol, file
// or volume.
std::vector<NodeField> GuidOnly(const char* Name) { return {{4, 16, Name}}; }

const std::vector<NodeKind>& Kinds() {
  // Order matters: FindNodeKind returns the first match, so each type 3, subtype 10 entry with a
  // GUID must stay ahead of the one with a null GUID, which then catches every other vendor GUID.
  // A field of size 0 runs to the node's end, so kinds with one have no fixed size.
  static const std::vector<NodeKind> kinds = {
      {1, 1, nullptr, "PCI", {{4, 1, "function"}, {5, 1, "device"}}},
      {1, 2, nullptr, "PC card", {{4, 1, "function number"}}},
      {1, 3, nullptr, "memory mapped", {{4, 4, "memory type"}, {8, 8, "start address"}, {16, 8, "end address"}}},
      {1, 4, nullptr, "vendor", VendorFields},
      {1, 5, nullptr, "controller", {{4, 4, "controller number"}}},
      {1, 6, nullptr, "BMC", {{4, 1, "interface type"}, {5, 8, "base address"}}},
      {2, 1, nullptr, "ACPI", {{4, 4, "_HID"}, {8, 4, "_UID"}}},
      {2,
       2,
       nullptr,
       "expanded ACPI",
       {{4, 4, "_HID"}, {8, 4, "_UID"}, {12, 4, "_CID"}, {16, 0, "_HID, _UID and _CID strings"}}},
      {2, 3, nullptr, "ACPI _ADR", {{4, 0, "_ADR values"}}},
      {3, 1, nullptr, "ATAPI", {{4, 1, "primary/secondary"}, {5, 1, "slave/master"}, {6, 2, "LUN"}}},
      {3, 2, nullptr, "SCSI", {{4, 2, "target id"}, {6, 2, "LUN"}}},
      {3, 3, nullptr, "Fibre Channel", {{4, 4, "reserved field"}, {8, 8, "world wide name"}, {16, 8, "LUN"}}},
      {3, 4, nullptr, "1394", {{4, 4, "reserved field"}, {8, 8, "GUID"}}},
      {3, 5, nullptr, "USB", {{4, 1, "parent port"}, {5, 1, "interface"}}},
      {3, 6, nullptr, "I2O", {{4, 4, "target id"}}},
      {3,
       9,
       nullptr,
       "InfiniBand",
       {{4, 4, "resource flags"},
        {8, 16, "port GID"},
        {24, 8, "service id"},
        {32, 8, "target port id"},
        {40, 8, "device id"}}},
      {3, 10, PcAnsiGuid, "vendor: PC-ANSI terminal", VendorFields},
      {3, 10, Vt100Guid, "vendor: VT-100 terminal", VendorFields},
      {3, 10, Vt100PlusGuid, "vendor: VT-100+ terminal", VendorFields},
      {3, 10, VtUtf8Guid, "vendor: VT-UTF8 terminal", VendorFields},
      {3, 10, DebugPortGuid, "vendor: debug port", VendorFields},
      {3,
       10,
       FlowControlGuid,
       "vendor: UART flow control",
       {{4, 16, "vendor GUID"}, {20, 4, "flow control map"}, {24, 0, "bytes after the flow control map"}}},
      {3,
       10,
       SasGuid,
       "vendor: SAS",
       {{4, 16, "vendor GUID"},
        {20, 4, "reserved field"},
        {24, 8, "SAS address"},
        {32, 8, "LUN"},
        {40, 2, "device and topology info"},
        {42, 2, "relative target port"},
        {44, 0, "bytes after the SAS fields"}}},
      {3, 10, nullptr, "vendor", VendorFields},
      {3, 11, nullptr, "MAC address", {{4, 32, "MAC address"}, {36, 1, "interface type"}}},
      {3,
       12,
       nullptr,
       "IPv4",
       {{4, 4, "local address"},
        {8, 4, "remote address"},
        {12, 2, "local port"},
        {14, 2, "remote port"},
        {16, 2, "protocol"},
        {18, 1, "static address flag"},
        {19, 4, "gateway"},
        {23, 4, "subnet mask"}}},
      {3,
       13,
       nullptr,
       "IPv6",
       {{4, 16, "local address"},
        {20, 16, "remote address"},
        {36, 2, "local port"},
        {38, 2, "remote port"},
        {40, 2, "protocol"},
        {42, 1, "address origin"},
        {43, 1, "prefix length"},
        {44, 16, "gateway"}}},
      {3,
       14,
       nullptr,
       "UART",
       {{4, 4, "reserved field"}, {8, 8, "baud rate"}, {16, 1, "data bits"}, {17, 1, "parity"}, {18, 1, "stop bits"}}},
      {3,
       15,
       nullptr,
       "USB class",
       {{4, 2, "vendor id"}, {6, 2, "product id"}, {8, 1, "class"}, {9, 1, "subclass"}, {10, 1, "protocol"}}},
      {3,
       16,
       nullptr,
       "USB WWID",
       {{4, 2, "interface number"}, {6, 2, "vendor id"}, {8, 2, "product id"}, {10, 0, "serial number"}}},
      {3, 17, nullptr, "logical unit", {{4, 1, "LUN"}}},
      {3, 18, nullptr, "SATA", {{4, 2, "HBA port"}, {6, 2, "port multiplier port"}, {8, 2, "LUN"}}},
      {3,
       19,
       nullptr,
       "iSCSI",
       {{4, 2, "network protocol"},
        {6, 2, "login options"},
        {8, 8, "LUN"},
        {16, 2, "portal group tag"},
        {18, 0, "target name"}}},
      {3, 20, nullptr, "VLAN", {{4, 2, "VLAN id"}}},
      {3, 21, nullptr, "Fibre Channel Ex", {{4, 4, "reserved field"}, {8, 8, "world wide name"}, {16, 8, "LUN"}}},
      {3,
       22,
       nullptr,
       "SAS Ex",
       {{4, 8, "SAS address"}, {12, 8, "LUN"}, {20, 2, "device and topology info"}, {22, 2, "relative target port"}}},
      {3, 23, nullptr, "NVMe namespace", {{4, 4, "namespace id"}, {8, 8, "EUI-64"}}},
      {3, 24, nullptr, "URI", {{4, 0, "URI"}}},
      {3, 25, nullptr, "UFS", {{4, 1, "target id"}, {5, 1, "LUN"}}},
      {3, 26, nullptr, "SD", {{4, 1, "slot number"}}},
      {3, 27, nullptr, "Bluetooth", {{4, 6, "device address"}}},
      {3, 28, nullptr, "Wi-Fi", {{4, 32, "SSID"}}},
      {3, 29, nullptr, "eMMC", {{4, 1, "slot number"}}},
      {3, 30, nullptr, "Bluetooth LE", {{4, 6, "device address"}, {10, 1, "address type"}}},
      {3, 31, nullptr, "DNS", {{4, 1, "IPv6 flag"}, {5, 0, "server addresses"}}},
      {4,
       1,
       nullptr,
       "hard drive",
       {{4, 4, "partition number"},
        {8, 8, "partition start"},
        {16, 8, "partition size"},
        {24, 16, "signature"},
        {40, 1, "partition format"},
        {41, 1, "signature type"}}},
      {4, 2, nullptr, "CD-ROM", {{4, 4, "boot entry"}, {8, 8, "partition start"}, {16, 8, "partition size"}}},
      {4, 3, nullptr, "vendor", VendorFields},
      {4, 4, nullptr, "file path", {{4, 0, "path name"}}},
      {4, 5, nullptr, "media protocol", GuidOnly("protocol GUID")},
      {4, 6, nullptr, "firmware file", GuidOnly("file name GUID")},
      {4, 7, nullptr, "firmware volume", GuidOnly("volume name GUID")},
      {4,
       8,
       nullptr,
       "relative offset range",
       {{4, 4, "reserved field"}, {8, 8, "starting offset"}, {16, 8, "ending offset"}}},
      {4,
       9,
       nullptr,
       "RAM disk",
       {{4, 8, "starting address"}, {12, 8, "ending address"}, {20, 16, "disk type GUID"}, {36, 2, "disk instance"}}},
      {5, 1, nullptr, "BIOS boot", {{4, 2, "device type"}, {6, 2, "status flag"}, {8, 0, "description"}}},
      {0x7F, 0x01, nullptr, "end of instance", {{4, 0, "data of the end-of-instance node"}}},
      {0x7F, 0xFF, nullptr, "end of entire path", {{4, 0, "data of the end node"}}},
  };
  // The static table outlives every call, so the pointers FindNodeKind returns stay valid.
  return kinds;
}

}  // namespace

// Only the six types listed have names; any other byte, 0 included, gives "unknown".
std::string NodeTypeName(uint8_t Type) {
  switch (Type) {
    case 1:
      return "Hardware";
    case 2:
      return "ACPI";
    case 3:
      return "Messaging";
    case 4:
      return "Media";
    case 5:
      return "BIOS boot";
    case 0x7F:
      return "End";
    default:
      return "unknown";
  }
}

const NodeKind* FindNodeKind(const uint8_t* Node, size_t Length) {
  for (const NodeKind& kind : Kinds()) {
    if (kind.Type != Node[0] || kind.SubType != Node[1]) {
      continue;
    }
    // A kind without a GUID matches on type and subtype alone. A GUID kind also needs at least 20
    // bytes, so that bytes 4 to 19 exist, and those 16 bytes must equal its GUID. A vendor node
    // shorter than 20 bytes thus falls through to the null-GUID entry.
    if (kind.VendorGuid == nullptr || (Length >= 20 && std::memcmp(Node + 4, kind.VendorGuid, 16) == 0)) {
      return &kind;
    }
  }
  // No entry has this type and subtype, so the node has no kind.
  return nullptr;
}

std::string NodeKindName(const uint8_t* Node, size_t Length) {
  const NodeKind* kind = FindNodeKind(Node, Length);
  // Nodes without a kind are named "unknown", as unnamed types are.
  return kind != nullptr ? kind->Name : "unknown";
}

size_t FixedLayoutSize(const NodeKind& Kind) {
  // Starting at 4 means a kind with no fields still covers the 4 bytes that come before every
  // field.
  size_t end = 4;
  for (const NodeField& field : Kind.Fields) {
    if (field.Size == 0) {
      return 0;
    }
    // The largest field end wins, not the last field's. PCI has fields ending at 5 and 6, giving
    // 6; IPv4 ends with a 4-byte field at 23, giving 27; any kind with a size-0 field, such as
    // vendor, gives 0.
    end = std::max<size_t>(end, field.Offset + field.Size);
  }
  return end;
}

}  // namespace devpath_tool

/*
 * Converts network-related messaging nodes to text. Each converter first asks NodeHasLayout
 * whether the node is long enough for its fixed fields, then reads fields at fixed offsets and
 * appends the pieces in order. Shared helpers print IPv4 and IPv6 addresses and the transport
 * protocol, so the IP and DNS forms match. Optional trailing fields are chosen by the node's exact
 * Length, and text fields are bounded by the node's end.
 */
#include "smm/devpath_text/node_fields.h"

namespace {

constexpr UINT16 TcpProtocol = 6;
constexpr UINT16 UdpProtocol = 17;

// Interface types 0 and 1 (Ethernet) use 6 of the 32 address bytes.
constexpr UINTN EthernetAddressBytes = 6;
constexpr UINTN MacAddressFieldBytes = 32;

// These are the lengths of the forms that carry the gateway fields. Any other Length at or above
// the minimum prints without them.
constexpr UINTN Ipv4LengthWithGateway = 27;
constexpr UINTN Ipv6LengthWithGateway = 60;

VOID AppendIpv4Address(TextBuffer* Text, const UINT8* Address) {
  AppendText(Text, u"%d.%d.%d.%d", Address[0], Address[1], Address[2], Address[3]);
}

// Eight groups of four digits, never shortened.
VOID AppendIpv6Address(TextBuffer* Text, const UINT8* A) {
  AppendText(Text, u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", A[0], A[1], A[2],
             A[3], A[4], A[5], A[6], A[7], A[8], A[9], A[10], A[11], A[12], A[13], A[14], A[15]);
}

// Protocols 6 and 17 print by name; any other number prints in hex, for example 132 as 0x84.
VOID AppendProtocol(TextBuffer* Text, UINT16 Protocol) {
  if (Protocol == TcpProtocol) {
    AppendText(Text, u"TCP");
  } else if (Protocol == UdpProtocol) {
    AppendText(Text, u"UDP");
  } else {
    AppendText(Text, u"0x%x", Protocol);
  }
}

}  // namespace

VOID MacNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 37)) {
    return;
  }
  const UINT8 ifType = ReadU8(Node, 36);
  AppendText(Text, u"MAC(");
  // Interface types above 1 print the whole 32-byte address field.
  AppendHexBytes(Text, NodeBytes(Node) + 4, ifType <= 1 ? EthernetAddressBytes : MacAddressFieldBytes);
  AppendText(Text, u",0x%x)", ifType);
}

// Local 4, remote 8, ports 12 and 14 (not printed), protocol 16, static 18;
// gateway 19 and mask 23 in the 27-byte form only.
VOID Ipv4NodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 19)) {
    return;
  }
  const UINT8* node = NodeBytes(Node);
  AppendText(Text, u"IPv4(");
  // The display form shows only the remote address at 8. The full form adds the protocol, the
  // origin and the local address at 4.
  AppendIpv4Address(Text, node + 8);
  if (!DisplayOnly) {
    AppendText(Text, u",");
    AppendProtocol(Text, ReadU16(Node, 16));
    AppendText(Text, u",%s,", node[18] != 0 ? u"Static" : u"DHCP");
    AppendIpv4Address(Text, node + 4);
    // The Length must be exactly 27. A 19-byte node, or one of any other longer length, leaves out
    // the gateway and mask.
    if (NodeLength(Node) == Ipv4LengthWithGateway) {
      AppendText(Text, u",");
      AppendIpv4Address(Text, node + 19);
      AppendText(Text, u",");
      AppendIpv4Address(Text, node + 23);
    }
  }
  AppendText(Text, u")");
}

// Local 4, remote 20, ports 36 and 38, protocol 40, origin 42; prefix length
// 43 and gateway 44 in the 60-byte form only.
VOID Ipv6NodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 43)) {
    return;
  }
  const UINT8* node = NodeBytes(Node);
  AppendText(Text, u"IPv6(");
  AppendIpv6Address(Text, node + 20);
  if (!DisplayOnly) {
    AppendText(Text, u",");
    AppendProtocol(Text, ReadU16(Node, 40));
    const UINT8 origin = node[42];
    // Origin 0 prints Static and 1 prints StatelessAutoConfigure. Every other value, not only 2,
    // prints StatefulAutoConfigure.
    AppendText(Text, origin == 0   ? u",Static,"
                     : origin == 1 ? u",StatelessAutoConfigure,"
                                   : u",StatefulAutoConfigure,");
    AppendIpv6Address(Text, node + 4);
    if (NodeLength(Node) == Ipv6LengthWithGateway) {
      AppendText(Text, u",0x%x,", node[43]);
      AppendIpv6Address(Text, node + 44);
    }
  }
  AppendText(Text, u")");
}

VOID InfinibandNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 48)) {
    AppendText(Text, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", ReadU32(Node, 4), NodeBytes(Node) + 8,
               ReadU64(Node, 24), ReadU64(Node, 32), ReadU64(Node, 40));
  }
}

namespace {
// Indexed by the parity byte, 0 to 5. The string's terminator is never selected, because parity
// must be below 6.
constexpr CHAR16 ParityLetters[] = u"DNEOMS";
constexpr const CHAR16* StopBitTexts[] = {u"D)", u"1)", u"1.5)", u"2)"};
}  // namespace

VOID UartNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 19)) {
    return;
  }
  const UINT64 baud = ReadU64(Node, 8);
  const UINT8 dataBits = ReadU8(Node, 16);
  const UINT8 parity = ReadU8(Node, 17);
  const UINT8 stopBits = ReadU8(Node, 18);
  // A zero baud rate or a zero data bit count prints DEFAULT.
  if (baud == 0) {
    AppendText(Text, u"Uart(DEFAULT,");
  } else {
    AppendText(Text, u"Uart(%lu,", baud);  // unsigned: no rate prints negative
  }
  if (dataBits == 0) {
    AppendText(Text, u"DEFAULT,");
  } else {
    AppendText(Text, u"%d,", dataBits);
  }
  AppendText(Text, u"%c,", parity < 6 ? ParityLetters[parity] : u'x');
  // Each stop-bit text includes the closing parenthesis. A code of 4 or more prints "x)".
  AppendText(Text, stopBits < 4 ? StopBitTexts[stopBits] : u"x)");
}

// Protocol 4, login options 6, LUN bytes 8, portal group tag 16, target
// name from 18 to the node's end (printed up to its terminator, if any).
VOID IscsiNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 18)) {
    return;
  }
  const UINT16 options = ReadU16(Node, 6);
  // For example, a 30-byte node allows at most 12 name bytes.
  const UINTN nameChars = BoundedAsciiLength(NodeBytes(Node) + 18, NodeLength(Node) - 18);
  // The printed order differs from the stored order: target name, then portal group tag, then the
  // 8 LUN bytes in hex after the 0x prefix.
  AppendText(Text, u"iSCSI(%.*a,0x%x,0x", nameChars, NodeBytes(Node) + 18, ReadU16(Node, 16));
  AppendHexBytes(Text, NodeBytes(Node) + 8, 8);
  AppendText(Text, u",%s,", (options & 0x0002) != 0 ? u"CRC32C" : u"None");
  AppendText(Text, u"%s,", (options & 0x0008) != 0 ? u"CRC32C" : u"None");
  // Bit 0x0800 takes precedence over 0x1000: with it set, authentication prints None whatever
  // 0x1000 holds. With neither bit set, it prints CHAP_BI.
  AppendText(Text, u"%s,", (options & 0x0800) != 0   ? u"None"
                           : (options & 0x1000) != 0 ? u"CHAP_UNI"
                                                     : u"CHAP_BI");
  AppendText(Text, u"%s)", ReadU16(Node, 4) == 0 ? u"TCP" : u"reserved");
}

VOID VlanNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 6)) {
    AppendText(Text, u"Vlan(%d)", ReadU16(Node, 4));
  }
}

// Whole 16-byte address slots after the IsIPv6 byte; a partial slot is ignored.
VOID DnsNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 5)) {
    return;
  }
  const bool ipv6 = ReadU8(Node, 4) != 0;
  // Each slot is 16 bytes even for IPv4, whose address is the first 4 bytes of the slot. A Length
  // of 40 gives (40 - 5) / 16 = 2 addresses, and a Length of 5 gives "Dns()".
  const UINTN count = (NodeLength(Node) - 5) / 16;
  AppendText(Text, u"Dns(");
  for (UINTN i = 0; i < count; i++) {
    if (i > 0) {
      AppendText(Text, u",");
    }
    const UINT8* address = NodeBytes(Node) + 5 + 16 * i;
    if (ipv6) {
      AppendIpv6Address(Text, address);
    } else {
      AppendIpv4Address(Text, address);
    }
  }
  AppendText(Text, u")");
}

// The URI fills the node after the header, unterminated.
VOID UriNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 4)) {
    const UINT8* uri = NodeBytes(Node) + 4;
    AppendText(Text, u"Uri(%.*a)", BoundedAsciiLength(uri, NodeLength(Node) - 4), uri);
  }
}

VOID BluetoothNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 10)) {
    return;
  }
  const UINT8* a = NodeBytes(Node) + 4;
  AppendText(Text, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", a[0], a[1], a[2], a[3], a[4], a[5]);
}

// The 32-byte SSID ends at its first zero byte or after all 32.
VOID WiFiNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 36)) {
    const UINT8* ssid = NodeBytes(Node) + 4;
    // The bound is the fixed 32-byte field, not Length. NodeHasLayout has already checked that
    // those 36 bytes are present.
    AppendText(Text, u"Wi-Fi(%.*a)", BoundedAsciiLength(ssid, 32), ssid);
  }
}

VOID BluetoothLeNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 11)) {
    return;
  }
  const UINT8* a = NodeBytes(Node) + 4;
  // Prints the six address bytes in stored order, then the address type byte at 10.
  AppendText(Text, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

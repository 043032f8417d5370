// Messaging nodes (type 3) of network attachments and wireless links.
#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

// The keywords match case-sensitively, so "udp" falls through to ParamValue and reads as 0. A
// numeric value keeps only its low 16 bits.
UINT16 ParseProtocolWord(const CHAR16* Text) {
  if (TextEquals(Text, u"UDP")) {
    return 17;
  }
  if (TextEquals(Text, u"TCP")) {
    return 6;
  }
  return static_cast<UINT16>(ParamValue(Text));
}

EFI_DEVICE_PATH_PROTOCOL* ParseMacNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* address = TakeNextParam(&cursor);
  const CHAR16* ifType = TakeNextParam(&cursor);
  // The node is 37 bytes: a 32-byte address field at 4 and the interface type at 36.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 11, 37);
  if (node != nullptr) {
    const UINT8 type = static_cast<UINT8>(ParamValue(ifType));
    StoreLe(node, 36, type, 1);
    // Ethernet-like interfaces (types 0 and 1) have 6-byte addresses; any
    // other type fills the whole 32-byte field.
    const UINTN digits = type <= 1 ? 12 : 64;
    // For type 1, 12 digits give a 6-byte address. Any other type reads 64 digits for the full 32
    // bytes.
    ParseHexBytes(address, digits, NodeBytes(node, 4), 32);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIpv4Node(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* remoteIp = TakeNextParam(&cursor);
  const CHAR16* protocol = TakeNextParam(&cursor);
  const CHAR16* type = TakeNextParam(&cursor);
  const CHAR16* localIp = TakeNextParam(&cursor);
  const CHAR16* gatewayIp = TakeNextParam(&cursor);
  const CHAR16* subnetMask = TakeNextParam(&cursor);
  // The node is 27 bytes: local address at 4, remote address at 8, protocol at 16, the static flag
  // at 18, gateway at 19 and mask at 23. This parser leaves bytes 12 to 15 zero.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 12, 27);
  if (node == nullptr) {
    return nullptr;
  }
  // The text gives the remote address first, but it is stored after the local one, at offset 8.
  ParseIpv4Text(remoteIp, NodeBytes(node, 8));
  StoreLe(node, 16, ParseProtocolWord(protocol), 2);
  // Any text other than exactly "Static", including an empty one, stores 0.
  StoreLe(node, 18, TextEquals(type, u"Static") ? 1 : 0, 1);
  ParseIpv4Text(localIp, NodeBytes(node, 4));
  // Gateway and mask only make sense together.
  if (gatewayIp[0] != 0 && subnetMask[0] != 0) {
    ParseIpv4Text(gatewayIp, NodeBytes(node, 19));
    ParseIpv4Text(subnetMask, NodeBytes(node, 23));
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIpv6Node(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* remoteIp = TakeNextParam(&cursor);
  const CHAR16* protocol = TakeNextParam(&cursor);
  const CHAR16* origin = TakeNextParam(&cursor);
  const CHAR16* localIp = TakeNextParam(&cursor);
  const CHAR16* prefixLength = TakeNextParam(&cursor);
  const CHAR16* gatewayIp = TakeNextParam(&cursor);
  // The node is 60 bytes: local address at 4, remote address at 20, protocol at 40, origin at 42,
  // prefix length at 43 and gateway at 44. Bytes 36 to 39 stay zero.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 13, 60);
  if (node == nullptr) {
    return nullptr;
  }
  ParseIpv6Text(remoteIp, NodeBytes(node, 20));
  StoreLe(node, 40, ParseProtocolWord(protocol), 2);
  // "Static" gives 0, "StatelessAutoConfigure" gives 1, and any other text, empty included, gives
  // 2.
  const UINT8 originValue = TextEquals(origin, u"Static") ? 0 : TextEquals(origin, u"StatelessAutoConfigure") ? 1 : 2;
  StoreLe(node, 42, originValue, 1);
  ParseIpv6Text(localIp, NodeBytes(node, 4));
  // The prefix length is stored only together with a gateway, so a prefix without a gateway is
  // dropped.
  if (gatewayIp[0] != 0 && prefixLength[0] != 0) {
    ParseIpv6Text(gatewayIp, NodeBytes(node, 44));
    StoreLe(node, 43, ParamValue(prefixLength), 1);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIscsiNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* targetName = TakeNextParam(&cursor);
  const CHAR16* portalGroup = TakeNextParam(&cursor);
  const CHAR16* lun = TakeNextParam(&cursor);
  const CHAR16* headerDigest = TakeNextParam(&cursor);
  const CHAR16* dataDigest = TakeNextParam(&cursor);
  const CHAR16* authentication = TakeNextParam(&cursor);
  const CHAR16* protocol = TakeNextParam(&cursor);
  const UINTN nameLength = NodeTextLength(targetName);
  // 19 covers the header, protocol (4), options (6), LUN (8 to 15), portal group (16) and the
  // name's terminator. For example, a 5-character target name gives a length of 24.
  const UINT16 length = FitNodeLength(19, nameLength);
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 19, length);
  if (node == nullptr) {
    return nullptr;
  }
  StoreNarrowText(node, 18, targetName, nameLength);  // the zero fill terminates it
  StoreLe(node, 16, ParamValue(portalGroup), 2);
  UINT64 lunValue;
  ParamValue64(lun, &lunValue);
  // The LUN is stored most significant byte first: a LUN of 1 ends up in byte 15, with bytes 8 to
  // 14 zero.
  StoreBe64(node, 8, lunValue);
  // Login options: CRC32C header digest, CRC32C data digest, no
  // authentication, one-way CHAP.
  UINT16 options = 0;
  if (TextEquals(headerDigest, u"CRC32C")) {
    options |= 0x0002;
  }
  if (TextEquals(dataDigest, u"CRC32C")) {
    options |= 0x0008;
  }
  // An authentication text other than these two leaves both 0x0800 and 0x1000 clear.
  if (TextEquals(authentication, u"None")) {
    options |= 0x0800;
  }
  if (TextEquals(authentication, u"CHAP_UNI")) {
    options |= 0x1000;
  }
  StoreLe(node, 6, options, 2);
  // An empty protocol text or "TCP" stores 0, and any other text stores 1.
  StoreLe(node, 4, protocol[0] == 0 || TextEquals(protocol, u"TCP") ? 0 : 1, 2);
  return node;
}

namespace {

// The VLAN node is 6 bytes, with one 2-byte number at offset 4.
constexpr NumberNodeLayout VlanLayout = {3, 20, 6, {{4, 2}}};

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseVlanNode(CHAR16* Params) { return ParseNumberNode(&Params, VlanLayout); }

EFI_DEVICE_PATH_PROTOCOL* ParseDnsNode(CHAR16* Params) {
  // Pieces as the parameter walk would take them: one per comma, and one
  // more unless the list ends right after a comma. The list is only read
  // here, so it needs no working copy.
  UINTN count = 0;
  bool isIpv6 = false;
  bool familySeen = false;
  const CHAR16* p = Params;
  for (; *p != 0; p++) {
    if (*p == u',') {
      count++;
    } else if (!familySeen && (*p == u'.' || *p == u':')) {
      familySeen = true;
      isIpv6 = *p == u':';
    }
  }
  // "a,b" has one comma plus the last piece, giving 2. "a,b," also gives 2, and an empty list
  // gives 0, which is refused.
  if (p != Params && p[-1] != u',') {
    count++;
  }
  if (count == 0) {
    return nullptr;
  }
  // Each address takes a 16-byte slot even for IPv4, after the header and the family byte. Two
  // addresses give 5 + 32 = 37.
  const UINT16 length = FitNodeLength(5, 16 * count);
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 31, length);
  if (node == nullptr) {
    return nullptr;
  }
  StoreLe(node, 4, isIpv6 ? 1 : 0, 1);
  // Splitting starts only after counting, because TakeNextParam writes NULs into Params.
  CHAR16* cursor = Params;
  for (UINTN i = 0; i < count; i++) {
    const CHAR16* address = TakeNextParam(&cursor);
    UINT8* slot = NodeBytes(node, 5 + 16 * i);
    if (isIpv6) {
      ParseIpv6Text(address, slot);
    } else {
      ParseIpv4Text(address, slot);
    }
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUriNode(CHAR16* Params) {
  // A URI the node cannot hold is refused like any other text too long for
  // its node; cutting it would point somewhere else.
  const UINTN count = WideStrLength(Params, MaxDeviceNodeLength - 4 + 1);
  const UINT16 length = FitNodeLength(4, count);
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 24, length);
  if (node != nullptr) {
    StoreNarrowText(node, 4, Params, count);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  // The node is 10 bytes: a 6-byte address at offset 4, read from 12 hex digits.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 27, 10);
  if (node != nullptr) {
    ParseHexBytes(TakeNextParam(&cursor), 12, NodeBytes(node, 4), 6);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLeNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* address = TakeNextParam(&cursor);
  const CHAR16* addressType = TakeNextParam(&cursor);
  // The node is 11 bytes: the 6-byte address at 4 and the address type byte at 10.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 30, 11);
  if (node != nullptr) {
    ParseHexBytes(address, 12, NodeBytes(node, 4), 6);
    StoreLe(node, 10, ParamValue(addressType), 1);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseWiFiNode(CHAR16* Params) {
  constexpr UINTN SsidBytes = 32;
  CHAR16* cursor = Params;
  CHAR16* ssid = TakeNextParam(&cursor);
  const UINTN count = WideStrLength(ssid, SsidBytes);
  // This writes into the caller's parameter text. A 40-character SSID keeps its first 32
  // characters.
  ssid[count] = 0;  // a longer SSID is cut at the field's size
  // The node is 36 bytes. A 32-character SSID fills the field completely and leaves no zero byte
  // after it.
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 28, 4 + SsidBytes);
  if (node != nullptr) {
    StoreNarrowText(node, 4, ssid, count);
  }
  return node;
}

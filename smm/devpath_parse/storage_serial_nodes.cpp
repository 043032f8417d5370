// Messaging nodes (type 3) of storage buses, serial lines and terminals.
#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

namespace {

// Vendor GUIDs of the messaging vendor nodes that have names of their own.
constexpr EFI_GUID PcAnsiGuid = {0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID Vt100Guid = {0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID Vt100PlusGuid = {0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
constexpr EFI_GUID VtUtf8Guid = {0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
constexpr EFI_GUID DebugPortGuid = {0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};
constexpr EFI_GUID UartFlowControlGuid = {0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
constexpr EFI_GUID SasGuid = {0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};

// Messaging vendor node (type 3, subtype 10) with the GUID from byte 4. A Length of 20 is exactly
// header plus GUID; longer callers fill the bytes from 20 on themselves.
EFI_DEVICE_PATH_PROTOCOL* NewVendorMessagingNode(const EFI_GUID& Guid, UINT16 Length) {
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 10, Length);
  if (node != nullptr) {
    StoreGuid(node, 4, Guid);
  }
  return node;
}

// These pair with the NewDeviceNode calls below: type 3, a subtype, the node's byte length, then
// an offset and byte width per number parameter. Fibre's two 8-byte fields at 8 and 16 end at its
// length of 24.
constexpr NumberNodeLayout ScsiLayout = {3, 2, 8, {{4, 2}, {6, 2}}};
constexpr NumberNodeLayout FibreLayout = {3, 3, 24, {{8, 8}, {16, 8}}};
constexpr NumberNodeLayout I2oLayout = {3, 6, 8, {{4, 4}}};
// The service, target port and device ids that follow the flags and the GID.
constexpr NumberNodeLayout InfinibandIdsLayout = {3, 9, 48, {{24, 8}, {32, 8}, {40, 8}}};
constexpr NumberNodeLayout UnitLayout = {3, 17, 5, {{4, 1}}};
constexpr NumberNodeLayout UfsLayout = {3, 25, 6, {{4, 1}, {5, 1}}};
constexpr NumberNodeLayout SdLayout = {3, 26, 5, {{4, 1}}};
constexpr NumberNodeLayout EmmcLayout = {3, 29, 5, {{4, 1}}};

// Keyword value, or the parameter as a number when no keyword matches.
struct Keyword {
  const CHAR16* Text;
  UINTN Value;
};
// N is deduced from the braced list at each call. Keywords are tried in order with TextEquals and
// the first match wins. Example: "Secondary" gives 1, while "3" matches no keyword and goes
// through ParamValue.
template <UINTN N>
UINTN KeywordOrValue(const CHAR16* Text, const Keyword (&Keywords)[N]) {
  for (const Keyword& keyword : Keywords) {
    if (TextEquals(Text, keyword.Text)) {
      return keyword.Value;
    }
  }
  return ParamValue(Text);
}

// SAS device and topology information from its four text fields.
UINT16 SasTopologyInfo(const CHAR16* SasSata, const CHAR16* Location, const CHAR16* Connect,
                       const CHAR16* DriveBay) {
  // "NoTopology" gives 0 and leaves Location, Connect and DriveBay unread.
  if (TextEquals(SasSata, u"NoTopology")) {
    return 0;
  }
  const bool sata = TextEquals(SasSata, u"SATA");
  // Neither "SAS" nor "SATA": the field itself is taken as the whole topology word, and the other
  // three fields are ignored.
  if (!sata && !TextEquals(SasSata, u"SAS")) {
    return static_cast<UINT16>(ParamValue(SasSata));
  }
  UINT16 info = 0;
  const UINT16 bay = static_cast<UINT16>(ParamValue(DriveBay));
  // Bay 0 sets 0x1. Otherwise 0x2 is set, with the bay minus one in bits 8 to 15. Example:
  // DriveBay "3" gives 0x2 | 2 << 8 = 0x0202.
  if (bay == 0) {
    info = 0x1;  // only the low byte is valid
  } else {
    info = static_cast<UINT16>(0x2 | ((bay - 1) & 0xFF) << 8);
  }
  if (sata) {
    info |= 0x10;
  }
  // The masks cut numeric forms to their field width, so Location "5" counts as 1. External goes
  // to bit 5 and connect to bits 6 and 7. Example: "SATA,External,Expanded,3" gives 0x0202 | 0x10
  // | 0x20 | 0x40 = 0x0272.
  const UINTN external = KeywordOrValue(Location, {{u"External", 1}, {u"Internal", 0}}) & 1;
  const UINTN connect = KeywordOrValue(Connect, {{u"Expanded", 1}, {u"Direct", 0}}) & 3;
  return static_cast<UINT16>(info | external << 5 | connect << 6);
}

// The fields SAS and SasEx share, as the text gives them: address, LUN,
// relative target port, then the four that make the topology word.
struct SasFields {
  UINT64 Address;
  UINT64 Lun;
  UINT16 RelativeTargetPort;
  UINT16 Topology;
};

// Takes seven parameters in text order and leaves the cursor after them. ParseSasNode depends on
// this to take its eighth, reserved field next.
SasFields TakeSasFields(CHAR16** Cursor) {
  SasFields fields;
  ParamValue64(TakeNextParam(Cursor), &fields.Address);
  ParamValue64(TakeNextParam(Cursor), &fields.Lun);
  fields.RelativeTargetPort = static_cast<UINT16>(ParamValue(TakeNextParam(Cursor)));
  const CHAR16* sasSata = TakeNextParam(Cursor);
  const CHAR16* location = TakeNextParam(Cursor);
  const CHAR16* connect = TakeNextParam(Cursor);
  const CHAR16* driveBay = TakeNextParam(Cursor);
  fields.Topology = SasTopologyInfo(sasSata, location, connect, driveBay);
  return fields;
}

}  // namespace

// 8-byte node: controller byte at 4, drive byte at 5, 2-byte LUN at 6.
EFI_DEVICE_PATH_PROTOCOL* ParseAtaNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* primarySecondary = TakeNextParam(&cursor);
  const CHAR16* slaveMaster = TakeNextParam(&cursor);
  const CHAR16* lun = TakeNextParam(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 1, 8);
  if (node != nullptr) {
    StoreLe(node, 4, KeywordOrValue(primarySecondary, {{u"Primary", 0}, {u"Secondary", 1}}), 1);
    StoreLe(node, 5, KeywordOrValue(slaveMaster, {{u"Master", 0}, {u"Slave", 1}}), 1);
    StoreLe(node, 6, ParamValue(lun), 2);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseScsiNode(CHAR16* Params) { return ParseNumberNode(&Params, ScsiLayout); }
EFI_DEVICE_PATH_PROTOCOL* ParseFibreNode(CHAR16* Params) { return ParseNumberNode(&Params, FibreLayout); }

// The WWN and LUN are stored most significant byte first at 8 and 16, unlike Fibre's little-endian
// layout; bytes 4 to 7 are not written here.
EFI_DEVICE_PATH_PROTOCOL* ParseFibreExNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* wwn = TakeNextParam(&cursor);
  const CHAR16* lun = TakeNextParam(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 21, 24);
  if (node != nullptr) {
    UINT64 value;
    ParamValue64(wwn, &value);
    StoreBe64(node, 8, value);
    ParamValue64(lun, &value);
    StoreBe64(node, 16, value);
  }
  return node;
}

// Only the first parameter is read; it is stored as 8 little-endian bytes at offset 8, and bytes 4
// to 7 are not written here.
EFI_DEVICE_PATH_PROTOCOL* ParseI1394Node(CHAR16* Params) {
  CHAR16* cursor = Params;
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 4, 16);
  if (node != nullptr) {
    // The bus GUID is always hexadecimal, with or without "0x".
    StoreLe(node, 8, HexTextValue(TakeNextParam(&cursor)), 8);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseI2oNode(CHAR16* Params) { return ParseNumberNode(&Params, I2oLayout); }
EFI_DEVICE_PATH_PROTOCOL* ParseSdNode(CHAR16* Params) { return ParseNumberNode(&Params, SdLayout); }
EFI_DEVICE_PATH_PROTOCOL* ParseEmmcNode(CHAR16* Params) { return ParseNumberNode(&Params, EmmcLayout); }
EFI_DEVICE_PATH_PROTOCOL* ParseUnitNode(CHAR16* Params) { return ParseNumberNode(&Params, UnitLayout); }
EFI_DEVICE_PATH_PROTOCOL* ParseUfsNode(CHAR16* Params) { return ParseNumberNode(&Params, UfsLayout); }

// Flags and GID must be taken first. Params, advanced past them, then hands the remaining three
// ids to ParseNumberNode; swapping the order would read the flags as ids. The flags go as 4 bytes
// at 4 and the GID at 8, ahead of the ids at 24.
EFI_DEVICE_PATH_PROTOCOL* ParseInfinibandNode(CHAR16* Params) {
  const CHAR16* flags = TakeNextParam(&Params);
  const CHAR16* gid = TakeNextParam(&Params);
  EFI_DEVICE_PATH_PROTOCOL* node = ParseNumberNode(&Params, InfinibandIdsLayout);
  if (node != nullptr) {
    StoreLe(node, 4, ParamValue(flags), 4);
    StoreGuidParam(node, 8, gid);
  }
  return node;
}

// These take no parameters, and any text in the parentheses is ignored.
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsiNode(CHAR16*) { return NewVendorMessagingNode(PcAnsiGuid, 20); }
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Node(CHAR16*) { return NewVendorMessagingNode(Vt100Guid, 20); }
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100PlusNode(CHAR16*) { return NewVendorMessagingNode(Vt100PlusGuid, 20); }
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8Node(CHAR16*) { return NewVendorMessagingNode(VtUtf8Guid, 20); }
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPortNode(CHAR16*) { return NewVendorMessagingNode(DebugPortGuid, 20); }

// 24 bytes: GUID, then the 4-byte map at 20. Any other text, a number included, stores 0.
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrlNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* map = TakeNextParam(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewVendorMessagingNode(UartFlowControlGuid, 24);
  if (node != nullptr) {
    // Bit 1 is XON/XOFF, bit 0 hardware handshake; there is no numeric form.
    const UINT32 value = TextEquals(map, u"XonXoff") ? 2 : TextEquals(map, u"Hardware") ? 1 : 0;
    StoreLe(node, 20, value, 4);
  }
  return node;
}

// 44 bytes: GUID from 4, reserved word at 20, address at 24, LUN at 32, topology at 40, relative
// target port at 42. The text gives the port before the topology fields, the reverse of the node's
// order.
EFI_DEVICE_PATH_PROTOCOL* ParseSasNode(CHAR16* Params) {
  const SasFields fields = TakeSasFields(&Params);
  const CHAR16* reserved = TakeNextParam(&Params);
  EFI_DEVICE_PATH_PROTOCOL* node = NewVendorMessagingNode(SasGuid, 44);
  if (node != nullptr) {
    StoreLe(node, 24, fields.Address, 8);
    StoreLe(node, 32, fields.Lun, 8);
    StoreLe(node, 40, fields.Topology, 2);
    StoreLe(node, 42, fields.RelativeTargetPort, 2);
    StoreLe(node, 20, ParamValue(reserved), 4);
  }
  return node;
}

// Address and LUN are 8-byte arrays here, most significant byte first.
EFI_DEVICE_PATH_PROTOCOL* ParseSasExNode(CHAR16* Params) {
  const SasFields fields = TakeSasFields(&Params);
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 22, 24);
  if (node != nullptr) {
    StoreBe64(node, 4, fields.Address);
    StoreBe64(node, 12, fields.Lun);
    StoreLe(node, 20, fields.Topology, 2);
    StoreLe(node, 22, fields.RelativeTargetPort, 2);
  }
  return node;
}

// Namespace id as 4 bytes at 4, then the eight identifier bytes at 8 to 15.
EFI_DEVICE_PATH_PROTOCOL* ParseNvmeNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* namespaceId = TakeNextParam(&cursor);
  CHAR16* eui = TakeNextParam(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 23, 16);
  if (node == nullptr) {
    return nullptr;
  }
  StoreLe(node, 4, ParamValue(namespaceId), 4);
  // The identifier is written most significant byte first and stored least
  // significant byte first, so the first piece goes to the last byte.
  CHAR16* p = eui;
  // Splits the identifier in place, writing terminators over the '-' signs in the caller's buffer.
  // Example: "00-11-22-33-44-55-66-77" puts "00" at byte 15 and "77" at byte 8. With fewer than
  // eight pieces, p stays on the terminator and the later pieces get empty text.
  for (UINTN piece = 0; piece < 8; piece++) {
    const CHAR16* digits = p;
    while (*p != 0 && *p != u'-') {
      p++;
    }
    if (*p == u'-') {
      *p++ = 0;
    }
    StoreLe(node, 15 - piece, HexTextValue(digits), 1);
  }
  return node;
}

// 19 bytes: baud rate as 8 bytes at 8, data bits at 16, parity at 17, stop bits at 18; bytes 4 to
// 7 are not written here.
EFI_DEVICE_PATH_PROTOCOL* ParseUartNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* baudRate = TakeNextParam(&cursor);
  const CHAR16* dataBits = TakeNextParam(&cursor);
  const CHAR16* parity = TakeNextParam(&cursor);
  const CHAR16* stopBits = TakeNextParam(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 14, 19);
  if (node == nullptr) {
    return nullptr;
  }
  UINT64 baud = 115200;
  if (!TextEquals(baudRate, u"DEFAULT")) {
    ParamValue64(baudRate, &baud);
  }
  StoreLe(node, 8, baud, 8);
  StoreLe(node, 16, TextEquals(dataBits, u"DEFAULT") ? 8 : ParamValue(dataBits), 1);
  // Parity is told by its first letter alone ("Even", "E" and "Exyz" agree).
  constexpr CHAR16 ParityLetters[] = u"DNEOMS";
  UINTN parityValue = ParamValue(parity);
  // A first letter found in the list gives its index: D 0, N 1, E 2, O 3, M 4, S 5. The comparison
  // is case-sensitive, and any other text, such as "4", keeps its ParamValue.
  for (UINTN i = 0; ParityLetters[i] != 0; i++) {
    if (parity[0] == ParityLetters[i]) {
      parityValue = i;
      break;
    }
  }
  StoreLe(node, 17, parityValue, 1);
  // Stop bits are keywords even when they look numeric: "1" gives 1, "1.5" gives 2 and "2" gives
  // 3. Only unmatched text is read as a number.
  StoreLe(node, 18, KeywordOrValue(stopBits, {{u"D", 0}, {u"1", 1}, {u"1.5", 2}, {u"2", 3}}), 1);
  return node;
}

// 10 bytes: HBA port at 4, multiplier port at 6, LUN at 8, each 2 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseSataNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* hbaPort = TakeNextParam(&cursor);
  const CHAR16* multiplierPort = TakeNextParam(&cursor);
  const CHAR16* lun = TakeNextParam(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 18, 10);
  if (node != nullptr) {
    StoreLe(node, 4, ParamValue(hbaPort), 2);
    // No multiplier port: the device hangs directly off the HBA port.
    StoreLe(node, 6, multiplierPort[0] == 0 ? 0xFFFF : ParamValue(multiplierPort), 2);
    StoreLe(node, 8, ParamValue(lun), 2);
  }
  return node;
}

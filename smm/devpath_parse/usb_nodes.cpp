// USB messaging nodes: port, class (with the class names) and WWID.
#include "smm/devpath_parse/node_build.h"

namespace {

constexpr NumberNodeLayout UsbLayout = {3, 5, 6, {{4, 1}, {5, 1}}};  // parent port, interface

// An empty id or class field matches any device: all ones.
UINTN ValueOrAny(const CHAR16* Text, UINTN Any) { return Text[0] == 0 ? Any : ParamValue(Text); }

}  // namespace

// Two 1-byte numbers at 4 and 5 in a 6-byte node.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbNode(CHAR16* Params) { return ParseNumberNode(&Params, UsbLayout); }

// 11 bytes: vendor at 4, product at 6, class at 8, subclass at 9, protocol at 10. The text gives
// vendor and product, then class and subclass only where the preset takes them from text, then
// protocol. So UsbHID has four parameters and UsbDeviceFirmwareUpdate three.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(CHAR16* Params, const UsbClassPreset& Preset) {
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 15, 11);
  if (node == nullptr) {
    return nullptr;
  }
  CHAR16* cursor = Params;
  const CHAR16* vendorId = TakeNextParam(&cursor);
  const CHAR16* productId = TakeNextParam(&cursor);
  // Whether the class and subclass are read decides which text parameter lands in protocol, so
  // these two lines must stay ahead of it.
  const UINTN deviceClass = Preset.ClassFromText ? ValueOrAny(TakeNextParam(&cursor), 0xFF) : Preset.Class;
  const UINTN subClass = Preset.SubClassFromText ? ValueOrAny(TakeNextParam(&cursor), 0xFF) : Preset.SubClass;
  const CHAR16* protocol = TakeNextParam(&cursor);
  StoreLe(node, 4, ValueOrAny(vendorId, 0xFFFF), 2);
  StoreLe(node, 6, ValueOrAny(productId, 0xFFFF), 2);
  StoreLe(node, 8, deviceClass, 1);
  StoreLe(node, 9, subClass, 1);
  StoreLe(node, 10, ValueOrAny(protocol, 0xFF), 1);
  return node;
}

namespace {

// Named device class with the subclass taken from the text.
constexpr UsbClassPreset NamedClass(UINT8 Class) { return {false, Class, true, 0}; }
// Application-specific class 0xFE, whose subclass the name fixes.
constexpr UsbClassPreset ApplicationClass(UINT8 SubClass) { return {false, 0xFE, false, SubClass}; }

}  // namespace

// Every one of the five fields comes from the text.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassEntry(CHAR16* Params) { return ParseUsbClassNode(Params, {true, 0, true, 0}); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbAudioNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x01)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCdcControlNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x02)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHidNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x03)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbImageNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x06)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbPrinterNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x07)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbMassStorageNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x08)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHubNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x09)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCdcDataNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x0A)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbSmartCardNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x0B)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbVideoNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0x0E)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDiagnosticNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0xDC)); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWirelessNode(CHAR16* Params) { return ParseUsbClassNode(Params, NamedClass(0xE0)); }
// Class 0xFE and subclass 0x01 are fixed, so the text gives only vendor, product and protocol.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDeviceFirmwareUpdateNode(CHAR16* Params) {
  return ParseUsbClassNode(Params, ApplicationClass(0x01));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbIrdaBridgeNode(CHAR16* Params) {
  return ParseUsbClassNode(Params, ApplicationClass(0x02));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbTestAndMeasurementNode(CHAR16* Params) {
  return ParseUsbClassNode(Params, ApplicationClass(0x03));
}

// The node is 10 fixed bytes, then the serial number as UCS-2: interface at 4, vendor at 6,
// product at 8; the text order puts vendor first.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwidNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* vendorId = TakeNextParam(&cursor);
  const CHAR16* productId = TakeNextParam(&cursor);
  const CHAR16* interfaceNumber = TakeNextParam(&cursor);
  CHAR16* serial = TakeNextParam(&cursor);
  UINTN serialLength = NodeTextLength(serial);
  // The serial number may stand between double quotes; a lone quote is a
  // one-character serial number.
  if (serialLength >= 2 && serial[0] == u'"' && serial[serialLength - 1] == u'"') {
    serial[serialLength - 1] = 0;
    serial++;
    serialLength -= 2;
  }
  // A 0 here means the serial number cannot fit the node's length, and the parser returns null.
  const UINT16 length = FitNodeLength(10, 2 * serialLength);
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(3, 16, length);
  if (node == nullptr) {
    return nullptr;
  }
  StoreLe(node, 4, ParamValue(interfaceNumber), 2);
  StoreLe(node, 6, ParamValue(vendorId), 2);
  StoreLe(node, 8, ParamValue(productId), 2);
  // Each character goes in as two little-endian bytes, and no terminator is stored after the last.
  for (UINTN i = 0; i < serialLength; i++) {
    StoreLe(node, 10 + 2 * i, serial[i], 2);
  }
  return node;
}

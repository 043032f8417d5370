// Nodes given by number: the generic per-type forms and the vendor-defined
// nodes, whose data are hex digits, two per byte, first pair first.
#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

EFI_DEVICE_PATH_PROTOCOL* ParseTypedNode(UINT8 Type, CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* subType = TakeNextParam(&cursor);
  const CHAR16* data = TakeNextParam(&cursor);
  const UINTN dataBytes = NodeTextLength(data) / 2;  // an odd final digit is ignored
  const UINT16 length = FitNodeLength(4, dataBytes);
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(Type, static_cast<UINT8>(ParamValue(subType)), length);
  if (node != nullptr) {
    ParseHexBytes(data, 2 * dataBytes, NodeBytes(node, 4), dataBytes);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* Params, UINT8 Type, UINT8 SubType) {
  CHAR16* cursor = Params;
  const CHAR16* guid = TakeNextParam(&cursor);
  const CHAR16* data = TakeNextParam(&cursor);
  const UINTN digits = NodeTextLength(data);
  const UINTN dataBytes = (digits + 1) / 2;
  const UINT16 length = FitNodeLength(20, dataBytes);
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(Type, SubType, length);
  if (node == nullptr) {
    return nullptr;
  }
  StoreGuidParam(node, 4, guid);
  UINT8* out = NodeBytes(node, 20);
  const UINTN pairs = digits / 2;
  // An odd last digit is the high nibble of the last byte, as if the text
  // had been cut after it: no written digit is lost.
  if (ParseHexBytes(data, 2 * pairs, out, dataBytes) == EFI_SUCCESS && digits % 2 != 0) {
    const CHAR16 last = data[digits - 1];
    if (IsHexDigit(last)) {
      out[pairs] = static_cast<UINT8>(HexDigitValue(last) << 4);
    } else {
      MemZero(out, dataBytes);  // like any other bad digit: no data
    }
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePathNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const UINT8 type = static_cast<UINT8>(ParamValue(TakeNextParam(&cursor)));
  return ParseTypedNode(type, cursor);
}

EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePathNode(CHAR16* Params) { return ParseTypedNode(1, Params); }
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPathNode(CHAR16* Params) { return ParseTypedNode(2, Params); }
EFI_DEVICE_PATH_PROTOCOL* ParseMsgNode(CHAR16* Params) { return ParseTypedNode(3, Params); }
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPathNode(CHAR16* Params) { return ParseTypedNode(4, Params); }
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPathNode(CHAR16* Params) { return ParseTypedNode(5, Params); }

EFI_DEVICE_PATH_PROTOCOL* ParseVenHwNode(CHAR16* Params) { return ParseVendorNode(Params, 1, 4); }
EFI_DEVICE_PATH_PROTOCOL* ParseVenMsgNode(CHAR16* Params) { return ParseVendorNode(Params, 3, 10); }
EFI_DEVICE_PATH_PROTOCOL* ParseVenMediaNode(CHAR16* Params) { return ParseVendorNode(Params, 4, 3); }

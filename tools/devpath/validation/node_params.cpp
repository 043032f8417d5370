// The table of node_params.h and the rules of the names whose parameters
// depend on each other.
#include "tools/devpath/validation/node_params.h"

#include <cstdint>

namespace devpath_tool {

namespace {

using K = ParamKind;
constexpr uint64_t U8 = 0xFF;
constexpr uint64_t U16 = 0xFFFF;
constexpr uint64_t U32 = 0xFFFFFFFF;
constexpr uint64_t U64 = UINT64_MAX;

ParamSpec Num(const char* Name, uint64_t Max) { return {Name, K::Number, Max}; }
ParamSpec Kw(const char* Name, std::vector<std::u16string_view> Keywords, uint64_t NumberMax = 0) {
  return {Name, K::Keyword, NumberMax, std::move(Keywords)};
}
ParamSpec Of(const char* Name, ParamKind Kind, uint64_t Max = 0) { return {Name, Kind, Max}; }
ParamSpec Opt(ParamSpec Spec) {
  Spec.Optional = true;
  return Spec;
}

bool IsZeroOrEmpty(std::u16string_view Value) { return Value.empty() || Value == u"0"; }

// Number of a parameter that has passed its Number check.
uint64_t NumberOf(std::u16string_view Value) {
  const bool hex = Value.size() > 1 && (Value[1] == u'x' || Value[1] == u'X');
  uint64_t number = 0;
  for (size_t i = hex ? 2 : 0; i < Value.size(); i++) {
    const char16_t c = Value[i];
    number = number * (hex ? 16 : 10) + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  return number;
}

std::u16string_view ParamAt(const ParamList& Params, size_t Index) {
  return Index < Params.size() ? Params[Index] : std::u16string_view();
}

std::optional<ParamFault> Fault(size_t Param, std::string Message) { return ParamFault{Param, 0, std::move(Message)}; }

// The address has as many digits as the interface type uses.
std::optional<ParamFault> MacRule(const ParamList& Params) {
  const std::u16string_view ifType = ParamAt(Params, 1);
  const bool ethernet = ifType.empty() || NumberOf(ifType) <= 1;
  const size_t digits = ethernet ? 12 : 64;
  if (ParamAt(Params, 0).size() != digits) {
    return Fault(0, ethernet ? "expected 12 hex digits (the 6 bytes of interface type 0 or 1), without separators"
                             : "expected 64 hex digits (all 32 bytes, for an interface type above 1)");
  }
  return std::nullopt;
}

// The signature is read as the type says: a number for MBR, a GUID for GPT,
// and not at all for a numeric signature type.
std::optional<ParamFault> HdRule(const ParamList& Params) {
  const std::u16string_view type = ParamAt(Params, 1);
  const std::u16string_view signature = ParamAt(Params, 2);
  const ParamSpec spec = type == u"MBR"   ? Num("Signature", U32)
                         : type == u"GPT" ? Of("Signature", K::Guid)
                                          : Of("Signature", K::ByRule);
  if (spec.Kind == K::ByRule) {
    return IsZeroOrEmpty(signature) ? std::nullopt
                                    : Fault(2, "not read when Type is a number (no MBR or GPT signature): write 0");
  }
  if (auto fault = CheckParamValue(spec, signature)) {
    return ParamFault{2, fault->Offset, fault->Message};
  }
  return std::nullopt;
}

// Location, connection and drive bay make part of the topology only for SAS
// and SATA devices; otherwise they are not read, and print as 0.
std::optional<ParamFault> SasRule(const ParamList& Params) {
  const std::u16string_view device = ParamAt(Params, 3);
  if (device == u"SAS" || device == u"SATA") {
    return std::nullopt;
  }
  for (size_t i = 4; i <= 6; i++) {
    if (!IsZeroOrEmpty(ParamAt(Params, i))) {
      return Fault(i, "not read unless SASSATA is SAS or SATA: write 0");
    }
  }
  return std::nullopt;
}

// Two parameters that the parser reads only when both are given.
std::optional<ParamFault> ReadTogether(const ParamList& Params, size_t A, size_t B, const char* Names) {
  const bool hasA = !ParamAt(Params, A).empty();
  const bool hasB = !ParamAt(Params, B).empty();
  if (hasA != hasB) {
    return Fault(hasA ? A : B, std::string("not read without the other one of ") + Names);
  }
  return std::nullopt;
}

std::optional<ParamFault> Ipv4Rule(const ParamList& Params) {
  return ReadTogether(Params, 4, 5, "GatewayIp and SubnetMask");
}

std::optional<ParamFault> Ipv6Rule(const ParamList& Params) {
  return ReadTogether(Params, 4, 5, "PrefixLength and GatewayIp");
}

// The first address decides the family of the node; an address of the
// other family would be stored as zeros.
std::optional<ParamFault> DnsRule(const ParamList& Params) {
  const bool ipv6 = ParamAt(Params, 0).find(u':') != std::u16string_view::npos;
  for (size_t i = 1; i < Params.size(); i++) {
    if ((Params[i].find(u':') != std::u16string_view::npos) != ipv6) {
      return Fault(i, ipv6 ? "not an IPv6 address like the first one (one node holds one family)"
                           : "not an IPv4 address like the first one (one node holds one family)");
    }
  }
  return std::nullopt;
}

std::vector<ParamSpec> Generic() { return {Num("SubType", U8), Opt(Of("Data", K::HexData))}; }
std::vector<ParamSpec> Vendor() { return {Of("Guid", K::Guid), Opt(Of("Data", K::HexData))}; }
std::vector<ParamSpec> Uid() { return {Num("UID", U32)}; }
std::vector<ParamSpec> UsbClassNamed() {
  return {Opt(Num("VID", U16)), Opt(Num("PID", U16)), Opt(Num("SubClass", U8)), Opt(Num("Protocol", U8))};
}
std::vector<ParamSpec> UsbApplicationClass() {
  return {Opt(Num("VID", U16)), Opt(Num("PID", U16)), Opt(Num("Protocol", U8))};
}
std::vector<ParamSpec> RamDiskRange() {
  return {Num("StartingAddress", U64), Num("EndingAddress", U64), Num("DiskInstance", U16)};
}
std::vector<ParamSpec> SasFields() {
  return {Num("Address", U64),
          Num("LUN", U64),
          Num("RTP", U16),
          Opt(Kw("SASSATA", {u"NoTopology", u"SAS", u"SATA"}, U16)),
          Opt(Kw("Location", {u"External", u"Internal"}, 1)),
          Opt(Kw("Connect", {u"Expanded", u"Direct"}, 3)),
          Opt(Num("DriveBay", 0x100))};
}
std::vector<ParamSpec> With(std::vector<ParamSpec> Params, ParamSpec More) {
  Params.push_back(std::move(More));
  return Params;
}

const std::vector<std::u16string_view> IpProtocols = {u"UDP", u"TCP"};

std::vector<NodeParamRow> BuildTable() {
  return {
      {u"Path", {Num("Type", U8), Num("SubType", U8), Opt(Of("Data", K::HexData))}},
      {u"HardwarePath", Generic()},
      {u"Pci", {Num("Device", U8), Num("Function", U8)}},
      {u"PcCard", {Num("Function", U8)}},
      {u"MemoryMapped", {Num("EfiMemoryType", U32), Num("StartingAddress", U64), Num("EndingAddress", U64)}},
      {u"VenHw", Vendor()},
      {u"Ctrl", {Num("Controller", U32)}},
      {u"BMC", {Num("Type", U8), Of("Address", K::HexNumber, U64)}},
      {u"AcpiPath", Generic()},
      {u"Acpi", {Of("HID", K::AcpiHid, U32), Num("UID", U32)}},
      {u"PciRoot", Uid()},
      {u"PcieRoot", Uid()},
      {u"Floppy", Uid()},
      {u"Keyboard", Uid()},
      {u"Serial", Uid()},
      {u"ParallelPort", Uid()},
      {u"AcpiEx",
       {Of("HID", K::EisaId), Opt(Of("CID", K::EisaId)), Num("UID", U32), Of("HIDSTR", K::Text8),
        Of("CIDSTR", K::Text8), Of("UIDSTR", K::Text8)}},
      {u"AcpiExp", {Of("HID", K::EisaId), Of("CID", K::ExpCid), Of("UIDSTR", K::Text8)}},
      {u"AcpiAdr", {Num("DisplayDevice", U32)}, ParamShape::Repeated},
      {u"Msg", Generic()},
      {u"Ata",
       {Kw("Controller", {u"Primary", u"Secondary"}, U8), Kw("Drive", {u"Master", u"Slave"}, U8), Num("LUN", U16)}},
      {u"Scsi", {Num("PUN", U16), Num("LUN", U16)}},
      {u"Fibre", {Num("WWN", U64), Num("LUN", U64)}},
      {u"FibreEx", {Num("WWN", U64), Num("LUN", U64)}},
      {u"I1394", {Of("GUID", K::HexNumber, U64)}},
      {u"USB", {Num("Port", U8), Num("Interface", U8)}},
      {u"I2O", {Num("TID", U32)}},
      {u"Infiniband",
       {Num("Flags", U32), Of("Guid", K::Guid), Num("ServiceId", U64), Num("TargetId", U64), Num("DeviceId", U64)}},
      {u"VenMsg", Vendor()},
      {u"VenPcAnsi", {}},
      {u"VenVt100", {}},
      {u"VenVt100Plus", {}},
      {u"VenUtf8", {}},
      {u"UartFlowCtrl", {Kw("Value", {u"None", u"Hardware", u"XonXoff"})}},
      {u"SAS", With(SasFields(), Opt(Num("Reserved", U32))), ParamShape::Fixed, SasRule},
      {u"SasEx", SasFields(), ParamShape::Fixed, SasRule},
      {u"NVMe", {Num("NSID", U32), Of("EUI", K::Eui64)}},
      {u"UFS", {Num("PUN", U8), Num("LUN", U8)}},
      {u"SD", {Num("SlotNumber", U8)}},
      {u"eMMC", {Num("SlotNumber", U8)}},
      {u"DebugPort", {}},
      {u"MAC", {Of("MacAddr", K::HexData), Opt(Num("IfType", U8))}, ParamShape::Fixed, MacRule},
      {u"IPv4",
       {Of("RemoteIp", K::Ipv4Address), Opt(Kw("Protocol", IpProtocols, U16)), Opt(Kw("Type", {u"Static", u"DHCP"})),
        Opt(Of("LocalIp", K::Ipv4Address)), Opt(Of("GatewayIp", K::Ipv4Address)),
        Opt(Of("SubnetMask", K::Ipv4Address))},
       ParamShape::Fixed,
       Ipv4Rule},
      {u"IPv6",
       {Of("RemoteIp", K::Ipv6Address), Opt(Kw("Protocol", IpProtocols, U16)),
        Opt(Kw("IPAddressOrigin", {u"Static", u"StatelessAutoConfigure", u"StatefulAutoConfigure"})),
        Opt(Of("LocalIp", K::Ipv6Address)), Opt(Num("PrefixLength", U8)), Opt(Of("GatewayIp", K::Ipv6Address))},
       ParamShape::Fixed,
       Ipv6Rule},
      {u"Uart",
       {Opt(Kw("BaudRate", {u"DEFAULT"}, U64)), Opt(Kw("DataBits", {u"DEFAULT"}, U8)),
        // Parity is told by its first letter; these are the letters and the words for them.
        Opt(Kw("Parity", {u"D", u"N", u"E", u"O", u"M", u"S", u"Default", u"None", u"Even", u"Odd", u"Mark", u"Space"},
               U8)),
        Opt(Kw("StopBits", {u"D", u"1", u"1.5", u"2"}, U8))}},
      {u"UsbClass",
       {Opt(Num("VID", U16)), Opt(Num("PID", U16)), Opt(Num("Class", U8)), Opt(Num("SubClass", U8)),
        Opt(Num("Protocol", U8))}},
      {u"UsbAudio", UsbClassNamed()},
      {u"UsbCDCControl", UsbClassNamed()},
      {u"UsbHID", UsbClassNamed()},
      {u"UsbImage", UsbClassNamed()},
      {u"UsbPrinter", UsbClassNamed()},
      {u"UsbMassStorage", UsbClassNamed()},
      {u"UsbHub", UsbClassNamed()},
      {u"UsbCDCData", UsbClassNamed()},
      {u"UsbSmartCard", UsbClassNamed()},
      {u"UsbVideo", UsbClassNamed()},
      {u"UsbDiagnostic", UsbClassNamed()},
      {u"UsbWireless", UsbClassNamed()},
      {u"UsbDeviceFirmwareUpdate", UsbApplicationClass()},
      {u"UsbIrdaBridge", UsbApplicationClass()},
      {u"UsbTestAndMeasurement", UsbApplicationClass()},
      {u"UsbWwid", {Num("VID", U16), Num("PID", U16), Num("InterfaceNumber", U16), Of("WWID", K::Text16)}},
      {u"Unit", {Num("LUN", U8)}},
      {u"iSCSI",
       {Of("TargetName", K::Text8), Num("PortalGroup", U16), Num("LUN", U64),
        Opt(Kw("HeaderDigest", {u"CRC32C", u"None"})), Opt(Kw("DataDigest", {u"CRC32C", u"None"})),
        Opt(Kw("Authentication", {u"None", u"CHAP_UNI", u"CHAP_BI"})),
        // Any protocol but TCP is stored as 1, which prints as "reserved".
        Opt(Kw("Protocol", {u"TCP", u"reserved"}))}},
      {u"Vlan", {Num("VlanId", U16)}},
      {u"Dns", {Of("Address", K::DnsAddress)}, ParamShape::Repeated, DnsRule},
      // The node holds at most 65,531 URI bytes after its header.
      {u"Uri", {Of("Uri", K::Text8, 65531)}, ParamShape::WholeList},
      {u"Bluetooth", {Of("Address", K::HexBytes, 6)}},
      {u"Wi-Fi", {Of("SSID", K::Text8, 32)}},
      {u"BluetoothLE", {Of("Address", K::HexBytes, 6), Num("AddressType", U8)}},
      {u"MediaPath", Generic()},
      {u"HD",
       {Num("Partition", U32), Kw("Type", {u"MBR", u"GPT"}, U8), Of("Signature", K::ByRule), Num("Start", U64),
        Num("Size", U64)},
       ParamShape::Fixed,
       HdRule},
      {u"CDROM", {Num("Entry", U32), Num("Start", U64), Num("Size", U64)}},
      {u"VenMedia", Vendor()},
      {u"Media", {Of("Guid", K::Guid)}},
      {u"Fv", {Of("Guid", K::Guid)}},
      {u"FvFile", {Of("Guid", K::Guid)}},
      {u"Offset", {Num("StartingOffset", U64), Num("EndingOffset", U64)}},
      {u"RamDisk", With(RamDiskRange(), Of("DiskType", K::Guid))},
      {u"VirtualDisk", RamDiskRange()},
      {u"VirtualCD", RamDiskRange()},
      {u"PersistentVirtualDisk", RamDiskRange()},
      {u"PersistentVirtualCD", RamDiskRange()},
      {u"BbsPath", Generic()},
      {u"BBS",
       {Kw("Type", {u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network"}, U16), Of("Id", K::Text8),
        Opt(Num("Flags", U16))}},
      {u"Sata", {Num("HBAPort", U16), Opt(Num("PortMultiplierPort", U16)), Num("LUN", U16)}},
  };
}

}  // namespace

const std::vector<NodeParamRow>& NodeParamTable() {
  static const std::vector<NodeParamRow> table = BuildTable();
  return table;
}

const NodeParamRow* FindNodeParams(std::u16string_view Name) {
  for (const NodeParamRow& row : NodeParamTable()) {
    if (row.Name == Name) {
      return &row;
    }
  }
  return nullptr;
}

std::string NodeSignature(const NodeParamRow& Row) {
  std::string signature(Row.Name.begin(), Row.Name.end());
  signature += "(";
  size_t optionalFrom = Row.Params.size();
  while (optionalFrom > 0 && Row.Params[optionalFrom - 1].Optional) {
    optionalFrom--;
  }
  for (size_t i = 0; i < Row.Params.size(); i++) {
    if (i == optionalFrom) {
      signature += "[";
    }
    signature += (i == 0 ? "" : ",") + std::string(Row.Params[i].Name);
  }
  if (optionalFrom < Row.Params.size()) {
    signature += "]";
  }
  if (Row.Shape == ParamShape::Repeated) {
    signature += ",...";
  }
  return signature + ")";
}

}  // namespace devpath_tool

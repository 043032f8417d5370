// The table of node_params.h and the rules of the names whose parameters
// depend on each other.
#include "tools/devpath/validation/node_params.h"

#include <algorithm>
#include <unordered_map>
#include <cstdint>

namespace devpath_tool {

namespace {

using K = ParamKind;
// Largest values of unsigned fields of 1, 2, 4 and 8 bytes, used as the bound of numeric
// parameters.
constexpr uint64_t U8 = 0xFF;
constexpr uint64_t U16 = 0xFFFF;
constexpr uint64_t U32 = 0xFFFFFFFF;
constexpr uint64_t U64 = UINT64_MAX;

// A plain numeric parameter, with Max as its upper bound.
ParamSpec Num(const char* Name, uint64_t Max) { return {Name, K::Number, Max}; }
// A keyword parameter: the keywords go into the spec's list, and NumberMax fills the same field as
// a number's Max.
ParamSpec Kw(const char* Name, std::vector<std::u16string_view> Keywords, uint64_t NumberMax = 0) {
  return {Name, K::Keyword, NumberMax, std::move(Keywords)};
}
// Any other kind; Max defaults to 0 for kinds given no bound.
ParamSpec Of(const char* Name, ParamKind Kind, uint64_t Max = 0) { return {Name, Kind, Max}; }
// Specs are taken and returned by value so the helpers nest, e.g. Opt(Num("UID", U32)).
ParamSpec Opt(ParamSpec Spec) {
  Spec.Optional = true;
  return Spec;
}
// Left out, the library would build something else than the text forms mean.
ParamSpec Needed(ParamSpec Spec, const char* WhenMissing) {
  // WhenMissing is stored as a pointer; every call here passes a string literal, which lasts for
  // the whole program.
  Spec.WhenMissing = WhenMissing;
  return Spec;
}

// An absent value and a literal "0" are the two ways to leave such a field unset; "0x0" or "00" do
// not count.
bool IsZeroOrEmpty(std::u16string_view Value) { return Value.empty() || Value == u"0"; }

// Trailing parameters that were not given read as empty, so rules may index past the end of a
// short list.
std::u16string_view ParamAt(const ParamList& Params, size_t Index) {
  return Index < Params.size() ? Params[Index] : std::u16string_view();
}

// A fault at the start of parameter Param, with offset 0 into its text.
std::optional<ParamFault> Fault(size_t Param, std::string Message) { return ParamFault{Param, 0, std::move(Message)}; }
// Like Fault, with ParamFault's trailing flag set; used where a needed parameter is empty.
std::optional<ParamFault> MissingFault(size_t Param, std::string Message) {
  return ParamFault{Param, 0, std::move(Message), true};
}

// The address has as many digits as the interface type uses.
std::optional<ParamFault> MacRule(const ParamList& Params) {
  // Index 1 is IfType; when it is left out, or its number is 0 or 1, the address is taken as a
  // 6-byte one.
  const std::u16string_view ifType = ParamAt(Params, 1);
  const bool ethernet = ifType.empty() || NumberOf(ifType) <= 1;
  const size_t digits = ethernet ? 12 : 64;
  // Only the length of the text is checked, so an address written with colons fails: 12 digits
  // plus 5 colons is 17.
  if (ParamAt(Params, 0).size() != digits) {
    return Fault(0, ethernet ? "expected 12 hex digits (the 6 bytes of interface type 0 or 1), without separators"
                             : "expected 64 hex digits (all 32 bytes, for an interface type above 1)");
  }
  return std::nullopt;
}

// The signature is read as the type says: a number for MBR, a GUID for GPT,
// and not at all for a numeric signature type.
std::optional<ParamFault> HdSignatureFault(std::u16string_view Type, std::u16string_view Signature) {
  // Type is index 1 and Signature index 2; the dash test tells a GUID-like text apart before any
  // parsing.
  if (Type == u"MBR" && Signature.find(u'-') != std::u16string_view::npos) {
    return Fault(2, "an MBR signature is a 32-bit number, such as 0x4E1B2C3D; a GUID signature needs GPT: "
                    "HD(Partition,GPT,GUID,Start,Size)");
  }
  // (A GUID has dashes, which no number has: it is not tried as one.)
  if (Type == u"GPT" && !Signature.empty() && Signature.find(u'-') == std::u16string_view::npos &&
      !CheckParamValue(Num("Signature", U64), Signature)) {
    // A dashless GPT signature that parses as a 64-bit number is refused as a number given in
    // place of a GUID; one that does not parse goes on to the GUID check below.
    return Fault(2, "a GPT signature is a GUID; a numeric signature needs MBR: HD(Partition,MBR,Number,Start,Size)");
  }
  // Only the exact, case-sensitive keywords MBR and GPT choose a parsed signature; any other type
  // text is handled by rule.
  const ParamSpec spec = Type == u"MBR"   ? Num("Signature", U32)
                         : Type == u"GPT" ? Of("Signature", K::Guid)
                                          : Of("Signature", K::ByRule);
  if (spec.Kind == K::ByRule) {
    // 1 and 2 are the values of MBR and GPT, but as numbers they set the
    // signature type byte alone.
    const uint64_t number = NumberOf(Type);
    if (number == 1 || number == 2) {
      return Fault(1, std::string("a number sets only the signature type, with no partition format and no "
                                  "signature read: write ") +
                          (number == 1 ? "MBR" : "GPT"));
    }
    // For other types, e.g. 0 or 3, only an empty or "0" signature passes.
    return IsZeroOrEmpty(Signature) ? std::nullopt
                                    : Fault(2, "not read when Type is a number (no MBR or GPT signature): write 0");
  }
  // The fault is moved to parameter 2, keeping the offset found inside the signature text.
  if (auto fault = CheckParamValue(spec, Signature)) {
    return ParamFault{2, fault->Offset, fault->Message};
  }
  return std::nullopt;
}

// Start and Size may be left out only for a whole disk (partition 0).
std::optional<ParamFault> HdRule(const ParamList& Params) {
  // Type and signature faults come first, so they are reported before a left-out Start or Size.
  if (auto fault = HdSignatureFault(ParamAt(Params, 1), ParamAt(Params, 2))) {
    return fault;
  }
  const std::u16string_view partition = ParamAt(Params, 0);
  // The loop runs only when Partition is present and not zero; an empty Partition counts as 0.
  // Start is checked before Size, so HD(1,GPT,guid) faults on index 3.
  for (size_t i = 3; i <= 4 && !partition.empty() && NumberOf(partition) != 0; i++) {
    if (ParamAt(Params, i).empty()) {
      return MissingFault(i, "Start and Size are left out only when Partition is 0: "
                             "HD(Partition,Type,Signature,Start,Size)");
    }
  }
  return std::nullopt;
}

// The id is given as a number or as text; both left out would be a node
// with no id at all.
std::optional<ParamFault> AcpiExRule(const ParamList& Params) {
  // Index 0 is HID and index 3 is HIDSTR; either one alone is enough, and "0" counts as given.
  if (ParamAt(Params, 0).empty() && ParamAt(Params, 3).empty()) {
    return MissingFault(0, "give HID, or HIDSTR for an id that is text (0 for no numeric id)");
  }
  return std::nullopt;
}

// Parity and stop bits are both keywords or both numbers. The stop-bit
// keywords 1 and 2 are numbers too: 1 means one stop bit either way, but
// the number 2 stands for 1.5 stop bits, which the library reads as the
// keyword 2 (two stop bits).
std::optional<ParamFault> UartRule(const ParamList& Params) {
  const std::u16string_view parity = ParamAt(Params, 2);
  const std::u16string_view stopBits = ParamAt(Params, 3);
  // Nothing to match when either one is left out.
  if (parity.empty() || stopBits.empty()) {
    return std::nullopt;
  }
  // A leading digit marks a numeric parity, e.g. "0" or "3"; letters and words do not.
  const bool parityNumber = parity[0] >= u'0' && parity[0] <= u'9';
  // D and 1.5 exist only as keywords; any stop value other than 1, 2, D and 1.5 is only a number;
  // 1 and 2 fit both forms.
  const bool stopKeywordOnly = stopBits == u"D" || stopBits == u"1.5";
  const bool stopNumberOnly = !stopKeywordOnly && stopBits != u"1" && stopBits != u"2";
  // Checked first, so the ambiguous 2 gets its own explanation.
  if (parityNumber && stopBits == u"2") {
    return Fault(3, "with a numeric Parity the stop bits are a number too, and 2 (1.5 stop bits) is read as the "
                    "keyword 2 (two stop bits): write 3 for two stop bits, 0x2 for 1.5, or a parity letter");
  }
  // A numeric parity refuses keyword-only stop bits, and a parity keyword refuses number-only
  // ones; e.g. Uart(115200,8,N,3) faults on index 3, while Uart(115200,8,0,1) passes.
  if (parityNumber ? stopKeywordOnly : stopNumberOnly) {
    // The parity text is copied unit by unit into the message.
    const std::string given(parity.begin(), parity.end());
    return Fault(3, parityNumber ? "Parity and StopBits are both keywords or both numbers: write 0 to 3 with the "
                                   "parity number " + given
                                 : "Parity and StopBits are both keywords or both numbers: write D, 1, 1.5 or 2 "
                                   "with the parity letter " + given);
  }
  return std::nullopt;
}

// Location, connection and drive bay make part of the topology only for SAS
// and SATA devices; otherwise they are not read, and print as 0.
std::optional<ParamFault> SasRule(const ParamList& Params) {
  // Index 3 is SASSATA; only the exact keywords SAS and SATA allow values at indices 4 to 6, so a
  // numeric SASSATA is treated like NoTopology here.
  const std::u16string_view device = ParamAt(Params, 3);
  if (device == u"SAS" || device == u"SATA") {
    return std::nullopt;
  }
  // Otherwise Location, Connect and DriveBay must each be empty or 0, and the first one that is
  // not is reported.
  for (size_t i = 4; i <= 6; i++) {
    if (!IsZeroOrEmpty(ParamAt(Params, i))) {
      return Fault(i, "not read unless SASSATA is SAS or SATA: write 0");
    }
  }
  return std::nullopt;
}

// Two parameters that the parser reads only when both are given.
std::optional<ParamFault> ReadTogether(const ParamList& Params, size_t A, size_t B, const char* Names) {
  // Only presence matters here, not the values.
  const bool hasA = !ParamAt(Params, A).empty();
  const bool hasB = !ParamAt(Params, B).empty();
  if (hasA != hasB) {
    // The fault lands on the parameter that was given; e.g. a GatewayIp alone in IPv4 faults on
    // index 4.
    return Fault(hasA ? A : B, std::string("not read without the other one of ") + Names);
  }
  return std::nullopt;
}

// In IPv4, indices 4 and 5 are GatewayIp and SubnetMask.
std::optional<ParamFault> Ipv4Rule(const ParamList& Params) {
  return ReadTogether(Params, 4, 5, "GatewayIp and SubnetMask");
}

// In IPv6, indices 4 and 5 are PrefixLength and GatewayIp.
std::optional<ParamFault> Ipv6Rule(const ParamList& Params) {
  return ReadTogether(Params, 4, 5, "PrefixLength and GatewayIp");
}

// The first address decides the family of the node; an address of the
// other family would be stored as zeros.
std::optional<ParamFault> DnsRule(const ParamList& Params) {
  const bool ipv6 = IsIpv6Text(ParamAt(Params, 0));
  // Every later address must have the same family as the first, and the first mismatch is reported
  // with its index.
  for (size_t i = 1; i < Params.size(); i++) {
    if (IsIpv6Text(Params[i]) != ipv6) {
      return Fault(i, ipv6 ? "not an IPv6 address like the first one (one node holds one family)"
                           : "not an IPv4 address like the first one (one node holds one family)");
    }
  }
  return std::nullopt;
}

// The generic rows take a subtype byte and optional raw data.
std::vector<ParamSpec> Generic() { return {Num("SubType", U8), Opt(Of("Data", K::HexData))}; }
// A vendor GUID followed by optional vendor data.
std::vector<ParamSpec> Vendor() { return {Of("Guid", K::Guid), Opt(Of("Data", K::HexData))}; }
// A single optional 32-bit UID, shared by rows such as PciRoot and Keyboard.
std::vector<ParamSpec> Uid() { return {Opt(Num("UID", U32))}; }
// Like UsbClass without its Class parameter.
std::vector<ParamSpec> UsbClassNamed() {
  return {Opt(Num("VID", U16)), Opt(Num("PID", U16)), Opt(Num("SubClass", U8)), Opt(Num("Protocol", U8))};
}
// Like UsbClassNamed without SubClass.
std::vector<ParamSpec> UsbApplicationClass() {
  return {Opt(Num("VID", U16)), Opt(Num("PID", U16)), Opt(Num("Protocol", U8))};
}
// A 64-bit start and end address with an optional 16-bit instance; RamDisk adds a DiskType GUID
// after them.
std::vector<ParamSpec> RamDiskRange() {
  return {Num("StartingAddress", U64), Num("EndingAddress", U64), Opt(Num("DiskInstance", U16))};
}
// SAS holds its address and LUN as numbers, SasEx as 8-byte arrays.
std::vector<ParamSpec> SasFields(ParamKind AddressKind) {
  // Address and LUN share AddressKind: K::Number for SAS and K::ShownInHex for SasEx. The keyword
  // fields also carry a numeric bound.
  return {Of("Address", AddressKind, U64),
          Opt(Of("LUN", AddressKind, U64)),
          Opt(Num("RTP", U16)),
          Opt(Kw("SASSATA", {u"NoTopology", u"SAS", u"SATA"}, U16)),
          Opt(Kw("Location", {u"External", u"Internal"}, 1)),
          Opt(Kw("Connect", {u"Expanded", u"Direct"}, 3)),
          Opt(Num("DriveBay", 0x100))};
}
// Appends one spec to a copy of the list, as SAS does with Reserved.
std::vector<ParamSpec> With(std::vector<ParamSpec> Params, ParamSpec More) {
  Params.push_back(std::move(More));
  return Params;
}

// The keywords of the IPv4 and IPv6 Protocol parameters.
const std::vector<std::u16string_view> IpProtocols = {u"UDP", u"TCP"};
// Message shared by both Protocol specs.
constexpr const char* ProtocolWhenMissing = "left out, it would be 0, not UDP: write UDP, the UEFI default, or TCP";

std::vector<NodeParamRow> BuildTable() {
  // Each row gives the node name and its parameter specs in order, and optionally a shape and a
  // rule across parameters; rows without a shape take NodeParamRow's default.
  return {
      {u"Path", {Num("Type", U8), Num("SubType", U8), Opt(Of("Data", K::HexData))}},
      {u"HardwarePath", Generic()},
      {u"Pci", {Num("Device", U8), Num("Function", U8)}},
      {u"PcCard", {Num("Function", U8)}},
      {u"MemoryMapped", {Num("EfiMemoryType", U32), Num("StartingAddress", U64), Num("EndingAddress", U64)}},
      {u"VenHw", Vendor()},
      {u"Ctrl", {Num("Controller", U32)}},
      {u"BMC", {Num("Type", U8), Of("Address", K::PrefixedHex, U64)}},
      {u"AcpiPath", Generic()},
      {u"Acpi", {Of("HID", K::AcpiHid, U32), Opt(Num("UID", U32))}},
      {u"PciRoot", Uid()},
      {u"PcieRoot", Uid()},
      {u"Floppy", Uid()},
      {u"Keyboard", Uid()},
      {u"Serial", Uid()},
      {u"ParallelPort", Uid()},
      {u"AcpiEx",
       {Opt(Of("HID", K::EisaId)), Opt(Of("CID", K::EisaId)), Opt(Num("UID", U32)), Opt(Of("HIDSTR", K::Text8)),
        Opt(Of("CIDSTR", K::Text8)), Opt(Of("UIDSTR", K::Text8))},
       ParamShape::Fixed,
       AcpiExRule},
      {u"AcpiExp", {Of("HID", K::EisaId), Of("CID", K::ExpCid), Of("UIDSTR", K::Text8)}},
      {u"AcpiAdr", {Num("DisplayDevice", U32)}, ParamShape::Repeated},
      {u"Msg", Generic()},
      {u"Ata",
       {Kw("Controller", {u"Primary", u"Secondary"}, U8), Kw("Drive", {u"Master", u"Slave"}, U8), Num("LUN", U16)}},
      {u"Scsi", {Num("PUN", U16), Num("LUN", U16)}},
      {u"Fibre", {Num("WWN", U64), Num("LUN", U64)}},
      {u"FibreEx", {Of("WWN", K::ShownInHex, U64), Of("LUN", K::ShownInHex, U64)}},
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
      {u"SAS", With(SasFields(K::Number), Opt(Num("Reserved", U32))), ParamShape::Fixed, SasRule},
      {u"SasEx", SasFields(K::ShownInHex), ParamShape::Fixed, SasRule},
      {u"NVMe", {Of("NSID", K::ShownInHex, U32), Of("EUI", K::Eui64)}},
      {u"UFS", {Num("PUN", U8), Num("LUN", U8)}},
      {u"SD", {Opt(Num("SlotNumber", U8))}},
      {u"eMMC", {Opt(Num("SlotNumber", U8))}},
      {u"DebugPort", {}},
      {u"MAC", {Of("MacAddr", K::HexData), Opt(Num("IfType", U8))}, ParamShape::Fixed, MacRule},
      {u"IPv4",
       {Of("RemoteIp", K::Ipv4Address), Needed(Kw("Protocol", IpProtocols, U16), ProtocolWhenMissing),
        Opt(Kw("Type", {u"Static", u"DHCP"})),
        Opt(Of("LocalIp", K::Ipv4Address)), Opt(Of("GatewayIp", K::Ipv4Address)),
        Opt(Of("SubnetMask", K::Ipv4Address))},
       ParamShape::Fixed,
       Ipv4Rule},
      {u"IPv6",
       {Of("RemoteIp", K::Ipv6Address), Needed(Kw("Protocol", IpProtocols, U16), ProtocolWhenMissing),
        Needed(Kw("IPAddressOrigin", {u"Static", u"StatelessAutoConfigure", u"StatefulAutoConfigure"}),
               "left out, it would be StatefulAutoConfigure: write Static, StatelessAutoConfigure or "
               "StatefulAutoConfigure"),
        Opt(Of("LocalIp", K::Ipv6Address)), Opt(Num("PrefixLength", U8)), Opt(Of("GatewayIp", K::Ipv6Address))},
       ParamShape::Fixed,
       Ipv6Rule},
      {u"Uart",
       {Needed(Kw("BaudRate", {u"DEFAULT"}, U64),
               "left out, it would be 0 (the device's own rate), not 115200: write 115200, the UEFI default, or "
               "another rate"),
        Needed(Kw("DataBits", {u"DEFAULT"}, U8),
               "left out, it would be 0 (the device's own setting), not 8: write 8, the UEFI default, or another "
               "number of data bits"),
        // Parity is told by its first letter; these are the letters and the words for them.
        Opt(Kw("Parity", {u"D", u"N", u"E", u"O", u"M", u"S", u"Default", u"None", u"Even", u"Odd", u"Mark", u"Space"},
               U8)),
        Opt(Kw("StopBits", {u"D", u"1", u"1.5", u"2"}, U8))},
       ParamShape::Fixed,
       UartRule},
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
       {Of("TargetName", K::Text8), Num("PortalGroup", U16), Of("LUN", K::ShownInHex, U64),
        Opt(Kw("HeaderDigest", {u"CRC32C", u"None"})), Opt(Kw("DataDigest", {u"CRC32C", u"None"})),
        Needed(Kw("Authentication", {u"None", u"CHAP_UNI", u"CHAP_BI"}),
               "left out, it would be CHAP_BI, not None: write None, the UEFI default, CHAP_UNI or CHAP_BI"),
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
       {Opt(Num("Partition", U32)),
        Needed(Kw("Type", {u"MBR", u"GPT"}, U8),
               "left out, it would be no partition format and signature type 0, not GPT: write GPT, the UEFI "
               "default, or MBR"),
        Of("Signature", K::ByRule), Opt(Num("Start", U64)), Opt(Num("Size", U64))},
       ParamShape::Fixed,
       HdRule},
      {u"CDROM", {Opt(Num("Entry", U32)), Num("Start", U64), Num("Size", U64)}},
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

// Built once on first call and never changed, so the row addresses and name views that
// FindNodeParams keeps stay valid.
const std::vector<NodeParamRow>& NodeParamTable() {
  static const std::vector<NodeParamRow> table = BuildTable();
  return table;
}

const NodeParamRow* FindNodeParams(std::u16string_view Name) {
  // The rows by name: a text names a row for each node.
  static const std::unordered_map<std::u16string_view, const NodeParamRow*> byName = [] {
    std::unordered_map<std::u16string_view, const NodeParamRow*> rows;
    // emplace keeps the first row if a name appeared twice.
    for (const NodeParamRow& row : NodeParamTable()) rows.emplace(row.Name, &row);
    return rows;
  }();
  // Exact, case-sensitive match; "pci" finds nothing here.
  const auto found = byName.find(Name);
  return found != byName.end() ? found->second : nullptr;
}

// A linear scan that folds only ASCII A to Z; e.g. "PCIROOT" finds PciRoot, and the first matching
// row wins.
const NodeParamRow* FindNodeParamsIgnoringCase(std::u16string_view Name) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c | 0x20) : c; };
  for (const NodeParamRow& row : NodeParamTable()) {
    // The lengths are compared first, because std::equal with three iterators reads Name.size()
    // units of row.Name.
    if (row.Name.size() == Name.size() &&
        std::equal(Name.begin(), Name.end(), row.Name.begin(),
                   [&](char16_t a, char16_t b) { return lower(a) == lower(b); })) {
      return &row;
    }
  }
  return nullptr;
}

// Builds a usage string such as "Pci(Device,Function)", with the trailing run of optional
// parameters wrapped in one pair of brackets.
std::string NodeSignature(const NodeParamRow& Row) {
  std::string signature(Row.Name.begin(), Row.Name.end());
  signature += "(";
  size_t optionalFrom = Row.Params.size();
  // optionalFrom ends at the first spec of the trailing optional run; e.g. for every row built
  // from RamDiskRange alone it stops at 2, and for the all-optional Uid rows it reaches 0, giving
  // "PciRoot([UID])".
  while (optionalFrom > 0 && Row.Params[optionalFrom - 1].Optional) {
    optionalFrom--;
  }
  for (size_t i = 0; i < Row.Params.size(); i++) {
    // The bracket opens before the comma: VirtualDisk gives
    // "VirtualDisk(StartingAddress,EndingAddress[,DiskInstance])".
    if (i == optionalFrom) {
      signature += "[";
    }
    const std::string name = Row.Params[i].Name;
    // An optional parameter before a required one keeps its place with an empty value.
    const bool bracketed = i < optionalFrom && Row.Params[i].Optional;
    // Sata, with an optional spec between two required ones, gives
    // "Sata(HBAPort,[PortMultiplierPort],LUN)".
    signature += (i == 0 ? "" : ",") + (bracketed ? "[" + name + "]" : name);
  }
  if (optionalFrom < Row.Params.size()) {
    signature += "]";
  }
  // Repeated rows show that the parameter may recur, e.g. "AcpiAdr(DisplayDevice,...)"; a row with
  // no parameters gives "VenPcAnsi()".
  if (Row.Shape == ParamShape::Repeated) {
    signature += ",...";
  }
  return signature + ")";
}

}  // namespace devpath_tool

// Media, BIOS boot and end-of-instance nodes: every form, the display-only
// variants and the RAM disk selections.
#include "tests/smm_devpath_text/devpath_text_fixture.h"

namespace {

const std::u16string Guid = SampleGuidText;

// Hard drive node: partition 1, start 0x800, size 0x100000, 16 signature bytes, then the format
// and signature-type bytes. The signature type chooses the form: 2 prints the GUID as GPT, 1
// prints the first four bytes as an eight-digit MBR number, 0 prints 0, and another type such as 9
// prints its number.
Bytes HardDrive(const Bytes& Signature, uint8_t Format, uint8_t SignatureType) {
  return Node(4, 1, Cat({U32(1), U64(0x800), U64(0x100000), Signature, {Format, SignatureType}}));
}

// Start 0x1_0000_1000 and end 0x1_0000_2000 as low and high halves.
Bytes RamDisk(const Bytes& TypeGuid, uint16_t Instance) {
  // The type GUID picks the keyword, from VirtualDisk through PersistentVirtualCD. A type it does
  // not know prints as RamDisk, followed by the instance and the GUID.
  return Node(4, 9, Cat({U32(0x1000), U32(0x1), U32(0x2000), U32(0x1), TypeGuid, U16(Instance)}));
}
// For example, a low half of 0x1000 with a high half of 0x1 gives 0x100001000.
const std::u16string RamRange = u"0x100001000,0x100002000";

// BBS node: device type, status flags, then an ASCII description that may lack its NUL. Types 1, 2
// and 6 print as Floppy, HD and Network, another type such as 0x80 prints as hex, and display-only
// drops the status.
Bytes Bbs(uint16_t DeviceType, uint16_t Status, const Bytes& Description) {
  return Node(5, 1, Cat({U16(DeviceType), U16(Status), Description}));
}

// File path nodes print their UTF-16 name bare, with or without a terminator; a name that is only
// a terminator prints the generic form with its two zero bytes. In display-only mode CDROM keeps
// only its first value. Partition number 0x80000000 prints as the unsigned decimal 2147483648. An
// end-of-instance node on its own prints a comma.
std::vector<NodeCase> Cases() {
  return {
      {"HdGpt", HardDrive(SampleGuid, 2, 2), u"HD(1,GPT," + Guid + u",0x800,0x100000)"},
      {"HdMbr", HardDrive(Cat({U32(0xABCD), Zeros(12)}), 1, 1), u"HD(1,MBR,0x0000ABCD,0x800,0x100000)"},
      {"HdNoSignature", HardDrive(Zeros(16), 0, 0), u"HD(1,0,0,0x800,0x100000)"},
      {"HdOtherSignatureType", HardDrive(Zeros(16), 2, 9), u"HD(1,9,0,0x800,0x100000)"},
      {"HdTopPartitionUnsigned",
       Node(4, 1, Cat({U32(0x80000000), U64(0x800), U64(0x100000), Zeros(16), {0, 0}})),
       u"HD(2147483648,0,0,0x800,0x100000)"},
      {"Cdrom", Node(4, 2, Cat({U32(1), U64(0x3B4), U64(0x2000)})), u"CDROM(0x1,0x3B4,0x2000)"},
      {"CdromDisplay", Node(4, 2, Cat({U32(1), U64(0x3B4), U64(0x2000)})), u"CDROM(0x1)", true},
      {"MediaProtocol", Node(4, 5, SampleGuid), u"Media(" + Guid + u")"},
      {"Fv", Node(4, 7, SampleGuid), u"Fv(" + Guid + u")"},
      {"FvFile", Node(4, 6, SampleGuid), u"FvFile(" + Guid + u")"},
      {"FilePathAsIs", Node(4, 4, Cat({Wide(u"\\EFI\\BOOT\\BOOTX64.EFI"), {0, 0}})), u"\\EFI\\BOOT\\BOOTX64.EFI"},
      {"FilePathUnterminated", Node(4, 4, Wide(u"abc")), u"abc"},
      // An empty name would print nothing and vanish from a path.
      {"FilePathEmptyIsGeneric", Node(4, 4, {}), u"MediaPath(0x4,)"},
      {"FilePathOnlyTerminatorIsGeneric", Node(4, 4, {0, 0}), u"MediaPath(0x4,0000)"},
      {"Offset", Node(4, 8, Cat({U32(0), U64(0x200), U64(0x3FF)})), u"Offset(0x200,0x3FF)"},
      {"VirtualDisk",
       RamDisk({0x5A, 0x53, 0xAB, 0x77, 0xFC, 0x45, 0x4B, 0x62, 0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}, 0),
       u"VirtualDisk(" + RamRange + u",0)"},
      {"VirtualCd",
       RamDisk({0x30, 0xBD, 0x5A, 0x3D, 0x75, 0x41, 0xCE, 0x87, 0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}, 1),
       u"VirtualCD(" + RamRange + u",1)"},
      {"PersistentVirtualDisk",
       RamDisk({0xC9, 0x02, 0xEA, 0x5C, 0x07, 0x4D, 0xD3, 0x69, 0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}, 2),
       u"PersistentVirtualDisk(" + RamRange + u",2)"},
      {"PersistentVirtualCd",
       RamDisk({0x88, 0x81, 0x01, 0x08, 0xCD, 0x42, 0x48, 0xBB, 0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}, 3),
       u"PersistentVirtualCD(" + RamRange + u",3)"},
      {"RamDiskOtherType", RamDisk(SampleGuid, 10), u"RamDisk(" + RamRange + u",10," + Guid + u")"},
      {"BbsUnnamedType", Bbs(0x80, 0x100, Cat({Ascii("X"), {0}})), u"BBS(0x80,X,0x100)"},
      {"BbsUnnamedTypeDisplay", Bbs(0x80, 0x100, Cat({Ascii("X"), {0}})), u"BBS(0x80,X)", true},
      {"BbsFloppy", Bbs(1, 0, Cat({Ascii("A:"), {0}})), u"BBS(Floppy,A:,0x0)"},
      {"BbsNetwork", Bbs(6, 0, Cat({Ascii("PXE"), {0}})), u"BBS(Network,PXE,0x0)"},
      {"BbsUnterminatedDescription", Bbs(2, 1, Ascii("Disk")), u"BBS(HD,Disk,0x1)"},
      {"EndInstance", Node(0x7F, 1, {}), u","},
  };
}

class MediaNodes : public DevpathTextTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(MediaNodes, PrintsItsForm) {
  const NodeCase& c = GetParam();
  EXPECT_EQ(Narrow(ConvertNode(c.NodeBytes, c.DisplayOnly, c.AllowShortcuts)), Narrow(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Table, MediaNodes, ::testing::ValuesIn(Cases()), PrintCase);

}  // namespace

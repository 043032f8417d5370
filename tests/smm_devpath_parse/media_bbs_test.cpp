// Media (type 4) and BIOS boot (type 5) node parsers.
#include "parse_fixture.h"

namespace {

// 12345678-9ABC-DEF0-1122-334455667788 as the node stores it.
const std::string Guid = "78563412 BC9A F0DE 1122334455667788 ";

// The Length is 0x2A (42 bytes). MBR sets format and signature type to 01 01 and keeps only the
// low 32 bits of the signature, so 0x1FFFFFFFF gives FFFFFFFF. GPT sets them to 02 02. Lowercase
// "mbr" gives 00 00, and no signature is stored.
NODE_CASES(HardDriveNodes,
    // Layout: partition, start, size, signature, partition format, signature type.
    N(u"HD(1,MBR,0x12345678,0x800,0x100000)",
      "04 01 2A00 01000000 0008000000000000 0000100000000000 78563412" + Zeros(12) + "01 01"),
    N(u"HD(2,GPT,12345678-9ABC-DEF0-1122-334455667788,0x22,0x1000)",
      "04 01 2A00 02000000 2200000000000000 0010000000000000" + Guid + "02 02"),
    N(u"HD(1,0,ignored,0,0)", "04 01 2A00 01000000" + Zeros(16) + Zeros(16) + "00 00"),
    N(u"HD(1,mbr,1,0,0)", "04 01 2A00 01000000" + Zeros(16) + Zeros(16) + "00 00"),
    // A numeric type sets the signature type alone; the signature is not read.
    N(u"HD(1,2,12345678-9ABC-DEF0-1122-334455667788,0,0)", "04 01 2A00 01000000" + Zeros(32) + "00 02"),
    N(u"HD(3,MBR,0x1FFFFFFFF,1,2)",
      "04 01 2A00 03000000 0100000000000000 0200000000000000 FFFFFFFF" + Zeros(12) + "01 01"),
    N(u"HD(1,GPT,{bad},0,0)", "04 01 2A00 01000000" + Zeros(32) + "02 02"));

// A RAM disk node is 0x26 (38) bytes: 4 header, 8 start, 8 end, 16 type GUID, 2 instance. Each
// named disk kind stores its own fixed type GUID. The instance keeps only 16 bits, so 0x10001
// becomes 01 00.
NODE_CASES(MediaNodes,
    N(u"CDROM(0x1,0x10,0x200)", "04 02 1800 01000000 1000000000000000 0002000000000000"),
    N(u"Media(12345678-9ABC-DEF0-1122-334455667788)", "04 05 1400" + Guid),
    N(u"FvFile(12345678-9ABC-DEF0-1122-334455667788)", "04 06 1400" + Guid),
    N(u"Fv(12345678-9ABC-DEF0-1122-334455667788)", "04 07 1400" + Guid),
    N(u"Fv(not-a-guid)", "04 07 1400" + Zeros(16)),
    N(u"Offset(0x100,0x1FF)", "04 08 1800 00000000 0001000000000000 FF01000000000000"),
    N(u"RamDisk(0x1000,0x1FFF,0,12345678-9ABC-DEF0-1122-334455667788)",
      "04 09 2600 0010000000000000 FF1F000000000000" + Guid + "0000"),
    N(u"RamDisk(0x1000,0x1FFF,0,zz)", "04 09 2600 0010000000000000 FF1F000000000000" + Zeros(16) + "0000"),
    N(u"VirtualDisk(0x100001000,0x2,3)",
      "04 09 2600 0010000001000000 0200000000000000 5A53AB77 FC45 4B62 5560F7B281D1F96E 0300"),
    N(u"VirtualCD(0x1000,0x1FFF,0)",
      "04 09 2600 0010000000000000 FF1F000000000000 30BD5A3D 7541 CE87 6D64D2ADE523C4BB 0000"),
    // The fixed disk types ignore a type GUID given in the text.
    N(u"PersistentVirtualDisk(0,0,0,12345678-9ABC-DEF0-1122-334455667788)",
      "04 09 2600" + Zeros(16) + "C902EA5C 074D D369 269F4496FBE096F9 0000"),
    N(u"PersistentVirtualCD(0,0,0x10001)", "04 09 2600" + Zeros(16) + "88810108 CD42 48BB 100F5387D53DED3D 0100"));

// The device type keywords give HD 2, Floppy 1, CDROM 3, PCMCIA 4, USB 5 and Network 6. Lowercase
// "hd" is neither a keyword nor a number and gives 0. The status keeps 16 bits, so 0x10000 stores
// 0000. The description is stored as 8-bit characters with a terminating zero.
NODE_CASES(BbsNodes,
    N(u"BBS(HD,abc,0)", "05 01 0C00 0200 0000 61626300"),
    N(u"BBS(0x80,abc,1)", "05 01 0C00 8000 0100 61626300"),
    N(u"BBS(Floppy,,0)", "05 01 0900 0100 0000 00"),
    N(u"BBS(CDROM,x,0)", "05 01 0A00 0300 0000 7800"),
    N(u"BBS(PCMCIA,x,0)", "05 01 0A00 0400 0000 7800"),
    N(u"BBS(USB,x,0)", "05 01 0A00 0500 0000 7800"),
    N(u"BBS(Network,x,0x10000)", "05 01 0A00 0600 0000 7800"),
    N(u"BBS(hd,x,0)", "05 01 0A00 0000 0000 7800"),
    // 8-bit description: the low byte of each character.
    N(u"BBS(HD,\u0141,0)", "05 01 0A00 0200 0000 4100"));

TEST_F(DevpathParseTest, BbsDescriptionAtTheLengthLimit) {
  // 8 fixed bytes (header, type, status) plus 65,526 characters plus the terminator make 65,535.
  // One character more cannot fit in the 16-bit Length, so the node is refused.
  EXPECT_EQ(Node(u"BBS(HD," + std::u16string(65526, u'd') + u",0)").value().size(), 65535u);
  EXPECT_EQ(Node(u"BBS(HD," + std::u16string(65527, u'd') + u",0)"), std::nullopt);
}

}  // namespace

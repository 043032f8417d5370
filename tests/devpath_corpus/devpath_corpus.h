// Realistic device paths as bytes, with the text they print as (not display
// only, shortcuts allowed): boot disks on SATA, NVMe and USB, network boot
// over IPv4 and IPv6, iSCSI, a multi-instance console and a firmware-volume
// application. Shared by the to-text tests and benchmark and by the parse
// side's benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devpath_corpus {

// One corpus entry: a short name, a description for people, the bytes in the form HexBytes reads,
// and the exact text they print as.
struct CorpusPath {
  const char* Name;
  const char* Description;
  const char* Hex;   // the bytes, end-of-entire node included, as hex pairs
  const char* Text;  // UTF-8 (all ASCII here)
};

// Built once, on the first call, as a function-local static and returned by reference, so every
// caller shares one vector. Its pointers are to string literals, which last for the whole program.
inline const std::vector<CorpusPath>& Paths() {
  static const std::vector<CorpusPath> paths = {
    {"sata_gpt_boot", "GPT partition on a SATA disk, removable-media boot file",
         "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 17 03 12 0A 00 00 00 FF FF 00 00 04 01 2A 00 "
         "01 00 00 00 00 08 00 00 00 00 00 00 00 00 10 00 00 00 00 00 0A 3F 2C 8E 1D 5B 7E 4C 9A 6B 1F 2E "
         "3D 4C 5B 6A 02 02 04 04 30 00 5C 00 45 00 46 00 49 00 5C 00 42 00 4F 00 4F 00 54 00 5C 00 42 00 "
         "4F 00 4F 00 54 00 58 00 36 00 34 00 2E 00 45 00 46 00 49 00 00 00 7F FF 04 00 ",
     R"(PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A,0x800,0x100000)/\EFI\BOOT\BOOTX64.EFI)"},
    {"nvme_gpt_boot", "GPT partition on an NVMe namespace behind a PCIe root port",
         "02 01 0C 00 D0 41 08 0A 00 00 00 00 01 01 06 00 00 1D 01 01 06 00 00 00 03 17 10 00 01 00 00 00 "
         "9A 5E B2 71 B1 38 25 00 04 01 2A 00 02 00 00 00 00 08 10 00 00 00 00 00 00 00 38 3A 00 00 00 00 "
         "21 7D 6C 0B E3 44 8A 4F B1 C2 D3 E4 F5 A6 B7 C8 02 02 04 04 2C 00 5C 00 45 00 46 00 49 00 5C 00 "
         "6F 00 73 00 5C 00 67 00 72 00 75 00 62 00 78 00 36 00 34 00 2E 00 65 00 66 00 69 00 00 00 7F FF "
         "04 00 ",
     R"(PcieRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-B1-71-B2-5E-9A)/HD(2,GPT,0B6C7D21-44E3-4F8A-B1C2-D3E4F5A6B7C8,0x100800,0x3A380000)/\EFI\os\grubx64.efi)"},
    {"usb_mbr_stick", "MBR partition on a USB stick behind a hub",
         "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 14 03 05 06 00 03 00 03 05 06 00 01 00 04 01 "
         "2A 00 01 00 00 00 00 08 00 00 00 00 00 00 00 F8 DC 01 00 00 00 00 3D 2C 1B 4E 00 00 00 00 00 00 "
         "00 00 00 00 00 00 01 01 7F FF 04 00 ",
     R"(PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/USB(0x1,0x0)/HD(1,MBR,0x4E1B2C3D,0x800,0x1DCF800))"},
    {"pxe_ipv4", "PXE boot over IPv4 with DHCP",
         "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 1C 01 01 06 00 00 00 03 0B 25 00 00 11 22 AA "
         "BB CC 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 03 0C 1B "
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7F FF 04 00 ",
     R"(PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122AABBCC,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0))"},
    {"http_ipv6", "HTTP boot over IPv6",
         "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 02 1C 01 01 06 00 00 00 03 0B 25 00 52 54 00 12 "
         "34 56 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 03 0D 3C "
         "00 FE 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 "
         "10 00 00 00 00 06 00 01 40 FE 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 18 27 00 68 74 74 "
         "70 3A 2F 2F 62 6F 6F 74 2E 65 78 61 6D 70 6C 65 2E 63 6F 6D 2F 6E 65 74 62 6F 6F 74 2E 65 66 69 "
         "7F FF 04 00 ",
     R"(PciRoot(0x0)/Pci(0x1C,0x2)/Pci(0x0,0x0)/MAC(525400123456,0x1)/IPv6(2001:0DB8:0000:0000:0000:0000:0000:0010,TCP,StatelessAutoConfigure,FE80:0000:0000:0000:0000:0000:0000:0001,0x40,FE80:0000:0000:0000:0000:0000:0000:0000)/Uri(http://boot.example.com/netboot.efi))"},
    {"console_multi", "console: serial terminal, graphics output, any USB keyboard",
         "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 1F 02 01 0C 00 D0 41 01 05 00 00 00 00 03 0E "
         "13 00 00 00 00 00 00 C2 01 00 00 00 00 00 08 01 01 03 0A 14 00 53 47 C1 E0 BE F9 D2 11 9A 0C 00 "
         "90 27 3F C1 4D 7F 01 04 00 02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 02 02 03 08 00 00 "
         "01 01 80 7F 01 04 00 03 0F 0B 00 FF FF FF FF 03 01 01 7F FF 04 00 ",
     R"(PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi(),PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),UsbHID(0xFFFF,0xFFFF,0x1,0x1))"},
    {"sata_cdrom", "El Torito boot image on a SATA optical drive",
         "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 02 1F 03 12 0A 00 01 00 FF FF 00 00 04 02 18 00 "
         "01 00 00 00 B4 03 00 00 00 00 00 00 00 20 00 00 00 00 00 00 7F FF 04 00 ",
     R"(PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/CDROM(0x1,0x3B4,0x2000))"},
    {"iscsi_target", "iSCSI disk over a static IPv4 address",
         "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 1C 01 01 06 00 00 00 03 0B 25 00 00 1B 21 3C "
         "4D 5E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 03 0C 1B "
         "00 C0 A8 01 14 C0 A8 01 0A 00 00 BC 0C 06 00 01 C0 A8 01 01 FF FF FF 00 03 13 38 00 00 00 00 08 "
         "00 00 00 00 00 00 00 00 01 00 69 71 6E 2E 32 30 32 30 2D 30 31 2E 63 6F 6D 2E 65 78 61 6D 70 6C "
         "65 3A 73 74 6F 72 61 67 65 2E 64 69 73 6B 31 00 7F FF 04 00 ",
     R"(PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B213C4D5E,0x1)/IPv4(192.168.1.10,TCP,Static,192.168.1.20,192.168.1.1,255.255.255.0)/iSCSI(iqn.2020-01.com.example:storage.disk1,0x1,0x0000000000000000,None,None,None,TCP))"},
    {"fv_application", "application in a firmware volume",
         "04 07 14 00 3F 2E 1D 5C 5B 4A 6D 4C 8E 7F 90 A1 B2 C3 D4 E5 04 06 14 00 D4 C3 B2 A1 F6 E5 18 47 "
         "9A 0B C1 D2 E3 F4 05 16 7F FF 04 00 ",
     R"(Fv(5C1D2E3F-4A5B-4C6D-8E7F-90A1B2C3D4E5)/FvFile(A1B2C3D4-E5F6-4718-9A0B-C1D2E3F40516))"},
  };
  return paths;
}

// Bytes written as hex digits; any other character (a space for the
// reader) is skipped.
inline std::vector<uint8_t> HexBytes(const char* Hex) {
  std::vector<uint8_t> bytes;
  // -1 means no high nibble is waiting; otherwise high holds the first digit of a pair.
  int high = -1;
  for (const char* p = Hex; *p != 0; p++) {
    const char c = *p;
    // Maps 0-9, A-F and a-f to 0 through 15, and any other character to -1.
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) {
      continue;
    }
    // Digits pair up across skipped characters: "7F FF" gives 0x7F then 0xFF, and so do "7FFF" and
    // "7 F FF". A final odd digit stays in high and is never pushed.
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return bytes;
}

// The entry's Hex decoded by HexBytes.
inline std::vector<uint8_t> Bytes(const CorpusPath& Path) { return HexBytes(Path.Hex); }

inline std::u16string Text16(const CorpusPath& Path) {
  const std::string text = Path.Text;
  // Widens each char to one char16_t, which matches UTF-16 only for ASCII text.
  return std::u16string(text.begin(), text.end());
}

// Nodes of the path, the end-of-entire node not counted.
inline size_t NodeCount(const std::vector<uint8_t>& Bytes) {
  size_t count = 0;
  // Walks the nodes by the little-endian Length in bytes 2 and 3 of each header, and stops when
  // fewer than four bytes remain.
  for (size_t offset = 0; offset + 4 <= Bytes.size();) {
    const size_t length = Bytes[offset + 2] | (Bytes[offset + 3] << 8);
    // A length under 4 would not move past the header and could loop forever, so it ends the
    // count. Only type 0x7F with subtype 0xFF stops the walk; other type 0x7F nodes are counted.
    if (length < 4 || (Bytes[offset] == 0x7F && Bytes[offset + 1] == 0xFF)) {
      break;
    }
    count++;
    // Example: 01 01 06 00 00 1F 7F FF 04 00 has a first node of length 6, so count becomes 1;
    // offset 6 then reaches 7F FF and the loop stops with 1. A length that runs past the end is
    // still counted, then the loop exits.
    offset += length;
  }
  return count;
}

}  // namespace devpath_corpus

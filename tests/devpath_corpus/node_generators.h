// Random device path nodes of every kind of the converter table, drawn from
// the values that their text forms keep, so that printing a node and parsing
// its text gives back the same bytes (docs/devpath-round-trip.md lists the
// values left out). Shared by the library's round-trip tests and the
// devpath tool's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/devpath_corpus/devpath_corpus.h"

namespace devpath_corpus {

using ByteVector = std::vector<uint8_t>;

using Rng = std::mt19937_64;

// Little builder of node bytes; Finish writes the Length.
struct NodeBuilder {
  // The node so far: type, subtype and a two-byte Length that stays zero until Finish.
  ByteVector B;
  NodeBuilder(uint8_t Type, uint8_t SubType) : B{Type, SubType, 0, 0} {}
  // Appends the low Width bytes of Value, least significant first: Le(0x1234, 2) gives 34 12, and
  // Le(0x1234, 1) gives 34 alone.
  NodeBuilder& Le(uint64_t Value, int Width) {
    for (int i = 0; i < Width; i++) B.push_back(static_cast<uint8_t>(Value >> (8 * i)));
    return *this;
  }
  NodeBuilder& Raw(const ByteVector& More) {
    // Copies More as it stands, with no length prefix or terminator.
    B.insert(B.end(), More.begin(), More.end());
    return *this;
  }
  // Must come after the last append. It stores B.size() as a 16-bit little-endian Length and
  // returns a copy; a 6-byte Pci node gets 06 00.
  ByteVector Finish() {
    B[2] = static_cast<uint8_t>(B.size());
    B[3] = static_cast<uint8_t>(B.size() >> 8);
    return B;
  }
};

// Uniform over 0 to Below - 1.
inline uint64_t Pick(Rng& R, uint64_t Below) { return std::uniform_int_distribution<uint64_t>(0, Below - 1)(R); }
// Random value of Bits bits, with small values and all ones drawn often, as
// they take the short and long printed forms.
inline uint64_t Field(Rng& R, int Bits) {
  // A width of 64 is handled on its own because shifting 1ull by 64 is undefined; Bits 8 gives the
  // mask 0xFF.
  const uint64_t mask = Bits == 64 ? ~0ull : (1ull << Bits) - 1;
  // One draw in four is under 16, one in four is all ones, and the other half spread over the
  // whole range.
  switch (Pick(R, 4)) {
    case 0: return Pick(R, 16) & mask;
    case 1: return mask;
    default: return R() & mask;
  }
}
inline ByteVector RandomBytes(Rng& R, size_t Count) {
  ByteVector b(Count);
  // Keeps the low byte of each 64-bit draw.
  for (auto& x : b) x = static_cast<uint8_t>(R());
  return b;
}
// Text without the characters that split or bracket parameters.
inline std::string Word(Rng& R, size_t MaxLength, const char* Alphabet = "abcXYZ019.:-_ @#") {
  // The length is 0 to MaxLength inclusive, so the empty word comes up too.
  const size_t n = Pick(R, MaxLength + 1);
  const size_t k = strlen(Alphabet);
  std::string s;
  for (size_t i = 0; i < n; i++) s += Alphabet[Pick(R, k)];
  return s;
}
inline ByteVector Narrow0(const std::string& S) {
  // Appends a NUL, so an empty string becomes the single byte 0.
  ByteVector b(S.begin(), S.end());
  b.push_back(0);
  return b;
}
// Compressed EISA id as the expanded ACPI text prints it: five-bit letters
// and a 16-bit product; bit 15 has no letter.
inline uint32_t EisaId(Rng& R) { return static_cast<uint32_t>(Field(R, 15) | Field(R, 16) << 16); }
// SAS topology values that the text keeps.
inline uint16_t SasTopology(Rng& R) {
  // Each form comes up one time in four. In the two small forms Pick(R, 8) << 4 fills bits 4 to 6;
  // the last form always has bit 7 set, whatever the 16-bit field holds.
  switch (Pick(R, 4)) {
    case 0: return 0;
    case 1: return static_cast<uint16_t>(0x01 | Pick(R, 8) << 4);                    // byte 40 only
    case 2: return static_cast<uint16_t>(0x02 | Pick(R, 8) << 4 | Field(R, 8) << 8);  // with bay
    default: return static_cast<uint16_t>(0x80 | Field(R, 16));                       // printed as a number
  }
}

// Name labels the kind for tests. Make draws one finished node whose Length is already set.
struct NodeKind {
  const char* Name;
  std::function<ByteVector(Rng&)> Make;
};

inline const std::vector<NodeKind>& NodeKinds() {
  // Built once on first use and shared. Each entry appends its fields with the builder in the
  // order the bytes lie in the node.
  static const std::vector<NodeKind> kinds = {
      {"Pci", [](Rng& r) { return NodeBuilder(1, 1).Le(Field(r, 8), 1).Le(Field(r, 8), 1).Finish(); }},
      {"PcCard", [](Rng& r) { return NodeBuilder(1, 2).Le(Field(r, 8), 1).Finish(); }},
      {"MemoryMapped", [](Rng& r) { return NodeBuilder(1, 3).Le(Field(r, 32), 4).Le(Field(r, 64), 8).Le(Field(r, 64), 8).Finish(); }},
      {"VenHw", [](Rng& r) { return NodeBuilder(1, 4).Raw(RandomBytes(r, 16 + Pick(r, 20))).Finish(); }},
      {"Ctrl", [](Rng& r) { return NodeBuilder(1, 5).Le(Field(r, 32), 4).Finish(); }},
      {"BMC", [](Rng& r) { return NodeBuilder(1, 6).Le(Field(r, 8), 1).Le(Field(r, 64), 8).Finish(); }},
      {"Acpi", [](Rng& r) {
         // With 0x0A03 from Field, the first form gives 0x0A0341D0, written as D0 41 03 0A.
         const uint64_t hid = Pick(r, 2) ? 0x41D0 | Field(r, 16) << 16 : Field(r, 32);  // PNP ids and others
         return NodeBuilder(2, 1).Le(hid, 4).Le(Field(r, 32), 4).Finish();
       }},
      {"AcpiEx", [](Rng& r) {
         // Each string is 0 to 6 characters long, so any of them may be empty.
         const std::string hid = Word(r, 6), cid = Word(r, 6), uid = Word(r, 6);
         // With only the UID string the text takes the short form, which has no numeric UID.
         const uint64_t uidValue = hid.empty() && cid.empty() && !uid.empty() ? 0 : Field(r, 32);
         // The third 32-bit field is zero one time in three. The strings follow in the order HID,
         // UID, CID, each NUL-terminated.
         return NodeBuilder(2, 2).Le(EisaId(r), 4).Le(uidValue, 4).Le(Pick(r, 3) == 0 ? 0 : EisaId(r), 4)
             .Raw(Narrow0(hid)).Raw(Narrow0(uid)).Raw(Narrow0(cid)).Finish();
       }},
      {"AcpiAdr", [](Rng& r) {
         NodeBuilder b(2, 3);
         // Between 1 and 5 four-byte values.
         for (uint64_t i = 0, n = 1 + Pick(r, 5); i < n; i++) b.Le(Field(r, 32), 4);
         return b.Finish();
       }},
      {"Ata", [](Rng& r) { return NodeBuilder(3, 1).Le(Pick(r, 2), 1).Le(Pick(r, 2), 1).Le(Field(r, 16), 2).Finish(); }},
      {"Scsi", [](Rng& r) { return NodeBuilder(3, 2).Le(Field(r, 16), 2).Le(Field(r, 16), 2).Finish(); }},
      {"Fibre", [](Rng& r) { return NodeBuilder(3, 3).Le(0, 4).Le(Field(r, 64), 8).Le(Field(r, 64), 8).Finish(); }},
      {"FibreEx", [](Rng& r) { return NodeBuilder(3, 21).Le(0, 4).Raw(RandomBytes(r, 16)).Finish(); }},
      {"SasEx", [](Rng& r) { return NodeBuilder(3, 22).Raw(RandomBytes(r, 16)).Le(SasTopology(r), 2).Le(Field(r, 16), 2).Finish(); }},
      {"NVMe", [](Rng& r) { return NodeBuilder(3, 23).Le(Field(r, 32), 4).Raw(RandomBytes(r, 8)).Finish(); }},
      {"UFS", [](Rng& r) { return NodeBuilder(3, 25).Le(Field(r, 8), 1).Le(Field(r, 8), 1).Finish(); }},
      {"SD", [](Rng& r) { return NodeBuilder(3, 26).Le(Field(r, 8), 1).Finish(); }},
      {"eMMC", [](Rng& r) { return NodeBuilder(3, 29).Le(Field(r, 8), 1).Finish(); }},
      {"I1394", [](Rng& r) { return NodeBuilder(3, 4).Le(0, 4).Le(Field(r, 64), 8).Finish(); }},
      {"USB", [](Rng& r) { return NodeBuilder(3, 5).Le(Field(r, 8), 1).Le(Field(r, 8), 1).Finish(); }},
      {"UsbWwid", [](Rng& r) {
         NodeBuilder b(3, 16);
         b.Le(Field(r, 16), 2).Le(Field(r, 16), 2).Le(Field(r, 16), 2);
         // Nine characters, some ASCII and some not, plus the literal's terminator. Pick(r, 9)
         // reaches indexes 0 to 8, so it never picks the terminator.
         const char16_t alphabet[] = u"aZ09-\"\u00E9\u4E2D ";
         // Zero to eleven two-byte units follow the three 16-bit fields.
         for (uint64_t i = 0, n = Pick(r, 12); i < n; i++) b.Le(alphabet[Pick(r, 9)], 2);
         return b.Finish();
       }},
      {"Unit", [](Rng& r) { return NodeBuilder(3, 17).Le(Field(r, 8), 1).Finish(); }},
      {"UsbClass", [](Rng& r) {
         // Named classes, the application-specific subclasses and the rest.
         const uint8_t classes[] = {1, 2, 3, 6, 7, 8, 9, 10, 11, 14, 0xDC, 0xE0, 0xFE, 0x00, 0xFF};
         // Pick(r, 15) covers all fifteen classes. The next byte is 0 to 4 half the time and any
         // byte otherwise.
         return NodeBuilder(3, 15).Le(Field(r, 16), 2).Le(Field(r, 16), 2).Le(classes[Pick(r, 15)], 1)
             .Le(Pick(r, 2) ? Pick(r, 5) : Field(r, 8), 1).Le(Field(r, 8), 1).Finish();
       }},
      {"Sata", [](Rng& r) { return NodeBuilder(3, 18).Le(Field(r, 16), 2).Le(Field(r, 16), 2).Le(Field(r, 16), 2).Finish(); }},
      {"I2O", [](Rng& r) { return NodeBuilder(3, 6).Le(Field(r, 32), 4).Finish(); }},
      {"MAC", [](Rng& r) {
         // Half the time 0 or 1, otherwise any byte, which may also be 0 or 1.
         const uint8_t ifType = static_cast<uint8_t>(Pick(r, 2) ? Pick(r, 2) : Field(r, 8));
         // Types 0 and 1 get six random bytes and other types 32. The resize pads the six to the
         // field's 32 bytes with zeros.
         ByteVector address = RandomBytes(r, ifType <= 1 ? 6 : 32);
         address.resize(32);
         return NodeBuilder(3, 11).Raw(address).Le(ifType, 1).Finish();
       }},
      {"IPv4", [](Rng& r) {
         // Eight random bytes, four zero bytes, a 16-bit field, a byte of 0 or 1, then eight more
         // random bytes.
         return NodeBuilder(3, 12).Raw(RandomBytes(r, 8)).Le(0, 4).Le(Field(r, 16), 2).Le(Pick(r, 2), 1)
             .Raw(RandomBytes(r, 8)).Finish();
       }},
      {"IPv6", [](Rng& r) {
         // The same layout with 32 address bytes, a byte of 0 to 2, a free byte and 16 trailing
         // bytes.
         return NodeBuilder(3, 13).Raw(RandomBytes(r, 32)).Le(0, 4).Le(Field(r, 16), 2).Le(Pick(r, 3), 1)
             .Le(Field(r, 8), 1).Raw(RandomBytes(r, 16)).Finish();
       }},
      {"Infiniband", [](Rng& r) {
         return NodeBuilder(3, 9).Le(Field(r, 32), 4).Raw(RandomBytes(r, 16)).Le(Field(r, 64), 8).Le(Field(r, 64), 8)
             .Le(Field(r, 64), 8).Finish();
       }},
      {"Uart", [](Rng& r) {
         // The 8-byte value is either 1 or 1 plus a 62-bit value, so it is never zero and cannot
         // overflow. The next byte is 1 to 128, then come bytes of 0 to 5 and 0 to 3.
         return NodeBuilder(3, 14).Le(0, 4).Le(1 + Pick(r, 2) * Field(r, 62), 8).Le(1 + Field(r, 7), 1)
             .Le(Pick(r, 6), 1).Le(Pick(r, 4), 1).Finish();
       }},
      {"VenMsg", [](Rng& r) { return NodeBuilder(3, 10).Raw(RandomBytes(r, 16 + Pick(r, 20))).Finish(); }},
      {"Vendor messaging shortcuts", [](Rng& r) {
         // Five fixed 16-byte values, given in the bytes' own order. The node holds one of them
         // and nothing else.
         const char* guids[] = {"5347C1E0BEF9D2119A0C0090273FC14D", "6560A6DF19B4D3119A2D0090273FC14D",
                                "0BC7AE7BE057764C8E872F9E28088343", "D6A015ADEC8BCF4AA073D01DE77E2D88",
                                "D2E8A4EB5838EC41A2812647BA9660D0"};
         return NodeBuilder(3, 10).Raw(devpath_corpus::HexBytes(guids[Pick(r, 5)])).Finish();
       }},
      {"UartFlowCtrl", [](Rng& r) {
         // A fixed 16-byte value followed by a four-byte field of 0, 1 or 2.
         return NodeBuilder(3, 10).Raw(devpath_corpus::HexBytes("9D9A49372F54894CA02635DA142094E4")).Le(Pick(r, 3), 4).Finish();
       }},
      {"SAS", [](Rng& r) {
         // The same fixed-prefix layout, then a 32-bit field, two 64-bit fields, a value from
         // SasTopology and a 16-bit field.
         return NodeBuilder(3, 10).Raw(devpath_corpus::HexBytes("B4DD87D48B00D911AFDC001083FFCA4D")).Le(Field(r, 32), 4)
             .Le(Field(r, 64), 8).Le(Field(r, 64), 8).Le(SasTopology(r), 2).Le(Field(r, 16), 2).Finish();
       }},
      {"iSCSI", [](Rng& r) {
         // Bits 0x2 and 0x8 are each set half the time, and half the time one of 0x800 or 0x1000
         // is added.
         const uint64_t options = Pick(r, 2) * 0x2 | Pick(r, 2) * 0x8 | (0x800 << Pick(r, 2)) * Pick(r, 2);
         // The name is up to 30 characters from its own alphabet, NUL-terminated. It may be empty,
         // which leaves just the 0 byte.
         return NodeBuilder(3, 19).Le(Pick(r, 2), 2).Le(options, 2).Raw(RandomBytes(r, 8)).Le(Field(r, 16), 2)
             .Raw(Narrow0(Word(r, 30, "iqn.2020-01:ab9"))).Finish();
       }},
      {"Vlan", [](Rng& r) { return NodeBuilder(3, 20).Le(Field(r, 16), 2).Finish(); }},
      {"Dns", [](Rng& r) {
         // One draw picks both the flag byte written first and the size of each address.
         const bool v6 = Pick(r, 2);
         NodeBuilder b(3, 31);
         b.Le(v6, 1);
         for (uint64_t i = 0, n = 1 + Pick(r, 4); i < n; i++) {
           // One to four slots of 16 bytes each. With the flag clear, four random bytes are
           // followed by twelve zeros.
           ByteVector slot = RandomBytes(r, v6 ? 16 : 4);
           slot.resize(16);
           b.Raw(slot);
         }
         return b.Finish();
       }},
      {"Uri", [](Rng& r) {
         // Stored with no terminator, so an empty word gives a bare four-byte node.
         const std::string uri = Word(r, 40, "htp:/.examplcom?=&,;%~0123456789");
         return NodeBuilder(3, 24).Raw(ByteVector(uri.begin(), uri.end())).Finish();
       }},
      {"Bluetooth", [](Rng& r) { return NodeBuilder(3, 27).Raw(RandomBytes(r, 6)).Finish(); }},
      {"Wi-Fi", [](Rng& r) {
         // Up to 32 characters plus a NUL, then sized to the 32-byte field. Shorter names are
         // zero-padded, and a 32-character name keeps no NUL.
         ByteVector ssid = Narrow0(Word(r, 32, "HomeNet_5G-guest 01"));
         ssid.resize(32);
         return NodeBuilder(3, 28).Raw(ssid).Finish();
       }},
      {"BluetoothLE", [](Rng& r) { return NodeBuilder(3, 30).Raw(RandomBytes(r, 6)).Le(Field(r, 8), 1).Finish(); }},
      {"HD", [](Rng& r) {
         NodeBuilder b(4, 1);
         // Field(r, 31) keeps the first 32-bit field below 0x80000000.
         b.Le(Field(r, 31), 4).Le(Field(r, 64), 8).Le(Field(r, 64), 8);
         switch (Pick(r, 3)) {
           // Four random bytes and twelve zeros fill the 16-byte field, then 01 01.
           case 0: return b.Raw(RandomBytes(r, 4)).Raw(ByteVector(12)).Le(0x0101, 2).Finish();
           // Sixteen random bytes, then 02 02.
           case 1: return b.Raw(RandomBytes(r, 16)).Le(0x0202, 2).Finish();
           // Sixteen zero bytes, a 0 byte, then either 0 or a value from 3 to 255.
           default: return b.Raw(ByteVector(16)).Le(0, 1).Le(Pick(r, 2) ? 0 : 3 + Pick(r, 253), 1).Finish();
         }
       }},
      {"CDROM", [](Rng& r) { return NodeBuilder(4, 2).Le(Field(r, 32), 4).Le(Field(r, 64), 8).Le(Field(r, 64), 8).Finish(); }},
      {"VenMedia", [](Rng& r) { return NodeBuilder(4, 3).Raw(RandomBytes(r, 16 + Pick(r, 20))).Finish(); }},
      {"Media", [](Rng& r) { return NodeBuilder(4, 5).Raw(RandomBytes(r, 16)).Finish(); }},
      {"FvFile", [](Rng& r) { return NodeBuilder(4, 6).Raw(RandomBytes(r, 16)).Finish(); }},
      {"Fv", [](Rng& r) { return NodeBuilder(4, 7).Raw(RandomBytes(r, 16)).Finish(); }},
      {"Offset", [](Rng& r) { return NodeBuilder(4, 8).Le(0, 4).Le(Field(r, 64), 8).Le(Field(r, 64), 8).Finish(); }},
      {"RamDisk", [](Rng& r) {
         const char* types[] = {"5A53AB77FC454B625560F7B281D1F96E", "30BD5A3D7541CE876D64D2ADE523C4BB",
                                "C902EA5C074DD369269F4496FBE096F9", "88810108CD4248BB100F5387D53DED3D"};
         // Half the time one of the four fixed 16-byte values, otherwise 16 random bytes.
         const ByteVector type = Pick(r, 2) ? devpath_corpus::HexBytes(types[Pick(r, 4)]) : RandomBytes(r, 16);
         return NodeBuilder(4, 9).Le(Field(r, 64), 8).Le(Field(r, 64), 8).Raw(type).Le(Field(r, 16), 2).Finish();
       }},
      {"BBS", [](Rng& r) {
         // The first 16-bit field is 1 to 6 half the time and comes from Field otherwise. The
         // string is up to 20 characters, NUL-terminated.
         return NodeBuilder(5, 1).Le(Pick(r, 2) ? 1 + Pick(r, 6) : Field(r, 16), 2).Le(Field(r, 16), 2)
             .Raw(Narrow0(Word(r, 20))).Finish();
       }},
      {"File path", [](Rng& r) {
         NodeBuilder b(4, 4);
         // Spaces inside the name only: the devpath tool refuses them around a node text.
         for (char c : "\\" + Word(r, 20, "EFIBOOTx64.efi\\ ") + ".efi") b.Le(static_cast<uint8_t>(c), 2);
         return b.Le(0, 2).Finish();
       }},
      {"Generic (no converter)", [](Rng& r) {
         // Subtypes no converter knows, of a known type or of another type.
         const uint8_t type = static_cast<uint8_t>(Pick(r, 2) ? 1 + Pick(r, 5) : 6 + Pick(r, 0x79));
         // Half the time the type is 1 to 5, otherwise 6 to 0x7E. Type 0x7F is never drawn, so no
         // end node comes out. The subtype is 0x80 to 0xFE, and the payload is 0 to 23 bytes.
         return NodeBuilder(type, static_cast<uint8_t>(0x80 + Pick(r, 0x7F))).Raw(RandomBytes(r, Pick(r, 24))).Finish();
       }},
  };
  return kinds;
}

}  // namespace devpath_corpus

// Messaging node parsers of network attachments and wireless links.
#include "parse_fixture.h"

namespace {

NODE_CASES(MacNodes,
    N(u"MAC(001122334455,1)", "03 0B 2500 001122334455" + Zeros(26) + "01"),
    N(u"MAC(0011223344556677,0)", "03 0B 2500 001122334455" + Zeros(26) + "00"),  // extra digits ignored
    // Other interface types need all 64 digits; 12 leave the field zero.
    N(u"MAC(001122334455,6)", "03 0B 2500" + Zeros(32) + "06"),
    N(u"MAC(000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F,0x20)",
      "03 0B 2500 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F 20"),
    N(u"MAC(00112233445,1)", "03 0B 2500" + Zeros(32) + "01"));

NODE_CASES(IpNodes,
    // Layout: local, remote, local port, remote port, protocol, static, gateway, mask.
    N(u"IPv4(192.168.0.1,UDP,DHCP,0.0.0.0)", "03 0C 1B00 00000000 C0A80001 0000 0000 1100 00" + Zeros(8)),
    // The gateway is dropped because the mask is missing.
    N(u"IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254)",
      "03 0C 1B00 C0A80002 C0A80001 0000 0000 0600 01" + Zeros(8)),
    N(u"IPv4(192.168.0.1,47,Static,192.168.0.2)", "03 0C 1B00 C0A80002 C0A80001 0000 0000 2F00 01" + Zeros(8)),
    N(u"IPv4(10.0.0.1,TCP,DHCP,10.0.0.2,10.0.0.254,255.255.255.0)",
      "03 0C 1B00 0A000002 0A000001 0000 0000 0600 00 0A0000FE FFFFFF00"),
    N(u"IPv4(1.2.3,tcp,static,1.2.3.4:80)", "03 0C 1B00 01020304 00000000 0000 0000 0000 00" + Zeros(8)),
    N(u"IPv4(,,,,,255.0.0.0)", "03 0C 1B00" + Zeros(23)),
    // Layout: local, remote, ports, protocol, origin, prefix length, gateway.
    N(u"IPv6(fe80::1,TCP,StatefulAutoConfigure,fe80::2,64,fe80::fe)",
      "03 0D 3C00 FE80" + Zeros(13) + "02 FE80" + Zeros(13) + "01 0000 0000 0600 02 40 FE80" + Zeros(13) + "FE"),
    N(u"IPv6(fe80::1,TCP,Static,fe80::2,64)",
      "03 0D 3C00 FE80" + Zeros(13) + "02 FE80" + Zeros(13) + "01 0000 0000 0600 00 00" + Zeros(16)),
    N(u"IPv6(::1/128,UDP,StatelessAutoConfigure,::)",
      "03 0D 3C00" + Zeros(16) + Zeros(15) + "01 0000 0000 1100 01 00" + Zeros(16)),
    N(u"IPv6(1:2,UDP,,,0x80,::2)", "03 0D 3C00" + Zeros(32) + "0000 0000 1100 02 80" + Zeros(15) + "02"));

NODE_CASES(IscsiNodes,
    // Layout: protocol, login options, LUN (most significant byte first), portal group, name.
    N(u"iSCSI(abc,1,0x1,CRC32C,CRC32C,None,TCP)", "03 13 1600 0000 0A08 0000000000000001 0100 61626300"),
    N(u"iSCSI(abc,1,0,None,None,CHAP_BI,UDP)", "03 13 1600 0100 0000 0000000000000000 0100 61626300"),
    N(u"iSCSI(abc,0x2,0x0102030405060708,CRC32C,None,CHAP_UNI,)",
      "03 13 1600 0000 0210 0102030405060708 0200 61626300"),
    N(u"iSCSI(,,,,,,)", "03 13 1300 0000 0000 0000000000000000 0000 00"));

NODE_CASES(DnsNodes,
    N(u"Dns(192.0.2.1,192.0.2.2)", "03 1F 2500 00 C0000201" + Zeros(12) + "C0000202" + Zeros(12)),
    N(u"Dns(fe80::1)", "03 1F 1500 01 FE80" + Zeros(13) + "01"),
    N(u"Dns(192.0.2.1,)", "03 1F 1500 00 C0000201" + Zeros(12)),  // a trailing comma adds none
    N(u"Dns(,192.0.2.1)", "03 1F 2500 00" + Zeros(16) + "C0000201" + Zeros(12)),
    // The family comes from the first "." or ":"; the other family stays zero.
    N(u"Dns(192.0.2.1,fe80::1)", "03 1F 2500 00 C0000201" + Zeros(12) + Zeros(16)),
    N(u"Dns(fe80::1,192.0.2.1)", "03 1F 2500 01 FE80" + Zeros(13) + "01" + Zeros(16)),
    N(u"Dns(,)", "03 1F 1500 00" + Zeros(16)),
    Refused(u"Dns()"));

NODE_CASES(WirelessAndUriNodes,
    N(u"Uri(abc)", "03 18 0700 616263"),
    N(u"Uri()", "03 18 0400"),
    // A URI keeps its commas and slashes: the whole list is the URI.
    N(u"Uri(http://a/b?x=1,2)", "03 18 1400 687474703A2F2F612F623F783D312C32"),
    N(u"Vlan(100)", "03 14 0600 6400"),
    N(u"Vlan(0x10FFF)", "03 14 0600 FF0F"),
    N(u"Bluetooth(0123456789AB)", "03 1B 0A00 0123456789AB"),
    N(u"Bluetooth(0123456789A)", "03 1B 0A00 000000000000"),
    N(u"BluetoothLE(0123456789ab,0x1)", "03 1E 0B00 0123456789AB 01"),
    N(u"Wi-Fi(HomeNet)", "03 1C 2400 486F6D654E6574" + Zeros(25)),
    N(u"Wi-Fi(0123456789abcdefghijklmnopqrstuvwxyz)",
      "03 1C 2400 303132333435363738396162636465666768696A6B6C6D6E6F70717273747576"),
    N(u"Wi-Fi()", "03 1C 2400" + Zeros(32)));

TEST_F(DevpathParseTest, VariableNetworkNodesAtTheLengthLimit) {
  // 65,531 URI characters fill the Length; a longer URI is refused, not cut.
  EXPECT_EQ(Node(u"Uri(" + std::u16string(65531, u'u') + u")").value().size(), 65535u);
  EXPECT_EQ(Node(u"Uri(" + std::u16string(65532, u'u') + u")"), std::nullopt);
  EXPECT_EQ(Node(u"Uri(" + std::u16string(70000, u'u') + u")"), std::nullopt);
  // iSCSI target names of 65,516 characters fill the Length.
  EXPECT_EQ(Node(u"iSCSI(" + std::u16string(65516, u'n') + u",0,0,,,,)").value().size(), 65535u);
  EXPECT_EQ(Node(u"iSCSI(" + std::u16string(65517, u'n') + u",0,0,,,,)"), std::nullopt);
  // 4,095 DNS servers fit; 4,096 do not.
  std::u16string servers = u"1.1.1.1";
  for (int i = 1; i < 4095; i++) servers += u",1.1.1.1";
  EXPECT_EQ(Node(u"Dns(" + servers + u")").value().size(), 5u + 16 * 4095);
  EXPECT_EQ(Node(u"Dns(" + servers + u",1.1.1.1)"), std::nullopt);
}

TEST(ParseProtocolWord, KeywordsOrNumber) {
  EXPECT_EQ(ParseProtocolWord(u"UDP"), 17);
  EXPECT_EQ(ParseProtocolWord(u"TCP"), 6);
  EXPECT_EQ(ParseProtocolWord(u"tcp"), 0);
  EXPECT_EQ(ParseProtocolWord(u"0x2F"), 47);
  EXPECT_EQ(ParseProtocolWord(u""), 0);
}

}  // namespace

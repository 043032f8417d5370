#!/usr/bin/env python3
"""varied_paths.py COUNT: prints COUNT boot paths of the kinds of the repeated
corpus, each with its own values where machines differ (partition GUIDs,
sizes and MBR signatures, NVMe EUIs, MAC and IP addresses, disk ports, PCI
functions, firmware volume and file GUIDs), as a fleet's boot entries are:
the root bridges and fixed devices repeat, the disks and NICs do not.
Seeded, so every run prints the same paths."""
import random
import sys

r = random.Random(1)


def guid():
    return "%08X-%04X-%04X-%04X-%012X" % (r.getrandbits(32), r.getrandbits(16), r.getrandbits(16),
                                          r.getrandbits(16), r.getrandbits(48))


def ip():
    return "%d.%d.%d.%d" % (10, r.randrange(256), r.randrange(256), r.randrange(1, 255))


def mac():
    return "%012X" % r.getrandbits(48)


def lba():
    return "0x%X" % r.randrange(0x800, 1 << 40)


KINDS = [
    lambda: "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x%X,0xFFFF,0x0)/HD(%d,GPT,%s,%s,%s)/\\EFI\\BOOT\\BOOTX64.EFI"
    % (r.randrange(8), r.randrange(1, 9), guid(), lba(), lba()),
    lambda: "PcieRoot(0x0)/Pci(0x1D,0x%X)/Pci(0x0,0x0)/NVMe(0x1,%s)/HD(%d,GPT,%s,%s,%s)/\\EFI\\os\\grubx64.efi"
    % (r.randrange(8), "-".join("%02X" % r.randrange(256) for _ in range(8)), r.randrange(1, 9), guid(), lba(),
       lba()),
    lambda: "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x%X,0x0)/USB(0x%X,0x0)/HD(1,MBR,0x%08X,0x800,%s)"
    % (r.randrange(16), r.randrange(16), r.getrandbits(32), lba()),
    lambda: "PciRoot(0x0)/Pci(0x1C,0x%X)/Pci(0x0,0x0)/MAC(%s,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)"
    % (r.randrange(8), mac()),
    lambda: "PciRoot(0x0)/Pci(0x1C,0x%X)/Pci(0x0,0x0)/MAC(%s,0x1)/IPv4(%s,TCP,Static,%s,%s,255.255.255.0)"
    "/iSCSI(iqn.2020-01.com.example:storage.disk%d,0x1,0x0000000000000000,None,None,None,TCP)"
    % (r.randrange(8), mac(), ip(), ip(), ip(), r.randrange(100000)),
    lambda: "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x%X,0xFFFF,0x0)/CDROM(0x1,0x%X,0x%X)"
    % (r.randrange(8), r.randrange(1, 1 << 20), r.randrange(1, 1 << 20)),
    lambda: "Fv(%s)/FvFile(%s)" % (guid(), guid()),
]

for i in range(int(sys.argv[1])):
    print(KINDS[i % len(KINDS)]())

#!/usr/bin/env bash
# Batch conversion against reading the same hex: devpath to-text --lines and
# from-text --lines over 100,000 boot paths, alternated with xxd -r -p on the
# hex file, seven rounds in one run, on two batches: the corpus below
# repeated (a batch of one model of machine, nearly every node seen before),
# and varied_paths.py (the same kinds with every disk, NIC and volume its
# own: root bridges repeat, partitions and addresses do not). Every run is
# held to one processor (the first this script may use): the processors of
# a virtual machine can differ in speed by half, and a run and its reference
# must be timed on the same one. Prints the CPU seconds (user + system, to
# the microsecond) of each run and its ratio to the xxd run just before it,
# and the median ratio of each conversion. Usage: run.sh BUILD_DIR (a
# Release build).
set -euo pipefail
devpath="$1/tools/devpath/devpath"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The corpus of tests/devpath_corpus, as text: boot disks on SATA, NVMe and
# USB, network boot over IPv4 and IPv6, iSCSI, a console, an application.
cat > "$work/corpus.txt" <<'PATHS'
PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A,0x800,0x100000)/\EFI\BOOT\BOOTX64.EFI
PcieRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-B1-71-B2-5E-9A)/HD(2,GPT,0B6C7D21-44E3-4F8A-B1C2-D3E4F5A6B7C8,0x100800,0x3A380000)/\EFI\os\grubx64.efi
PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/USB(0x1,0x0)/HD(1,MBR,0x4E1B2C3D,0x800,0x1DCF800)
PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122AABBCC,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)
PciRoot(0x0)/Pci(0x1C,0x2)/Pci(0x0,0x0)/MAC(525400123456,0x1)/IPv6(2001:0DB8:0000:0000:0000:0000:0000:0010,TCP,StatelessAutoConfigure,FE80:0000:0000:0000:0000:0000:0000:0001,0x40,FE80:0000:0000:0000:0000:0000:0000:0000)/Uri(http://boot.example.com/netboot.efi)
PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi(),PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),UsbHID(0xFFFF,0xFFFF,0x1,0x1)
PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/CDROM(0x1,0x3B4,0x2000)
PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B213C4D5E,0x1)/IPv4(192.168.1.10,TCP,Static,192.168.1.20,192.168.1.1,255.255.255.0)/iSCSI(iqn.2020-01.com.example:storage.disk1,0x1,0x0000000000000000,None,None,None,TCP)
Fv(5C1D2E3F-4A5B-4C6D-8E7F-90A1B2C3D4E5)/FvFile(A1B2C3D4-E5F6-4718-9A0B-C1D2E3F40516)
PATHS
python3 -c 'import sys; paths = open(sys.argv[1]).read().splitlines()
sys.stdout.write("".join(paths[i % len(paths)] + "\n" for i in range(100000)))' "$work/corpus.txt" > "$work/repeated.txt"
python3 "$(dirname "$0")/varied_paths.py" 100000 > "$work/varied.txt"
cpu="$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')"
# CPU seconds of one run, held to processor $cpu, its output discarded.
run() {
  python3 - "$cpu" "$@" <<'TIMER'
import os, sys
os.sched_setaffinity(0, {int(sys.argv[1])})
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.dup2(null, 2)
    os.execvp(sys.argv[2], sys.argv[2:])
_, _, usage = os.wait4(pid, 0)
print("%.6f" % (usage.ru_utime + usage.ru_stime))
TIMER
}
for batch in repeated varied; do
  "$devpath" from-text --lines --file "$work/$batch.txt" -o "$work/$batch.hex"
  for command in to-text from-text; do
    input="$work/$batch.hex"; [ "$command" = from-text ] && input="$work/$batch.txt"
    ratios=()
    for round in 1 2 3 4 5 6 7; do
      x="$(run xxd -r -p "$work/$batch.hex")"
      d="$(run "$devpath" "$command" --lines --file "$input")"
      ratio="$(awk "BEGIN{printf \"%.2f\", $d/$x}")"
      ratios+=("$ratio")
      echo "$batch $command $round: cpu ${d}s, xxd ${x}s, ratio $ratio"
    done
    echo "$batch $command: median ratio $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 4p)"
  done
done

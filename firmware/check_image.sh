#!/usr/bin/env bash
# Checks the headers of a firmware image: COFF machine, optional-header magic,
# subsystem 11 (EFI boot-service driver), entry point at the named symbol (from
# the linker map written beside the image), no import table, relocations present.
set -euo pipefail
objdump=$1 image=$2 machine=$3 magic=$4 entry=$5
fail() { echo "FAIL: $image: $*" >&2; exit 1; }

[ -f "$image" ] || fail "image not built"
headers=$("$objdump" -p -f "$image")
field() { awk -v k="$1" '$1 == k { print $2; exit }' <<<"$headers"; }

grep -q "file format coff-$machine" <<<"$headers" || fail "machine is not $machine"
[ "$(awk '$1 == "Magic" { print $3; exit }' <<<"$headers")" = "($magic)" ] || fail "magic is not $magic"
[ "$(field Subsystem)" = "0000000b" ] || fail "subsystem is not 11"

# Directory entries: "Entry 1 <rva> <size> Import Directory", "Entry 5 ... Base Relocation".
dir_size() { awk -v n="$1" '$1 == "Entry" && $2 == n { print $4; exit }' <<<"$headers"; }
[ "$(dir_size 1)" = "00000000" ] || fail "has an import table"
[ "$(dir_size c)" = "00000000" ] || fail "has an import address table"
[ "$(dir_size 5)" != "00000000" ] || fail "has no base relocations"

base=$((16#$(field ImageBase)))
entry_rva=$((16#$(field AddressOfEntryPoint)))
# x86 symbols carry a leading underscore in the map.
sym_va=$(awk -v a="$entry" -v b="_$entry" '($2 == a || $2 == b) { print $3; exit }' "$image.map")
[ -n "$sym_va" ] || fail "symbol $entry not in the link map"
[ $((16#$sym_va - base)) -eq "$entry_rva" ] || fail "entry point is not $entry"
echo "OK: $image ($machine, $magic, subsystem 11, entry $entry, no imports, relocations)"

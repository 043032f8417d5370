#!/usr/bin/env bash
# Checks the layering of BoardSmm's sources:
#
#   scripts/check_smm_layers.sh [BUILD_DIR]    (default: build)
#
# 1. The libraries (smm/print, smm/text_parse, smm/devpath_text,
#    smm/devpath_parse) include nothing of smm/shell/: they build on smm/base/.
# 2. No dependency cycle between the files of smm/. File A depends on file B
#    when A includes B, or when the host object of A uses a function or table
#    that the object of B defines (read from BUILD_DIR/libboard_smm.a).
# Prints what it finds; exits 1 on a finding, 0 when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
archive=$build/libboard_smm.a
nm=$(command -v llvm-nm || command -v llvm-nm-14 || command -v nm)
[ -f "$archive" ] || { echo "check_smm_layers: $archive: not built (cmake --build $build --target board_smm)" >&2; exit 2; }
cd "$root"

shell_includes=$(grep -rn 'smm/shell/' smm/print smm/text_parse smm/devpath_text smm/devpath_parse || true)
if [ -n "$shell_includes" ]; then
  echo "check_smm_layers: a library includes the SMM shell:"
  echo "$shell_includes" | sed 's/^/  /'
  exit 1
fi

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

# Include edges: "smm/a/x.cpp includes smm/b/y.h" gives "smm/a/x.cpp smm/b/y.h".
grep -rE '^#include "smm/' smm | sed -E 's/^([^:]+):#include "([^"]+)".*/\1 \2/' >>"$edges"

# Link edges: archive members are named after their source file, whose names
# are unique in smm/; a strong definition (T, D, R, B) in one member used (U)
# by another gives an edge from the user to the definer.
find smm -name '*.cpp' -o -name '*.S' |
  awk -v nmout=<("$nm" "$archive" 2>/dev/null) '
    { base = $0; sub(/.*\//, "", base); source[base ".o"] = $0 }
    END {
      while ((getline line < nmout) > 0) {
        if (line ~ /:$/) { member = substr(line, 1, length(line) - 1); continue }
        n = split(line, f, " ")
        if (n == 2 && f[1] == "U") { uses[member, f[2]] = 1 }
        else if (n == 3 && f[2] ~ /^[TDRB]$/) { definer[f[3]] = member }
      }
      for (key in uses) {
        split(key, k, SUBSEP)
        if ((k[2] in definer) && definer[k[2]] != k[1] && (k[1] in source) && (definer[k[2]] in source)) {
          print source[k[1]], source[definer[k[2]]]
        }
      }
    }' >>"$edges"

# tsort names the members of every loop it breaks on standard error.
loops=$(tsort "$edges" 2>&1 >/dev/null || true)
if [ -z "$loops" ]; then
  echo "check_smm_layers: no library includes smm/shell/; no cycle among the $(tr ' ' '\n' <"$edges" | sort -u | wc -l) files of smm/"
  exit 0
fi
echo "check_smm_layers: files on a dependency cycle:"
echo "$loops" | grep -v 'input contains a loop' | sed 's/^tsort: /  /' | sort -u
exit 1

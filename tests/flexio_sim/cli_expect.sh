#!/bin/sh
# cli_expect.sh RC PATTERN STDIN COMMAND...: runs COMMAND with STDIN (a file,
# or - for none) and checks its exit status and that its combined output
# matches the extended regular expression PATTERN.
rc=$1 pattern=$2 input=$3
shift 3
[ "$input" = - ] && input=/dev/null
out=$("$@" <"$input" 2>&1)
got=$?
if [ "$got" -ne "$rc" ]; then
  printf 'exit status %s, expected %s; output:\n%s\n' "$got" "$rc" "$out"
  exit 1
fi
printf '%s\n' "$out" | grep -Eq -- "$pattern" || { printf 'output does not match /%s/:\n%s\n' "$pattern" "$out"; exit 1; }

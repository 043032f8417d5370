#!/usr/bin/env bash
# Sets up, builds, and runs flexio-sim on its built-in scenario (the board's
# typical configuration pass), printing its report. Extra arguments go to
# flexio-sim, and a relative scenario path is taken from the caller's
# directory. Only the report goes to standard output (setup and build output
# go to standard error), so `scripts/demo.sh --json | jq .` works.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
{
  "$root/scripts/setup.sh"
  (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target flexio-sim)
} >&2
exec "$root/build/tools/flexio-sim/flexio-sim" "$@"

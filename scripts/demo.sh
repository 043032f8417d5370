#!/usr/bin/env bash
# Sets up, builds, and runs flexio-sim on its built-in scenario (the board's
# typical configuration pass), printing its report. Extra arguments go to flexio-sim.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target flexio-sim
exec build/tools/flexio-sim/flexio-sim "$@"

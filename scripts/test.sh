#!/usr/bin/env bash
# Sets up, builds everything (host code, tools, tests, both firmware images)
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j"$(nproc)"

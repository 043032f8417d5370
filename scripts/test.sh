#!/usr/bin/env bash
# Sets up, builds everything (host code, tools, tests, both firmware images)
# and runs every test, then a short run of every fuzz harness.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j"$(nproc)"
# Every fuzz harness for a short run on its seed corpus, two at a time: a
# harness that no longer builds, starts or holds its property fails the run.
scripts/fuzz.sh 20

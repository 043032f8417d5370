#!/usr/bin/env bash
# Installs what the build needs (Debian packages) when it is missing. Idempotent.
set -euo pipefail
packages=(cmake ninja-build clang lld llvm libclang-rt-14-dev binutils
          googletest libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libcli11-dev pkg-config libunicorn-dev libssl-dev
          python3 python3-jsonschema
          xxd bsdextrautils)  # the dump tools whose output devpath reads, run by its tests
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

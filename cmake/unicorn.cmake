# The Unicorn CPU emulator (Debian libunicorn-dev, installed by scripts/setup.sh):
# 32-bit and 64-bit x86 code runs under it on every host, whatever the kernel allows.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)

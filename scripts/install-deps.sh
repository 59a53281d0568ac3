#!/usr/bin/env bash
# Installs the Debian packages the kit needs to build, test and run, when
# any is missing. Run as root (CI is) or with sudo available.
set -euo pipefail

packages=(
    cmake ninja-build g++ make python3
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    wine wine64 fonts-wine xvfb xauth x11-utils imagemagick
    googletest libgtest-dev libbenchmark-dev
    zlib1g-dev liblz4-dev libdeflate-dev
    clang libclang-rt-14-dev xorriso
    fuse3 libfuse3-dev pkg-config osslsigncode nsis openssl fuseiso
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

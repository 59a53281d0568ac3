#!/usr/bin/env bash
# Installs the Debian packages the kit needs to build, test and run, when
# any is missing. Run as root (CI is) or with sudo available.
#   scripts/install-deps.sh           install what is missing
#   scripts/install-deps.sh --list    print this release's package list
# Debian 12 (bookworm) and 13 (trixie) are supported; the few names that
# differ between them are chosen from /etc/os-release.
set -euo pipefail

packages=(
    cmake ninja-build g++ make python3
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    wine wine64 fonts-wine xvfb xauth x11-utils imagemagick
    googletest libgtest-dev libbenchmark-dev
    zlib1g-dev liblz4-dev libdeflate-dev
    clang xorriso
    fuse3 libfuse3-dev pkg-config osslsigncode nsis openssl fuseiso
    softhsm2 libengine-pkcs11-openssl
)

# libFuzzer and the sanitizer runtimes: versioned with clang 14 on 12, one
# unversioned package for the release's clang (19) from 13 on.
release=$(. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_ID:-}")
case $release in
debian:12) packages+=(libclang-rt-14-dev) ;;
debian:13) packages+=(libclang-rt-dev) ;;
*)
    echo "install-deps: ${release:-an unknown system} is not Debian 12 or 13; trying Debian 13's names" >&2
    packages+=(libclang-rt-dev)
    ;;
esac

if [ "${1:-}" = "--list" ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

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

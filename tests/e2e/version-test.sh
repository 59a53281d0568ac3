#!/usr/bin/env bash
# Setup over an installation of another version, from two CDs of the sample
# product made as a release engineer makes them:
#   tests/e2e/version-test.sh HOST_BUILD CD_BUILD MANIFEST LICENCE PROGRAM [ARG...]
# Run inside tests/wine/env.sh (CTest's Windows tier does), with
# KIT_SAMPLE_PRODUCT naming the sample product's files. Makes the CDs of
# release/make-cd.sh VERSION=2.5.1 and VERSION=1.0 (no image, no
# signature: only Setup.exe's version differs, which is all the release
# build recompiles between them), then runs PROGRAM with KIT_NEW_CD and
# KIT_OLD_CD naming them. Exits 77 (skipped) without the sample product.
set -euo pipefail
[ $# -ge 5 ] || { echo "usage: $0 HOST_BUILD CD_BUILD MANIFEST LICENCE PROGRAM [ARG...]" >&2; exit 2; }
host=$1
cd_build=$2
manifest=$3
licence=$4
shift 4
repo=$(cd "$(dirname "$0")/../.." && pwd)

if [ -z "${KIT_SAMPLE_PRODUCT:-}" ] || [ ! -d "$KIT_SAMPLE_PRODUCT" ]; then
    echo "SKIPPED: no sample product at ${KIT_SAMPLE_PRODUCT:-(KIT_SAMPLE_PRODUCT unset)} (make sample-cd)"
    exit 77
fi
t=$(mktemp -d "${TMPDIR:-/tmp}/kit-version.XXXXXX")
trap 'rm -rf "$t"' EXIT
for version in 2.5.1 1.0; do
    if ! "$repo/release/make-cd.sh" PRODUCT="$KIT_SAMPLE_PRODUCT" MANIFEST="$manifest" LICENCE="$licence" \
        OUT="$t/cd-$version" VERSION="$version" HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-4}" \
        > "$t/make-cd.log" 2>&1; then
        cat "$t/make-cd.log" >&2
        echo "version-test: make-cd VERSION=$version failed (above)" >&2
        exit 1
    fi
done
KIT_NEW_CD=$t/cd-2.5.1 KIT_OLD_CD=$t/cd-1.0 "$@"

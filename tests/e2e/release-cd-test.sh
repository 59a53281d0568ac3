#!/usr/bin/env bash
# A release CD made as a release engineer makes one, installed as a user
# installs it:
#   tests/e2e/release-cd-test.sh HOST_BUILD CD_BUILD WIN_BUILD
# Run inside tests/wine/env.sh (CTest's Windows tier does). Makes a product
# of its own (other sizes than the sample, a deep directory, names with
# blanks, no MPEG clip, a packed and a plain file in each component that
# has more than one path), a test certificate, and the product's CD and
# image twice with release/make-cd.sh: the two folders and images must
# be the same bytes and both programs must verify. Then it mounts the image
# read-only (fuseiso) as CD-ROM drive R: of the prefix and runs
# release_cd_e2e.exe from WIN_BUILD: the launcher, the wizard, the install,
# every file, the uninstall. Exits 77 (skipped) when a tool it needs is
# missing.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 HOST_BUILD CD_BUILD WIN_BUILD" >&2; exit 2; }
host=$1
cd_build=$2
win=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)

skip() {
    echo "SKIPPED: $*"
    exit 77
}
for tool in openssl osslsigncode xorriso fuseiso fusermount wine; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh lists it)"
done
[ -n "${WINEPREFIX:-}" ] || skip "no Wine prefix: run inside tests/wine/env.sh"
[ -x "$host/release/pak/pak" ] || skip "no archive tool in $host (make build)"
[ -e /dev/fuse ] || skip "no /dev/fuse for the read-only image mount"
for program in tests/e2e/release_cd_e2e.exe tools/sample/standins/QUORVEX.EXE tools/sample/standins/Editor.exe; do
    [ -f "$win/$program" ] || skip "$win/$program is not built"
done

t=$(mktemp -d "${TMPDIR:-/tmp}/kit-release.XXXXXX")
drive=$WINEPREFIX/dosdevices/r:
mounted=""
cleanup() {
    [ -z "$mounted" ] || fusermount -u "$mounted" 2>/dev/null || true
    rm -f "$drive"
    wine reg delete 'HKLM\Software\Wine\Drives' /v r: /f >/dev/null 2>&1 || true
    rm -rf "$t"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Deterministic bytes of a kind: random-looking (AES-CTR of zeros, keyed by
# the seed) or text that compresses.
bytes() {
    local kind=$1 seed=$2 n=$3
    if [ "$kind" = text ]; then
        { yes "$seed: a line of the release's own text, with its number $n." || true; } | head -c "$n"
        return
    fi
    head -c "$n" /dev/zero |
        openssl enc -aes-128-ctr -nosalt -K "$(printf '%s' "$seed" | sha256sum | cut -c1-32)" -iv 00000000000000000000000000000000
}

# The product: its files, manifest and licence. FILE lines carry each
# file's packed flag; component by path, as Setup sorts them.
product=$t/product
files=$product/files
manifest=()
add() {
    local path=$1 flag=$2 kind=$3 size=$4
    local rel=${path//\\//}
    mkdir -p "$files/$(dirname "$rel")"
    if [ "$kind" = copy ]; then cp "$size" "$files/$rel"; else bytes "$kind" "$path" "$size" > "$files/$rel"; fi
    manifest+=("FILE=$path,$flag")
}
add 'QUORVEX.EXE' 1 copy "$win/tools/sample/standins/QUORVEX.EXE"
add 'Editor.exe' 1 copy "$win/tools/sample/standins/Editor.exe"
add 'Test\t1.bin' 1 random 70001
add 'Test\Unit data\Read me.txt' 0 text 1
add 'Samples\s.wav' 1 random 300007
add 'Samples\Deep Sea\Blue whale song.wav' 0 random 1200003
add 'Database\d.kyb' 1 text 40999
add 'Database\Level 1\Level 2\Level 3\Level 4\Level 5\Level 6\Level 7\deep table.dat' 0 random 65536
add 'Database\QUORVEX.DMO' 0 random 2500001
add 'HELP.HTM' 1 text 123457
add 'Release notes.txt' 0 text 0
# The last line, a FILE line, has no line end, as Windows Notepad saves a
# file: Setup reads it, and so must the release command, or the install of
# the CD fails at that file.
{
    printf '%s\r\n' "${manifest[@]:0:${#manifest[@]}-1}"
    printf '%s\r\n' 'KEY=PATH' 'KEY=MENU' 'KEY=BPATH' 'KEY=DBP0' 'KEY=RELEASE' \
        'EXT=QVR,Quorvex release file,Editor.exe' 'EXT=QVN,Quorvex note,,Uninstall.exe,2' \
        'LINK=Quorvex Editor,,,Editor.exe,,,0' 'LINK=Release notes,,,Release notes.txt,,,0' \
        'LINK=Help,,,HELP.HTM,,,0' 'LINK=Uninstall Quorvex,,,Uninstall.exe,,,1' 'LINK=Quorvex Release,,1,Editor.exe,,,0'
    printf '%s' "${manifest[-1]}"
} > "$product/manifest.txt"
[ "$(tail -c 1 "$product/manifest.txt" | od -An -tx1)" != " 0a" ] || fail "the manifest's last line has a line end"
printf 'QUORVEX RELEASE LICENCE\r\n\r\nA licence of the test release, not the sample'"'"'s.\r\n' > "$product/licence.txt"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t/key.pem" -out "$t/cert.pem" -days 2 \
    -subj "/CN=Brenlo release test" -addext "extendedKeyUsage=codeSigning" 2>/dev/null

release() {
    "$repo/release/make-cd.sh" PRODUCT="$files" MANIFEST="$product/manifest.txt" \
        LICENCE="$product/licence.txt" OUT="$t/$1" ISO="$t/$1.iso" SIGN_CERT="$t/cert.pem" SIGN_KEY="$t/key.pem" \
        VERSION=2.5.1-rc1 HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}"
}
release one
release two
diff -r "$t/one" "$t/two" > /dev/null || fail "two runs gave different folders"
cmp -s "$t/one.iso" "$t/two.iso" || fail "two runs gave different images"
for program in Setup.exe autorun.exe; do
    osslsigncode verify -CAfile "$t/cert.pem" -in "$t/one/$program" > "$t/verify.log" 2>&1 ||
        { cat "$t/verify.log" >&2; fail "$program does not verify"; }
done
grep -aq 'Quorvex release file' "$t/one/Setup.exe" || fail "Setup.exe does not carry the release's manifest"
grep -aq 'A licence of the test release' "$t/one/Setup.exe" || fail "Setup.exe does not carry the release's licence"
[ -f "$t/one/Release notes.txt" ] || fail "the last line's file is not on the CD"
[ ! -e "$t/one/QUORVEX.MPG" ] || fail "a file no FILE line names is on the CD"
[ "$failures" -eq 0 ] || exit 1

# The image as a CD-ROM drive: fuseiso mounts it read-only, and Wine takes
# the drive type from the prefix's registry.
mkdir "$t/mnt"
fuseiso "$t/one.iso" "$t/mnt" 2> "$t/fuseiso.log" || skip "fuseiso cannot mount here: $(cat "$t/fuseiso.log")"
mounted=$t/mnt
if touch "$t/mnt/probe" 2>/dev/null; then
    fail "the mounted image took a new file"
    exit 1
fi
[ -z "$(find "$t/mnt" -perm /222 -print -quit)" ] || fail "entries of the image have write bits"
diff -r "$t/one" "$t/mnt" > /dev/null || fail "the mounted image does not hold the folder's files and names"
ln -sfn "$t/mnt" "$drive"
wine reg add 'HKLM\Software\Wine\Drives' /v r: /d cdrom /f >/dev/null 2>&1
# Wine's mount manager reads the drive types when it starts: let this
# prefix's processes end, so that the next program starts it afresh.
timeout 60 wineserver -w || fail "the prefix's programs did not end within 60 s"
image_sum=$(sha256sum < "$t/one.iso")

status=0
KIT_RELEASE_CD=R: KIT_RELEASE_PRODUCT="$files" KIT_RELEASE_MANIFEST="$product/manifest.txt" \
    wine "$win/tests/e2e/release_cd_e2e.exe" || status=$?
[ "$(sha256sum < "$t/one.iso")" = "$image_sum" ] || fail "the image changed"
[ "$status" -eq 0 ] || fail "release_cd_e2e.exe ended with $status"
[ "$failures" -eq 0 ] || exit 1
echo "release-cd: all checks passed"

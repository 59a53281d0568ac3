#!/usr/bin/env bash
# Checks make-cd.sh on the sample product (the host build's builder, with
# placeholder programs):
#   tools/release/make-cd-test.sh HOST_BUILD CD_BUILD
# The folder holds each plain file as the product has it, the packed ones
# only in Setup.pak (the same bytes come back out of it), Setup.exe with the
# stamped manifest, autorun.exe and autorun.inf. A failed check stops the
# command with the check's report and leaves an earlier folder as it was,
# with nothing half-built beside it. Exits 77 (skipped) without the host
# build.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 HOST_BUILD CD_BUILD" >&2; exit 2; }
host=$(cd "$1" && pwd)
cd_build=$2
here=$(cd "$(dirname "$0")" && pwd)
pak=$host/tools/pak/pak
for tool in "$pak" "$host/tools/sample/sample"; do
    [ -x "$tool" ] || { echo "SKIPPED: $tool is not built (make build)"; exit 77; }
done
t=$(mktemp -d "${TMPDIR:-/tmp}/kit-cd-test.XXXXXX")
trap 'rm -rf "$t"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
make_cd() {
    "$here/make-cd.sh" HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}" "$@"
}

"$host/tools/sample/sample" "$t/product" > /dev/null
files=$t/product/files
make_cd PRODUCT="$files" MANIFEST="$t/product/manifest.txt" LICENCE="$t/product/licence.txt" OUT="$t/out/cd" \
    > /dev/null
cd=$t/out/cd

plain=0
packed_names=()
while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in FILE=*) ;; *) continue ;; esac
    value=${line#FILE=}
    path=${value%%,*}
    rel=${path//\\//}
    if [ "${value#*,}" = 0 ]; then
        plain=$((plain + 1))
        cmp -s "$files/$rel" "$cd/$rel" || fail "plain file $path is not on the CD as the product has it"
    else
        packed_names+=("$path")
        [ ! -e "$cd/$rel" ] || fail "packed file $path is also on the CD as a plain file"
    fi
done < "$t/product/manifest.txt"
[ "$plain" -eq 518 ] || fail "$plain plain files in the manifest, 518 expected"

listed=$("$pak" list "$cd/Setup.pak" | awk 'NR > 1 {print $1}' | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "${packed_names[@]}" | sort | tr '\n' ' ')
[ "$listed" = "$wanted" ] || fail "Setup.pak lists '$listed', expected '$wanted'"
"$pak" extract "$cd/Setup.pak" -o "$t/extracted" > /dev/null
for name in "${packed_names[@]}"; do
    cmp -s "$files/$name" "$t/extracted/$name" || fail "member $name does not extract to the product's file"
done

# Setup.exe embeds the manifest with a checksum on every FILE line.
stamped=$(grep -ao 'FILE=[^,]*,[01],[0-9a-f]\{8\}'$'\r' "$cd/Setup.exe" | wc -l)
[ "$stamped" -eq 521 ] || fail "Setup.exe carries $stamped stamped FILE lines, 521 expected"
for program in Setup.exe autorun.exe; do
    [ "$(head -c 2 "$cd/$program")" = MZ ] || fail "$program is not a program"
done
[ "$(cat "$cd/autorun.inf")" = $'[autorun]\r\nopen=autorun.exe\r\nicon=autorun.exe,0\r' ] ||
    fail "autorun.inf should open the launcher"
entries=$(find "$cd" -type f | wc -l)
[ "$entries" -eq $((plain + 4)) ] || fail "$entries files on the CD, $((plain + 4)) expected"
[ -z "$(find "$cd" -newermt '1998-10-01 12:00:01 UTC')" ] || fail "entries newer than the release time"

# A file the manifest names but the product lacks: the check's report, and
# the folder made before stays as it was.
before=$(cd "$t/out" && find . -type f -exec sha256sum {} + | sort)
# sed reads to the end: head would leave the pipe early, and sort, still
# writing, would die of SIGPIPE and end the script here (pipefail).
victim=$(find "$files/Samples" -type f | sort | sed -n 1p)
rm "$victim"
if make_cd PRODUCT="$files" MANIFEST="$t/product/manifest.txt" LICENCE="$t/product/licence.txt" OUT="$t/out/cd" \
    ISO="$t/out/cd.iso" > "$t/out.log" 2> "$t/err.log"; then
    fail "a product with a missing file made a CD"
fi
grep -q "$(basename "$victim")" "$t/err.log" || fail "no report of the missing file: $(cat "$t/err.log")"
after=$(cd "$t/out" && find . -type f -exec sha256sum {} + | sort)
[ "$before" = "$after" ] || fail "the failed run changed the earlier folder"
[ "$(ls -A "$t/out")" = cd ] || fail "the failed run left $(ls -A "$t/out" | tr '\n' ' ')beside the folder"

# Arguments: all four needed, the signing pair together.
if make_cd PRODUCT="$files" OUT="$t/x" > /dev/null 2>&1; then fail "a call without MANIFEST and LICENCE ran"; fi
if make_cd PRODUCT="$files" MANIFEST="$t/product/manifest.txt" LICENCE="$t/product/licence.txt" OUT="$t/x" \
    SIGN_CERT="$t/product/licence.txt" > /dev/null 2>&1; then
    fail "a certificate without its key was taken"
fi
[ ! -e "$t/x" ] || fail "a refused call made its folder"

[ "$failures" -eq 0 ] || exit 1
echo "make-cd: all checks passed"

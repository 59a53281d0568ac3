#!/usr/bin/env bash
# Checks make-cd.sh with the host build's sample builder and archive tool and
# a stand-in Windows build made here:
#   tools/sample/make-cd-test.sh HOST_BUILD
# The CD holds each plain file of the manifest as the builder wrote it, the
# packed ones only in Setup.pak (and the same bytes come back out of it), the
# Setup program and autorun.inf; two runs give the same folder and image.
set -euo pipefail
host=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
pak=$host/tools/pak/pak
t=$(mktemp -d "${TMPDIR:-/tmp}/kit-cd-test.XXXXXX")
trap 'rm -rf "$t"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

win=$t/win
mkdir -p "$win/setup" "$win/tools/sample/standins"
printf 'MZ setup program\r\n' > "$win/setup/Setup.exe"
printf 'MZ engine\r\n' > "$win/tools/sample/standins/QUORVEX.EXE"
printf 'MZ editor\r\n' > "$win/tools/sample/standins/Editor.exe"

"$here/make-cd.sh" --iso "$t/one.iso" "$host" "$win" "$t/cd1" > /dev/null
"$here/make-cd.sh" --iso "$t/two.iso" "$host" "$win" "$t/cd2" > /dev/null
diff -r "$t/cd1" "$t/cd2" > /dev/null || fail "two runs gave different folders"
cmp -s "$t/one.iso" "$t/two.iso" || fail "two runs gave different images"

"$host/tools/sample/sample" --engine "$win/tools/sample/standins/QUORVEX.EXE" \
    --editor "$win/tools/sample/standins/Editor.exe" "$t/product" > /dev/null
cd1=$t/cd1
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
        cmp -s "$t/product/files/$rel" "$cd1/$rel" || fail "plain file $path is not on the CD as built"
    else
        packed_names+=("$path")
        [ ! -e "$cd1/$rel" ] || fail "packed file $path is also on the CD as a plain file"
    fi
done < "$here/product/manifest.txt"
[ "$plain" -eq 518 ] || fail "$plain plain files in the manifest, 518 expected"

listed=$("$pak" list "$cd1/Setup.pak" | awk 'NR > 1 {print $1}' | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "${packed_names[@]}" | sort | tr '\n' ' ')
[ "$listed" = "$wanted" ] || fail "Setup.pak lists '$listed', expected '$wanted'"
"$pak" verify "$cd1/Setup.pak" > /dev/null || fail "Setup.pak does not verify"
"$pak" extract "$cd1/Setup.pak" -o "$t/extracted" > /dev/null
for name in "${packed_names[@]}"; do
    cmp -s "$t/product/files/$name" "$t/extracted/$name" || fail "member $name does not extract to the built file"
done

cmp -s "$win/setup/Setup.exe" "$cd1/Setup.exe" || fail "Setup.exe is not the built one"
[ "$(cat "$cd1/autorun.inf")" = $'[autorun]\r\nopen=Setup.exe\r\nicon=Setup.exe,0\r' ] ||
    fail "autorun.inf without a launcher should open Setup.exe"
entries=$(find "$cd1" -type f | wc -l)
[ "$entries" -eq $((plain + 3)) ] || fail "$entries files on the CD, $((plain + 3)) expected"

mkdir -p "$win/autorun"
printf 'MZ launcher\r\n' > "$win/autorun/autorun.exe"
"$here/make-cd.sh" "$host" "$win" "$t/cd3" > /dev/null
cmp -s "$win/autorun/autorun.exe" "$t/cd3/autorun.exe" || fail "autorun.exe is not copied"
grep -q $'^open=autorun.exe\r$' "$t/cd3/autorun.inf" || fail "autorun.inf should open the launcher"

rm "$win/setup/Setup.exe"
if "$here/make-cd.sh" "$host" "$win" "$t/cd4" > /dev/null 2> "$t/err"; then
    fail "a missing Setup.exe must fail"
fi
grep -q 'Setup.exe is missing' "$t/err" || fail "the message should name the missing Setup.exe"

[ "$failures" -eq 0 ] || exit 1
echo "make-cd: all checks passed"

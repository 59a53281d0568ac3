#!/usr/bin/env bash
# The archive tool's command line as a release script sees it: exit status 0
# on success, 1 on damage or problems, 2 on a usage error, reports on
# standard error:
#   release/pak/pak-cli-test.sh PAK
set -uo pipefail
pak=$1
t=$(mktemp -d "${TMPDIR:-/tmp}/kit-pak-cli.XXXXXX")
trap 'rm -rf "$t"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect STATUS COMMAND...: runs it with its output in $t/out and $t/err.
expect() {
    local want=$1
    shift
    "$@" > "$t/out" 2> "$t/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "$* exited $got, expected $want: $(cat "$t/err")"
}
# The little-endian u32 at an offset of a file, and one written there.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
put_u32() {
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

mkdir -p "$t/product/Docs"
printf '123456789' > "$t/product/Editor.exe"
printf 'read me\r\n' > "$t/product/Docs/Read.txt"
printf 'web page' > "$t/product/QUORVEX.HTM"
printf 'FILE=Editor.exe,1\r\nFILE=Docs\\Read.txt\r\nFILE=QUORVEX.HTM,1\r\nKEY=PATH\r\n' > "$t/manifest.txt"

# stamp and check
expect 2 "$pak" stamp "$t/manifest.txt" -C "$t/product"
expect 0 "$pak" stamp "$t/manifest.txt" -C "$t/product" -o "$t/stamped.txt"
grep -q $'^FILE=Editor.exe,1,e3069283\r$' "$t/stamped.txt" || fail "Editor.exe not stamped with e3069283"
[ "$(grep -c '^FILE=.*,[0-9a-f]\{8\}'$'\r''$' "$t/stamped.txt")" -eq 3 ] || fail "not every FILE line stamped"
grep -q $'^KEY=PATH\r$' "$t/stamped.txt" || fail "the KEY line changed"
expect 0 "$pak" check "$t/stamped.txt" -C "$t/product"
"$pak" build -C "$t/product" "$t/Setup.pak" Editor.exe QUORVEX.HTM > /dev/null || fail "build failed"
expect 0 "$pak" check "$t/stamped.txt" -C "$t/product" --archive "$t/Setup.pak"
printf 'read me!\r\n' > "$t/product/Docs/Read.txt"
expect 1 "$pak" check "$t/stamped.txt" -C "$t/product" --archive "$t/Setup.pak"
grep -q "^$t/stamped.txt:2: FILE Docs\\\\Read.txt has the checksum" "$t/err" || fail "stale checksum not reported on line 2"
rm "$t/product/QUORVEX.HTM"
expect 1 "$pak" stamp "$t/manifest.txt" -C "$t/product" -o "$t/again.txt"
grep -q "^$t/manifest.txt:3: FILE QUORVEX.HTM is missing" "$t/err" || fail "missing file not reported on line 3"
[ ! -e "$t/again.txt" ] || fail "a failed stamp wrote its output"

# damage is reported by list, verify and extract
cp "$t/Setup.pak" "$t/bad.pak"
dir_offset=$(u32 "$t/bad.pak" 8)
put_u32 "$t/bad.pak" $((dir_offset + 28 + 20)) 4294967295
expect 0 "$pak" list "$t/Setup.pak"
expect 1 "$pak" list "$t/bad.pak"
grep -q "member QUORVEX.HTM is damaged" "$t/err" || fail "list did not name the damaged member"
expect 1 "$pak" verify "$t/bad.pak"
grep -q "every member decodes" "$t/out" && fail "verify claimed success on a damaged archive"
expect 1 "$pak" extract "$t/bad.pak" -o "$t/extracted"
[ -z "$(ls -A "$t/extracted" 2> /dev/null)" ] || fail "extract wrote files from a damaged archive"
put_u32 "$t/bad.pak" 8 12
expect 1 "$pak" verify "$t/bad.pak"

# a name with control bytes is printed escaped
name=$'ab\e[2Jc'
printf 'x' > "$t/product/$name"
"$pak" build -C "$t/product" "$t/esc.pak" "$name" > /dev/null || fail "build of an escaped name failed"
expect 0 "$pak" list "$t/esc.pak"
grep -q 'ab\\x1B\[2Jc' "$t/out" || fail "list did not escape the name"
grep -q $'\e' "$t/out" && fail "list printed a raw escape byte"

# the columns line up by characters, whatever script a name is written in
names=('Ωμέγα.txt' '日本語.txt' 'Zażółć.txt' '🎉 party.txt')
for name in "${names[@]}"; do printf 'x' > "$t/product/$name"; done
"$pak" build -C "$t/product" "$t/names.pak" Editor.exe "${names[@]}" > /dev/null || fail "build of non-ASCII names failed"
expect 0 "$pak" list "$t/names.pak"
widths=$(LC_ALL=C.UTF-8 bash -c 'while IFS= read -r line; do echo "${#line}"; done' < "$t/out" | sort -u)
[ "$widths" = 42 ] || fail "list lines are not all 42 characters wide: $(echo $widths)"
[ "$(wc -l < "$t/out")" -eq 6 ] || fail "list did not print a line per member"

# build refuses to replace a program without --prefix
printf 'MZ a program of some length, longer than the archive header\r\n' > "$t/Setup.exe"
cp "$t/Setup.exe" "$t/program.exe"
expect 1 "$pak" build -C "$t/product" "$t/Setup.exe" Editor.exe
cmp -s "$t/Setup.exe" "$t/program.exe" || fail "build replaced a program"
expect 0 "$pak" build -C "$t/product" --prefix "$t/Setup.exe" "$t/Setup.exe" Editor.exe
expect 0 "$pak" verify "$t/Setup.exe"

if [ "$failures" -gt 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "pak command line: all checks passed"

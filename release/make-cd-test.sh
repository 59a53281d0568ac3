#!/usr/bin/env bash
# Checks make-cd.sh on the sample product (the host build's builder, with
# placeholder programs) and on a small product of its own:
#   release/make-cd-test.sh HOST_BUILD CD_BUILD
# - The sample's folder holds each plain file as the product has it, the
#   packed ones only in Setup.pak (the same bytes come back out of it),
#   Setup.exe with the stamped manifest, autorun.exe and autorun.inf.
# - A table of a release engineer's mistakes: each refused with its exit
#   status and its cause, OUT, PRODUCT and the ISO's folder byte for byte
#   as before, nothing made beside them.
# - A manifest whose last line has no line end, plain and packed: the
#   file is on the CD.
# - A run stopped at each step, by SIGKILL and SIGTERM to the script and to
#   make (make cd): OUT and ISO are the old CD until the exchange and the
#   new one after it, never absent; a SIGTERM leaves nothing behind, and
#   the run after a SIGKILL removes what it left. A SIGTERM in the middle
#   of the build step ends the build too.
# - A signal while pak exchanges (a slow pak of the test's own), before and
#   after its exchange: the closing word names what OUT and ISO then hold;
#   the image staged beside ISO and the work folder a SIGKILL leaves are
#   removed by the next run. The two renames of a file system that cannot
#   exchange (forced), cut between them: the old CD is put back, by the run
#   or the one after it.
# Exits 77 (skipped) without the host build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make-cd-test-lib.sh"
pak=$host/release/pak/pak
for tool in "$pak" "$host/tools/sample/sample"; do
    [ -x "$tool" ] || { echo "SKIPPED: $tool is not built (make build)"; exit 77; }
done
t=$(mktemp -d "${TMPDIR:-/tmp}/kit-cd-test.XXXXXX")
trap 'chmod -R u+w "$t" 2> /dev/null; rm -rf "$t"' EXIT

"$host/tools/sample/sample" "$t/product" > /dev/null
files=$t/product/files
make_cd PRODUCT="$files" MANIFEST="$t/product/manifest.txt" LICENCE="$t/product/licence.txt" OUT="$t/out/cd" \
    > "$t/sample.log"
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
# The closing table: the wizard's bytes per component, the total, the medium.
grep -q "^make-cd: $cd: 518 plain files, 3 in Setup.pak, each as Setup reads it$" "$t/sample.log" ||
    fail "no closing line: $(cat "$t/sample.log")"
for row in engine editor 'example media files' 'example database' 'real-time video clip' 'MPEG video clip' \
    'always installed' total; do
    grep -Eq "^$row +[0-9,]+$" "$t/sample.log" || fail "the closing table has no row $row"
done
grep -q "^the folder holds [0-9,]* bytes of a cd's 737,280,000$" "$t/sample.log" || fail "no medium line"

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

# The last line without its end: on the CD, plain and packed alike; Setup's
# own manifest names it, and check-cd has found it there.
small "$t/last"
make_cd PRODUCT="$t/last/files" MANIFEST="$t/last/manifest.txt" LICENCE="$t/last/licence.txt" OUT="$t/last/cd" \
    > "$t/last.log" 2>&1 || fail "the manifest without a last line end made no CD: $(cat "$t/last.log")"
cmp -s "$t/last/files/Notes.txt" "$t/last/cd/Notes.txt" || fail "the last line's plain file is not on the CD"
printf 'FILE=Test\\t.txt,0\r\nFILE=Samples\\s.wav,0\r\nFILE=Notes.txt,0\r\nFILE=QUORVEX.EXE,1\r\nFILE=Editor.exe,1' \
    > "$t/last/packed-last.txt"
make_cd PRODUCT="$t/last/files" MANIFEST="$t/last/packed-last.txt" LICENCE="$t/last/licence.txt" \
    OUT="$t/last/cd2" > "$t/last.log" 2>&1 || fail "a packed last line without its end made no CD: $(cat "$t/last.log")"
# The listing whole first: grep -q would leave the pipe early (pipefail).
members=$("$pak" list "$t/last/cd2/Setup.pak")
grep -q '^Editor.exe ' <<< "$members" || fail "the last line's member is not in Setup.pak"

# The medium: past it, a warning that names both; a DVD takes it.
truncate -s 800M "$t/last/big.iso"
"$pak" check-cd "$t/last/cd" --image "$t/last/big.iso" > /dev/null 2> "$t/medium.log" ||
    fail "check-cd refused a good CD: $(cat "$t/medium.log")"
grep -q "warning: the image holds 838,860,800 bytes, more than the 737,280,000 bytes of a cd" "$t/medium.log" ||
    fail "no warning of an image past a CD: $(cat "$t/medium.log")"
"$pak" check-cd "$t/last/cd" --media dvd --image "$t/last/big.iso" > /dev/null 2> "$t/medium.log"
[ ! -s "$t/medium.log" ] || fail "a DVD warned: $(cat "$t/medium.log")"
rm "$t/last/big.iso"

# The mistakes: each case in a fresh copy of the small product, with an
# earlier CD at $c/old, an image at $c/iso/cd.iso, the call's arguments in
# args. A table row: name | exit status | what the message must say.
mistakes=(
    "out-is-product|1|is PRODUCT or lies inside it"
    "out-inside-product|1|is PRODUCT or lies inside it"
    "out-holds-product|1|holds PRODUCT"
    "out-is-a-file|1|is not a folder"
    "out-under-a-file|1|is not a folder"
    "out-a-link|1|is a symbolic link"
    "out-holds-manifest|1|an input of the release"
    "out-holds-licence|1|an input of the release"
    "out-holds-signing-key|1|an input of the release"
    "out-someone-elses-folder|1|holds what this command did not make"
    "out-cd-with-notes|1|Samples/notes.txt is not part of the CD"
    "iso-inside-out|1|lies inside OUT"
    "iso-is-manifest|1|an input of the release"
    "iso-not-an-image|1|is not an ISO 9660 image"
    "iso-a-fifo|1|is not a file"
    "iso-in-new-folder-refused|1|letter case differs"
    "case-differs|1|FILE Test\\T.txt is Test\\t.txt in the product tree"
    "plain-past-2gib|1|:4: FILE Samples\\s.wav is 2,148,532,224 bytes"
    "packed-past-2gib|1|:2: packed FILE Editor.exe is 2,148,532,224 bytes"
    "byte-order-mark|1|:1: the manifest starts with a UTF-8 byte-order mark"
    "forward-slash|1|:3: FILE Test/t.txt holds a forward slash"
    "a-folder|1|:4: FILE Samples\\s.wav is a folder"
    "a-fifo|1|:4: FILE Samples\\s.wav is a FIFO"
    "a-dangling-link|1|:4: FILE Samples\\s.wav is a symbolic link to gone.wav, which does not exist"
    "key-trailing-blank|1|:5: KEY \"PATH \" has a blank at an end"
    "ext-trailing-blank|1|the opener \"Editor.exe \" has a blank"
    "licence-latin-1|1|licence.txt:3: byte 1 (0xC9) is not UTF-8"
    "licence-long-line|1|licence.txt:2: line of 2,048 bytes"
    "licence-empty|1|licence.txt: the licence is empty"
    "media-unknown|2|usage"
    "version-not-a-name|1|VERSION"
)
prepare() {
    local name=$1 c=$2
    p=$c/product/files m=$c/product/manifest.txt l=$c/product/licence.txt
    out=$c/old iso=$c/iso/cd.iso
    case $name in
    out-is-product) out=$p ;;
    out-inside-product) out=$p/cd ;;
    out-holds-product) out=$c/product ;;
    out-is-a-file) out=$c/notes.txt && printf 'an engineer'"'"'s notes' > "$out" ;;
    out-under-a-file) printf 'notes' > "$c/notes.txt" && out=$c/notes.txt/cd ;;
    out-a-link) ln -s old "$c/link" && out=$c/link ;;
    out-holds-manifest) cp "$m" "$c/old/manifest.txt" && m=$c/old/manifest.txt ;;
    out-holds-licence) cp "$l" "$c/old/licence.txt" && l=$c/old/licence.txt ;;
    out-holds-signing-key) printf 'key' > "$c/old/key.pem" && printf cert > "$c/cert.pem" &&
        args+=(SIGN_CERT="$c/cert.pem" SIGN_KEY="$c/old/key.pem") ;;
    out-someone-elses-folder) mkdir "$c/mine" && printf 'mine' > "$c/mine/plan.txt" && out=$c/mine ;;
    out-cd-with-notes) printf 'notes' > "$c/old/Samples/notes.txt" ;;
    iso-inside-out) iso=$c/old/cd.iso ;;
    iso-is-manifest) iso=$m ;;
    iso-not-an-image) printf 'my own file' > "$c/iso/cd.iso" ;;
    iso-a-fifo) rm "$c/iso/cd.iso" && mkfifo "$c/iso/cd.iso" ;;
    iso-in-new-folder-refused) iso=$c/new/folder/cd.iso && sed -i 's/Test\\t.txt/Test\\T.txt/' "$m" ;;
    case-differs) sed -i 's/Test\\t.txt/Test\\T.txt/' "$m" ;;
    plain-past-2gib) truncate -s $(((1 << 31) + (1 << 20))) "$p/Samples/s.wav" ;;
    packed-past-2gib) truncate -s $(((1 << 31) + (1 << 20))) "$p/Editor.exe" ;;
    byte-order-mark) { printf '\xef\xbb\xbf' && cat "$c/product/manifest.txt"; } > "$c/bom.txt" && m=$c/bom.txt ;;
    forward-slash) sed -i 's/Test\\t.txt/Test\/t.txt/' "$m" ;;
    a-folder) rm "$p/Samples/s.wav" && mkdir "$p/Samples/s.wav" ;;
    a-fifo) rm "$p/Samples/s.wav" && mkfifo "$p/Samples/s.wav" ;;
    a-dangling-link) rm "$p/Samples/s.wav" && ln -s gone.wav "$p/Samples/s.wav" ;;
    key-trailing-blank) sed -i 's/KEY=PATH/KEY=PATH /' "$m" ;;
    ext-trailing-blank) printf '\r\nEXT=QVR,Quorvex release,Editor.exe ' >> "$m" ;;
    licence-latin-1) printf 'LICENCE\r\n\r\n\xc9dition fran\xe7aise.\r\n' > "$l" ;;
    licence-long-line) { printf 'LICENCE\r\n' && head -c 2048 /dev/zero | tr '\0' x && printf '\r\n'; } > "$l" ;;
    licence-empty) printf '\r\n' > "$l" ;;
    media-unknown) args+=(MEDIA=floppy) ;;
    version-not-a-name) args+=('VERSION=1.0"; touch x') ;;
    esac
}
# The earlier CD and image of the cases, made once.
small "$t/base/product"
make_cd PRODUCT="$t/base/product/files" MANIFEST="$t/base/product/manifest.txt" \
    LICENCE="$t/base/product/licence.txt" OUT="$t/base/old" ISO="$t/base/iso/cd.iso" > "$t/base.log" 2>&1 ||
    fail "the small product made no CD: $(cat "$t/base.log")"
for row in "${mistakes[@]}"; do
    IFS='|' read -r name status fragment <<< "$row"
    c=$t/case/$name
    mkdir -p "$c"
    cp -a "$t/base/." "$c/"
    args=()
    prepare "$name" "$c"
    before=$(for x in "$c/product" "$out" "$(dirname "$iso")" "$c"; do snapshot "$x"; done)
    got=0
    make_cd PRODUCT="$p" MANIFEST="$m" LICENCE="$l" OUT="$out" ISO="$iso" "${args[@]}" > "$t/out.log" 2> "$t/err.log" ||
        got=$?
    [ "$got" -eq "$status" ] || fail "$name: exit status $got, expected $status: $(cat "$t/err.log")"
    grep -qF -- "$fragment" "$t/err.log" || fail "$name: the message does not say '$fragment': $(cat "$t/err.log")"
    after=$(for x in "$c/product" "$out" "$(dirname "$iso")" "$c"; do snapshot "$x"; done)
    [ "$before" = "$after" ] || fail "$name: the refused run changed what was there: $(diff <(echo "$before") <(echo "$after") | head -5)"
    printf '%s | %s | %s\n' "$name" "$(head -1 "$t/err.log")" \
        "OUT, PRODUCT and the ISO's folder as before: $([ "$before" = "$after" ] && echo yes || echo NO)" >> "$t/table.txt"
    rm -rf "$c"
done
[ -z "${KIT_CD_TEST_TABLE:-}" ] || cp "$t/table.txt" "$KIT_CD_TEST_TABLE"

# Stopped at each step: the old CD is $t/stop/old (made from variant 1),
# the new one variant 2's. A stop before the exchange leaves the old CD and
# image, a stop after it the new ones; OUT is never absent.
steps=(check stamp build layout sign image verify exchange exchanged)
small "$t/stop/v1" 1
small "$t/stop/v2" 2
make_cd PRODUCT="$t/stop/v2/files" MANIFEST="$t/stop/v2/manifest.txt" LICENCE="$t/stop/v2/licence.txt" \
    OUT="$t/stop/new" ISO="$t/stop/new.iso" > /dev/null
new_cd=$(cd_listing "$t/stop/new")
new_iso=$(sha256sum < "$t/stop/new.iso")
old_run() {
    make_cd PRODUCT="$t/stop/v1/files" MANIFEST="$t/stop/v1/manifest.txt" LICENCE="$t/stop/v1/licence.txt" \
        OUT="$t/stop/out/cd" ISO="$t/stop/iso/cd.iso" > /dev/null
}
old_run
old_cd=$(cd_listing "$t/stop/out/cd")
old_iso=$(sha256sum < "$t/stop/iso/cd.iso")
[ "$old_cd" != "$new_cd" ] || fail "the two variants made the same CD"
stop_args=(PRODUCT="$t/stop/v2/files" MANIFEST="$t/stop/v2/manifest.txt" LICENCE="$t/stop/v2/licence.txt"
    OUT="$t/stop/out/cd" ISO="$t/stop/iso/cd.iso")
for who in script make; do
    for signal in KILL TERM; do
        for s in "${steps[@]}"; do
            what="SIG$signal to the $who at $s"
            export KIT_RELEASE_STOP_AT=$s KIT_RELEASE_STOP_SIGNAL=$signal
            # The command substitution ends only when every process that
            # holds its pipe has ended: the script and its steps too.
            if [ "$who" = make ]; then
                # A make of its own, whatever make runs this test.
                log=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL KIT_RELEASE_STOP_WHO=parent make -s -C "$repo" cd HOST="$host" CD_BUILD="$cd_build" \
                    JOBS="${KIT_JOBS:-6}" "${stop_args[@]}" 2>&1) && fail "$what: make ended well"
            else
                log=$(make_cd "${stop_args[@]}" 2>&1) && fail "$what: the run ended well"
            fi
            unset KIT_RELEASE_STOP_AT KIT_RELEASE_STOP_SIGNAL
            want_cd=$old_cd want_iso=$old_iso
            [ "$s" != exchanged ] || { want_cd=$new_cd want_iso=$new_iso; }
            if [ ! -d "$t/stop/out/cd" ]; then
                fail "$what: OUT is gone"
            elif [ "$(cd_listing "$t/stop/out/cd")" != "$want_cd" ]; then
                fail "$what: OUT is neither the CD it should be"
            fi
            [ "$(sha256sum < "$t/stop/iso/cd.iso")" = "$want_iso" ] || fail "$what: ISO is not the image it should be"
            # What the trap of a SIGTERM removes; what a SIGKILL to the
            # script leaves, the next run removes.
            left=$(find "$t/stop/out" "$t/stop/iso" -mindepth 1 -maxdepth 1 -name '.*')
            if [ "$signal" = TERM ] || [ "$who" = make ]; then
                [ -z "$left" ] || fail "$what: left $left: $log"
                grep -q "make-cd: stopped by SIGTERM" <<< "$log" || fail "$what: the script did not stop: $log"
            fi
            # The old CD again, for the next stop; it removes what a
            # SIGKILL left.
            old_run
            [ -z "$(find "$t/stop/out" "$t/stop/iso" -mindepth 1 -maxdepth 1 -name '.*')" ] ||
                fail "$what: the next run left the work folder of the stopped one"
        done
    done
done

# A SIGTERM in the middle of a step: the script, stopped while the build
# of Setup.exe runs (a new licence makes it relink), ends that build's
# processes too, and OUT is the old CD.
printf 'LICENCE\r\n\r\nA licence of another release.\r\n' > "$t/stop/v2/licence.txt"
# The script itself in the background (it re-executes itself under the
# parent watch, keeping its pid); its step is a child of its own.
"$here/make-cd.sh" HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}" "${stop_args[@]}" \
    > "$t/mid.log" 2>&1 &
run=$!
step=""
for _ in $(seq 1 1200); do
    step=$(pgrep -P "$run" -x cmake || true)
    [ -z "$step" ] || break
    sleep 0.1
done
if [ -z "$step" ]; then
    fail "no build step seen within 120 s: $(cat "$t/mid.log")"
else
    kill -TERM "$run"
    wait "$run" && fail "the run stopped during its build ended well"
    # Every process of the step's session got the signal; those below
    # the build's own end as their parents reap them: wait, bounded, until
    # none of them is alive (a zombie has ended).
    alive() { ps -o stat=,pid=,args= -s "$step" | grep -v '^Z' || true; }
    for _ in $(seq 1 300); do
        [ -n "$(alive)" ] || break
        sleep 0.1
    done
    [ -z "$(alive)" ] || fail "the build step's processes run on: $(alive)"
    grep -q "make-cd: stopped by SIGTERM at the build step" "$t/mid.log" || fail "no word of the stop: $(cat "$t/mid.log")"
    [ "$(cd_listing "$t/stop/out/cd")" = "$old_cd" ] || fail "the run stopped during its build changed OUT"
    [ -z "$(find "$t/stop/out" "$t/stop/iso" -mindepth 1 -maxdepth 1 -name '.*')" ] ||
        fail "the run stopped during its build left its work folder"
fi

# During the exchange: the closing word says what OUT and ISO hold. A slow
# pak, the host build's through a HOST_BUILD of its own, stops in its
# exchange, before it or once it has exchanged, until the test has seen it
# there and sent its signal; a SIGKILL leaves the staged image and the work
# folder, which the next run removes. A row: pak stops | signal | OUT and
# ISO | what the word says.
slow=$t/slow-host
mkdir -p "$slow/src" "$slow/release/pak" "$t/slow"
printf 'cmake_minimum_required(VERSION 3.13)\nproject(slow NONE)\nadd_custom_target(pak)\n' > "$slow/src/CMakeLists.txt"
cmake -S "$slow/src" -B "$slow" > /dev/null
cat > "$slow/release/pak/pak" << EOF
#!/usr/bin/env bash
if [ "\$1" = exchange ]; then
    [ "\$KIT_SLOW_PAK" != after ] || "$pak" "\$@" || exit
    echo \$\$ > "$t/slow/in-exchange"
    # Until the test's signal ends it.
    exec sleep 600
fi
exec "$pak" "\$@"
EOF
chmod +x "$slow/release/pak/pak"
# What OUT and ISO hold: old, new, absent or other each.
holds() {
    local o=other i=other
    if [ ! -d "$t/stop/out/cd" ]; then
        o=absent
    elif [ "$(cd_listing "$t/stop/out/cd")" = "$old_cd" ]; then
        o=old
    elif [ "$(cd_listing "$t/stop/out/cd")" = "$new_cd" ]; then
        o=new
    fi
    case $(sha256sum < "$t/stop/iso/cd.iso") in
    "$old_iso") i=old ;;
    "$new_iso") i=new ;;
    esac
    echo "$o $i"
}
leftovers() { find "$t/stop/out" "$t/stop/iso" -mindepth 1 -maxdepth 1 -name '.*' -printf '%f '; }
# The new CD and image of variant 2 as it is now, with its other licence.
make_cd PRODUCT="$t/stop/v2/files" MANIFEST="$t/stop/v2/manifest.txt" LICENCE="$t/stop/v2/licence.txt" \
    OUT="$t/stop/new2" ISO="$t/stop/new2.iso" > /dev/null
new_cd=$(cd_listing "$t/stop/new2")
new_iso=$(sha256sum < "$t/stop/new2.iso")
out=$t/stop/out/cd iso=$t/stop/iso/cd.iso
exchange_stops=(
    "before|TERM|old old|make-cd: stopped by SIGTERM at the exchange step: ISO and OUT as before"
    "after|TERM|new new|make-cd: stopped by SIGTERM at the exchange step: OUT $out holds the new CD, ISO $iso the new image"
    "before|KILL|old old|"
    "after|KILL|new old|"
)
for row in "${exchange_stops[@]}"; do
    IFS='|' read -r when signal want word <<< "$row"
    what="SIG$signal to the script while pak stops $when its exchange"
    rm -f "$t/slow/in-exchange"
    KIT_SLOW_PAK=$when "$here/make-cd.sh" HOST_BUILD="$slow" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}" \
        "${stop_args[@]}" > "$t/slow.log" 2>&1 &
    run=$!
    for _ in $(seq 1 1200); do
        [ ! -s "$t/slow/in-exchange" ] || break
        sleep 0.1
    done
    if [ ! -s "$t/slow/in-exchange" ]; then
        kill -KILL "$run"
        wait "$run" || true
        fail "$what: pak's exchange not reached within 120 s: $(cat "$t/slow.log")"
        continue
    fi
    slow_pak=$(cat "$t/slow/in-exchange")
    kill -s "$signal" "$run"
    # The signal is taken at once, not once pak has ended: the run ends
    # while pak still waits.
    for _ in $(seq 1 600); do
        [ "$(cut -d ' ' -f 3 "/proc/$run/stat" 2> /dev/null || echo Z)" != Z ] || break
        sleep 0.1
    done
    if [ "$(cut -d ' ' -f 3 "/proc/$run/stat" 2> /dev/null || echo Z)" != Z ]; then
        fail "$what: the run had not ended 60 s after its signal, its pak still running"
        kill -KILL -- "-$slow_pak" 2> /dev/null || kill -KILL "$slow_pak" 2> /dev/null || true
    fi
    # (bash's word of a job killed, left out)
    ! { wait "$run"; } 2> /dev/null || fail "$what: the run ended well"
    # A SIGKILL to the script leaves its step: ended as the cut ends it.
    [ "$signal" != KILL ] || kill -KILL -- "-$slow_pak" 2> /dev/null || true
    [ "$(holds)" = "$want" ] || fail "$what: OUT and ISO hold the $(holds) CD and image, not the $want ones"
    if [ -n "$word" ]; then
        grep -qxF -- "$word" "$t/slow.log" || fail "$what: no word '$word', but: $(cat "$t/slow.log")"
        [ -z "$(leftovers)" ] || fail "$what: left $(leftovers)"
    else
        # The fixture shows the leftovers: a work folder, and the image
        # staged beside ISO.
        [ -n "$(find "$t/stop/iso" -maxdepth 1 -name '.cd.iso.make-cd.*')" ] ||
            fail "$what: no staged image beside ISO: $(leftovers)"
        [ -n "$(find "$t/stop/out" -maxdepth 1 -name '.cd.make-cd.*')" ] || fail "$what: no work folder: $(leftovers)"
    fi
    old_run
    [ -z "$(leftovers)" ] || fail "$what: the next run left $(leftovers)"
done

# Where the file system cannot exchange (forced), the two renames cut
# between them, with OUT absent: the old CD is never lost. A SIGKILL to the
# whole run leaves it aside in the work folder, and the next run puts it
# back before anything else (that run stopped at its check step, so that
# what OUT holds is what was put back); one to pak alone, the run puts it
# back itself; a SIGTERM is taken once pak has renamed both. A row: who is
# signalled | signal | the run's exit status | OUT and ISO | what it says.
renames_cuts=(
    "run|KILL|137|absent old|"
    "self|KILL|1|old old|make-cd: $out put back: an exchange cut between its two renames had moved it aside"
    "run|TERM|143|new new|make-cd: stopped by SIGTERM at the exchange step: OUT $out holds the new CD, ISO $iso the new image"
    "self|TERM|0|new new|make-cd: $out: 3 plain files, 2 in Setup.pak, each as Setup reads it"
)
for row in "${renames_cuts[@]}"; do
    IFS='|' read -r who signal status want word <<< "$row"
    what="SIG$signal to the $who between the two renames of the exchange"
    got=0
    KIT_PAK_EXCHANGE=renames KIT_RELEASE_STOP_AT=aside KIT_RELEASE_STOP_SIGNAL=$signal KIT_RELEASE_STOP_WHO=$who \
        make_cd "${stop_args[@]}" > "$t/renames.log" 2>&1 || got=$?
    [ "$got" -eq "$status" ] || fail "$what: exit status $got, expected $status: $(cat "$t/renames.log")"
    [ "$(holds)" = "$want" ] || fail "$what: OUT and ISO hold the $(holds) CD and image, not the $want ones"
    [ -z "$word" ] || grep -qF -- "$word" "$t/renames.log" || fail "$what: no word '$word', but: $(cat "$t/renames.log")"
    if [ "$who" = run ] && [ "$signal" = KILL ]; then
        aside=$(find "$t/stop/out" -maxdepth 2 -path '*/.cd.make-cd.*/cd.old')
        [ -n "$aside" ] && [ "$(cd_listing "$aside")" = "$old_cd" ] || fail "$what: the old CD is not aside: $(leftovers)"
        KIT_RELEASE_STOP_AT=check KIT_RELEASE_STOP_SIGNAL=TERM make_cd "${stop_args[@]}" > "$t/renames.log" 2>&1 &&
            fail "$what: the run after it, stopped at its check, ended well"
        [ "$(holds)" = "old old" ] || fail "$what: the next run did not put the old CD back: $(holds)"
        grep -qF "make-cd: $out put back" "$t/renames.log" || fail "$what: no word of the put-back: $(cat "$t/renames.log")"
    else
        [ -z "$(leftovers)" ] || fail "$what: left $(leftovers)"
    fi
    old_run
    [ -z "$(leftovers)" ] || fail "$what: the next run left $(leftovers)"
done

[ "$failures" -eq 0 ] || exit 1
echo "make-cd: all checks passed"

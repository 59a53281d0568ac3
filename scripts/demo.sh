#!/usr/bin/env bash
# The main job: builds an archive of the benchmark corpus with the archive
# tool, lists and verifies it, extracts it and compares the result with the
# originals, saying what it did at each step.
#   scripts/demo.sh HOST_BUILD WIN_BUILD CORPUS_TAR_GZ
set -euo pipefail
host=$1
win=$2
corpus=$3
pak=$host/tools/pak/pak
out=${KIT_OUT:-out/demo}

rm -rf "$out"
mkdir -p "$out/corpus" "$out/extracted"
echo "== unpacking $corpus"
tar -xzf "$corpus" -C "$out/corpus"
names=()
while IFS= read -r f; do names+=("$f"); done < <(cd "$out/corpus" && find . -type f -printf '%P\n' | sort)
original=$(cd "$out/corpus" && cat "${names[@]}" | wc -c)

echo "== building $out/corpus.pak from ${#names[@]} files ($original bytes)"
"$pak" build -C "$out/corpus" "$out/corpus.pak" "${names[@]}"
echo "== listing"
"$pak" list "$out/corpus.pak"
stored=$(stat -c %s "$out/corpus.pak")
echo "archive: $stored bytes, $(awk "BEGIN{printf \"%.2f\", 100*$stored/$original}") % of the original"
echo "== verifying"
"$pak" verify "$out/corpus.pak"
echo "== extracting into $out/extracted"
"$pak" extract "$out/corpus.pak" -o "$out/extracted"
echo "== comparing with the originals"
diff -r "$out/corpus" "$out/extracted"
echo "every file came back byte for byte"

if [ -f "$win/tools/pak/pak.exe" ]; then
    echo "== the Windows build of the archive tool under Wine verifies the same archive"
    tests/wine/env.sh wine "$win/tools/pak/pak.exe" verify "$out/corpus.pak"
fi

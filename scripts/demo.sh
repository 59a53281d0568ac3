#!/usr/bin/env bash
# The main job: runs the sample CD under Wine, in a fresh prefix of its own.
#   scripts/demo.sh HOST_BUILD WIN_BUILD [CORPUS_TAR_GZ]
# With a display the launcher opens for the user. Without one (or with
# KIT_DEMO_ROBOT=1) a robot clicks INSTALL, goes through the wizard,
# installs, runs the uninstaller, says what was installed and removed, and
# leaves a screenshot of every window in out/demo/screenshots. Then the
# archive tool packs, verifies and unpacks the benchmark corpus.
set -euo pipefail
host=$1
win=$2
corpus=${3:-}
out=${KIT_OUT:-out/demo}
cd_dir=$win/sample-cd

rm -rf "$out"
mkdir -p "$out/screenshots"
out=$(cd "$out" && pwd)

if [ -n "${DISPLAY:-}" ] && [ "${KIT_DEMO_ROBOT:-0}" != 1 ]; then
    echo "== the launcher of $cd_dir opens on your display; close it (or the wizard) when done"
    tests/wine/env.sh wine "$cd_dir/autorun.exe"
else
    echo "== no display: a robot installs and uninstalls the sample CD under Xvfb"
    env -u DISPLAY KIT_SAMPLE_CD="$cd_dir" KIT_SCREENSHOTS="$out/screenshots" \
        tests/wine/env.sh wine "$win/tests/e2e/demo_e2e.exe" --gtest_brief=1 | grep -a -E '^demo:|FAILED|Failure|PASSED'
    for shot in "$out"/screenshots/*.bmp; do
        convert "$shot" "${shot%.bmp}.png" && rm "$shot"
    done
    echo "== screenshots: $(ls "$out/screenshots" | wc -l) in $out/screenshots"
fi

if [ -n "$corpus" ] && [ -f "$corpus" ]; then
    pak=$host/release/pak/pak
    mkdir -p "$out/corpus" "$out/extracted"
    echo "== the archive tool on the benchmark corpus $corpus"
    tar -xzf "$corpus" -C "$out/corpus"
    names=()
    while IFS= read -r f; do names+=("$f"); done < <(cd "$out/corpus" && find . -type f -printf '%P\n' | sort)
    original=$(cd "$out/corpus" && cat "${names[@]}" | wc -c)
    "$pak" build -C "$out/corpus" "$out/corpus.pak" "${names[@]}"
    "$pak" list "$out/corpus.pak"
    stored=$(stat -c %s "$out/corpus.pak")
    echo "archive: $stored bytes, $(awk "BEGIN{printf \"%.2f\", 100*$stored/$original}") % of $original"
    "$pak" verify "$out/corpus.pak"
    "$pak" extract "$out/corpus.pak" -o "$out/extracted"
    diff -r "$out/corpus" "$out/extracted"
    echo "every file came back byte for byte"
fi

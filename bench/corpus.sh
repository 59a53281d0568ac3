#!/usr/bin/env bash
# Assembles the codec benchmark's corpus:
#   bench/corpus.sh OUTDIR [CANTERBURY_TAR]
# OUTDIR/canterbury holds the 11 files of the Canterbury corpus (default
# archive: ../shared/corpus/cantrbry.tar.gz next to the repository);
# OUTDIR/debian holds real files of the kind a setup kit ships, taken from
# installed Debian packages: Windows programs and libraries of the wine
# package, licences, manuals, an installer script, fonts and a code-page
# table. Files that this machine lacks are skipped with a note.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: $0 OUTDIR [CANTERBURY_TAR]}
tarball=${2:-$repo/../shared/corpus/cantrbry.tar.gz}

[ -f "$tarball" ] || { echo "corpus.sh: no Canterbury archive at $tarball" >&2; exit 1; }
rm -rf "$out/canterbury" "$out/debian"
mkdir -p "$out/canterbury" "$out/debian"
tar -xzf "$tarball" -C "$out/canterbury"
chmod -R u+rw "$out/canterbury"
count=$(find "$out/canterbury" -type f | wc -l)
[ "$count" = 11 ] || { echo "corpus.sh: expected 11 Canterbury files, found $count" >&2; exit 1; }

wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
share=/usr/share/wine
plain=(
    "$wine/notepad.exe"
    "$wine/regedit.exe"
    "$wine/gdi32.dll"
    /usr/share/common-licenses/GPL-3
    /usr/share/common-licenses/LGPL-2.1
    /usr/share/common-licenses/Apache-2.0
    "$share/wine.inf"
    "$share/fonts/tahoma.ttf"
    "$share/nls/c_1252.nls"
)
for f in "${plain[@]}"; do
    if [ -f "$f" ]; then
        cp "$f" "$out/debian/"
    else
        echo "corpus.sh: skipping missing $f" >&2
    fi
done
# Manuals are installed compressed; the kit would ship them as text.
for page in /usr/share/man/man1/bash.1.gz /usr/share/man/man1/wine.1.gz; do
    if [ -f "$page" ]; then
        gzip -dc "$page" > "$out/debian/$(basename "$page" .gz)"
    else
        echo "corpus.sh: skipping missing $page" >&2
    fi
done

echo "corpus in $out: $(find "$out" -type f | wc -l) files, $(du -sb "$out" | cut -f1) bytes"

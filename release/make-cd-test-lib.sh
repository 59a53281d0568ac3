# What the release command's tests share, sourced with here (their
# folder) set and their arguments, HOST_BUILD CD_BUILD.
[ $# -eq 2 ] || { echo "usage: $0 HOST_BUILD CD_BUILD" >&2; exit 2; }
host=$(cd "$1" && pwd)
cd_build=$2
repo=$(cd "$here/.." && pwd)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

make_cd() {
    "$here/make-cd.sh" HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}" "$@"
}

# A small product of the test's own: a packed and a plain file, the last
# manifest line without its end (as Notepad saves it). variant changes the
# last file's bytes, so that two CDs of it differ.
small() {
    local dir=$1 variant=${2:-1}
    mkdir -p "$dir/files/Test" "$dir/files/Samples"
    printf 'MZ engine' > "$dir/files/QUORVEX.EXE"
    printf 'MZ editor' > "$dir/files/Editor.exe"
    printf 'test data\r\n' > "$dir/files/Test/t.txt"
    printf 'RIFF wave' > "$dir/files/Samples/s.wav"
    printf 'release notes %s\r\n' "$variant" > "$dir/files/Notes.txt"
    printf 'FILE=QUORVEX.EXE,1\r\nFILE=Editor.exe,1\r\nFILE=Test\\t.txt,0\r\nFILE=Samples\\s.wav,0\r\nKEY=PATH\r\n%s' \
        'FILE=Notes.txt,0' > "$dir/manifest.txt"
    printf 'LICENCE\r\n\r\n\xc3\x89dition fran\xc3\xa7aise.\r\n' > "$dir/licence.txt"
}
# A listing of a path, files with their hashes, for byte-for-byte compares.
snapshot() {
    local p=$1
    if [ ! -e "$p" ] && [ ! -L "$p" ]; then
        echo absent
    elif [ -d "$p" ] && [ ! -L "$p" ]; then
        (cd "$p" && find . -printf '%y %m %P %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
    else
        stat -c '%F %a %N' "$p"
        [ ! -f "$p" ] || sha256sum < "$p"
    fi
}
# The relative listing of a CD folder, as two folders of it compare.
cd_listing() { (cd "$1" && find . -type f -exec sha256sum {} + | sort); }


#!/usr/bin/env bash
# Runs a command inside a Wine test environment of its own:
#   tests/wine/env.sh [--prefix DIR] COMMAND [ARG...]
# Makes a fresh Wine prefix (no Mono or Gecko prompts, no menu entries leaking
# to the host, a 1024x768 virtual desktop), starts Xvfb on a free display when
# there is no display, runs the command with WINEPREFIX and DISPLAY set, and
# stops what it started. The command's exit status is the script's.
#
# KIT_DPI=120 (144, 192, ...) gives a new prefix a display of that DPI:
# Wine's LogPixels, set before the first program starts (a program reads it
# at its start), and a screen and virtual desktop of the same logical size
# (1024 x 768 times KIT_DPI / 96). Without it the display is at 96 DPI.
set -euo pipefail

dpi=${KIT_DPI:-96}
case $dpi in
'' | *[!0-9]*) echo "env.sh: KIT_DPI must be a number of dots per inch, not $dpi" >&2; exit 2 ;;
esac
screen="$((1024 * dpi / 96))x$((768 * dpi / 96))"

prefix=""
if [ "${1:-}" = "--prefix" ]; then
    prefix=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--prefix DIR] COMMAND [ARG...]" >&2; exit 2; }

owned_prefix=0
if [ -z "$prefix" ]; then
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/kit-wine.XXXXXX")
    owned_prefix=1
fi

export WINEDEBUG=-all
# No Mono or Gecko prompts, no menu entries on the host, and no debugger
# that would hold a crashed test program open until its time-out.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
export WINEARCH=win64
export WINEPREFIX=$prefix

xvfb_pid=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
    for drive in ${drives:-}; do
        umount "${drive#*=}" >/dev/null 2>&1 && rmdir "${drive#*=}"
        rm -f "$prefix/dosdevices/${drive%%=*}:"
    done
    [ "$owned_prefix" = 1 ] && [ "${KIT_KEEP_PREFIX:-0}" != 1 ] && rm -rf "$prefix"
    return 0
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    # Xvfb takes a free display itself and writes its number once it
    # listens there: two environments started at the same moment never
    # share one, as they could when each picked a number not yet locked.
    display_file=$(mktemp "${TMPDIR:-/tmp}/kit-display.XXXXXX")
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 300); do
        grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    number=$(head -n 1 "$display_file" 2>/dev/null || true)
    rm -f "$display_file"
    case $number in
    '' | *[!0-9]*) echo "env.sh: could not start Xvfb" >&2; exit 1 ;;
    esac
    export DISPLAY=":$number"
fi

if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # Wine links the user's Desktop, Documents and the like to the host's
    # home folder: make them folders of the prefix, so that nothing a test
    # installs (the desktop shortcut) lands outside it.
    for link in "$prefix"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm "$link"
            mkdir "$link"
        fi
    done
    # Windows' own fonts where Windows keeps them. Debian's Wine 8 never
    # opens the fonts folder of its data directory (/usr/share/wine/fonts,
    # from fonts-wine), so without copies in the prefix "MS Sans Serif" falls
    # to DejaVu Sans, at 7 x 13 dialog base units where Windows has 6 x 13
    # (a 50 x 14 button is 88 x 23 pixels instead of 75 x 23), and the
    # title-bar buttons, drawn as Marlett glyphs, show the letter "r". With
    # them, "MS Sans Serif" is the bitmap font sserife.fon, which has
    # Windows' metrics and is named in the prefix's registry already.
    wine_fonts=${KIT_WINE_FONTS:-/usr/share/wine/fonts}
    if [ -f "$wine_fonts/sserife.fon" ] && [ -f "$wine_fonts/marlett.ttf" ]; then
        cp "$wine_fonts"/*.fon "$wine_fonts"/*.ttf "$prefix/drive_c/windows/Fonts/"
    else
        echo "env.sh: no Wine fonts in $wine_fonts (install fonts-wine): dialogs will not have Windows' metrics" >&2
    fi
    # A virtual desktop: windows get title bars in screenshots, and every
    # process of the prefix shares one desktop and can find the others' windows.
    # A directory link inside a future install directory that points out of
    # it, for the uninstaller's leftover-files walk: Wine shows a host
    # symbolic link as a reparse point, as Windows shows a junction.
    mkdir -p "$prefix/drive_c/kit-links/Quorvex/Database" "$prefix/drive_c/kit-links/outside"
    ln -s ../../outside "$prefix/drive_c/kit-links/Quorvex/Database/Linked"
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$screen" /f >/dev/null 2>&1
    if [ "$dpi" != 96 ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    fi
    wineserver -w
fi

# Drives of a given size, as tmpfs mounts where mounting is allowed (CI
# runs as root); the tests that need one skip when its variable is not set.
# S:, 2 MB, is really small, for the disk-space and disk-full cases; F:,
# 16 MB, holds Setup's uninstaller and what a scenario fills it with.
drives=""
mount_drive() { # letter size variable
    [ "$(id -u)" = 0 ] && [ "${KIT_NO_SMALL_DRIVE:-0}" != 1 ] || return 0
    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/kit-drive-$1.XXXXXX")
    if mount -t tmpfs -o "size=$2" tmpfs "$dir" 2>/dev/null; then
        ln -sfn "$dir" "$prefix/dosdevices/$1:"
        drives="$drives $1=$dir"
        export "$3=${1^^}:"
    else
        rmdir "$dir"
    fi
}
mount_drive s 2m KIT_SMALL_DRIVE
mount_drive f 16m KIT_FILL_DRIVE

set +e
"$@"
status=$?
set -e
exit $status

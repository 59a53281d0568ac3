#!/usr/bin/env bash
# A power cut at the uninstaller's Quit, then a restart of the machine:
#   tests/e2e/power-cut-test.sh CUTOFF_E2E_EXE
# Runs inside the Wine test environment (tests/wine/env.sh). The first half
# of the scenario installs, uninstalls up to Quit and leaves the uninstaller
# there with its self-removal batch waiting; then every process of the
# prefix dies at once (wineserver -k: the batch with the uninstaller), the
# prefix starts again (wineboot -r, which performs the file operations
# pending for the next start), and the second half looks at what is left.
# Before it, the first half also uninstalls an installation whose engine
# runs, answering Cancel to the box about the engine: the engine, the log
# and the folder are left to the next start, which the restart carries out.
# Last, Setup runs over an installation whose engine runs, and the prefix
# restarts (wineserver -k, wineboot -r) before the uninstall.
set -euo pipefail
exe=$1
[ -n "${WINEPREFIX:-}" ] || { echo "power-cut-test.sh: runs inside tests/wine/env.sh" >&2; exit 77; }
# However the script ends, a half that failed included, nothing of the
# prefix outlives it: the uninstaller the first half leaves waiting at Quit
# would hold the test runner's output open until its time-out.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

KIT_POWER_CUT_PHASE=quit wine "$exe" --gtest_filter='PowerCut.EngineHeldThroughTheUninstallCancel:PowerCut.UninstallerLeftAtQuit'
# The power goes: every process of the prefix, the batch among them, dies.
wineserver -k || true
wineserver -w
# A program still starting when the server went, not yet known to it,
# lives on without it (seen once: a console host, which then held the
# test's output open until the time-out): the power takes it too.
for proc in /proc/[0-9]*; do
    image=$(readlink "$proc/exe" 2>/dev/null) || continue
    case ${image##*/} in
    wine*) ;;
    *) continue ;;
    esac
    if tr '\0' '\n' < "$proc/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
        kill -KILL "${proc#/proc/}" 2>/dev/null || true
    fi
done
uninstaller="$WINEPREFIX/drive_c/kit-e2e/power/Quorvex/Uninstall.exe"
if [ ! -e "$uninstaller" ]; then
    echo "power-cut-test.sh: the uninstaller was gone before the power cut; the case shows nothing" >&2
    exit 1
fi
echo "after the power cut: $(ls "$WINEPREFIX/drive_c/kit-e2e/power/Quorvex" | tr '\n' ' ')"
wineboot -r
wineserver -w
KIT_POWER_CUT_PHASE=restart wine "$exe" --gtest_filter='PowerCut.AfterTheRestart*'
# Then Setup over an installation whose engine runs, and a restart: the
# engine's kept file, which a running program's is, goes at the next start.
KIT_POWER_CUT_PHASE=engine wine "$exe" --gtest_filter='PowerCut.EngineRunningThroughSetupOverIt'
wineserver -k || true
wineserver -w
wineboot -r
wineserver -w
KIT_POWER_CUT_PHASE=engine-restart wine "$exe" --gtest_filter='PowerCut.AfterTheRestartTheKeptEngine*'

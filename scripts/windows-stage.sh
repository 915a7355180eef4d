# Sourced by scripts/test-windows.sh and scripts/soak-windows.sh: the Wine prefix the Windows tests
# run in, and the groups of tests that make up the Windows stage. Run from the top folder.

# One Wine prefix for the build (it runs the image check through Wine) and all the tests, made once
# inside the build folder. The wineserver is started first, detached from the caller's output: a
# server that inherits the pipes of the build or the test runner makes every step wait for it, and
# it may print a flood of lines when a COM port hangs up. It stays up between the steps (five idle
# minutes at most) and is stopped when the calling script ends, whatever happens.
prepare_wine_prefix() {
  export WINEPREFIX="$PWD/build-win/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine to offer in a console-only prefix
  mkdir -p "$WINEPREFIX"
  trap stop_wineserver EXIT
  trap 'exit 130' INT TERM
  wineserver -p300 </dev/null >/dev/null 2>&1 || true  # also fails when one already serves this prefix
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1 || fail "wineboot --init failed for $WINEPREFIX"
  fi
  wine cmd /c exit </dev/null >/dev/null 2>&1 || fail "Wine cannot run a Windows program in $WINEPREFIX"
  # COM port links left behind by an interrupted run would point at terminals that are gone.
  find "$WINEPREFIX/dosdevices" -maxdepth 1 -type l -name 'com[1-9][0-9]' -delete
}

stop_wineserver() { wineserver -k </dev/null >/dev/null 2>&1 || true; }

fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# The groups of the Windows stage, run in this order by both scripts. A group is a function named
# windows_group_NAME that runs its tests and returns non-zero on any failure; a new group is one
# more function and one more name in this list.
WINDOWS_TEST_GROUPS=(core_and_command_line wizard_windows)

# The core's unit tests, the serial port's Win32 backend on pseudo-terminals that Wine offers as
# COM ports, and whole upgrades by the command line against the simulated receiver.
windows_group_core_and_command_line() { ctest --preset windows; }

# The Windows wizard in real windows, on an X server of its own.
windows_group_wizard_windows() { scripts/test-windows-gui.sh; }

# Runs every group, each whatever the one before did; returns non-zero if any failed. Launches that
# Wine failed to start (and that were therefore made again) are listed at the end.
run_windows_tests() {
  export KAVRIN_WINE_RELAUNCH_LOG="$PWD/build-win/wine-relaunches.log"
  : >"$KAVRIN_WINE_RELAUNCH_LOG"
  local group failed=()
  for group in "${WINDOWS_TEST_GROUPS[@]}"; do
    echo "--- Windows tests: $group"
    "windows_group_$group" || failed+=("$group")
  done
  if [ -s "$KAVRIN_WINE_RELAUNCH_LOG" ]; then
    echo "--- Wine did not start a program $(wc -l <"$KAVRIN_WINE_RELAUNCH_LOG") time(s); each was started again:"
    cat "$KAVRIN_WINE_RELAUNCH_LOG"
  fi
  if [ ${#failed[@]} -ne 0 ]; then
    echo "--- Windows tests failed in: ${failed[*]}" >&2
    return 1
  fi
}

# Sourced by scripts/test-windows-gui.sh and scripts/bench-windows.sh: an X server of the caller's
# own (Xvfb, on a display it picks with -displayfd) for Windows programs under Wine, and the Wine
# prefix's server restarted on it. Needs `fail` from the caller.

wine_display_pid=""

# Starts the X server with its files in WORK (a folder the caller removes) and exports DISPLAY.
# Tall enough for the main window with its activity log shown.
start_wine_display() {
  local work="$1"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
  wine_display_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$wine_display_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb named no display"
  export DISPLAY=":$(head -n 1 "$work/display")"
  # The Wine server's desktop takes the display of the program that first needs it: start it anew.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -p300 </dev/null >/dev/null 2>&1 || true
}

# Stops the Wine server first (one started on this display must not outlive it), then the X server.
stop_wine_display() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "$wine_display_pid" ]; then
    kill "$wine_display_pid" 2>/dev/null || true
    wait "$wine_display_pid" 2>/dev/null || true
  fi
  wine_display_pid=""
}

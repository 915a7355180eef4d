# Sourced by the tests that run Windows programs under Wine against the simulated receiver (the
# Linux program) on a pseudo-terminal that Wine offers as a COM port.
#
#   receiver_start SIM WORK-FOLDER [SIM OPTION...]   claims a free COMn, starts the receiver on it;
#                                                    sets port (COMn), sim_pid and the log WORK/sim.out
#   receiver_stop                                    ends the receiver (it saves its image as it exits)
#   receiver_cleanup                                 for an EXIT trap: ends it and gives the port back
#
# Needs WINEPREFIX (default ~/.wine) with a dosdevices folder.

receiver_link="" receiver_placeholder="" receiver_terminal="" sim_pid="" port=""

receiver_stop() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=""
}

# Removes the link only while it is still ours: the receiver removes its own link as it exits, and
# a test running beside this one may claim the number again at once.
receiver_cleanup() {
  receiver_stop
  local target
  if [ -n "$receiver_link" ] && target=$(readlink "$receiver_link" 2>/dev/null); then
    if [ "$target" = "$receiver_placeholder" ] || [ "$target" = "$receiver_terminal" ]; then
      rm -f "$receiver_link"
    fi
  fi
  receiver_link=""
}

receiver_start() {
  local sim=$1 work=$2
  shift 2
  local dosdevices="${WINEPREFIX:-$HOME/.wine}/dosdevices"
  [ -d "$dosdevices" ] || { echo "no Wine prefix at ${WINEPREFIX:-$HOME/.wine} (run wineboot --init first)" >&2; return 1; }
  # Claim a free COM port: creating the link is the claim, and it fails when the link exists (COM1
  # to COM4 are Wine's own). Its target, a path in this test's own folder, marks the link as ours.
  # The simulated receiver then puts its own link in its place.
  receiver_placeholder="$work/claimed-port"
  local number
  for number in $(seq 11 90); do
    if ln -s "$receiver_placeholder" "$dosdevices/com$number" 2>/dev/null; then
      receiver_link="$dosdevices/com$number"
      port="COM$number"
      break
    fi
  done
  [ -n "$receiver_link" ] || { echo "no free COM port in $dosdevices" >&2; return 1; }

  "$sim" --link "$receiver_link" "$@" </dev/null >"$work/sim.out" 2>&1 &
  sim_pid=$!
  local _
  for _ in $(seq 200); do
    receiver_terminal=$(readlink "$receiver_link" || true)
    case "$receiver_terminal" in /dev/pts/*) return 0 ;; esac
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the simulated receiver did not start:" >&2
  cat "$work/sim.out" >&2
  return 1
}

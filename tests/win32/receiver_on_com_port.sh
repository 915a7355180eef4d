# Sourced by the tests that run Windows programs under Wine against the simulated receiver (the
# Linux program) on a pseudo-terminal that Wine offers as a COM port.
#
#   receiver_start SIM WORK-FOLDER [SIM OPTION...]   claims a free COMn, starts the receiver on it;
#                                                    sets port (COMn), sim_pid and the log WORK/sim.out
#   receiver_stop                                    ends the receiver (it saves its image as it exits)
#   receiver_cleanup                                 for an EXIT trap: ends it and gives the port back
#
# Needs WINEPREFIX (default ~/.wine) with a dosdevices folder.

receiver_link="" sim_pid="" port=""

receiver_stop() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=""
}

receiver_cleanup() {
  receiver_stop
  if [ -n "$receiver_link" ] && [ -L "$receiver_link" ]; then rm -f "$receiver_link"; fi
  receiver_link=""
}

receiver_start() {
  local sim=$1 work=$2
  shift 2
  local dosdevices="${WINEPREFIX:-$HOME/.wine}/dosdevices"
  [ -d "$dosdevices" ] || { echo "no Wine prefix at ${WINEPREFIX:-$HOME/.wine} (run wineboot --init first)" >&2; return 1; }
  # Claim a free COM port: creating the link is the claim (COM1 to COM4 are Wine's own). The
  # simulated receiver then puts its own link in its place.
  local number
  for number in $(seq 11 90); do
    if ln -s /dev/null "$dosdevices/com$number" 2>/dev/null; then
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
    case "$(readlink "$receiver_link" || true)" in /dev/pts/*) return 0 ;; esac
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the simulated receiver did not start:" >&2
  cat "$work/sim.out" >&2
  return 1
}

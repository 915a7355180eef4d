# Sourced by the tests that run Windows programs under Wine against the simulated receiver (the
# Linux program) on a pseudo-terminal that Wine offers as a COM port.
#
#   receiver_start SIM WORK-FOLDER [SIM OPTION...]   claims a free COMn, starts a receiver on it;
#                                                    sets port (COMn), sim_pid and the log WORK/sim.out.
#                                                    Called again with another folder, it starts
#                                                    one more receiver on a port of its own.
#   receiver_stop                                    ends every receiver (each saves its image as it exits)
#   receiver_cleanup                                 for an EXIT trap: ends them and gives the ports back
#
# Needs WINEPREFIX (default ~/.wine) with a dosdevices folder.

receiver_links=() receiver_claims=() receiver_terminals=() receiver_pids=() sim_pid="" port=""

# Gives back receiver i's COM port. A link that points at the claim (a path in this receiver's own
# folder) is ours whenever it is read. A link that points at the receiver's pseudo-terminal is ours
# only while the receiver is alive: it holds that terminal, so no other test can have the same one.
# Once it has exited, the kernel hands the same /dev/pts number to the next terminal opened, and a
# test running beside this one may have linked that one under this very number.
receiver_alive() {
  local state
  state=$(sed -E 's/.*\) (.).*/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]  # an exited child not yet waited for holds no terminal
}

receiver_release_port() {
  local i=$1 target
  target=$(readlink "${receiver_links[i]}" 2>/dev/null) || return 0
  if [ "$target" = "${receiver_claims[i]}" ]; then
    rm -f "${receiver_links[i]}"
  elif [ -n "${receiver_terminals[i]}" ] && [ "$target" = "${receiver_terminals[i]}" ] &&
       receiver_alive "${receiver_pids[i]}"; then
    rm -f "${receiver_links[i]}"
  fi
}

# The port goes back first, while the receiver still holds its terminal; the receiver then finds
# its link gone and leaves whatever is there now alone.
receiver_stop() {
  local i
  for i in "${!receiver_pids[@]}"; do
    receiver_release_port "$i"
    kill "${receiver_pids[i]}" 2>/dev/null || true
    wait "${receiver_pids[i]}" 2>/dev/null || true
  done
  receiver_pids=() sim_pid=""
}

receiver_cleanup() {
  receiver_stop
  receiver_links=() receiver_claims=() receiver_terminals=()
}

receiver_start() {
  local sim=$1 work=$2
  shift 2
  local dosdevices="${WINEPREFIX:-$HOME/.wine}/dosdevices"
  [ -d "$dosdevices" ] || { echo "no Wine prefix at ${WINEPREFIX:-$HOME/.wine} (run wineboot --init first)" >&2; return 1; }
  # Claim a free COM port: creating the link is the claim, and it fails when the link exists (COM1
  # to COM4 are Wine's own). Its target, a path in this receiver's own folder, marks the link as
  # ours. The simulated receiver then puts its own link in its place.
  local claim="$work/claimed-port" link="" number
  for number in $(seq 11 90); do
    if ln -s "$claim" "$dosdevices/com$number" 2>/dev/null; then
      link="$dosdevices/com$number"
      port="COM$number"
      break
    fi
  done
  [ -n "$link" ] || { echo "no free COM port in $dosdevices" >&2; return 1; }
  receiver_links+=("$link")
  receiver_claims+=("$claim")
  receiver_terminals+=("")

  "$sim" --link "$link" "$@" </dev/null >"$work/sim.out" 2>&1 &
  sim_pid=$!
  receiver_pids+=("$sim_pid")
  local _ terminal
  for _ in $(seq 200); do
    terminal=$(readlink "$link" || true)
    case "$terminal" in
      /dev/pts/*)
        receiver_terminals[${#receiver_terminals[@]} - 1]="$terminal"
        return 0
        ;;
    esac
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the simulated receiver did not start:" >&2
  cat "$work/sim.out" >&2
  return 1
}

#!/bin/bash
# The shipped Ansible playbook against three stations on this machine, each with its own simulated
# receiver: one upgrade succeeds, one receiver counts the lines wrong, one device server refuses the
# connection. First a check-mode run, which only listens (--probe) and sends one poll, "?".
# Usage: play_three_stations.sh CLI SIM PLAYBOOK FIRMWARE_HEX
set -euo pipefail
cli=$1 sim=$2 playbook=$3 firmware=$4

source "$(dirname "$0")/stations.sh"

start_receiver ok --nmea --save-image "$work/ok/img.hex"
start_receiver miscount --nmea --fault wrong-count
# A port where nothing listens: taken from the system, then let go.
refused_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

cat >"$work/inventory.yml" <<INVENTORY
kavrin_stations:
  vars:
    ansible_connection: local
    ansible_python_interpreter: $(command -v python3)
    kavrin_cli: $cli
    kavrin_station_dir: $work/stations
    kavrin_state_dir: $work/state
    kavrin_collect_dir: $work/collected
  hosts:
    station-ok:
      kavrin_port: $work/ok/port
      kavrin_actions: [firmware]
    station-miscount:
      kavrin_port: $work/miscount/port
      kavrin_actions: [firmware]
    station-refused:
      kavrin_device_server: 127.0.0.1:$refused_port
      kavrin_actions: [firmware, reset]
INVENTORY

# Check mode: every station only listened.
status=0
ansible-playbook -i "$work/inventory.yml" "$playbook" --check --forks 3 >"$work/check.out" 2>&1 || status=$?
cat "$work/check.out"
[ "$status" -eq 2 ] || fail "check mode: ansible-playbook exited $status, not 2 (a station failed)"
recap station-ok "$work/check.out" | grep -q "failed=0" || fail "check mode: station-ok failed"
recap station-refused "$work/check.out" | grep -q "failed=1" || fail "check mode: station-refused did not fail"
for name in ok miscount; do
    sent=$(grep '"ev":"rx"' "$work/$name/events.jsonl" | sed 's/.*"hex":"\([0-9a-f]*\)".*/\1/' | tr -d '\n')
    [ "$sent" = 3f0d0a ] || fail "check mode sent the receiver $name more than one poll: $sent"
done
[ ! -e "$work/collected/station-ok.jsonl" ] || fail "check mode collected an upgrade's output"

# The upgrade.
status=0
ansible-playbook -i "$work/inventory.yml" "$playbook" --forks 3 >"$work/play.out" 2>&1 || status=$?
cat "$work/play.out"
[ "$status" -eq 2 ] || fail "ansible-playbook exited $status, not 2 (some stations failed)"

recap station-ok "$work/play.out" | grep -q "failed=0" || fail "station-ok: $(recap station-ok "$work/play.out")"
recap station-miscount "$work/play.out" | grep -q "failed=1" || fail "station-miscount did not fail"
recap station-refused "$work/play.out" | grep -q "failed=1" || fail "station-refused did not fail"

# Each failure in the program's own words.
lines=$(grep -c '^:' "$firmware")
grep -q "\"msg\": \"FAILED: Mismatch: uploaded $lines lines; DSP reported $((lines + 1)) lines received." \
    "$work/play.out" || fail "the miscount's own result text is not the failure message"
grep -q "\"msg\": \"FAILED: cannot open rfc2217://127.0.0.1:$refused_port: " "$work/play.out" ||
    fail "the refused connection's own result text is not the failure message"

# What was collected: every station's JSON lines and session log, and the summary.
for station in station-ok station-miscount station-refused; do
    [ -s "$work/collected/$station.jsonl" ] || fail "no JSON lines from $station"
    [ -s "$work/collected/$station.log" ] || fail "no session log from $station"
    tail -1 "$work/collected/$station.jsonl" | grep -q '^{"type":"result"' || fail "$station: the JSON lines end without a result"
done
grep -q '"outcome":"success","exit_status":0,"text":"Upgrade complete: firmware flashed, receiver restarted"' \
    "$work/collected/station-ok.jsonl" || fail "station-ok's JSON lines hold no success"
grep -q ' result  Upgrade complete: firmware flashed, receiver restarted$' "$work/collected/station-ok.log" ||
    fail "station-ok's session log holds no result"
grep -q ' exit    4$' "$work/collected/station-refused.log" || fail "station-refused's session log ends otherwise"
summary=$(ls -t "$work"/collected/summary-*.txt | head -1)
grep -q '^station-ok: success: Upgrade complete' "$summary" || fail "summary: $(cat "$summary")"
grep -q '^station-miscount: failed: FAILED: Mismatch' "$summary" || fail "summary misses the miscount"
grep -q '^station-refused: port-error: FAILED: cannot open' "$summary" || fail "summary misses the refusal"

# The successful receiver got the embedded firmware, line for line.
cmp "$work/ok/img.hex" "$firmware" || fail "the receiver of station-ok does not hold the embedded firmware"
echo "PASS"

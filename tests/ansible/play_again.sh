#!/bin/bash
# The shipped playbook run again, as an operator of many stations would: the second run leaves the
# station already done alone (ok, not changed), a run limited to the failed stations writes its own
# dated summary, and the checks before any byte is sent (the chosen actions, the image's digest,
# the program's version) stop a station in plain words.
# Usage: play_again.sh CLI SIM PLAYBOOK FIRMWARE_HEX
set -euo pipefail
cli=$1 sim=$2 playbook=$3 firmware=$4

source "$(dirname "$0")/stations.sh"

for name in done miscount digest old unnamed; do
    faults=()
    [ "$name" = miscount ] && faults=(--fault wrong-count)
    start_receiver "$name" --nmea "${faults[@]}"
done
# The image lives on the controller; each station gets its own copy.
mkdir -p "$work/controller"
cp "$firmware" "$work/controller/firmware.hex"
digest=$(sha256sum "$firmware" | cut -d' ' -f1)
version=$("$cli" --version | cut -d' ' -f2)

inventory() {
    cat <<INVENTORY
kavrin_stations:
  vars:
    ansible_connection: local
    ansible_python_interpreter: $(command -v python3)
    kavrin_cli: $cli
    kavrin_station_dir: $work/stations/{{ inventory_hostname }}
    kavrin_state_dir: $work/state/{{ inventory_hostname }}
    kavrin_collect_dir: $work/collected
    kavrin_min_version: $version
    kavrin_firmware_file: $work/controller/firmware.hex
    kavrin_firmware_sha256: "$digest"
    kavrin_unsigned: true
    kavrin_poll_seconds: 1
  hosts:
INVENTORY
}
{
    inventory
    cat <<HOSTS
    station-done:
      kavrin_port: $work/done/port
      kavrin_actions: [firmware]
    station-miscount:
      kavrin_port: $work/miscount/port
      kavrin_actions: [firmware]
    station-digest:
      kavrin_port: $work/digest/port
      kavrin_actions: [firmware]
      kavrin_firmware_sha256: "$(printf '0%.0s' $(seq 64))"
    station-old:
      kavrin_port: $work/old/port
      kavrin_actions: [firmware]
      kavrin_min_version: 99.0.0
HOSTS
} >"$work/inventory.yml"
{
    inventory
    cat <<HOSTS
    station-unnamed:
      kavrin_port: $work/unnamed/port
HOSTS
} >"$work/unnamed.yml"

sent_to() { grep -c '"ev":"rx"' "$work/$1/events.jsonl" || true; }

play() {
    local name=$1
    shift
    local status=0
    ansible-playbook "$@" "$playbook" --forks 4 >"$work/$name.out" 2>&1 || status=$?
    cat "$work/$name.out" >&2
    echo "$status"
}

# No kavrin_actions: the play stops before anything is sent, and says why.
status=$(play unnamed -i "$work/unnamed.yml" | tail -1)
[ "$status" -ne 0 ] || fail "a run without kavrin_actions succeeded"
grep -q 'kavrin_actions must name what to do on every station' "$work/unnamed.out" || fail "no explanation of kavrin_actions"
! grep -q 'TASK \[Upgrade the receiver' "$work/unnamed.out" || fail "the run went on without kavrin_actions"
[ "$(sent_to unnamed)" -eq 0 ] || fail "a run without kavrin_actions sent bytes to the receiver"

# The first run.
status=$(play first -i "$work/inventory.yml" | tail -1)
[ "$status" -eq 2 ] || fail "first run: ansible-playbook exited $status, not 2 (some stations failed)"
recap station-done "$work/first.out" | grep -Eq "changed=[1-9][0-9]* .*failed=0" || fail "first run: station-done: $(recap station-done "$work/first.out")"
for station in miscount digest old; do
    recap "station-$station" "$work/first.out" | grep -q "failed=1" || fail "first run: station-$station did not fail"
done
grep -q "\"msg\": \"FAILED: $work/controller/firmware.hex has the SHA-256 $digest, not 0\{64\} as expected. Nothing was sent to the receiver.\"" \
    "$work/first.out" || fail "the wrong digest is not the failure message"
grep -q "\"msg\": \"FAILED: the station runs kavrin-upgrade-cli $version, older than kavrin_min_version 99.0.0. Nothing was sent to the receiver.\"" \
    "$work/first.out" || fail "the old program is not the failure message"
for name in digest old; do
    [ "$(sent_to $name)" -eq 0 ] || fail "the refused station-$name's receiver was sent bytes"
done
[ -s "$work/state/station-done/port.json" ] || fail "station-done keeps no record"
grep -q "\"firmware_sha256\": \"$digest\"" "$work/state/station-done/port.json" || fail "the record lacks the digest"
[ ! -e "$work/state/station-miscount/port.json" ] || fail "the failed station-miscount keeps a record"
first_summary=$(ls "$work"/collected/summary-*.txt)
[ "$(echo "$first_summary" | wc -l)" -eq 1 ] || fail "first run: not one summary: $first_summary"
grep -q '^station-done: success: Upgrade complete: firmware flashed, receiver restarted$' "$first_summary" ||
    fail "first summary: $(cat "$first_summary")"
grep -q "^  time [0-9.]* s, kavrin-upgrade-cli $version, firmware $digest, reset -$" "$first_summary" ||
    fail "first summary lacks time, version or digest: $(cat "$first_summary")"
python3 - "${first_summary%.txt}.json" "$digest" <<'CHECK' || fail "the first run's summary JSON: $(cat "${first_summary%.txt}.json")"
import json, sys
summary = json.load(open(sys.argv[1]))
stations = {s["station"]: s for s in summary["stations"]}
assert sorted(stations) == ["station-digest", "station-done", "station-miscount", "station-old"], stations
done = stations["station-done"]
assert done["outcome"] == "success" and done["exit_status"] == 0 and done["seconds"] > 0, done
assert done["firmware_sha256"] == sys.argv[2] and done["images"][0]["crc32"].startswith("0x"), done
assert stations["station-old"]["outcome"] == "refused", stations["station-old"]
CHECK
[ "$(sort "$work/collected/retry.txt")" = "$(printf 'station-digest\nstation-miscount\nstation-old')" ] ||
    fail "retry.txt: $(cat "$work/collected/retry.txt")"

# The second run: the station already done is left alone.
sent_before=$(sent_to done)
status=$(play second -i "$work/inventory.yml" | tail -1)
[ "$status" -eq 2 ] || fail "second run: ansible-playbook exited $status, not 2"
recap station-done "$work/second.out" | grep -q "changed=0 .*failed=0" || fail "second run: station-done: $(recap station-done "$work/second.out")"
[ "$(sent_to done)" -eq "$sent_before" ] || fail "the second run sent bytes to station-done's receiver"
grep -q '^station-done: unchanged: Already done on ' "$(ls -t "$work"/collected/summary-*.txt | head -1)" ||
    fail "the second summary does not say station-done was left alone"

# Again, the failed stations only: a summary of their own.
status=$(play retry -i "$work/inventory.yml" --limit "@$work/collected/retry.txt" | tail -1)
[ "$status" -eq 2 ] || fail "the retry run: ansible-playbook exited $status, not 2"
! grep -q 'no hosts matched' "$work/retry.out" || fail "the retry run skipped a play"
! grep -q '^station-done ' "$work/retry.out" || fail "the retry run took station-done"
[ "$(ls "$work"/collected/summary-*.txt | wc -l)" -eq 3 ] || fail "three runs, not three dated summaries: $(ls "$work/collected")"
retry_summary=$(ls -t "$work"/collected/summary-*.txt | head -1)
[ "$(grep -c '^station-' "$retry_summary")" -eq 3 ] || fail "the retry run's summary: $(cat "$retry_summary")"
! grep -q '^station-done' "$retry_summary" || fail "the retry run's summary names station-done"
grep -q '^station-miscount: failed: FAILED: Mismatch' "$retry_summary" || fail "the retry run's summary: $(cat "$retry_summary")"

echo "PASS"

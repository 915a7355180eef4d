#!/usr/bin/env bash
# The table of refused image files by the Windows command line under Wine, built with the tests'
# throwaway keys, against the simulated receiver on a COM port: each case ends with status 2 and
# its own reason, and the receiver's port is never opened. The same verdicts as on Linux
# (tests/cli/SigningEndToEndTest.cpp).
#
# Usage: signing_under_wine.sh CLI.exe KAVRIN-SIM FIXTURES
# Environment: as cli_upgrade_under_wine.sh.
set -euo pipefail

if [ $# -ne 3 ]; then
  sed -n '7p' "$0" >&2
  exit 2
fi
cli=$1 sim=$2 fixtures=$3
wine=${KAVRIN_WINE:-wine}
launch=("$(dirname "$0")/../../cmake/run_under_wine.py")
if [ -n "${KAVRIN_WINESERVER:-}" ]; then launch+=(--wineserver "$KAVRIN_WINESERVER"); fi
launch+=("$wine")

for file in "$cli" "$sim" "$fixtures/images/firmware.hex"; do
  [ -e "$file" ] || { echo "missing: $file" >&2; exit 1; }
done

. "$(dirname "$0")/receiver_on_com_port.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-wine-signing.XXXXXX")
cleanup() {
  receiver_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

firmware=$fixtures/images/firmware.hex
mkdir "$work/flipped" "$work/unsigned"
# One bit of the image's 201st byte flipped, its genuine signature beside it.
python3 - "$firmware" "$work/flipped/firmware.hex" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[200] ^= 0x04
open(sys.argv[2], "wb").write(data)
PY
cp "$firmware.minisig" "$work/flipped/"
cp "$firmware" "$work/unsigned/"
sed 's/version=2.26/version=3.00/' "$firmware.minisig" >"$work/edited.minisig"
head -c -40 "$firmware.minisig" >"$work/truncated.minisig"

receiver_start "$sim" "$work" --save-image "$work/received.hex" --events "$work/events.jsonl"

failed=0
refused() {
  local name=$1 reason=$2 status=0
  shift 2
  timeout 120 "${launch[@]}" "$cli" --port "$port" "$@" </dev/null >"$work/cli.out" 2>"$work/cli.err" || status=$?
  if [ "$status" -ne 2 ] || ! tr -d '\r' <"$work/cli.err" | grep -qF -- "$reason"; then
    echo "FAILED: $name: status $status, stderr:" >&2
    tr -d '\r' <"$work/cli.err" >&2
    failed=1
  else
    echo "refused as it should be: $name"
  fi
}

signatures=$fixtures/signatures
refused "a flipped bit" "the signature does not match the image" --firmware-file "$work/flipped/firmware.hex"
refused "an edited trusted comment" "the trusted comment does not match its signature" \
  --firmware-file "$firmware" --signature "$work/edited.minisig"
refused "another file's signature" "the signature does not match the image" \
  --firmware-file "$firmware" --signature "$signatures/other-file.minisig"
refused "the firmware signature for the reset image" \
  "the image is signed as a firmware image, not as a settings-reset image" --no-firmware --reset-file "$firmware"
refused "an unknown key" "that signed the image is not trusted" \
  --firmware-file "$firmware" --signature "$signatures/unknown-key.minisig"
refused "a revoked key" "that signed the image is revoked" \
  --firmware-file "$firmware" --signature "$signatures/revoked-key.minisig"
refused "the legacy form" "legacy form, which is not accepted" \
  --firmware-file "$firmware" --signature "$signatures/legacy.minisig"
refused "a truncated signature file" "the signature file is unreadable" \
  --firmware-file "$firmware" --signature "$work/truncated.minisig"
refused "no signature file" "no signature file" --firmware-file "$work/unsigned/firmware.hex"

receiver_stop
if grep -q '"port_open"' "$work/events.jsonl"; then
  echo "FAILED: the receiver's port was opened" >&2
  failed=1
fi
if [ -s "$work/received.hex" ]; then
  echo "FAILED: the receiver got an image" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "every file refused before the receiver's port was opened"
exit "$failed"

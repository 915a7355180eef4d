#!/usr/bin/env bash
# Two builds of one commit give the same bytes. Builds the release twice from fresh clones of the
# commit checked out here (HEAD; uncommitted changes are not part of it) and compares byte for byte:
# the .deb and its SHA256SUMS, the programs built for Linux, the Windows zip and its SHA256SUMS,
# and the Windows programs.
# The two builds differ as two release builds may: another folder (name and depth), another
# umask, locale and time zone, minutes apart, and the compiler cache: the first compiles through
# ccache as every build here does, the second compiles everything itself. On a difference
# diffoscope shows it, and both builds are kept for a closer look.
# Usage: scripts/check-reproducible.sh [--cached] [deb] [zip]   (no package named: both)
#   --cached: the second build compiles through ccache too, taking the objects of the first: much
#   quicker, and still a check of everything after the compiler (linking, stripping, resources,
#   man pages, archives), but no longer one of the compiler's output.
# Exits non-zero on a difference. Part of ./test.sh; its cost: README, "Making a release".
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

second_cache=off
wanted=()
for argument in "$@"; do
  case $argument in
    --cached) second_cache=on ;;
    *) wanted+=("$argument") ;;
  esac
done
[ ${#wanted[@]} -eq 0 ] && wanted=(deb zip)
linux=0 windows=0
for package in "${wanted[@]}"; do
  case $package in
    deb) linux=1 ;;
    zip) windows=1 ;;
    *) echo "check-reproducible: unknown package '$package' (deb or zip)" >&2; exit 2 ;;
  esac
done

groups=(core gui packaging release)
[ $windows -eq 1 ] && groups+=(windows)
scripts/install-deps.sh "${groups[@]}"

if ! commit=$(git rev-parse --verify --quiet HEAD); then
  echo "check-reproducible: not a git checkout with a commit: nothing to build twice" >&2
  exit 1
fi
if ! git diff --quiet HEAD; then
  echo "note: uncommitted changes are not part of the check; it builds the commit $commit"
fi

work=$(mktemp -d /tmp/kavrin-reproducible.XXXXXX)
keep=0
cleanup() { [ $keep -eq 1 ] || rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# build NAME FOLDER UMASK LOCALE ZONE CACHE: one release build of the commit, made in FOLDER.
build() {
  local name=$1 source=$2 mask=$3 locale=$4 zone=$5 cache=$6 started=$SECONDS
  echo "--- build $name: $source, umask $mask, LC_ALL=$locale, TZ=$zone, ccache $cache ($(date -u +%H:%M:%S) UTC)"
  if ! (
    umask "$mask"
    git clone --quiet --no-checkout "$repo" "$source"
    git -C "$source" checkout --quiet --detach "$commit"
    cd "$source"
    export LC_ALL=$locale LANG=$locale TZ=$zone
    [ "$cache" = on ] || export CCACHE_DISABLE=1
    cmake --preset default -DKAVRIN_BUILD_TESTS=OFF
    if [ $linux -eq 1 ]; then
      cmake --build --preset default --target package
    else
      cmake --build --preset default --target kavrin-hexcheck
    fi
    if [ $windows -eq 1 ]; then
      # The images are checked by this commit's own Linux checker, so no Wine is needed.
      cmake --preset windows -DKAVRIN_BUILD_TESTS=OFF -DKAVRIN_HOST_HEXCHECK="$source/build/kavrin-hexcheck"
      cmake --build --preset windows --target package
    fi
  ) >"$work/$name.log" 2>&1; then
    keep=1
    tail -30 "$work/$name.log"
    echo "check-reproducible: build $name failed; its log: $work/$name.log" >&2
    exit 1
  fi
  echo "    done in $((SECONDS - started)) s"
}

build first "$work/first/kavrin-upgrade" 022 C.UTF-8 UTC on
build second "$work/second/elsewhere/k" 077 POSIX Pacific/Kiritimati "$second_cache"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/first/kavrin-upgrade/build/CMakeCache.txt")
artifacts=()
for package in "${wanted[@]}"; do
  case $package in
    deb) artifacts+=("build/kavrin-upgrade_${version}_$(dpkg --print-architecture).deb" build/SHA256SUMS
                     build/kavrin-upgrade build/kavrin-upgrade-cli build/kavrin-sim) ;;
    zip) artifacts+=("build-win/kavrin-upgrade-$version-win64.zip" build-win/SHA256SUMS
                     build-win/kavrin-upgrade.exe build-win/kavrin-upgrade-cli.exe) ;;
  esac
done

echo "--- comparing"
differ=0
for artifact in "${artifacts[@]}"; do
  first=$work/first/kavrin-upgrade/$artifact second=$work/second/elsewhere/k/$artifact
  if [ ! -f "$first" ] || [ ! -f "$second" ]; then
    echo "MISSING  $artifact"
    differ=1
  elif cmp -s "$first" "$second"; then
    echo "same     $artifact  $(sha256sum "$first" | cut -c1-16)...  $(stat -c %s "$first") bytes"
  else
    echo "DIFFER   $artifact"
    differ=1
    report=$work/$(basename "$artifact").diffoscope.txt
    diffoscope --text "$report" "$first" "$second" >/dev/null 2>&1 || true
    head -60 "$report" | sed 's/^/    /'
    echo "    (all of it: $report)"
  fi
done

if [ $differ -ne 0 ]; then
  keep=1
  echo "check-reproducible: the builds differ; both are kept in $work" >&2
  exit 1
fi
echo "The two builds of $commit are byte-identical."

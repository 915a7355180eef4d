#!/usr/bin/env bash
# The release packages, checked the way their systems check them.
#   Debian package (build/): lintian; the control fields (version, dependencies from the binaries,
#   the dialout hint); the contents against packaging/deb-contents.txt; then, unpacked into a
#   scratch folder: the desktop entry (desktop-file-validate), the programs' --version and --help,
#   the man pages (man -l) and the bash completion, each against what the programs say of
#   themselves.
#   Windows zip (build-win/): exactly the files of packaging/zip-contents.txt, the texts with CR LF
#   line ends, and the command line inside it answering --version under Wine.
# Usage: scripts/test-package.sh [deb] [zip]   (no argument: both). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(deb zip)

scratch=$(mktemp -d /tmp/kavrin-package.XXXXXX)
stop_wineserver() { :; }
cleanup() {
  stop_wineserver
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

passed=0
failed=0
# check WHAT COMMAND...: runs one check and reports it, with the command's output on failure.
# (Inside a check errexit does not apply: each step that can fail says so with "|| return 1".)
check() {
  local what=$1 output
  shift
  if output=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok    $what"
  else
    failed=$((failed + 1))
    echo "FAIL  $what"
    [ -z "$output" ] || sed 's/^/      /' <<<"$output"
  fi
}

# The entries of a list in packaging/, without its comment lines.
expected_list() { sed -e '/^#/d' -e '/^$/d' "$1"; }

# Compares two sorted lists given as files, and says what is missing and what is extra.
same_list() {
  local expected=$1 actual=$2
  if ! diff -u --label expected --label actual "$expected" "$actual"; then
    echo "(lines with - are expected but missing, lines with + are there but not expected)"
    return 1
  fi
}

# The long options a program's --help mentions, one a line, sorted.
options_in_help() { "$1" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }

# ---------------------------------------------------------------------------------------------------
# Debian package
# ---------------------------------------------------------------------------------------------------

lintian_clean() {
  # Accepted warnings, each with its reason, in packaging/lintian-accepted.txt; any other warning
  # or error fails.
  local accepted
  accepted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' packaging/lintian-accepted.txt | awk '{print $1}' | paste -sd, -)
  lintian --fail-on error,warning ${accepted:+--suppress-tags "$accepted"} "$deb"
}

control_fields() {
  local version depends description
  version=$(dpkg-deb -f "$deb" Version)
  depends=$(dpkg-deb -f "$deb" Depends)
  description=$(dpkg-deb -f "$deb" Description)
  echo "Version: $version"
  echo "Depends: $depends"
  [ "$version" = "$project_version" ] || { echo "expected the project's version $project_version"; return 1; }
  # Computed from the binaries: the C library every program links, Qt for the wizard.
  grep -q 'libc6 (>=' <<<"$depends" || { echo "no versioned libc6 dependency: not computed by shlibdeps?"; return 1; }
  grep -q 'libqt6widgets6' <<<"$depends" || { echo "no Qt Widgets dependency for the wizard"; return 1; }
  grep -q 'usermod -aG dialout' <<<"$description" || { echo "the description lacks the dialout hint"; return 1; }
}

deb_contents() {
  # Modes, owners and paths; sizes and dates are left out.
  dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort >"$scratch/deb-contents"
  expected_list packaging/deb-contents.txt >"$scratch/deb-expected"
  same_list "$scratch/deb-expected" "$scratch/deb-contents"
}

desktop_entry() {
  local entry=$root/usr/share/applications/kavrin-upgrade.desktop exec icon complaints
  # It reports errors, warnings and hints alike on stdout; none is accepted.
  complaints=$(desktop-file-validate "$entry") || { echo "$complaints"; return 1; }
  [ -z "$complaints" ] || { echo "$complaints"; return 1; }
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$root/usr/bin/$exec" ] || { echo "Exec=$exec is not a program of the package"; return 1; }
  compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.png" >/dev/null ||
    { echo "Icon=$icon is not among the package's hicolor icons"; return 1; }
}

# The icons' pixels match the folder they are in.
icon_sizes() {
  local icon folder size
  for icon in "$root"/usr/share/icons/hicolor/*/apps/*.png; do
    folder=$(basename "$(dirname "$(dirname "$icon")")")
    size=$(file -b "$icon" | grep -oE '[0-9]+ x [0-9]+' | tr -d ' ')
    [ "$size" = "$folder" ] || { echo "$icon is $size"; return 1; }
  done
}

answers_version() {
  local program=$1 output
  output=$("$root/usr/bin/$program" --version) || { echo "exit status $? with:"; echo "$output"; return 1; }
  echo "$output"
  grep -qF "$project_version" <<<"$output" || { echo "expected the version $project_version"; return 1; }
}

answers_help() {
  local program=$1 output
  output=$("$root/usr/bin/$program" --help) || { echo "exit status $? with:"; echo "$output"; return 1; }
  grep -qi 'usage' <<<"$output" && grep -q -- '--version' <<<"$output" ||
    { echo "$output"; echo "expected a usage text that lists --version"; return 1; }
}

# A man page renders without complaint and carries the version; made from --help, it names every
# option the program's --help mentions.
man_page() {
  local program=$1 page text warnings option missing=()
  page=$root/usr/share/man/man1/$program.1.gz
  # The C locale renders plain ASCII, so options keep their hyphens.
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$scratch/$program.txt") || return 1
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  text=$(col -b <"$scratch/$program.txt")
  grep -q "^NAME" <<<"$text" || { echo "$text"; echo "no NAME section"; return 1; }
  grep -qF "$project_version" <<<"$text" || { echo "$text"; echo "no version $project_version"; return 1; }
  if [ "${2:-}" = from-help ]; then
    for option in $(options_in_help "$root/usr/bin/$program"); do
      grep -qF -- "$option" <<<"$text" || missing+=("$option")
    done
    [ ${#missing[@]} -eq 0 ] || { echo "options of --help missing from the page: ${missing[*]}"; return 1; }
  fi
}

# Runs the package's completion for the words given (the last one is being completed) and prints
# what it offers, one a line, sorted.
complete_words() {
  COMPLETION="$root/usr/share/bash-completion/completions/kavrin-upgrade-cli" bash --norc --noprofile -c '
    source "$COMPLETION"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _kavrin_upgrade_cli
    printf "%s\n" "${COMPREPLY[@]}"' completion "$@" | sed '/^$/d' | sort
}

completion_options() {
  local cli=$root/usr/bin/kavrin-upgrade-cli
  options_in_help "$cli" >"$scratch/help-options"
  complete_words "$cli" -- >"$scratch/completed-options"
  same_list "$scratch/help-options" "$scratch/completed-options"
}

completion_values() {
  local cli=$root/usr/bin/kavrin-upgrade-cli option offered
  mkdir -p "$scratch/images"
  touch "$scratch/images/release.hex"
  for option in $(options_in_help "$cli" | grep -- '-file$'); do
    offered=$(complete_words "$cli" "$option" "$scratch/images/rel")
    [ "$offered" = "$scratch/images/release.hex" ] || { echo "$option offered: $offered"; return 1; }
  done
  "$cli" --list-ports | cut -d ' ' -f 1 | sed '/^$/d' | sort >"$scratch/ports"
  complete_words "$cli" --port "" >"$scratch/completed-ports"
  same_list "$scratch/ports" "$scratch/completed-ports"
}

check_deb() {
  echo "--- Debian package"
  cmake --preset default >/dev/null
  cmake --build --preset default --target package
  project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
  deb=build/kavrin-upgrade_${project_version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { echo "test-package: $deb was not made" >&2; exit 1; }
  echo "$deb: $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"

  root=$scratch/deb
  dpkg-deb -x "$deb" "$root"

  check "lintian finds no error and no warning but the accepted ones" lintian_clean
  check "control fields: version, computed dependencies, dialout hint" control_fields
  check "contents as in packaging/deb-contents.txt" deb_contents
  check "desktop entry valid, naming a program and an icon of the package" desktop_entry
  check "hicolor icons as large as their folders say" icon_sizes
  for program in kavrin-upgrade-cli kavrin-sim; do
    check "$program from the package answers --version" answers_version "$program"
    check "$program from the package answers --help" answers_help "$program"
    check "man page of $program renders, with every option of --help" man_page "$program" from-help
  done
  check "man page of kavrin-upgrade renders" man_page kavrin-upgrade
  check "bash completion offers exactly the options of --help" completion_options
  check "bash completion offers files and the listed ports as values" completion_values
}

# ---------------------------------------------------------------------------------------------------
# Windows zip
# ---------------------------------------------------------------------------------------------------

zip_contents() {
  {
    expected_list packaging/zip-contents.txt
    # The native wizard joins the zip once the Windows build has it.
    if ninja -C build-win -t query kavrin-upgrade.exe >/dev/null 2>&1; then echo kavrin-upgrade.exe; fi
  } | sort >"$scratch/zip-expected"
  unzip -Z1 "$zip" | sort >"$scratch/zip-contents"
  same_list "$scratch/zip-expected" "$scratch/zip-contents"
}

# A text of the zip has CR LF line ends only, and otherwise the bytes of its source.
crlf_text() {
  local name=$1 source=$2 text=$scratch/zip/$1
  [ -s "$text" ] || { echo "$name is missing or empty"; return 1; }
  if grep -qv $'\r$' "$text"; then
    echo "$name has lines without CR LF:"
    grep -nv $'\r$' "$text" | head -3
    return 1
  fi
  cmp <(tr -d '\r' <"$text") <(tr -d '\r' <"$source")
}

zip_program_runs() {
  local output
  output=$(cd "$scratch/zip" && wine kavrin-upgrade-cli.exe --version </dev/null) || { echo "$output"; return 1; }
  echo "$output"
  grep -qF "$project_version" <<<"$output"
}

check_zip() {
  echo "--- Windows zip"
  scripts/install-deps.sh windows
  # The Windows build runs its image check under Wine: the prefix of scripts/test-windows.sh.
  export WINEPREFIX="$repo/build-win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  stop_wineserver() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target package
  project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win/CMakeCache.txt)
  zip=build-win/kavrin-upgrade-$project_version-win64.zip
  [ -f "$zip" ] || { echo "test-package: $zip was not made" >&2; exit 1; }
  echo "$zip: $(stat -c %s "$zip") bytes"
  unzip -q "$zip" -d "$scratch/zip"

  check "zip holds exactly the files of packaging/zip-contents.txt" zip_contents
  check "README.txt: README.md with CR LF line ends" crlf_text README.txt README.md
  check "RELEASE-NOTES.txt: the built-in release notes with CR LF line ends" crlf_text RELEASE-NOTES.txt \
    "$(sed -n 's/^KAVRIN_RELEASENOTES:FILEPATH=//p' build-win/CMakeCache.txt)"
  check "LICENSE.txt: LICENSE with CR LF line ends" crlf_text LICENSE.txt LICENSE
  check "kavrin-upgrade-cli.exe from the zip answers --version under Wine" zip_program_runs
}

scripts/install-deps.sh core gui packaging
for package in "${wanted[@]}"; do
  case $package in
    deb) check_deb ;;
    zip) check_zip ;;
    *) echo "test-package: unknown package '$package' (deb or zip)" >&2; exit 2 ;;
  esac
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# The release packages, checked the way their systems check them.
#   Debian package (build/): lintian; the control fields (version, dependencies from the binaries,
#   the dialout hint); the contents against packaging/deb-contents.txt; then, unpacked into a
#   scratch folder: the desktop entry (desktop-file-validate), the programs' --version and --help,
#   the man pages (man -l) and the bash completion, each against what the programs say of
#   themselves; hardening-check on every program in it; SHA256SUMS beside it.
#   Windows zip (build-win/): exactly the files of packaging/zip-contents.txt, the texts with CR LF
#   line ends, and the command line inside it answering --version under Wine; the programs' PE
#   protections and the DLLs they import (packaging/zip-imports.txt); SHA256SUMS beside it; and
#   Authenticode signing with a throwaway certificate made for the test.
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

# The ELF programs of the unpacked package, one a line.
elf_programs() {
  find "$root" -type f -print0 | xargs -0 file -N | sed -n 's/: *ELF .*//p' | sort
}

# Every protection hardening-check knows is there: PIE, stack protector, fortified libc calls,
# RELRO, immediate binding, stack clash protection, control-flow integrity. Two of them it can only
# guess at, and then the program's own record of its compiler switches (kept in the build's
# unstripped copy) decides:
# - stack clash protection shows only in a function with a frame larger than a page; where the
#   program has none, hardening-check says "unknown";
# - a program is marked fit for control-flow protection only when every object linked into it is;
#   where the C library's start files are not marked (Debian 12's crti.o, for one), no program can
#   be, and hardening-check says "no".
hardened() {
  local program=$1 name=$(basename "$1") report verdicts line label value failed=0
  report=$(hardening-check "$program" 2>&1)
  echo "$report"
  verdicts=$(tail -n +2 <<<"$report")
  [ -n "$verdicts" ] || { echo "no verdicts"; return 1; }
  while IFS= read -r line; do
    label=$(sed -e 's/^ *//' -e 's/:.*//' <<<"$line")
    value=$(sed 's/^[^:]*: *//' <<<"$line")
    case $label:$value in
      *:yes*) ;;
      "Stack clash protection:unknown"*)
        built_with_switch "$name" -fstack-clash-protection || failed=1 ;;
      "Control flow integrity:no"*)
        local unmarked
        unmarked=$(unmarked_start_files)
        if [ -z "$unmarked" ]; then
          echo "$label: must be yes: the C library's start files are marked, so ours must be too"
          failed=1
        else
          built_with_switch "$name" -fcf-protection || failed=1
          echo "  (not marked: the start files linked into every program are not: $unmarked)"
        fi
        ;;
      *) echo "$label: must be yes"; failed=1 ;;
    esac
  done <<<"$verdicts"
  return $failed
}

# The C library's start files linked into every program that carry no control-flow protection
# marking, on one line; nothing when all are marked.
unmarked_start_files() {
  local file path unmarked=()
  for file in Scrt1.o crti.o crtn.o crtbeginS.o crtendS.o; do
    path=$(realpath -m "$(gcc -print-file-name="$file")")
    [ -f "$path" ] || continue
    readelf -n "$path" | grep -q 'x86 feature: IBT, SHSTK' || unmarked+=("$path")
  done
  echo "${unmarked[*]}"
}

# Every unit of our own code in the build's unstripped copy of PROGRAM was compiled with SWITCH.
# GCC records its switches in the debug information; our files have relative names there, the
# system's absolute ones; the assembler records no switches, and its one file of ours holds data.
built_with_switch() {
  local program=build/$1 switch=$2 producers
  [ -f "$program" ] || { echo "$program is not there to read the switches from"; return 1; }
  producers=$(readelf --debug-dump=info "$program" 2>/dev/null | awk '
    /DW_AT_producer/ { producer = $0 }
    /DW_AT_name/ && producer != "" { if ($NF !~ /^\// && producer !~ /GNU AS/) print producer; producer = "" }')
  [ -n "$producers" ] || { echo "$program records no compiler switches"; return 1; }
  if grep -v -- "$switch" <<<"$producers" | grep -q .; then
    echo "units of $program compiled without $switch:"
    grep -v -- "$switch" <<<"$producers" | head -3
    return 1
  fi
  echo "  ($program: all $(wc -l <<<"$producers") units of ours compiled with $switch)"
}

# SHA256SUMS beside the package names exactly the package, with its checksum.
package_checksums() {
  local folder=$1 package=$2 sums=$1/SHA256SUMS
  [ -f "$sums" ] || { echo "$sums was not written"; return 1; }
  cat "$sums"
  [ "$(awk '{print $2}' "$sums")" = "$(basename "$package")" ] ||
    { echo "expected exactly $(basename "$package") in it"; return 1; }
  (cd "$folder" && sha256sum --check --strict SHA256SUMS)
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
  local program
  for program in $(elf_programs); do
    check "hardening-check on ${program#"$root"}: yes, or the switches where it cannot tell" hardened "$program"
  done
  check "SHA256SUMS beside the package holds its checksum" package_checksums build "$deb"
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

# The Windows README names the Windows programs and ports, and nothing of building from source.
windows_readme() {
  local text=$scratch/zip/README.txt
  for said in kavrin-upgrade.exe kavrin-upgrade-cli.exe COM3 Ctrl-C --log support@; do
    grep -qF -- "$said" "$text" || { echo "README.txt does not mention $said"; return 1; }
  done
  for unsaid in /dev/ cmake apt-get test.sh; do
    ! grep -qF -- "$unsaid" "$text" || { echo "README.txt mentions $unsaid"; return 1; }
  done
}

zip_program_runs() {
  local output
  output=$(cd "$scratch/zip" && wine kavrin-upgrade-cli.exe --version </dev/null) || { echo "$output"; return 1; }
  echo "$output"
  grep -qF "$project_version" <<<"$output"
}

# The protections binutils gives a PE program, still there in every program of the zip.
pe_flags() {
  local program flags missing=() flag
  for program in "$scratch"/zip/*.exe; do
    flags=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
    for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
      grep -qw "$flag" <<<"$flags" || missing+=("$(basename "$program"): $flag")
    done
  done
  [ ${#missing[@]} -eq 0 ] || { echo "missing: ${missing[*]}"; return 1; }
}

# The DLLs each program of the zip imports: only those of packaging/zip-imports.txt, which every
# Windows has (no runtime DLL to ship beside it).
pe_imports() {
  local program
  for program in "$scratch"/zip/*.exe; do
    x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
      sed "s/^/$(basename "$program") /"
  done | sort >"$scratch/zip-imports"
  expected_list packaging/zip-imports.txt | sort >"$scratch/zip-imports-expected"
  # Only the programs the zip holds: the wizard joins once the Windows build makes it.
  grep -F -f <(ls "$scratch/zip" | grep '\.exe$' | sed 's/$/ /') "$scratch/zip-imports-expected" \
    >"$scratch/zip-imports-wanted" || true
  same_list "$scratch/zip-imports-wanted" "$scratch/zip-imports"
}

# A throwaway code-signing certificate, made for this test only.
make_test_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=KAVRIN test signer (throwaway)" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$scratch/signing/key.pem" -out "$scratch/signing/cert.pem" 2>&1
}

# Whether two Windows programs are the same bytes once what signing changes besides the signature
# is left out: the PE header's CheckSum field (4 bytes at the PE header's offset + 88), and the
# zero bytes that align the file to 8 bytes before a signature is appended, which stay when it is
# removed. Prints the first difference when not.
same_but_pe_checksum() {
  python3 - "$1" "$2" <<'PYTHON'
import struct, sys
first, second = (bytearray(open(path, "rb").read()) for path in sys.argv[1:3])
for data in (first, second):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    data[pe + 88:pe + 92] = b"\0\0\0\0"
longer, shorter = (first, second) if len(first) > len(second) else (second, first)
padding = longer[len(shorter):]
if 0 < len(padding) < 8 and len(longer) % 8 == 0 and not any(padding):
    del longer[len(shorter):]
if first != second:
    at = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b), min(len(first), len(second)))
    print(f"{sys.argv[1]} {sys.argv[2]} differ at byte {at + 1}")
    sys.exit(1)
PYTHON
}

# The zip made by the package step with a certificate and key given: every program in it carries an
# Authenticode signature that osslsigncode accepts against that certificate, a copy with one byte
# changed is refused, the signature is all that was added, and the signed command line still runs.
signed_zip() {
  local signed=$scratch/signing/zip program name output
  mkdir -p "$signed"
  # cpack of the Windows build with the certificate in the environment, into a folder of its own,
  # so that build-win/ keeps its unsigned zip.
  output=$(cd build-win && KAVRIN_SIGN_CERT="$scratch/signing/cert.pem" KAVRIN_SIGN_KEY="$scratch/signing/key.pem" \
    cpack --config CPackConfig.cmake -B "$scratch/signing/out" 2>&1) || { echo "$output"; return 1; }
  grep -E 'Signed|NOT signed' <<<"$output"
  unzip -q "$scratch/signing/out/$(basename "$zip")" -d "$signed" || return 1
  for program in "$signed"/*.exe; do
    name=$(basename "$program")
    output=$(osslsigncode verify -CAfile "$scratch/signing/cert.pem" -in "$program" 2>&1) ||
      { echo "$output"; echo "$name: signature not accepted"; return 1; }
    echo "$name: signature accepted"
    grep -q "KAVRIN test signer" <<<"$output" || { echo "$output"; echo "$name: not signed by the test certificate"; return 1; }
    # One byte of the code changed, well inside the signed part (the signature sits at the end).
    local tampered=$scratch/signing/tampered-$name replacement='\xcc'
    cp "$program" "$tampered"
    [ "$(od -An -tx1 -j4096 -N1 "$program" | tr -d ' ')" != cc ] || replacement='\x33'
    printf "$replacement" | dd of="$tampered" bs=1 seek=4096 conv=notrunc status=none
    cmp -s "$program" "$tampered" && { echo "the byte was not changed"; return 1; }
    if output=$(osslsigncode verify -CAfile "$scratch/signing/cert.pem" -in "$tampered" 2>&1); then
      echo "$output"
      echo "$name: a copy with one byte changed was accepted"
      return 1
    fi
    echo "$name: a copy with one byte changed is refused"
    # Without its signature it is the unsigned zip's program byte for byte, but for the header's
    # checksum of the whole file, which osslsigncode sets: a signed release can be held against a
    # rebuild.
    # (osslsigncode writes over an existing file without truncating it: a fresh name each time.)
    osslsigncode remove-signature -in "$program" -out "$scratch/signing/unsigned-$name" >/dev/null 2>&1 &&
      same_but_pe_checksum "$scratch/signing/unsigned-$name" "$scratch/zip/$name" ||
      { echo "$name: without its signature it differs from the unsigned zip's"; return 1; }
    echo "$name: without its signature it is the unsigned zip's, byte for byte but the header's checksum"
  done
  [ -f "$signed/kavrin-upgrade-cli.exe" ] || { echo "no kavrin-upgrade-cli.exe in the signed zip"; return 1; }
  output=$(cd "$signed" && wine kavrin-upgrade-cli.exe --version </dev/null) || { echo "$output"; return 1; }
  grep -qF "$project_version" <<<"$output" || { echo "$output"; echo "the signed command line does not answer --version"; return 1; }
  echo "signed kavrin-upgrade-cli.exe --version: $output"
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
  check "README.txt: packaging/README-windows.txt with CR LF line ends" crlf_text README.txt \
    packaging/README-windows.txt
  check "README.txt speaks to Windows users, not to developers" windows_readme
  check "RELEASE-NOTES.txt: the built-in release notes with CR LF line ends" crlf_text RELEASE-NOTES.txt \
    "$(sed -n 's/^KAVRIN_RELEASENOTES:FILEPATH=//p' build-win/CMakeCache.txt)"
  check "LICENSE.txt: LICENSE with CR LF line ends" crlf_text LICENSE.txt LICENSE
  check "kavrin-upgrade-cli.exe from the zip answers --version under Wine" zip_program_runs
  check "every program of the zip keeps DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA" pe_flags
  check "every program of the zip imports only the DLLs of packaging/zip-imports.txt" pe_imports
  check "SHA256SUMS beside the zip holds its checksum" package_checksums build-win "$zip"
  mkdir -p "$scratch/signing"
  check "a throwaway code-signing certificate is made" make_test_certificate
  check "signed with it, every program of the zip is accepted, a changed one refused, and runs" signed_zip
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

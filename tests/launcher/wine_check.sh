#!/usr/bin/env bash
# The real Windows launcher under wine, headless. With a browser under
# ProgramFiles it must install the document byte for byte under a
# LOCALAPPDATA that holds a space and an accented letter, and start the
# browser with exactly the two arguments; with no browser it must hand the
# plain path to rundll32 and leave an equal installed copy untouched.
# Exits 77 (reported as skipped) when wine can't run here.
# Usage: wine_check.sh Corvela.exe fake_browser.exe Corvela.html workdir
set -euo pipefail
exe=$1 fake=$2 doc=$3 work=$4

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

. "$(dirname "$0")/../wine_env.sh"
wine_setup "$work"
# What a bare Windows needs: the GUI subsystem and no DLL outside the system.
pe_check "$exe" GUI kernel32.dll user32.dll msvcrt.dll

# Paths as the Windows side sees them: wine maps the Linux root to Z:.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

[[ "$work" =~ ^[A-Za-z0-9/._-]+$ ]] || fail "the build folder $work needs URL escapes this check does not compute"
root=$(mktemp -d "$work/run.XXXXXX")  # its own, should two runs overlap
local_dir="$root/Área Local"
programs="$root/Program Files"
empty="$root/no browsers"
bin="$root/bin"
mkdir -p "$local_dir" "$programs/Google/Chrome/Application" "$empty" "$bin"
cp "$fake" "$programs/Google/Chrome/Application/chrome.exe"
cp "$fake" "$bin/rundll32.exe"
installed="$local_dir/Corvela/Corvela.html"

# Wine fills these variables from its registry, over the Linux environment,
# so cmd sets them for the launcher it starts: launch NAME=VALUE... A 64-bit
# program gets ProgramFiles from ProgramW6432, as on Windows. Each value must
# hold a space: wine then quotes it, and cmd's quoted `set "NAME=VALUE"` keeps
# no trailing blank before "&&".
launch() {
  local cmd=(cmd /c)
  for kv in "$@"; do
    [[ $kv == *" "* ]] || fail "launch: $kv holds no space"
    cmd+=(set "$kv" '&&')
  done
  cmd+=("$(winpath "$exe")")
  "$wine" "${cmd[@]}" || fail "Corvela.exe exited with $?"
}

wait_for() {
  for _ in $(seq 1 120); do
    [ -f "$1" ] && return 0
    sleep 0.5
  done
  fail "nothing was started: $1 never appeared"
}

expect_args() {
  local recorded=$1
  shift
  local got
  got=$(tail -n +2 "$recorded")
  local want
  want=$(printf '%s\n' "$@")
  [ "$got" = "$want" ] || fail "arguments differ"$'\n'"want:"$'\n'"$want"$'\n'"got:"$'\n'"$got"
}

echo "browser under ProgramFiles"
launch "LOCALAPPDATA=$(winpath "$local_dir")" "ProgramW6432=$(winpath "$programs")" \
  "ProgramFiles(x86)=$(winpath "$empty")"
wait_for "$programs/Google/Chrome/Application/args.txt"
expect_args "$programs/Google/Chrome/Application/args.txt" \
  "--app=file:///Z:$root/%C3%81rea%20Local/Corvela/Corvela.html" "--window-size=1440,900"
cmp "$doc" "$installed" || fail "the installed document differs from the carried one"

echo "no browser: rundll32 and the plain path; the equal copy stays untouched"
touch -d '2001-01-01 00:00:00' "$installed"
before=$(stat -c %Y "$installed")
WINEPATH=$(winpath "$bin") launch "LOCALAPPDATA=$(winpath "$local_dir")" "ProgramW6432=$(winpath "$empty")" \
  "ProgramFiles(x86)=$(winpath "$empty")"
wait_for "$bin/args.txt"
expect_args "$bin/args.txt" "url.dll,FileProtocolHandler" "$(winpath "$installed")"
[ "$(stat -c %Y "$installed")" = "$before" ] || fail "an equal installed document was rewritten"

echo "a longer installed copy is replaced"
echo "left over" >>"$installed"
rm "$programs/Google/Chrome/Application/args.txt"
launch "LOCALAPPDATA=$(winpath "$local_dir")" "ProgramW6432=$(winpath "$programs")"
wait_for "$programs/Google/Chrome/Application/args.txt"
cmp "$doc" "$installed" || fail "a longer installed document was not replaced"

rm -rf "$root"
echo "ok"

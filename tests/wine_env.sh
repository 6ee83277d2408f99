# Windows programs of the build run under wine, for the checks that do so.
# Sourced by them; the caller defines skip (exit 77) and fail.

# pe_check EXE SUBSYSTEM DLL…: EXE is a program of that subsystem ("GUI" or
# "CUI") that needs no DLL but the ones named (lower case, patterns allowed),
# which a bare Windows has.
pe_check() {
  local exe=$1 subsystem=$2; shift 2
  local objdump headers dll allowed ok
  objdump=$(command -v x86_64-w64-mingw32-objdump) || skip "x86_64-w64-mingw32-objdump is not installed"
  headers=$("$objdump" -p "$exe")
  grep -q "Subsystem.*(Windows $subsystem)" <<<"$headers" || fail "$exe is not a Windows $subsystem program"
  while read -r dll; do
    ok=
    for allowed in "$@"; do
      # shellcheck disable=SC2053  # the names are patterns
      [[ ${dll,,} == $allowed ]] && ok=1
    done
    [ -n "$ok" ] || fail "$exe needs $dll, which a bare Windows lacks"
  done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
}

# wine_setup WORKDIR: $wine, and a prefix of its own under WORKDIR, made the
# first time.
wine_setup() {
  wine=$(command -v wine64 || true)
  [ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
  [ -n "$wine" ] || skip "wine64 is not installed"
  export WINEDEBUG=-all WINEPREFIX="$1/prefix" WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$1"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating a wine prefix (slow the first time)"
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || skip "wine could not set up $WINEPREFIX"
  fi
}

#!/usr/bin/env bash
# corvela-cli.exe under wine against the Linux build: the same RIF set (in a
# folder whose name has accents and a space), the same bank-secrecy delivery
# and the same RIF report give the same bytes; protected projects cross both
# ways; a wrong password, a missing file and a report that needs a picture
# fail with status 1 and the message.
# Exits 77 (reported as skipped) when wine can't run here.
# Usage: wine_check.sh corvela-cli.exe corvela-cli FIXTURES WORKDIR
set -uo pipefail
exe=$1 cli=$2 fx=$3 work=$4
. "$(dirname "$0")/simba_fixture.sh"
. "$(dirname "$0")/../wine_env.sh"

skip() { echo "SKIPPED: $*"; exit 77; }
failures=0
fail() { echo "FALHOU: $*" >&2; failures=$((failures + 1)); }

wine_setup "$work"
# A console program that needs no DLL a bare Windows lacks.
pe_check "$exe" CUI kernel32.dll msvcrt.dll bcrypt.dll

root=$(mktemp -d "$work/run.XXXXXX")  # its own, should two runs overlap
cd "$root" || exit 1
win() { timeout 300 "$wine" "$exe" "$@"; }
when=(--data-hora 2026-03-10T14:30:00-03:00)
# same NAME ARGS…: the command by both builds, into linux/ and windows/; the
# files each wrote must be equal.
same() {
  local name=$1; shift
  mkdir -p linux windows
  "$cli" "$@" -o "linux/$name" >linux.out 2>&1 || fail "Linux: $* → $(cat linux.out)"
  win "$@" -o "windows/$name" >windows.out 2>&1 || fail "Windows: $* → $(cat windows.out)"
  cmp -s "linux/$name" "windows/$name" || fail "$name: Linux e Windows gravaram bytes diferentes"
}

folder="Operação São João"
mkdir "$folder" && cp "$fx"/rif/*.csv "$folder/"
same caso.corvela importar "${when[@]}" --rif-numero 777 -n Caso "$folder"
same rif.docx relatorio rif "${when[@]}" linux/caso.corvela
simba banco
same banco.corvela importar "${when[@]}" -n Banco banco
grep -q "Importado: " windows.out || fail "Windows: sem o resumo da entrega: $(cat windows.out)"

printf 'senha-forte-1\n' >senha.txt
printf 'outra-senha-2\n' >errada.txt
win importar "${when[@]}" --rif-numero 777 --proteger --senha-arquivo senha.txt -o win.corvela "$folder" >/dev/null 2>&1 ||
  fail "Windows: gravar protegido"
"$cli" verificar --senha-arquivo senha.txt win.corvela >out 2>&1 || fail "Linux não abre o protegido do Windows: $(cat out)"
"$cli" importar "${when[@]}" --rif-numero 777 --proteger --senha-arquivo senha.txt -o lin.corvela "$folder" >/dev/null 2>&1 ||
  fail "Linux: gravar protegido"
win verificar --senha-arquivo senha.txt lin.corvela >out 2>&1 || fail "Windows não abre o protegido do Linux: $(cat out)"
grep -q "Projeto íntegro." out || fail "Windows: verificar sem o resumo: $(cat out)"

# expect STATUS TEXT ARGS…: the Windows build's status, and TEXT in its output.
expect() {
  local want=$1 text=$2; shift 2
  local out; out=$(win "$@" 2>&1 </dev/null); local got=$?
  [ "$got" = "$want" ] || fail "Windows: $* → saída $got, esperada $want: $out"
  grep -qF -- "$text" <<<"$out" || fail "Windows: $* → sem \"$text\" em: $out"
}
expect 1 "Senha incorreta ou arquivo corrompido." verificar --senha-arquivo errada.txt lin.corvela
expect 1 "arquivo não encontrado: sumido.corvela" verificar sumido.corvela
expect 1 "não desenha imagens" exportar --formato docx -o mapa.docx linux/caso.corvela
[ -e mapa.docx ] && fail "um relatório recusado deixou arquivo"

rm -rf "$root"
[ "$failures" = 0 ] || { echo "$failures falha(s)" >&2; exit 1; }
echo "ok: corvela-cli.exe grava os mesmos bytes que a versão para Linux"

#!/usr/bin/env bash
# The real corvela-cli on the fixtures: a RIF set and a table into projects,
# the same bytes on a second run, exports and the money-path report, the
# checks on a table of damaged project files, protected files crossing
# between the tool and the page's code, and the errors a user meets.
# Bank-secrecy deliveries and the RIF report go the same way.
# Usage: cli_check.sh corvela-cli corvela_projectfile FIXTURES WORKDIR
set -uo pipefail
cli=$1 pagetool=$2 fx=$3 work=$4
. "$(dirname "$0")/simba_fixture.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FALHOU: $*" >&2; failures=$((failures + 1)); }
when=(--data-hora 2026-03-10T14:30:00-03:00)

# expect STATUS TEXT -- COMMAND…: the exit status, and TEXT in stdout+stderr.
expect() {
  local want=$1 text=$2; shift 3
  local out; out=$("$cli" "$@" 2>&1 </dev/null); local got=$?
  [ "$got" = "$want" ] || fail "$* → saída $got, esperada $want: $out"
  [ -z "$text" ] || grep -qF -- "$text" <<<"$out" || fail "$* → sem \"$text\" em: $out"
}
# The value of a member path (a.b.c) of the --json summary.
field() { python3 -c 'import json,sys; v=json.load(sys.stdin)
for k in sys.argv[1].split("."): v=v[int(k)] if isinstance(v, list) else v[k]
print(v)' "$1"; }

# --- Usage ------------------------------------------------------------------
expect 2 "uso: corvela-cli COMANDO" -- 
expect 0 "Comandos:" -- --help
for c in importar exportar relatorio verificar info; do
  expect 0 "uso: corvela-cli $c" -- "$c" --help
  expect 0 "uso: corvela-cli $c" -- --help "$c"
done
expect 2 "comando desconhecido" -- apagar x
expect 2 "opção desconhecida: --nada" -- info --nada x
expect 2 "use --senha-arquivo" -- verificar --senha=segredo123 x.corvela
expect 2 "--data-hora" -- info --data-hora ontem x.corvela
expect 2 "-o SAIDA" -- importar "$fx/rif"
expect 2 "--grau" -- importar -g certo -o g.corvela "$fx/rif"
expect 2 "opções de um comando vêm depois dele" -- -o g.corvela importar "$fx/rif"
expect 2 "comando desconhecido: apagar" -- --json apagar x

# --- A RIF folder into a new project, twice: the same bytes -----------------
mkdir rif && cp "$fx"/rif/*.csv rif/
expect 0 "RIF nº 777: entidades novas" -- importar "${when[@]}" --rif-numero 777 -n Caso -o caso.corvela rif
"$cli" importar "${when[@]}" --rif-numero 777 -n Caso -o caso2.corvela rif >/dev/null 2>&1
cmp -s caso.corvela caso2.corvela || fail "duas importações iguais deram arquivos diferentes"
info=$("$cli" info --json caso.corvela)
ents=$(field info.entidades <<<"$info") lines=$(field info.lancamentos <<<"$info")
[ "$ents" -gt 0 ] && [ "$lines" -gt 0 ] || fail "RIF importado sem entidades ou lançamentos: $info"
expect 0 "Projeto íntegro." -- verificar caso.corvela
# Options of every command also come before it, as in git.
[ "$("$cli" --json info caso.corvela)" = "$info" ] || fail "--json antes do comando deu outro resumo"
"$cli" "${when[@]}" importar --rif-numero 777 -n Caso -o caso3.corvela rif >/dev/null 2>&1
cmp -s caso.corvela caso3.corvela || fail "--data-hora antes do comando não fixou o relógio"
# The same RIF again adds nothing: its communications are already in.
"$cli" importar --projeto caso.corvela --rif-numero 777 rif >/dev/null 2>&1 || fail "reimportar o RIF"
again=$("$cli" info --json caso.corvela)
[ "$(field info.entidades <<<"$again")" = "$ents" ] && [ "$(field info.lancamentos <<<"$again")" = "$lines" ] ||
  fail "o mesmo RIF importado de novo mudou o projeto: $again"

# --- A table into the existing project; the same table again is skipped -----
expect 1 "extrato.csv: linha 2: informe o titular" -- importar --projeto caso.corvela --fonte "Extrato fls. 10" "$fx/table/extrato.csv"
expect 0 "lançamento" -- importar --projeto caso.corvela --fonte "Extrato fls. 10" --titular "Conta Ana" "$fx/table/extrato.csv"
t1=$(field info.lancamentos <<<"$("$cli" info --json caso.corvela)")
[ "$t1" -gt "$lines" ] || fail "a tabela não acrescentou lançamentos"
"$cli" importar --projeto caso.corvela --fonte "Extrato fls. 10" --titular "Conta Ana" "$fx/table/extrato.csv" >/dev/null 2>&1
[ "$(field info.lancamentos <<<"$("$cli" info --json caso.corvela)")" = "$t1" ] || fail "linhas repetidas foram contadas de novo"
expect 1 "importação sem fonte recusada" -- importar --projeto caso.corvela "$fx/table/extrato.csv"
printf '\x89PNG\r\n\x1a\n\0\0\0' >foto.csv
expect 1 "foto.csv: Não foi possível ler o arquivo." -- importar --projeto caso.corvela --fonte x foto.csv
expect 1 "arquivo não encontrado: sumido.csv" -- importar --projeto caso.corvela sumido.csv
: >vazio.csv
expect 1 "vazio.csv: Nenhuma linha encontrada." -- importar -o vazio.corvela --fonte x vazio.csv

# --- The custody log against the files received -----------------------------
# caso.corvela logged the three RIF tables (twice) and the statement (twice).
mkdir recebidos && cp rif/*.csv "$fx/table/extrato.csv" recebidos/
expect 0 "Todos os arquivos do registro de custódia foram encontrados." -- verificar --arquivos recebidos caso.corvela
rm recebidos/extrato.csv
sum=$(sha256sum "$fx/table/extrato.csv" | cut -d' ' -f1)
expect 1 "extrato.csv: nenhum arquivo com SHA-256 $sum" -- verificar --arquivos recebidos caso.corvela
{ cat "$fx/table/extrato.csv"; echo; } >recebidos/extrato.csv  # one byte more: another file
expect 1 "2 arquivo(s) do registro de custódia sem correspondente." -- verificar --arquivos recebidos caso.corvela
found=$("$cli" verificar --json --arquivos recebidos caso.corvela 2>/dev/null)
grep -qF '"encontrado":"Comunicacoes.csv"' <<<"$found" || fail "--json sem o arquivo encontrado: $found"
expect 2 "não é uma pasta" -- verificar --arquivos nada caso.corvela

# --- A mind map becomes a project of its own --------------------------------
expect 0 "" -- importar "${when[@]}" -o arvore.corvela "$fx/tree/operacao.mm"
expect 0 "Projeto íntegro." -- verificar arvore.corvela
expect 2 "projeto novo" -- importar --projeto caso.corvela "$fx/tree/operacao.mm"

# --- Exports and the money-path report, each the same twice -----------------
for fmt in svg csv docx graphml gexf; do
  for run in 1 2; do
    mkdir -p "x$run"
    "$cli" exportar "${when[@]}" -F $fmt -o "x$run/$fmt" caso.corvela >/dev/null 2>&1 || fail "exportar $fmt"
  done
  diff -r x1/$fmt x2/$fmt >/dev/null || fail "exportar $fmt deu bytes diferentes"
  [ -n "$(ls x1/$fmt)" ] || fail "exportar $fmt não gravou nada"
done
# The fixed clock names the files in its own zone, as the page names them.
ls x1/docx/*_20260310_1430.docx >/dev/null 2>&1 || fail "--data-hora -03:00 não deu 14h30 no nome: $(ls x1/docx)"
"$cli" exportar --data-hora 2026-03-10T17:30Z -F svg -o utc caso.corvela >/dev/null 2>&1
ls utc/*_20260310_1730.svg >/dev/null 2>&1 || fail "--data-hora em UTC não deu 17h30 no nome: $(ls utc)"
[ "$(ls x1/csv | wc -l)" = 3 ] || fail "o CSV deve dar entidades, vínculos e lançamentos: $(ls x1/csv)"
unzip -tq x1/docx/*.docx >/dev/null || fail "o relatório Word não é um ZIP íntegro"
# (Whole outputs, not pipes into grep -q: pipefail would see unzip cut off.)
grep -qF "RELATÓRIO DE VÍNCULOS" <<<"$(unzip -p x1/docx/*.docx word/document.xml)" || fail "relatório Word sem título"
grep -qF "gerado em 10/03/2026 14:30:00." <<<"$(unzip -p x1/docx/*.docx word/document.xml)" ||
  fail "o relatório Word não diz a hora de --data-hora"
grep -qF "word/media/mapa.png" <<<"$(unzip -l x1/docx/*.docx)" || fail "relatório Word sem a figura do mapa"
xmllint --noout x1/graphml/*.graphml || fail "GraphML malformado"
expect 0 "gravado:" -- relatorio caminho "${when[@]}" -a P-01 -o caminho.docx "$fx/money-trace.json"
"$cli" relatorio caminho "${when[@]}" -a 529.982.247-25 -o caminho2.docx "$fx/money-trace.json" >/dev/null 2>&1
cmp -s caminho.docx caminho2.docx || fail "o alvo pelo código e pelo CPF deram relatórios diferentes"
grep -qF "529.982.247-25" <<<"$(unzip -p caminho.docx word/document.xml)" || fail "relatório do caminho sem o alvo"
expect 1 "alvo não encontrado no projeto: Ninguém" -- relatorio caminho -a Ninguém "$fx/money-trace.json"

# --- The RIF report: the whole RIF or one communication ---------------------
# In the import's own run, and later from the project written: the same bytes.
expect 0 "gravado: um.docx" -- importar "${when[@]}" --rif-numero 777 -o um.corvela --relatorio-rif um.docx rif
"$cli" relatorio rif "${when[@]}" -o um2.docx um.corvela >/dev/null 2>&1
cmp -s um.docx um2.docx || fail "--relatorio-rif e relatorio rif deram bytes diferentes"
expect 1 "--relatorio-rif: nenhum RIF foi importado" -- importar -o t.corvela --fonte x --titular Ana --relatorio-rif t.docx "$fx/table/extrato.csv"
[ -e t.docx ] || [ -e t.corvela ] && fail "uma importação recusada deixou arquivo"
before=$(sha256sum <caso.corvela)
expect 0 "gravado:" -- relatorio rif "${when[@]}" -o rif.docx caso.corvela
"$cli" relatorio rif "${when[@]}" -o rif2.docx caso.corvela >/dev/null 2>&1
cmp -s rif.docx rif2.docx || fail "o relatório do RIF deu bytes diferentes"
grep -qF "RIF nº 777" <<<"$(unzip -p rif.docx word/header1.xml)" || fail "relatório do RIF sem o número"
"$cli" relatorio rif "${when[@]}" --modo completo --integral -o rifx caso.corvela >/dev/null 2>&1
ls rifx/RIF_777_relatorio_completo_20260310_1430.docx >/dev/null 2>&1 || fail "relatório completo: $(ls rifx)"
"$cli" relatorio rif "${when[@]}" --indexador 2 -o rifx caso.corvela >/dev/null 2>&1
ls rifx/RIF_777_idx2_20260310_1430.docx >/dev/null 2>&1 || fail "relatório de um indexador: $(ls rifx)"
# Options given here are for this report only: the project is not written.
[ "$(sha256sum <caso.corvela)" = "$before" ] || fail "o relatório do RIF regravou o projeto"
while IFS='|' read -r status text args; do
  read -ra argv <<<"$args"
  expect "$status" "$text" -- relatorio rif "${argv[@]}"
done <<'CASES'
1|Indexador não encontrado neste RIF.|--indexador 999 -o nada.docx caso.corvela
1|RIF nº 5 não está no projeto (há: 777)|--rif 5 -o nada.docx caso.corvela
1|Nenhum RIF importado neste projeto.|-o nada.docx arvore.corvela
2|--modo: resumo ou completo|--modo longo caso.corvela
CASES
expect 2 "uso: relatorio caminho" -- relatorio extrato caso.corvela
[ -e nada.docx ] && fail "um relatório recusado deixou arquivo"

# --- A bank-secrecy delivery (SIMBA) ----------------------------------------
simba simba
expect 0 "Importado: " -- importar "${when[@]}" -n Banco --conferencia conf.csv -o banco.corvela simba
sb=$("$cli" --json info banco.corvela)
[ "$(field info.lancamentos <<<"$sb")" = 2 ] || fail "a entrega deve dar 2 lançamentos: $sb"
grep -qF "0000012345" conf.csv || fail "conferência sem a conta: $(cat conf.csv)"
expect 0 "Projeto íntegro." -- verificar banco.corvela
expect 0 "Nada novo: esta entrega já foi importada" -- importar --projeto banco.corvela simba
again=$("$cli" importar --json --projeto banco.corvela simba 2>/dev/null)
[ "$(field simba.0.entregas.0.contas <<<"$again")" = 1 ] || fail "--json sem a entrega: $again"
# A line that can't be read is named with file and line; the rest goes in.
simba linha && printf 'E3\t001\tcurta\r\n' >>linha/CASO_001_EXTRATO.txt
expect 0 "CASO_001_EXTRATO.txt: linha 3: " -- importar -o linha.corvela linha
# A delivery refused writes nothing, and says which file and why.
simba semcontas && rm semcontas/CASO_001_CONTAS.txt
simba binario && printf '\x89PNG\r\n\x1a\n\0\0\0' >binario/CASO_001_CONTAS.txt
while IFS='|' read -r dir text; do
  expect 1 "$text" -- importar -o "$dir.corvela" "$dir"
  [ -e "$dir.corvela" ] && fail "$dir: entrega recusada deixou arquivo"
done <<'CASES'
semcontas|CASO_001_EXTRATO.txt: EXTRATO sem o arquivo CONTAS da mesma entrega
binario|CASO_001_CONTAS.txt: não é texto (dados binários)
CASES

# --- verificar on damaged files, one damage each ----------------------------
# Each case is the sound project written above with one damage.
python3 - caso.corvela <<'PY'
import json, sys, copy
env = json.load(open(sys.argv[1]))
p = env["project"]
ents = list(p["ents"]); links = list(p["links"])
lk = next(k for k, l in p["links"].items() if l.get("tx"))
def case(name, change):
    q = copy.deepcopy(env); change(q["project"]); json.dump(q, open(name, "w"), ensure_ascii=False)
case("ausente.json", lambda q: q["ents"].pop(q["links"][links[0]]["a"]))
case("propria.json", lambda q: q["links"][links[0]].update(b=q["links"][links[0]]["a"]))
case("registro.json", lambda q: q["ents"].update(quebrado=7))
case("chave.json", lambda q: q["ents"][ents[0]].update(id="outro-id"))
case("valor.json", lambda q: q["links"][lk]["tx"][0].update(v="mil"))
case("soma.json", lambda q: q["links"][lk].update(val=sum(t["v"] for t in q["links"][lk]["tx"]) + 1))
case("semlista.json", lambda q: q.update(links="x"))
PY
# The round-trip fixture carries a link to a missing entity, a link of an
# entity with itself and a line whose value is a text.
expect 1 "vínculos com entidade ausente: 1" -- verificar "$fx/project-rich.json"
while IFS='|' read -r file text; do
  expect 1 "$text" -- verificar "$file"
done <<'CASES'
ausente.json|vínculos com entidade ausente:
propria.json|vínculos de uma entidade com ela mesma: 1
registro.json|registros de entidade danificados (não são objetos): 1
chave.json|registros de entidade com id que não confere com a chave: 1
valor.json|lançamentos danificados (sem valor numérico): 1
soma.json|vínculos cujo valor não confere com a soma dos lançamentos: 1
semlista.json|lista de vínculo ausente ou danificada
CASES
printf '{"ents":' >cortado.corvela
expect 1 "Arquivo inválido (não é JSON)." -- verificar cortado.corvela
expect 1 "arquivo não encontrado: nada.corvela" -- verificar nada.corvela

# --- Protected files, both ways ----------------------------------------------
printf 'senha-forte-1\n' >senha.txt
printf 'outra-senha-2\n' >errada.txt
printf 'curta\n' >curta.txt
"$cli" importar "${when[@]}" --rif-numero 777 --proteger --senha-arquivo senha.txt -o prot.corvela rif >/dev/null 2>&1 ||
  fail "gravar protegido"
grep -q '"corvela-cripto"' prot.corvela || fail "o projeto protegido não está cifrado"
grep -q "senha-forte" prot.corvela && fail "a senha aparece no arquivo"
"$pagetool" open prot.corvela senha-forte-1 >aberto.json || fail "a página não abre o projeto protegido pela ferramenta"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["format"]=="corvela" and d["project"]["ents"]' aberto.json ||
  fail "o conteúdo protegido não é o projeto"
"$pagetool" seal caso.corvela senha-forte-1 pagina.corvela || fail "a página não protegeu o projeto"
expect 0 "Projeto íntegro." -- verificar --senha-arquivo senha.txt pagina.corvela
expect 0 "Projeto íntegro." -- --senha-arquivo senha.txt verificar pagina.corvela
expect 1 "Senha incorreta ou arquivo corrompido." -- verificar --senha-arquivo errada.txt pagina.corvela
# Importing into a protected project keeps it protected, with its password.
"$cli" importar --projeto pagina.corvela --senha-arquivo senha.txt --fonte x --titular "Conta Ana" \
  "$fx/table/extrato.csv" >/dev/null 2>&1 || fail "importar no projeto protegido"
grep -q '"corvela-cripto"' pagina.corvela || fail "o projeto protegido foi regravado em claro"
expect 0 "Projeto íntegro." -- verificar --senha-arquivo senha.txt pagina.corvela
expect 2 "--senha-arquivo" -- verificar pagina.corvela
expect 1 "A senha precisa ter pelo menos 8 caracteres." -- importar --proteger --senha-arquivo curta.txt -o c.corvela rif
[ -e c.corvela ] && fail "uma senha curta deixou arquivo"

[ "$failures" = 0 ] && echo "corvela-cli: tudo certo"
exit $((failures > 0))

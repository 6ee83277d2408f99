#!/usr/bin/env bash
# What users open our files with judges them: the exports written by
# corvela_export_files must pass unzip, Python's zipfile and xmllint, convert
# to PDF in LibreOffice (one call, its own profile in the build folder) and
# show their texts and pictures to poppler.
#   check_exports.sh TOOL FOLDER
set -euo pipefail
tool=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
"$tool" "$out"
cd "$out"

fail() { echo "check_exports: $*" >&2; exit 1; }

for f in *.docx; do
  unzip -tq "$f" >/dev/null || fail "$f: unzip -t"
  python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.testzip() is not None)' "$f" \
    || fail "$f: zipfile.testzip"
  rm -rf parts && mkdir parts && unzip -q "$f" -d parts
  while IFS= read -r -d '' part; do
    xmllint --noout "$part" || fail "$f: $part is not well-formed"
  done < <(find parts -name '*.xml' -print0 -o -name '*.rels' -print0)
done
xmllint --noout mapa.svg || fail "mapa.svg is not well-formed"

soffice --headless "-env:UserInstallation=file://$PWD/profile" --convert-to pdf --outdir . ./*.docx mapa.svg \
  >soffice.log 2>&1 || fail "soffice: $(cat soffice.log)"

expect_text() {  # FILE.pdf TEXT…
  local pdf=$1; shift
  pdftotext -layout "$pdf" - >"${pdf%.pdf}.txt"
  for t in "$@"; do
    grep -qF -- "$t" "${pdf%.pdf}.txt" || fail "$pdf: no \"$t\""
  done
}
expect_image() {  # FILE.pdf W H: exactly one image of that size
  local list
  list=$(pdfimages -list "$1" | tail -n +3)
  [ "$(echo "$list" | grep -c .)" = 1 ] || fail "$1: $(echo "$list" | grep -c .) images"
  echo "$list" | awk -v w="$2" -v h="$3" '$4 == w && $5 == h { ok = 1 } END { exit !ok }' \
    || fail "$1: image is not $2 x $3: $list"
}

money='R$ 1.234,56'  # the no-break space comes out of poppler as a space
expect_text simples.pdf "RELATÓRIO DE VÍNCULOS" "Operação Ágata" "Código" "Identificação" "Entidade A" \
  "$money" "Responsável pela elaboração" "José da Silva"
expect_text anonimizado.pdf "RELATÓRIO DE VÍNCULOS" "versão anonimizada" "[omitido]" "$money"
expect_text hostil.pdf "RELATÓRIO DE VÍNCULOS" "31/02/abc" "Nome <&]]>" "Responsável pela elaboração"
expect_text vazio.pdf "RELATÓRIO DE VÍNCULOS" "3. Entidades (0)" "Responsável pela elaboração"
expect_text lancamentos.pdf "Anexo — Lançamentos importados (3.500, exibidos 3.000)"
for f in simples anonimizado hostil vazio lancamentos; do
  # The page number, alone on the footer's line.
  grep -qE '^ +1$' "$f.txt" || fail "$f.pdf: no page number"
  read -r w h <"$f.png-size" || [ -n "$h" ]  # one line, no line feed
  expect_image "$f.pdf" "$w" "$h"
done
if grep -qF "José" anonimizado.txt; then fail "anonimizado.pdf shows a name"; fi

# The money path's report.
title="RELATÓRIO DE ANÁLISE FINANCEIRA N.º"
expect_text caminho_vazio.pdf "$title [número]" "[procedimento a preencher]" "[NOME DO SUBSCRITOR]" \
  "[DELEGADO DESTINATÁRIO]" "[UNIDADE]" "São Paulo, " "Investigador de Polícia"
sections=("EXCELENTÍSSIMO SENHOR DOUTOR DELEGADO DE POLÍCIA," "1. OBJETO E PARÂMETROS" "2. NOTA METODOLÓGICA"
  "3. REPRESENTAÇÃO GRÁFICA" "4. PERCURSO DOS RECURSOS" "5. OPERAÇÕES REGISTRADAS, EM ORDEM CRONOLÓGICA"
  "6. OCORRÊNCIAS COMUNICADAS" "7. SÍNTESE POR SALTO" "8. PONTOS DE ATENÇÃO" "9. QUADRO DE VÍNCULOS"
  "10. PROVIDÊNCIAS SUGERIDAS" "É o relatório.")
expect_text caminho_cheio.pdf "$title 012/2026" "${sections[@]}" "Consta o registro de fluxo de R$ 1.235,56" \
  "R$ 800,00" "DRA. CONCEIÇÃO ARAÚJO" "1ª DELEGACIA SECCIONAL" "Ribeirão Preto, " "Antônio Ávila" "fls. 40"
expect_text caminho_anonimizado.pdf "$title 012/2026" "versão anonimizada" "[omitida]" "[P-01]"
expect_text caminho_hostil.pdf "$title" "Nome <&]]>" "${sections[@]}"
expect_text caminho_operacoes.pdf "$title 012/2026" "1.500 de 1.600 operações."  # "Exibidas" ends the line before
for f in caminho_vazio caminho_cheio caminho_anonimizado caminho_hostil caminho_operacoes; do
  grep -qE '^ +1$' "$f.txt" || fail "$f.pdf: no page number"
  read -r w h <"$f.png-size" || [ -n "$h" ]
  expect_image "$f.pdf" "$w" "$h"
done
if grep -qF "José" caminho_anonimizado.txt; then fail "caminho_anonimizado.pdf shows a name"; fi

# The RIF report.
rif=("RESERVADO — CONTÉM DADOS PROTEGIDOS POR SIGILO BANCÁRIO" "RESERVADO — SIGILO BANCÁRIO (LC 105/2001) — RIF nº 777"
  "RELATÓRIO DE ANÁLISE DE RIF N.º" "PARTE I —" "PARTE II —" "PARTE III —" "PARTE IV — PROVIDÊNCIAS SUGERIDAS"
)
expect_text rif_resumo.pdf "${rif[@]}" "013/2026" "versão resumida" "R$ 12.345,67" "111.444.777-35"
expect_text rif_completo.pdf "${rif[@]}" "versão completa" "R$ 12.345,67" "111.444.777-35" "R$ 3.000,00" \
  "Nota de fidelidade da reorganização" \
  "Texto integral das informações adicionais" "Texto <w:p>&]]> com"
expect_text rif_idx.pdf "${rif[@]}" "PARTE I — COMUNICAÇÃO ANALISADA" "R$ 12.345,67" "111.444.777-35" \
  "Nota de fidelidade da reorganização"
expect_text rif_anonimizado.pdf "${rif[@]}" "versão anonimizada" "[omitido na versão anonimizada]" "R$ 12.345,67"
expect_text rif_vazio.pdf "${rif[@]}" "[número]" "[NOME DO SUBSCRITOR]" "Texto <w:p>&]]> com"
for f in rif_resumo rif_completo rif_idx rif_anonimizado rif_vazio; do
  grep -qE '^ +1$' "$f.txt" || fail "$f.pdf: no page number"
done
if grep -qF "José" rif_anonimizado.txt; then fail "rif_anonimizado.pdf shows a name"; fi

expect_text mapa.pdf "Operação Ágata" "José da Silva" "LEGENDA" "Pessoa"
expect_image mapa.pdf 16 16
echo "check_exports: ok"

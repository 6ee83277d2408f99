# A bank-secrecy delivery (SIMBA) for the tool's checks, sourced by them.
# One account of a made-up holder with two entries, each with its
# counterpart; documents with valid check digits, of no real person.
simba() {  # simba FOLDER: the five files of delivery CASO_001
  mkdir -p "$1" && local t=$'\t'
  printf '%s\r\n' "001${t}1234${t}AGENCIA CENTRO${t}RUA DAS FLORES 10${t}CAMPINAS${t}SP${t}BRASIL${t}13000000${t}1930000000${t}01012000${t}" >"$1/CASO_001_AGENCIAS.txt"
  printf '%s\r\n' "001${t}1234${t}0000012345${t}1${t}01012020${t}${t}1" >"$1/CASO_001_CONTAS.txt"
  printf '%s\r\n' "001${t}1234${t}0000012345${t}1${t}T${t}1${t}1${t}10000791989${t}JOAO FICTICIO${t}RG${t}1234567${t}RUA DAS FLORES 10${t}CAMPINAS${t}SP${t}BRASIL${t}13000000${t}1930001111${t}500000${t}01012024${t}01012020${t}" >"$1/CASO_001_TITULARES.txt"
  printf '%s\r\n' "E1${t}001${t}1234${t}0000012345${t}1${t}01032024${t}100${t}DEPOSITO${t}220${t}1000000${t}C${t}1000000${t}C${t}CAMPINAS" \
    "E2${t}001${t}1234${t}0000012345${t}1${t}05032024${t}100${t}PIX ENVIADO${t}120${t}150000${t}D${t}850000${t}C${t}CAMPINAS" >"$1/CASO_001_EXTRATO.txt"
  printf '%s\r\n' "O1${t}E1${t}1000000${t}${t}001${t}9999${t}999999${t}1${t}1${t}10001583816${t}ANA FICTICIA${t}${t}${t}${t}${t}${t}1${t}" \
    "O2${t}E2${t}150000${t}${t}237${t}0001${t}00777${t}1${t}2${t}10104729000161${t}FIRMA FICTICIA LTDA${t}${t}${t}${t}${t}${t}1${t}" >"$1/CASO_001_ORIGEM_DESTINO.txt"
}

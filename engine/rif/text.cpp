/*
 * Finds phrases, documents, amounts and dates in report text by regular expression, tried for
 * whole-text scans only at places a cheap pass has marked as possible starts. Building a Text
 * makes character-aligned copies of the input and a one-byte image of each, then notes for each
 * pattern where its words or digit shapes stand. Whole-text hits are computed from those places on
 * first request and kept; window searches first ask the same index whether a needed word is there
 * at all. A hit found in one copy can be cut from another, because positions agree in all of them.
 * The construction order matters: the index and the upper-case image must be ready before the
 * masking pattern runs, and the masked copy is made from its hits.
 */
#include "rif/text.hpp"

#include <algorithm>
#include <iterator>

#include <boost/regex.hpp>

#include "core/unicode.hpp"
#include "rif/tables.hpp"

namespace cv::RIFP {

namespace {

// Which copy of the text a pattern reads: Raw as written; Up in upper case without accents; Ex,
// the Up copy with the MASK hits blanked; Fold without accents but in the written case. A pattern
// must be spelled for its copy: an accented letter in an Up pattern finds nothing.
enum class Copy { Raw, Up, Ex, Fold };
// Where a match may start besides its leading words: a digit run shaped as
// the start of a document (documents refuse a digit before them); a date's
// full shape, dd/mm/yyyy with "/" or "."; a digit run, or one of the three
// digits before a "." inside one (amounts, whose thousands may start inside
// a run), from which digits and points reach a comma and two digits (an
// amount with cents only after "R$" starts at the "R$"); the start of the
// word before an "@".
enum class Lead { None, Doc, Date, Money, Email };

// One row of the pattern table. For whole-text scans `words` and `lead` are a promise: a match may
// begin only at one of those words or at a place the lead notes. A regex alternative that begins
// otherwise is never tried and its matches are silently lost, so a new alternative needs its word
// here too. A word may be a prefix: "DE" in PER also covers "DESDE".
struct PatDef {
  Pat id;
  Copy copy;
  bool icase;
  const wchar_t* re;
  std::vector<const char*> words = {};  // upper-case ASCII, at least two characters
  Lead lead = Lead::None;
  // For patterns looked for in small windows: words of which every match
  // holds one, so a window without any of them needs no search.
  std::vector<const char*> needs = {};
};

// The patterns are written with \s meaning white space as the page knows it
// (no-break space included, which Boost's \s misses); \A and \z anchor.
const std::vector<PatDef>& defs() {
  // The order of rows is free, as each is filed under its id, but the order of alternatives inside
  // a regex decides which one wins. Group numbers are read by position, so a new capturing group
  // shifts those after it; use (?:…) unless the text is wanted. Patterns ending in \z are meant
  // for a window that stops right before the thing judged: LABEL on the text before a document
  // finds "CPF: " only when at most 12 characters, none of them a digit, lie between the word and
  // the end.
  static const std::vector<PatDef> d = {
      {Pat::MASK, Copy::Up, false,
       LR"(CARTAO(?:\(OES\))? DE (?:CR(?:E|\?\?)DITO|D(?:E|\?\?)BITO)|CARTOES DE (?:CR(?:E|\?\?)DITO|D(?:E|\?\?)BITO)|OPERACOES DE CR(?:E|\?\?)DITO|CR(?:E|\?\?)DITO IMOBILIARIO|CR(?:E|\?\?)DITO DIRETO|SOCIEDADE DE CR(?:E|\?\?)DITO|COOPERATIVA DE CR(?:E|\?\?)DITO|CR(?:E|\?\?)DITO AO MICRO|D(?:E|\?\?)BITO IMEDIATO|D(?:E|\?\?)BITO AUTOMATICO|COMPRA CARTAO DEB|CONTRIBUICAO|CAPITALIZACAO)",
       {"CARTAO", "CARTOES", "OPERACOES DE CR", "CREDITO ", "CR??DITO ", "SOCIEDADE DE CR",
        "COOPERATIVA DE CR", "DEBITO ", "D??BITO ", "COMPRA CARTAO", "CONTRIBUICAO",
        "CAPITALIZACAO"}},
      {Pat::C_MARK, Copy::Ex, false,
       LR"(CR(?:E|\?\?)DITOS?\b|ORIGEM(?: DOS?| DO)? RECURSOS?|\bORIGEM\s*:|REMETENTES\b|REMETENTES?\s*:|DEPOSITANTES\b|ENTRADA DOS RECURSOS|ORDENANTES\b)",
       {"CREDITO", "CR??DITO", "ORIGEM", "REMETENTE", "DEPOSITANTES", "ENTRADA DOS", "ORDENANTES"}},
      {Pat::D_MARK, Copy::Ex, false,
       LR"(D(?:E|\?\?)BITOS?\b|DESTINO(?: DOS?| DO)? RECURSOS?|\bDESTINO\s*:|FAVORECIDOS\b|DESTINAT(?:A|\?\?)RIOS\b|BENEFICI(?:A|\?\?)RIOS?\s*:|SA(?:I|\?\?)DA DOS RECURSOS)",
       {"DEBITO", "D??BITO", "DESTIN", "FAVORECIDOS", "BENEFICI", "SAIDA", "SA??DA"}},
      {Pat::STOP, Copy::Ex, false,
       LR"(\bNOTAS?\s*:|POR AMOSTRAGEM|FATOS RELEVANTES|CONCLUIDA A ANALISE|CONHECA O SEU CLIENTE)",
       {"NOTA", "POR AMOSTRAGEM", "FATOS RELEVANTES", "CONCLUIDA A", "CONHECA O"}},
      {Pat::EX, Copy::Ex, false, LR"(\b(COMO|POR|A) EXEMPLO\b|EXEMPLIFICA\w*|\bEXEMPLOS?\s*:)",
       {"COMO EXEMPLO", "POR EXEMPLO", "A EXEMPLO", "EXEMPL"}},
      {Pat::PER, Copy::Ex, false,
       LR"((?:ENTRE|DE|DESDE|NO PERIODO(?: DE| ENTRE)?|PERIODO(?: DE| ENTRE)?)\s*(?:O DIA\s*)?(\d{2}[/.]\d{2}[/.]\d{4})\s*(?:A|E|ATE|-)\s*(\d{2}[/.]\d{2}[/.]\d{4}))",
       {"ENTRE", "DE", "NO PERIODO", "PERIODO"}},
      {Pat::DAY, Copy::Ex, false,
       LR"((?:\bNO DIA|\bDIA|REALIZAD[OA]S? EM|EFETUAD[OA]S? EM|OCORRID[OA]S? EM|DATA(?: DA)? (?:OPERACAO|TRANSACAO|TRANSFERENCIA)\s*:?)\s*(\d{2}[/.]\d{2}[/.]\d{4})|(\d{2}[/.]\d{2}[/.]\d{4})(?=\s*,?\s*(?:AS|A)\s*\d{1,2}\s*[:H]\s*\d{2}))",
       {"NO DIA", "DIA", "REALIZAD", "EFETUAD", "OCORRID", "DATA"}, Lead::Date},
      {Pat::DOC, Copy::Raw, false,
       LR"((?<![0-9])(\d{3}\.\d{3}\.\d{3}/\d{4}-\d{2}|\d{2,3}\.\d{3}\.\d{3}/\d{4}-\d{2}|\d{8,9}/\d{4}-\d{2}|\d{3}\.\d{3}\.\d{3}-\d{2}|\d{9}-\d{2}|\d{14,15}|\d{11})(?![0-9]))",
       {}, Lead::Doc},
      // Boost takes no variable-length look-behind: R$ with 0 to 2 spaces is
      // written as three fixed ones. Matching on the upper-case copy stands
      // for a case-insensitive match that Boost would not give accented
      // letters ("milhões").
      {Pat::MONEY, Copy::Up, false,
       LR"(R\$\s*\d{1,3}(?:[.,]\d{1,3})?\s*(?:MIL|MILHOES|MILHAO)\b|(R\$\s*)?(\d{1,3}(?:\.\d{3})+,\d{2}|\d+,\d{2}|(?:(?<=R\$)|(?<=R\$\s)|(?<=R\$\s\s))\d+\.\d{2})(?![\d%])(?!\s*%))",
       {"R$"}, Lead::Money},
      {Pat::LOC_C, Copy::Ex, false,
       LR"(\bRECEBEU\b|\bRECEBID[OA]S?\b|\bVIA\s+(CPF|CNPJ)|ORIUNDOS? DE|ORIGEM\s*:|REMETENTE\s*:|DEPOSITANTE\s*:|RECEBID[OA]S? DE|PROVENIENTES? DE|- CR(?:E|\?\?)DITO\b|\bDE\s+(CPF|CNPJ)\b)",
       {"RECEB", "VIA", "ORIUNDO", "ORIGEM", "REMETENTE", "DEPOSITANTE", "PROVENIENTE", "- CR", "DE"}},
      {Pat::LOC_D, Copy::Ex, false,
       LR"(\bENVIOU\b|\bTRANSFERIU\b|\bPAGOU\b|\bPARA\s+(CPF|CNPJ)|DESTINAD[OA]S? A|DESTINO\s*:|FAVORECIDO\s*:|BENEFICI(?:A|\?\?)RIO\s*:|ENVIAD[OA]S? (PARA|A)\b|- D(?:E|\?\?)BITO\b|PAGOS? A\b)",
       {"ENVI", "TRANSFERIU", "PAGO", "PARA", "DESTIN", "FAVORECIDO", "BENEFICI", "- D"}},
      {Pat::FORM1, Copy::Raw, false,
       LR"((\d{2}/\d{2}/\d{4})\s+([\d./-]{11,20})\s+([\d./-]{11,20})\s+(R\$\s*[\d.,]+))", {},
       Lead::Date},
      {Pat::FORM2, Copy::Up, false,
       LR"((\d{2}[./]\d{2}[./]\d{4})\s+([A-Za-zÀ-ÿ][A-Za-zÀ-ÿ ]{1,30}?)\s*-\s*(CREDITO|DEBITO)\s+([^\d\n]{2,90}?)\s+(\d{2,3}\.?\d{3}\.?\d{3}(?:/?\d{4}-?\d{2}|-?\d{2}))\s+(\d{1,3}(?:\.\d{3})*,\d{2})(?!\d))",
       {}, Lead::Date},
      {Pat::INSTR, Copy::Ex, false,
       LR"((TRANSFER\w*(?:\(S\))?|TRANSA\w*(?:\(OES\))?|OPERA\w*(?:\(OES\))?|RECEBIMENTOS?|ENVIOS?|PAGAMENTOS?)\s+(?:VIA|POR|EM|DE)\s+(PIX|TED|DOC|BOLETOS?)\b)",
       {"TRANSFER", "TRANSA", "OPERA", "RECEBIMENTO", "ENVIO", "PAGAMENTO"}},
      {Pat::DOC_CAD, Copy::Ex, false,
       LR"((S(?:O|\?\?)CI[OA]S?\b|SOCI[OA]\(S\)|SOCIEDADE|SOCIETARI|ENVOLVID|CONCENTRAD|TERCEIRO|CONTRAPARTE DA|TROCOU RECURSOS|SUSPEITAS DE|QUADRO SOCIAL|QUADRO SOCIETARIO|ADMINISTRADOR|INSCRIT[OA]|REPRESENTANTE|PROCURADOR|CNPJ SOB|FUNDADA|CONSTITUIDA|RAZAO SOCIAL|EMPRESA DOADORA|INTERMEDIARIOS)[^.;]{0,40}\z)",
       {}, Lead::None, {"SOCI", "S??CI", "ENVOLVID", "CONCENTRAD", "TERCEIRO", "CONTRAPARTE DA", "TROCOU RECURSOS", "SUSPEITAS DE", "QUADRO SOCI", "ADMINISTRADOR", "INSCRIT", "REPRESENTANTE", "PROCURADOR", "CNPJ SOB", "FUNDADA", "CONSTITUIDA", "RAZAO SOCIAL", "EMPRESA DOADORA", "INTERMEDIARIOS"}},
      // The gap after the word may hold anything but another amount or the
      // end of a sentence ("renda informada de R$ …" is excluded too).
      {Pat::MONEY_EXCL, Copy::Ex, false,
       LR"((RENDA|CAPITAL|FATURAMENT|RENDIMENT|SALARIO|PATRIMONIO|MEDIO|MEDIA|PRESUMID|INFERID|ESTIMAD|LIMITE|APLICAC|RESGAT|SALDO|VALOR VENAL|AVALIAD)(?:(?!R\$|[.!?]\s)[\s\S]){0,25}\z)",
       {}, Lead::None, {"RENDA", "CAPITAL", "FATURAMENT", "RENDIMENT", "SALARIO", "PATRIMONIO", "MEDI", "PRESUMID", "INFERID", "ESTIMAD", "LIMITE", "APLICAC", "RESGAT", "SALDO", "VALOR VENAL", "AVALIAD"}},
      // Group 2: the phrase after which the amount is read. A dash or colon
      // right between document and "R$" (not one opening the next line)
      // puts the amount after the document.
      {Pat::AFTER_TRIG, Copy::Ex, false,
       LR"(\A(\s*\[[^\]]{0,80}\]\s*\(R\$|\s*,?\s*\(R\$|\s*/\s*R\$|\s*-\s*VALOR|\h*[-–—:]\s*R\$|[\s\S]{0,220}?(VALOR (?:RECEBIDO|ENVIADO)|VALOR DE\s*R\$|NO TOTAL DE|TOTALIZANDO|LAN(?:C|\W{0,2})AMENTO\(S\))))"},
      {Pat::CNT, Copy::Ex, false,
       LR"((?<![\d.,])(\d{1,5})\s*(?:TRANSA|LANCAMENTO|PIX|TED|DOC|TEF|OPERA|DEPOSITO|TRANSFER|PAGAMENTO|SAQUE|BOLETO|REMESSA))",
       {}, Lead::None, {"TRANSA", "TRANSFER", "LANCAMENTO", "PIX", "TED", "DOC", "TEF", "OPERA", "DEPOSITO", "PAGAMENTO", "SAQUE", "BOLETO", "REMESSA"}},
      {Pat::CNT_COL, Copy::Raw, false, LR"(\A[\s\t]+(\d{1,4})[\s\t]+(?=[\d./-]{11,20}|[A-Z]))"},
      {Pat::LABEL, Copy::Up, false, LR"((CPF|CNPJ|DOCUMENTO)[^\d]{0,12}\z)",
       {}, Lead::None, {"CPF", "CNPJ", "DOCUMENTO"}},
      {Pat::DAY_EXCL, Copy::Ex, false,
       LR"((ALERTA|SINALIZ|RECIBO|PROTOCOLO|ENCERRAD|CANCELAD|BLOQUEAD|RELACIONAMENTO|INICIOU|VINCULO|DESDE|FUNDAD|CONSTITUID|ABERTURA|ATUALIZA|NASCID|REPORTAD|COMUNICAD|CADASTR|CLIENTE)[^.]{0,30}\z)",
       {}, Lead::None, {"ALERTA", "SINALIZ", "RECIBO", "PROTOCOLO", "ENCERRAD", "CANCELAD", "BLOQUEAD", "RELACIONAMENTO", "INICIOU", "VINCULO", "DESDE", "FUNDAD", "CONSTITUID", "ABERTURA", "ATUALIZA", "NASCID", "REPORTAD", "COMUNICAD", "CADASTR", "CLIENTE"}},
      {Pat::DATE_END, Copy::Raw, false, LR"((\d{2}/\d{2}/\d{4})\s*\z)"},
      {Pat::NAME_LABEL, Copy::Up, false,
       LR"(\(?\s*(CPF/CNPJ|CPF|CNPJ|DOCUMENTO|DOC)\s*(N[º°O.]*\s*)?:?\s*\z)",
       {}, Lead::None, {"CPF", "CNPJ", "DOC"}},
      {Pat::NAME_AFTER, Copy::Raw, false, LR"(\A\s*\)?\s*\(([^)]{3,80})\))"},

      // Registration data, on the upper-case copy; patterns whose labels
      // ("Obs:") or sentence starts need a capital letter as written run
      // case-insensitively on the copy without accents.
      {Pat::F_RENDA, Copy::Up, false,
       LR"(\bRENDA\s*(INFORMADA(?: PELO CLIENTE)?|INFERIDA|PRESUMIDA|MENSAL|DECLARADA|ESTIMADA|COMPROVADA)?\s*(?:DE|:)?\s*(R\$\s*\d[\d.,]*\d(?:\s*MIL\b)?))",
       {"RENDA"}},
      {Pat::F_PATRIMONIO, Copy::Up, false,
       LR"(\bPATRIMONIO\s*(?:DECLARADO|INFORMADO)?\s*:\s*((?!NAO)[^\n]{2,60}?)(?=\s*\(|\.\s|\s+-\s|\z))",
       {"PATRIMONIO"}},
      {Pat::F_OCUPACAO, Copy::Fold, true,
       LR"(\b(?:PROFISSAO(?:/ATIVIDADE ECONOMICA)?|OCUPACAO|(?:PRINCIPAL )?ATIVIDADE PROFISSIONAL|REGISTRO PROFISSIONAL)(?: DECLARADA| INFORMADA)?\s*:\s*((?!NAO |SEM |SEGUNDO|CONFORME|DE ACORDO|HISTORICO)[A-Z][^\n]{1,89}?)(?=\s*\(|\.\s|\s+-\s|,|\s+(?-i:[A-Z][A-Za-z ]{2,20})(?:\s\d)?\s*:|\z))",
       {"PROFISSAO", "OCUPACAO", "PRINCIPAL ATIVIDADE", "ATIVIDADE PROFISSIONAL",
        "REGISTRO PROFISSIONAL"}},
      {Pat::F_HISTORICO, Copy::Up, false,
       LR"(\bHISTORICO (?:PROFISSIONAL (?:DE|COMO)|COMO)\s+([^,\n]{3,110}?)(?=\s+-\s|(?<!\b[A-Z])\.\s|,|\z))",
       {"HISTORICO"}},
      {Pat::F_IDADE, Copy::Up, false, LR"(\b(?:IDADE\s*:?\s*|TEM\s+)(\d{1,3})\s*ANOS)",
       {"IDADE", "TEM"}},
      {Pat::F_ESTADO_CIVIL, Copy::Up, false,
       LR"(\bESTADO CIVIL(?:\s+DECLARADO)?\s*:?\s*(?!DECLARADO|SEM\b|NAO\b)([A-Z()]{4,30}))",
       {"ESTADO CIVIL"}},
      {Pat::F_NACIONALIDADE, Copy::Up, false,
       LR"(\bNACIONALIDADE\s*:\s*([A-Z ]{3,30}?)(?=\s+-\s|\.|,|\s{2,}|\z))", {"NACIONALIDADE"}},
      {Pat::F_NASC, Copy::Up, false, LR"(\bNASCID[OA] EM\s*(\d{2}/\d{2}/\d{4}))", {"NASCID"}},
      {Pat::F_CIDADE, Copy::Up, false,
       LR"(\bRESIDE(?:NTE)? (?:EM|NA CIDADE DE)\s+([^,.;\n]{3,60}?(?:\s*[/-]\s*[A-Z]{2}|\s*\([A-Z]{2}\))))",
       {"RESIDE"}},
      {Pat::F_PEP, Copy::Up, false,
       LR"(\bPEP(?: OU RELACIONADO)?\s*:\s*(SIM|NAO)\b|\b(NAO )?(?:IDENTIFICADO|CONSTA) COMO PEP\b)",
       {"PEP", "NAO IDENTIFICADO", "NAO CONSTA", "IDENTIFICADO", "CONSTA"}},
      {Pat::F_FANTASIA, Copy::Fold, true,
       LR"(\bNOME FANTASIA\s*:?\s*((?!SEM INFORMA|NAO\s)[A-Z0-9"'][^,\n]{1,79}?)(?=\s+-\s|,|\.\s|\s{2,}|\s+(?-i:[A-Z][A-Za-z ]{2,20})(?:\s\d)?\s*:|\z))",
       {"NOME FANTASIA"}},
      {Pat::F_CNAE, Copy::Fold, true,
       LR"(\bATIVIDADE PRINCIPAL(?: REGISTRADA)?\s*(?:DE|COMO)?\s*:?\s*([A-Z0-9][^\n]{2,139}?)(?=\s+-\s+(?-i:[A-Z][A-Za-z ]{3,20}):|,\s*(?-i:[A-Z][A-Za-z ]{2,25}):|\s+(?-i:[A-Z][A-Za-z ]{2,20})(?:\s\d)?\s*:|\.\s|\s{2,}|\)\s|\z))",
       {"ATIVIDADE PRINCIPAL"}},
      {Pat::F_CNAE_CODE, Copy::Fold, true,
       LR"(\bCNAE\s*:?\s*(\d{7}\s*-\s*[^.\n)]{3,120}?)(?=\)|,\s*(?-i:[A-Z][A-Za-z ]{1,25}):|,\s*(?:FUNDAD|ENDERE|CAPITAL|PORTE|DATA|SITUAC|COM\b|E\b|TENDO|SEU|NOME|CLIENTE)|\.\s|\s{2,}|\z))",
       {"CNAE"}},
      {Pat::F_RAMO, Copy::Up, false, LR"(\b(?:DO|NO) RAMO DE\s+([^,.\n]{3,90}))",
       {"DO RAMO", "NO RAMO"}},
      {Pat::F_CONSTITUICAO, Copy::Up, false,
       LR"(\b(?:FUNDADA|CONSTITUIDA|DATA DE ABERTURA|DATA DE CONSTITUICAO|ABERTA)\s*(?:EM|:)?\s*(\d{2}/\d{2}/\d{4}))",
       {"FUNDADA", "CONSTITUIDA", "DATA DE", "ABERTA"}},
      {Pat::F_SITUACAO, Copy::Up, false,
       LR"(\bSITUACAO(?: CADASTRAL)?\s*:?\s*(ATIVA|INAPTA|BAIXADA|SUSPENSA|NULA)\b)", {"SITUACAO"}},
      {Pat::F_CAPITAL, Copy::Up, false,
       LR"(\bCAPITAL SOCIAL\s*(?:DE|:)?\s*(R\$\s*\d[\d.,]*\d(?:\s*MIL\b)?))", {"CAPITAL SOCIAL"}},
      // The amount ends on a digit: a sentence's final point is not part of it.
      {Pat::F_FATURAMENTO, Copy::Up, false,
       LR"(\b(FATURAMENTO(?: ANUAL| PRESUMIDO| MENSAL| MEDIO| DECLARADO)?\s*(?:DE|:)?)\s*(R\$\s*\d(?:[\d.,]*\d)?(?:\s*(?:MIL|MILHOES|MILHAO)\b)?))",
       {"FATURAMENTO"}},
      {Pat::F_PORTE, Copy::Up, false,
       LR"(\bPORTE\s*(?::|E CLASSIFICADO COMO|DA EMPRESA\s*:?)\s*((?!E ESTA|E\s)[A-Z0-9][^.\n]{2,39}?)(?=\s+-\s|\.|,|\s+E ESTA|\s{2,}|\z))",
       {"PORTE"}},
      {Pat::F_ENDERECO, Copy::Fold, true,
       LR"(\bENDERECO(?: CADASTRADO| COMERCIAL| RESIDENCIAL)?(?:\s*\d)?\s*:\s*((?!NAO)[^\n]{5,200}?)(?=\.\s{1,}(?:[A-Z-]|\z)|\s{2,}|\s+(?:REGIAO|AREA|ENDERECO) (?:CONHECIDA|CONSIDERADA|CADASTRADO FAZ)|\s+-\s+(?-i:[A-Z][A-Za-z ]{2,25}):|\z))",
       {"ENDERECO"}},
      {Pat::F_SEDE, Copy::Up, false,
       LR"(\b(?:LOCALIZADA EM|COM SEDE EM|SEDIADA EM)\s+([^\n]{5,200}?)(?=\s*\.\s|\s*,\s*(?:DO RAMO|ATUA|E FOI|TEM|COM|SENDO|POSSUI)\b|\s{2,}|\z))",
       {"LOCALIZADA", "COM SEDE", "SEDIADA"}},
      {Pat::F_EMAIL, Copy::Up, false,
       LR"((?<![A-Z0-9._%+-])[A-Z0-9._%+-]+@[A-Z0-9-]+(?:\.[A-Z0-9-]+)+\b)", {}, Lead::Email},
      {Pat::F_CLIENTE_DESDE, Copy::Up, false,
       LR"(\bCLIENTE(?: [A-Z ()]{0,60}?)? DESDE\s*:?\s*(\d{2}/\d{2}/\d{4}))", {"CLIENTE"}},
      {Pat::HEADER_END, Copy::Ex, false,
       LR"(CR(?:E|\?\?)DITOS?\b|D(?:E|\?\?)BITOS?\b|MOVIMENT|TRANSACION|PERIODO ANALISADO|ORIGEM D[OE]S? RECURSOS)",
       {"CREDITO", "CR??DITO", "DEBITO", "D??BITO", "MOVIMENT", "TRANSACION", "PERIODO ANALISADO",
        "ORIGEM D"}},
      {Pat::SOC_TRIG, Copy::Up, false,
       LR"(\bSOCIOS\s*:|\bSOCIO\(S\)\s*:?|\bTENDO COMO SOCIO\(?S?\)?\s*:?|\bPOSSUI (?:O|COMO) SOCIO(?: E RESPONSAVEL LEGAL)?\s*:?|\bQUADRO SOCIETARIO\s*(?:COMPOSTO POR|:)|\bSOCIO(?: ADMINISTRADOR)?\s*:)",
       {"SOCIO", "TENDO COMO", "POSSUI O", "POSSUI COMO", "QUADRO SOCIETARIO"}},
      // A sentence that ends (". Nome") ends a partner list.
      {Pat::SOC_GAP_BAD, Copy::Fold, true,
       LR"(ATIVIDADE|PORTE|ENDERECO|SITUACAO|FATURAMENTO|CAPITAL|\bVIA\b|R\$|%|SENDO|CONTA|BANCO|AGENCIA|RAZAO SOCIAL|FANTASIA|DATA|IDADE|RENDA|(?-i:\.\s+[A-Z][a-z])|\d)"},
      {Pat::PART_TRIG, Copy::Up, false,
       LR"((?<!NAO )(?<!NAO POSSUI DADOS DE )\bPARTICIPACAO SOCIETARIA EM\s+\d+\s+EMPRESA|\bFIGURA COMO SOCI[OA](?: ADMINISTRADORA?)? (?:NA|DA|DE) EMPRESA|\bCOMPOE O\(?S?\)? SEGUINTE\(?S?\)? QUADRO|(?<!NAO )\bSOCIO DA\(?S?\)? EMPRESA\(?S?\)?\s*:?)",
       {"PARTICIPACAO", "FIGURA COMO", "COMPOE O", "SOCIO DA"}},
      {Pat::PART_END, Copy::Up, false,
       LR"(INFORMACOES DE|REGISTRO PROFISSIONAL|\bPEP\b|NAO POSSUI|CREDITOS?\s*:|DEBITOS?\s*:|- OS\s+\d|MOVIMENTA|\b(?:VIA|PARA|DE) (?:CPF|CNPJ)\b|\d+,\d+%\s*\()"},
      {Pat::PROC_TRIG, Copy::Up, false,
       LR"(\bOUTORGOU PODERES PARA\s*:?|\bREPRESENTANTE(?: LEGAL)?(?: DO CLIENTE[^,.:]{0,40})?(?:,|:)?|\bRESPONSAVE(?:L|IS) LEGA(?:L|IS)|\bPROCURADOR(?:ES)?\s*:)",
       {"OUTORGOU", "REPRESENTANTE", "RESPONSAVE", "PROCURADOR"}},
      {Pat::PROFILE_AFTER, Copy::Up, false,
       LR"(\A[\s,.\-:)]{0,6}\b(IDADE|ESTADO CIVIL|NASCID|RESIDE|TEM \d+ ANOS|ENDERECO))"},
      {Pat::PROFILE_NEAR, Copy::Up, false,
       LR"(\A[\s,.\-:)]{0,6}[^\n]{0,60}?\b(IDADE|ESTADO CIVIL)\b)"},
      {Pat::CAD_LABEL, Copy::Up, false, LR"((CPF|CNPJ|DOCUMENTO)[^\d]{0,14}\z)",
       {}, Lead::None, {"CPF", "CNPJ", "DOCUMENTO"}},
      {Pat::EMBEDDED, Copy::Up, false,
       LR"((RAZAO SOCIAL|NOME DA INSTITUICAO|NOME EMPRESARIAL|NOME DA EMPRESA|COM NOME DE)\s*:?\s*[^\d\n]{2,90}\z)",
       {}, Lead::None, {"RAZAO SOCIAL", "NOME"}},
      {Pat::EMP_CTX, Copy::Up, false,
       LR"((REGISTRO PROFISSIONAL|HISTORICO COMO|EMPREGADOR|VINCULO EMPREGATICIO|ATIVIDADE PROFISSIONAL|TRABALHA)[^.]{0,120}\z)",
       {}, Lead::None, {"REGISTRO PROFISSIONAL", "HISTORICO COMO", "EMPREGADOR", "VINCULO EMPREGATICIO", "ATIVIDADE PROFISSIONAL", "TRABALHA"}},
      {Pat::HOLDER_OPEN, Copy::Up, false,
       LR"(\A\W*(?:SUSPEITAS?\s*:\s*)?(?:(?:A|O)\s+)?(?:EMPRESA|CLIENTE|TITULAR|INDIVIDUO)\b)"},
      {Pat::HOLDER_TAIL, Copy::Up, false,
       LR"((EMPRESA DO CLIENTE|O TITULAR|A TITULAR|DO TITULAR)\b[^.]{0,60}\z)",
       {}, Lead::None, {"EMPRESA DO CLIENTE", "TITULAR"}},
      {Pat::RAZAO_NAME, Copy::Up, false,
       LR"(RAZAO SOCIAL\s*:?\s*([^\n\-]{3,90}?)\s*(?:\d{11})?\s*(?:-|\z))"},
      // One of the three words before a trigger denies it.
      {Pat::NEGATION, Copy::Up, false,
       LR"(\b(?:NAO|NEM|SEM|NENHUMA?)\b(?:\W+\w+){0,2}\W*\z)",
       {}, Lead::None, {"NAO", "NEM", "SEM", "NENHUM"}},
  };
  return d;
}

// In the images every white space beyond ASCII is the no-break space.
const wchar_t* const kSpace = L"\\t\\n\\x0B\\f\\r \u00A0";

// \s as the page's white space (Boost's misses the no-break space), \h as
// its part within a line; \d, \w
// and \W as the ASCII sets they are, without asking the locale for each
// character: the members inside a bracket, a bracket outside one.
std::wstring expandClasses(const wchar_t* re) {
  // Walks the pattern once, remembering whether it stands inside a bracket, because a class is
  // spliced differently there: "\d{2}" becomes "[0-9]{2}", while "[\d./-]" becomes "[0-9./-]". A
  // nested bracket would change what the set means.
  std::wstring out;
  bool inClass = false;
  for (const wchar_t* p = re; *p; ++p) {
    if (*p == L'\\' && p[1]) {
      std::wstring members;
      switch (p[1]) {
        case L's': members = kSpace; break;
        case L'h': members = L"\\t \u00A0"; break;  // white space within a line
        case L'd': members = L"0-9"; break;
        case L'w': members = L"A-Za-z0-9_"; break;
        case L'W':
          // A negated set cannot be spliced into another set, so inside a bracket \W keeps its
          // empty `members` and passes through as written.
          if (!inClass) members = L"^A-Za-z0-9_";
          break;
      }
      // Escapes without a replacement are copied as a pair. This also carries "\[" and "\]" past
      // the bracket tests below, so an escaped bracket does not switch `inClass`.
      if (members.empty()) {
        out += p[0];
        out += p[1];
      } else {
        out += inClass ? members : L"[" + members + L"]";
      }
      ++p;
      continue;
    }
    if (*p == L'[' && !inClass) {
      inClass = true;
      out += *p;
      // The "^" is taken here so that a "]" right after it is still seen as a leading member and
      // does not close the set.
      if (p[1] == L'^') out += *++p;
      if (p[1] == L']') out += *++p;  // a leading ] is a member
      continue;
    }
    if (*p == L']' && inClass) inClass = false;
    out += *p;
  }
  return out;
}

// One character of the images.
char imageOf(wchar_t c) {
  // Text and patterns both go through this mapping, so a dash or accented letter in a pattern
  // meets the same byte in the text. One character gives exactly one byte, which keeps positions
  // equal. The last value stands for whatever has no byte of its own: two such characters look
  // alike to a regex, so a pattern must not rely on telling them apart.
  if (c < 0x80) return static_cast<char>(c);
  if (isJsSpace(static_cast<char32_t>(c))) return '\xA0';
  if (c <= 0xFF) return static_cast<char>(c);
  if (c == 0x2013) return '\x96';
  if (c == 0x2014) return '\x97';
  return '\x1A';
}

std::string imageOf(std::wstring_view s) {
  // The image has the length of its source, so an offset in it is an offset in the wide string.
  std::string out(s.size(), ' ');
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = imageOf(s[i]);
  return out;
}

// `def` points into the static table of defs(), which is never changed after it is built, so the
// pointer stays good for the life of the program.
struct Compiled {
  boost::regex re;
  const PatDef* def;
};

const std::vector<Compiled>& compiled() {
  // Built once, on first use, and indexed by the number of the Pat. Each Pat below COUNT_ needs a
  // row in defs(): a slot without one keeps a null `def`, which the callers of pat() follow
  // without a test.
  static const std::vector<Compiled> c = [] {
    std::vector<Compiled> out(static_cast<std::size_t>(Pat::COUNT_));
    for (const auto& d : defs()) {
      // The two no_mod flags hold "^" and "$" to the ends of the searched range and keep "." from
      // crossing a newline.
      auto flags = boost::regex::perl | boost::regex::no_mod_m | boost::regex::no_mod_s;
      // In these patterns a part in (?-i:…) becomes case-sensitive again. That is how F_OCUPACAO
      // can stop at a following label such as " Renda:", which must open with a capital, while its
      // own label may be in either case.
      if (d.icase) flags |= boost::regex::icase;
      // Classes are expanded while the pattern is still wide, then the result is turned into
      // bytes; the other way round, the no-break space put in by the expansion would not pass
      // through the mapping.
      out[static_cast<std::size_t>(d.id)] = {boost::regex(imageOf(expandClasses(d.re)), flags), &d};
    }
    return out;
  }();
  return c;
}

const Compiled& pat(Pat p) { return compiled()[static_cast<std::size_t>(p)]; }

using It = std::string::const_iterator;

// `base` must be the start of the whole image, not of the searched window, so that the offsets
// hold for the whole text. Group 1 lands in g[0]. A group that took no part still gets an entry, a
// pair of npos, so the numbering holds: for "DIA 05/03/2021" DAY gives the date in g[0] and npos
// in g[1], its second alternative.
Hit hitOf(const boost::match_results<It>& m, It base) {
  Hit h;
  h.b = m[0].first - base;
  h.e = m[0].second - base;
  for (std::size_t i = 1; i < m.size(); ++i) {
    if (m[i].matched) {
      h.g.emplace_back(m[i].first - base, m[i].second - base);
    } else {
      h.g.emplace_back(npos, npos);
    }
  }
  return h;
}

// Boost gives up on a match whose work grows too large by throwing; the text
// reading treats that as no match rather than failing the whole report.
bool search(It from, It to, boost::match_results<It>& m, const boost::regex& re,
            boost::match_flag_type flags) {
  try {
    return boost::regex_search(from, to, m, re, flags);
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool isAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The same characters as the part before the "@" in F_EMAIL. The two must change together, since
// the walk back from an "@" has to stop exactly where that pattern can start.
bool isEmailChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || isAsciiDigit(c) ||
         c == L'.' || c == L'_' || c == L'%' || c == L'+' || c == L'-';
}

}  // namespace


std::string utf8(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    if (c < 0x80) out += static_cast<char>(c);  // most of a report's text
    else appendUtf8(out, static_cast<char32_t>(c));
  }
  return out;
}

std::wstring wide(std::string_view text) {
  // A character takes at least one byte, so the byte count is room enough; `n` counts the
  // characters written and the string is cut to it at the end.
  std::wstring out(text.size(), L'\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {  // most of a RIF's text
      out[n++] = static_cast<wchar_t>(text[i++]);
      continue;
    }
    char32_t c = nextCodePoint(text, i);
    // One unit per character keeps positions in characters; where wchar_t is
    // 16 bits (Windows) a character beyond the BMP has no unit of its own.
    if constexpr (sizeof(wchar_t) < 4)
      if (c > 0xFFFF) c = 0xFFFD;
    out[n++] = static_cast<wchar_t>(c);
  }
  out.resize(n);
  return out;
}

std::string collapse(std::wstring_view s) { return utf8(collapsed(s)); }

// Joins each run of white space into one space and drops it at both ends: "  A \n B " becomes "A
// B". Positions in the result no longer match those of the source.
std::wstring collapsed(std::wstring_view s) {
  std::wstring out(s.size(), L'\0');
  std::size_t n = 0;
  bool gap = false;
  for (wchar_t c : s) {
    if (isSpace(c)) {
      // White space is only remembered here and written before the next visible character. Before
      // the first one `n` is still 0, so nothing is owed, and a gap at the end is never written.
      gap = n > 0;
      continue;
    }
    if (gap) out[n++] = L' ';
    gap = false;
    out[n++] = c;
  }
  out.resize(n);
  return out;
}

Text::Text(std::string_view text) {
  raw = wide(text);
  // UP keeps the character count, so raw[i] and up[i] are the same character; the loop below and
  // every cut made from a hit depend on it.
  const std::u32string upper = UP(std::u32string(raw.begin(), raw.end()));
  up.assign(upper.begin(), upper.end());
  // Case kept, accents gone: an accented letter becomes the upper-case
  // copy's letter, lowered unless written as a capital.
  fold = raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const wchar_t c = raw[i], u = up[i];
    // Left as written: plain ASCII, and characters for which the upper-case copy has no ASCII
    // letter or sign either.
    if (c < 0x80 || u >= 0x80) continue;
    // The range 0xC0 to 0xDE holds the accented capitals of Latin-1, which stay capital: "É" gives
    // "E". For "é" the upper-case copy also holds "E", and adding 32 makes it "e". A result that
    // is no letter has no case and is taken as it is.
    fold[i] = (c >= 0xC0 && c <= 0xDE) || !(u >= L'A' && u <= L'Z') ? u : static_cast<wchar_t>(u + 32);
  }

  // The cheap pass: for every pattern, the positions where it may start.
  const auto& ds = defs();
  // Two lists per pattern in one vector: the first kCount hold the places where a match may start,
  // the next kCount the places of the words in `needs`. The lists must be in rising order, because
  // mayHold searches them by halves and all() walks them left to right. An empty entry in `all_`
  // means that the pattern has not been run yet.
  starts_.assign(2 * kCount, {});
  all_.assign(kCount, std::nullopt);
  // Shared by all Texts and built with the first one. Filing the words under their first two
  // characters means that a position in the text is compared only with the few words that open
  // with its own pair, not with the whole vocabulary.
  static const auto byPair = [] {
    // Per pair of leading characters: the list to note a place in, and the word.
    std::vector<std::vector<std::pair<std::size_t, std::string_view>>> t(128 * 128);
    for (const auto& d : defs()) {
      const auto id = static_cast<std::size_t>(d.id);
      for (const auto& [list, words] : {std::pair{id, &d.words}, std::pair{kCount + id, &d.needs}}) {
        for (const char* w : *words) {
          const std::string_view sv(w);
          t[(sv[0] & 127) * 128 + (sv[1] & 127)].emplace_back(list, sv);
        }
      }
    }
    return t;
  }();
  std::vector<std::size_t> docRuns, moneyRuns, dates, moneyExtra, emails;
  const std::size_t n = up.size();
  // Whether up[i…] is the shape: '9' a digit, anything else itself.
  const auto shaped = [&](std::size_t i, std::string_view shape) {
    // Needs i <= n, as the subtraction is unsigned; a shape that would run past the end fails here
    // before anything is read.
    if (n - i < shape.size()) return false;
    for (char k : shape) {
      const wchar_t c = up[i++];
      if (k == '9' ? !isAsciiDigit(c) : c != static_cast<wchar_t>(k)) return false;
    }
    return true;
  };
  const auto isDateSep = [&](std::size_t i) { return up[i] == L'/' || up[i] == L'.'; };
  // Digits and points from i, then a comma and two digits.
  const auto reachesCents = [&](std::size_t i) {
    while (i < n && (isAsciiDigit(up[i]) || up[i] == L'.')) ++i;
    // For "1.234,56" the walk from 0 stops at the comma in position 5, and positions 6 and 7 hold
    // the cents. A third digit after them is not refused here; the pattern itself does that.
    return i + 2 < n && up[i] == L',' && isAsciiDigit(up[i + 1]) && isAsciiDigit(up[i + 2]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t c = up[i];
    // Only the first digit of a run counts, as DOC refuses a digit before its match.
    if (isAsciiDigit(c) && (i == 0 || !isAsciiDigit(up[i - 1]))) {
      std::size_t j = i;
      while (j < n && isAsciiDigit(up[j])) ++j;
      const std::size_t len = j - i;
      const wchar_t next = j < n ? up[j] : 0;
      // A coarse test on the first run of digits: "123.456.789-09" passes with a run of 3,
      // ".456.789" after it and then "-"; "12345678/0001-90" passes with a run of 8 before "/".
      // The shapes must cover all alternatives of DOC, while letting too much through costs only a
      // failed try.
      if (((len == 2 || len == 3) && shaped(j, ".999.999") && j + 8 < n &&
           (up[j + 8] == L'/' || up[j + 8] == L'-')) ||
          ((len == 8 || len == 9) && next == L'/') || (len == 9 && next == L'-') || len == 11 ||
          len == 14 || len == 15)
        docRuns.push_back(i);
      if (reachesCents(i)) moneyRuns.push_back(i);
    }
    // Tried at each position, not just where a run of digits begins, since the date patterns do
    // not refuse a digit before the day: in "105/03/2021" the date is noted at position 1.
    if (i + 10 <= n && shaped(i, "99") && isDateSep(i + 2) && shaped(i + 3, "99") &&
        isDateSep(i + 5) && shaped(i + 6, "9999"))
      dates.push_back(i);
    if (c == L'.') {
      // In "12345.678,90" no amount can start at position 0, because at most three digits may
      // stand before a thousands point. The match is "345.678,90", from position 2. Going back
      // from the point notes 4, 3 and 2; all() tries 2 first and its hit covers the others. The
      // start of the run is left out here because `moneyRuns` already has it.
      for (std::size_t k = 1; k <= 3 && k <= i && isAsciiDigit(up[i - k]); ++k) {
        if (i - k > 0 && isAsciiDigit(up[i - k - 1]) && reachesCents(i - k)) moneyExtra.push_back(i - k);
      }
    }
    if (c == L'@') {
      std::size_t s = i;
      while (s > 0 && isEmailChar(up[s - 1])) --s;
      // An "@" with no address character before it gives no start. As "@" itself stops the walk,
      // each start lies after the previous "@" and the list stays in order.
      if (s < i) emails.push_back(s);
    }
    // The pair table covers ASCII only, and the last character of the text has no pair. This
    // `continue` must stay below the digit and "@" tests, which have to see each position.
    if (c >= 128 || i + 1 >= n || up[i + 1] >= 128) continue;
    for (const auto& [id, w] : byPair[c * 128 + up[i + 1]]) {
      if (n - i < w.size()) continue;
      bool same = true;
      // Starts at 2, since being in this slot of the table already proves the first two
      // characters.
      for (std::size_t k = 2; k < w.size() && same; ++k) same = up[i + k] == static_cast<wchar_t>(w[k]);
      auto& v = starts_[id];
      // Two words of one pattern can begin at the same place: LOC_C lists both "DE" and
      // "DEPOSITANTE". The place is noted once.
      if (same && (v.empty() || v.back() != i)) v.push_back(i);
    }
  }
  // The walk back from each point noted its places in falling order, and the merge below needs
  // rising order.
  std::sort(moneyExtra.begin(), moneyExtra.end());
  for (const auto& d : ds) {
    auto& v = starts_[static_cast<std::size_t>(d.id)];
    const std::vector<std::size_t>* extra[2] = {nullptr, nullptr};
    switch (d.lead) {
      case Lead::None: break;
      case Lead::Doc: extra[0] = &docRuns; break;
      case Lead::Date: extra[0] = &dates; break;
      case Lead::Money: extra[0] = &moneyRuns, extra[1] = &moneyExtra; break;
      case Lead::Email: extra[0] = &emails; break;
    }
    // Joins the places found by shape with those found by word, keeping the order and each place
    // once. For "R$ 1.234,56" MONEY gets both the "R" and the "1"; the hit from the "R" covers the
    // other, so the amount is reported once, with its sign.
    for (const auto* e : extra) {
      if (!e) continue;
      std::vector<std::size_t> merged;
      merged.reserve(v.size() + e->size());
      std::merge(v.begin(), v.end(), e->begin(), e->end(), std::back_inserter(merged));
      merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
      v = std::move(merged);
    }
  }

  // These images must exist before the call of all(Pat::MASK) below, which reads the upper-case
  // one.
  rawImage_ = imageOf(raw);
  upImage_ = imageOf(up);
  foldImage_ = imageOf(fold);
  // The examined copy: misleading phrases blanked.
  ex = up;
  // Overwriting with as many blanks keeps the positions. In "CREDITO IMOBILIARIO" the word is part
  // of a product name, and once blanked C_MARK no longer finds it. The index still has the place,
  // having been built on the unmasked copy; the regex then fails there on the masked image. MASK
  // itself must not read Ex, which is not ready at this point.
  for (const Hit& h : all(Pat::MASK)) std::fill(ex.begin() + h.b, ex.begin() + h.e, L' ');
  exImage_ = imageOf(ex);
}

const std::string& Text::imageFor(Pat p) const {
  switch (pat(p).def->copy) {
    case Copy::Raw: return rawImage_;
    case Copy::Up: return upImage_;
    case Copy::Ex: return exImage_;
    case Copy::Fold: return foldImage_;
  }
  return rawImage_;
}

// Cuts from the text as written, whichever copy the positions came from. Positions past the end
// are pulled back and an end before the start gives an empty string, so npos as `e` means up to
// the end. `b` is limited first because the clamp of `e` uses it as its lower bound.
std::string Text::cut(std::size_t b, std::size_t e) const {
  b = std::min(b, raw.size());
  e = std::clamp(e, b, raw.size());
  return utf8(std::wstring_view(raw).substr(b, e - b));
}

// A quick no for a window: false means that no match can lie in [b, e), true only that a search is
// worth making. Patterns with neither `needs` nor a usable word list get true.
bool Text::mayHold(Pat p, std::size_t b, std::size_t e) const {
  const auto& d = *pat(p).def;
  const auto id = static_cast<std::size_t>(p);
  // A pattern's leading words also bound its windows; a leading digit run
  // may start before the window and so does not.
  const std::vector<std::size_t>* at = nullptr;
  if (!d.needs.empty()) {
    at = &starts_[kCount + id];
  } else if (!d.words.empty() && d.lead == Lead::None) {
    at = &starts_[id];
  } else {
    return true;
  }
  // The first noted place at or after `b` decides. A word that starts inside but runs past `e`
  // still counts, which costs at most a search in vain.
  const auto it = std::lower_bound(at->begin(), at->end(), b);
  return it != at->end() && *it < e;
}

// Gives the hits from left to right without overlap. The first call for a pattern does the work
// and stores the result even in this const method; later calls return the same vector. Meant for
// patterns that scansWhole accepts: with neither words nor lead the list of starts is empty, and
// so is the result.
const std::vector<Hit>& Text::all(Pat p) const {
  auto& kept = all_[static_cast<std::size_t>(p)];
  if (kept) return *kept;
  const auto& c = pat(p);
  const std::string& s = imageFor(p);
  auto& out = kept.emplace();
  boost::match_results<It> m;
  std::size_t from = 0;
  for (std::size_t at : starts_[static_cast<std::size_t>(p)]) {
    // A place inside the previous hit is passed over, as a search from left to right would do.
    if (at < from) continue;
    // The match must begin exactly at `at`; without this flag each try could run on through the
    // rest of the text and find a later match out of turn.
    auto flags = boost::match_continuous;
    // Lets \b look at the character before `at`, so that a word beginning in the middle of another
    // is not taken for a whole one. At 0 there is no such character to read.
    if (at > 0) flags |= boost::match_prev_avail;
    if (!search(s.begin() + at, s.end(), m, c.re, flags)) continue;
    out.push_back(hitOf(m, s.begin()));
    // An empty match still moves on by one, so the same place is not used again.
    from = out.back().e > at ? out.back().e : at + 1;
  }
  return out;
}

// The plain way to the same kind of list: searches the whole image from left to right without the
// index and keeps nothing. It therefore also works for patterns that have no words or lead.
std::vector<Hit> plainAll(Pat p, const Text& t) {
  const auto& c = pat(p);
  const std::string& s = t.imageFor(p);
  std::vector<Hit> out;
  boost::match_results<It> m;
  std::size_t from = 0;
  while (from <= s.size()) {
    auto flags = boost::match_default;
    if (from > 0) flags |= boost::match_prev_avail;
    if (!search(s.begin() + from, s.end(), m, c.re, flags)) break;
    out.push_back(hitOf(m, s.begin()));
    // After an empty match the search steps one character ahead; otherwise it would find the same
    // one forever.
    from = out.back().e > out.back().b ? out.back().e : out.back().b + 1;
  }
  return out;
}

// Tells whether the index notes starts for this pattern, and so whether all() can find anything.
// The others are made for windows and go through find or findIn.
bool scansWhole(Pat p) {
  const auto& d = *pat(p).def;
  return !d.words.empty() || d.lead != Lead::None;
}

namespace {

// The first match within [b, e), with positions counted from the start of `s`. The window is the
// whole world to the regex: \z holds at `e`, and a look-ahead sees nothing beyond it. `prevAvail`
// lets \b take account of the character before `b`; without it the window opens as if the text
// began there. A window past the end shrinks to an empty one.
std::optional<Hit> findInImage(Pat p, const std::string& s, std::size_t b, std::size_t e,
                               bool prevAvail) {
  b = std::min(b, s.size());
  e = std::clamp(e, b, s.size());
  boost::match_results<It> m;
  auto flags = boost::match_default;
  if (prevAvail && b > 0) flags |= boost::match_prev_avail;
  if (!search(s.begin() + b, s.begin() + e, m, pat(p).re, flags)) return std::nullopt;
  return hitOf(m, s.begin());
}

}  // namespace

// For a string that does not belong to a Text. The pattern's choice of copy is not applied, so the
// caller must pass the text already in the form the pattern expects, such as upper case without
// accents. The image of the whole string is made anew on each call, whatever the size of the
// window.
std::optional<Hit> findIn(Pat p, const std::wstring& s, std::size_t b, std::size_t e,
                          bool prevAvail) {
  return findInImage(p, imageOf(s), b, e, prevAvail);
}

// The window form for a Text: it picks the copy the pattern reads, and a window without any needed
// word is answered from the index without running the regex.
std::optional<Hit> find(Pat p, const Text& t, std::size_t b, std::size_t e, bool prevAvail) {
  if (!t.mayHold(p, b, e)) return std::nullopt;
  return findInImage(p, t.imageFor(p), b, e, prevAvail);
}

}  // namespace cv::RIFP

/*
 * Builds the custody annex of a report as WordprocessingML: a title, then either a table of the
 * imported files or a sentence saying there are none, then a line with the version and the time.
 * It reads the current project from the shared state S, whose anonymised mode also decides how
 * file names appear.
 */
#include "io/custodyannex.hpp"

#include "core/custody.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "io/docx.hpp"
#include "ui/shell.hpp"

namespace cv {

std::string annexFileName(std::string_view name) {
  if (!S.anon) return std::string(name);
  std::size_t run = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A single dot or dash between digits does not break the run, so "123.456.789-09.pdf" reaches
    // eleven and the whole name is replaced. Other characters start the count again.
    if (c >= '0' && c <= '9') {
      if (++run == 11) return "[omitido]";
    } else if (!((c == '.' || c == '-') && run > 0 && i + 1 < name.size() && name[i + 1] >= '0' &&
                 name[i + 1] <= '9')) {
      run = 0;
    }
  }
  return std::string(name);
}

std::string custodyAnnex(const std::set<std::string>& ids) {
  std::string out = wPText("Cadeia de custódia dos dados", {.b = true, .sz = 24, .keepNext = true, .before = 360});
  std::vector<std::vector<WCell>> rows;
  // Walking the log rather than `ids` gives its order and skips ids it does not hold. With no
  // project open the rows stay empty.
  if (S.P)
    for (const CustEntry& c : S.P->cust)
      if (ids.count(c.id))
        rows.push_back({annexFileName(c.nome), {fmtNum(c.tam), true}, c.sha.empty() ? "não calculado" : c.sha,
                        c.loc + " (UTC " + c.utc + ")"});
  if (rows.empty()) {
    out += wPText("Nenhum dado deste relatório veio de arquivo importado: os registros foram inseridos no mapa "
                  "manualmente.",
                  {.sz = 20});
  } else {
    out += wPText("Arquivos cujos dados aparecem neste relatório, com o resumo SHA-256 calculado na importação. Um "
                  "arquivo com o mesmo resumo é, byte a byte, o arquivo recebido.",
                  {.sz = 20, .keepNext = true});
    out += wTable({"Arquivo", "Tamanho (bytes)", "SHA-256", "Importado em"}, rows, {2300, 1200, 3700, 1900}, 16);
  }
  out += wPText(std::string("Aplicativo: Corvela v") + VERSION + ". Relatório gerado em " +
                    localDateTime(host().epochMs()) + ".",
                {.sz = 20});
  return out;
}

}  // namespace cv

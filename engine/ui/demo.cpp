/*
 * Builds a sample case by making a new project the open one for a while, since makeEnt, makeLink,
 * ents and links work on S.P. Entities come first because the links need their ids; then all are
 * put on a circle, marked visible and moved by the force steps. At the end the project is moved
 * out and the earlier S.P and S.vis are put back.
 */
#include "ui/demo.hpp"

#include <cmath>
#include <numbers>

#include "core/state.hpp"
#include "core/trig.hpp"
#include "layout/force.hpp"

namespace cv {

namespace {
constexpr std::string_view kSrc = "Dados fictícios de demonstração";
// Radius of the starting circle, in map units.
constexpr double kCircle = 220;
constexpr int kForceSteps = 320;
}  // namespace

// S.P and S.vis are borrowed until the last lines, so an early return added in between would leave
// the demo open in place of the user's project.
Project buildDemo() {
  // The demo is built as the open project, so that codes are numbered in it.
  auto previous = std::exchange(S.P, std::make_shared<Project>(newProject("Exemplo — dados fictícios")));
  const Vis previousVis = S.vis;
  auto src = [](std::string_view s, std::string_view note = {}) {
    return [s, note](auto& r) {
      r.src = s;
      r.note = note;
    };
  };
  const std::string maria = "MARIA FICTÍCIA DA SILVA";
  // The id is copied out as a string, so the links below don't depend on a reference into the
  // growing project.
  const std::string p1 = makeEnt("pessoa", maria, {{{"cpf", "11111111111"}, {"apelido", "Mara"}}}, src(kSrc)).id;
  const std::string p2 = makeEnt("pessoa", "JOSÉ EXEMPLO SANTOS", {{{"cpf", "22222222222"}}}, src(kSrc)).id;
  const std::string p3 = makeEnt("pessoa", "PAULO HIPOTÉTICO", {},
                                 src("Citado em depoimento fictício, fls. 33", "Identificação civil pendente.")).id;
  const std::string e1 = makeEnt("empresa", "ALFA COMÉRCIO FICTÍCIO LTDA",
                                 {{{"cnpj", "11111111000111"}, {"cnae", "Comércio varejista"}}},
                                 src("Ficha cadastral fictícia")).id;
  const std::string e2 = makeEnt("empresa", "BETA SERVIÇOS DEMONSTRAÇÃO ME", {{{"cnpj", "22222222000122"}}}, src(kSrc)).id;
  // The account has no label and is described by its fields alone; its holder repeats the name of
  // the first person.
  const std::string c1 = makeEnt("conta", "",
                                 {{{"banco", "Banco Exemplo"}, {"agencia", "0001"}, {"conta", "12345-6"}, {"titular", maria}}},
                                 src("Extrato fictício")).id;
  const std::string t1 = makeEnt("telefone", "(11) 90000-0000", {{{"operadora", "Operadora X"}}}, src(kSrc)).id;
  const std::string k1 = makeEnt("cripto", "bc1qexemplofictício0000000000000000000000", {{{"rede", "Bitcoin"}}}, src(kSrc)).id;
  const std::string v1 = makeEnt("veiculo", "ABC1D23", {{{"modelo", "Sedan prata"}}}, src(kSrc)).id;

  // Gives every line the same `h`; only date and amount differ.
  auto lines = [](std::string_view h, std::initializer_list<std::pair<const char*, double>> tx) {
    std::vector<TxLine> out;
    for (const auto& [d, v] : tx) out.push_back(TxLine{.d = d, .v = v, .h = std::string(h)});
    return out;
  };
  auto link = [](const std::string& a, const std::string& b, std::string_view k, std::string_view g,
                 std::string_view s, const std::function<void(Link&)>& more = {}) {
    // `more` runs last, so it can override the `g` and `src` set for every link.
    makeLink(a, b, k, [&](Link& l) {
      l.g = g;
      l.src = s;
      if (more) more(l);
    });
  };
  link(p1, e1, "socio", "conf", "Ficha cadastral fictícia");
  link(p1, c1, "titular", "conf", "Extrato fictício");
  // The amounts sit in three dated lines, 134700 in total, and `val` is left unset; the links with
  // a single amount below use `val` and `d1` instead.
  link(e1, e2, "transf", "conf", "Extrato fictício, fls. 10-14", [&](Link& l) {
    l.tx = lines("TED", {{"2026-02-03", 45000}, {"2026-02-17", 38500}, {"2026-03-02", 51200}});
  });
  link(e2, p2, "pix", "conf", "Extrato fictício, fls. 15",
       [&](Link& l) { l.tx = lines("PIX", {{"2026-02-05", 12000}, {"2026-03-04", 9800}}); });
  link(p2, p1, "pix", "prov", "Relato de testemunha fictícia, fls. 33", [](Link& l) {
    l.val = 20000;
    l.d1 = "2026-03-06";
    l.note = "Sem comprovante bancário até o momento.";
  });
  link(p2, t1, "uso", "conf", "Cadastro da operadora (fictício)");
  link(p3, t1, "ligacao", "poss", "Agenda de contatos (fictício)", [](Link& l) { l.cnt = 14; });
  link(p2, k1, "cripto", "pend", "Informação a confirmar com a exchange", [](Link& l) {
    l.val = 15000;
    l.d1 = "2026-03-10";
  });
  link(p3, v1, "uso", "coinc", "Mesmo bairro — sem outro elemento");

  // Every entity and link counts as visible for the force steps; they start
  // on a circle, the first at the right, then towards growing y.
  S.vis = Vis{};
  // The pointers are used through the loop, so no entity may be added after this call.
  const auto all = ents();
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Nine entities stand 40 degrees apart: the first at (220, 0), the second near (168.5, 141.4).
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(all.size());
    all[i]->x = kCircle * cosine(a);
    all[i]->y = kCircle * sine(a);
    S.vis.E.insert(all[i]->id);
    ids.push_back(all[i]->id);
  }
  for (const Link* l : links()) S.vis.L.insert(l->id);
  forceTicks(ids, kForceSteps);

  // Moved out before S.P is replaced, because that assignment lets go of the demo project.
  Project demo = std::move(*S.P);
  S.P = std::move(previous);
  S.vis = previousVis;
  return demo;
}

}  // namespace cv

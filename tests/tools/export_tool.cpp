// Writes the exports that independent readers check (tests/tools/check_exports.sh):
// the map's Word report for a plain, an anonymised, a hostile, an empty
// project and one with 3,500 lines, and an SVG with a photo. The host
// rasterises into a real PNG of the size asked; its size goes beside each
// report as NAME.png-size ("W H").
//   corvela_export_files FOLDER
#include <fstream>
#include <iostream>

#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/export.hpp"
#include "io/mapreport.hpp"
#include "io/projectfile.hpp"
#include "png_fixture.hpp"
#include "view/render.hpp"

namespace {

using namespace cv;

FakeHost fake;
std::string folder;

void fresh(std::string name) {
  S = State{};
  S.P = std::make_shared<Project>(newProject(name));
  S.filters = defFilters();
  flowsDirty();
}

std::string place(std::string_view type, std::string_view label, double x, double y) {
  return makeEnt(type, label, {}, [&](Entity& e) {
           e.x = x;
           e.y = y;
         }).id;
}

void write(const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

void report(const std::string& name) {
  renderAll();
  const std::size_t before = fake.downloads.size();
  exportDOCX(false);
  fake.settle();
  if (fake.downloads.size() == before) throw std::runtime_error("nada exportado: " + name);
  write(name + ".docx", fake.downloads.back().bytes);
  write(name + ".png-size", std::to_string(fake.pngAsks.back().w) + " " + std::to_string(fake.pngAsks.back().h));
}

void plain(bool anon) {
  fresh("Operação Ágata");
  const auto a = place("pessoa", "José da Silva", 0, 0), b = place("empresa", "Beta Comércio Ltda", 260, 40);
  S.P->ents.find(a)->f.set("cpf", "52998224725");
  S.P->ents.find(a)->f.set("pep", "sim");
  S.P->ents.find(a)->src = "Ofício 12/2025";
  makeLink(a, b, "pix", [](Link& l) {
    l.val = 1234.56;
    l.g = "pend";
    l.note = "Conferir extrato.";
  });
  S.anon = anon;
  report(anon ? "anonimizado" : "simples");
}

void hostile() {
  const std::string bad = std::string("<&]]>\"'\x01\x0b\xED\xA0\x80\xEF\xBF\xBF\xC3", 15);
  fresh("***");
  const auto a = place("pessoa", "Nome " + bad, 0, 0), b = place("empresa", bad, 200, 100);
  S.P->ents.find(a)->note = std::string(100000, 'x');
  S.P->ents.find(b)->src = bad;
  makeLink(a, b, "ted", [&](Link& l) {
    l.g = "coinc";
    l.note = bad;
    l.d1 = "não é data";
    l.tx = {TxLine{.d = "31/02/abc", .v = 10, .h = bad, .q = bad}};
  });
  makeLink(a, a, "outro");
  makeLink(a, "sumida", "outro");
  report("hostil");
}

void lines() {
  fresh("Lançamentos");
  const auto a = place("conta", "Conta A", 0, 0), b = place("conta", "Conta B", 300, 0);
  makeLink(a, b, "pix", [](Link& l) {
    for (int i = 0; i < 3500; ++i) l.tx.push_back(TxLine{.d = "2024-01-15", .v = 10.0 + i, .h = "extrato"});
  });
  report("lancamentos");
}

void svgWithPhoto() {
  fresh("Operação Ágata");
  place("pessoa", "José da Silva", 0, 0);
  makeEnt("pessoa", "Maria Foto", {}, [](Entity& e) {
    e.x = 200;
    e.y = 0;
    e.photo = "data:image/png;base64," + b64(test::solidPng(16, 16));
  });
  renderAll();
  write("mapa.svg", buildSVG(false).svg);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: corvela_export_files PASTA\n";
    return 2;
  }
  folder = argv[1];
  setHost(&fake);
  fake.sizes["svg"] = {1000, 700, 0, 0};
  fake.onSvgToPng = [](std::string_view, int w, int h) { return Reply{true, test::solidPng(w, h), {}}; };
  plain(false);
  plain(true);
  hostile();
  fresh("");
  report("vazio");
  lines();
  svgWithPhoto();
  S = State{};
  setHost(nullptr);
  return 0;
}

// corvela-rif FILE…: reads the tables of a RIF and prints, as JSON, what the
// reader makes of them: each file's table, the holders by indexer and, for
// each communication, the money flows and registration data of its text.
// For checking a reading by hand.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "core/json.hpp"
#include "core/values.hpp"
#include "rif/cadastro.hpp"
#include "rif/extract.hpp"
#include "rif/tables.hpp"

namespace {

using namespace cv;
using namespace cv::RIFP;

// Empty text prints as JSON null, so a field passed through here never shows as "".
json::value textOrNull(const std::string& s) { return s.empty() ? json::value(nullptr) : json::value(s); }

// One data row keyed by the header names of its table. "_line" is written last, so it would
// replace a column of the same name, and a header name that occurs twice gives one key.
json::object recordJson(const Table& t, const Record& r) {
  json::object o;
  for (const auto& h : t.header) o[h] = r.get(h);
  o["_line"] = r.line;
  return o;
}

json::object tableJson(const std::string& file, const Decoded& d, const TableRead& read) {
  json::object o;
  o["file"] = file;
  o["decodedAs"] = textOrNull(d.as);
  o["bomRemoved"] = d.bomRemoved;
  // The decoder's reason takes precedence. main does not call tableOf on a text that decoding
  // refused, so the reader's own reason matters only when decoding passed.
  const std::string refused = d.refused.empty() ? read.refused : d.refused;
  o["refused"] = textOrNull(refused);
  // Without a table the object ends here with a null kind, and every key from "header" on is left
  // out. Whoever reads the output has to check kind before looking for rows.
  if (!read.table) {
    o["kind"] = nullptr;
    return o;
  }
  const Table& t = *read.table;
  o["kind"] = t.kind;
  json::array header, lines, legend, discarded, data, missing;
  for (const auto& h : t.header) header.push_back(json::value(h));
  for (const auto& r : t.data) {
    lines.push_back(r.line);
    data.push_back(recordJson(t, r));
  }
  for (const auto& l : t.legend) legend.push_back({{"seg", l.seg}, {"name", l.name}, {"text", l.text}});
  for (const auto& x : t.discarded) discarded.push_back({{"line", x.line}, {"text", x.text}});
  for (const auto& m : t.missing) missing.push_back(json::value(m));
  json::object legendMapJson;
  // The same legend rows as legendMap groups them, by segment and then by letter. Printed beside
  // the flat list, so that the grouping can be compared with what was read.
  for (const auto& [seg, e] : legendMap(t.legend)) {
    json::object f;
    for (const auto& [letter, meaning] : e.f) f[letter] = meaning;
    legendMapJson[seg] = json::object{{"name", e.name}, {"f", std::move(f)}};
  }
  o["header"] = std::move(header);
  o["missing"] = std::move(missing);
  o["dataRows"] = t.data.size();
  o["dataLines"] = std::move(lines);
  o["legend"] = std::move(legend);
  o["discarded"] = std::move(discarded);
  o["legendMap"] = std::move(legendMapJson);
  o["data"] = std::move(data);
  return o;
}

json::object itemJson(const Item& it) {
  json::object o;
  o["kind"] = it.kind;
  // The kind decides which keys exist: "direct" items carry both ends, all others a single
  // counterparty with doc and name.
  if (it.kind == "direct") {
    o["from"] = it.from;
    o["to"] = it.to;
  } else {
    o["doc"] = it.doc;
    o["name"] = it.name;
  }
  o["v"] = it.v;
  // An unset n prints as null, which keeps it apart from a count of 0.
  o["n"] = it.n ? json::value(*it.n) : json::value(nullptr);
  o["d"] = textOrNull(it.d);
  o["d2"] = textOrNull(it.d2);
  o["dp"] = it.dp;
  o["ins"] = textOrNull(it.ins);
  o["insq"] = textOrNull(it.insq);
  o["mode"] = textOrNull(it.mode);
  o["qs"] = textOrNull(it.qs);
  o["trecho"] = it.trecho;
  o["note"] = textOrNull(it.note);
  return o;
}

json::object cadastroJson(const Cadastro& c) {
  json::array facts, rels;
  for (const Fact& f : c.facts) {
    facts.push_back({{"doc", f.doc}, {"key", f.key}, {"val", f.val}, {"mismatch", f.mismatch},
                     {"s", f.s}, {"trecho", f.trecho}});
  }
  for (const Relation& r : c.rels) {
    json::object o{{"a", r.a}, {"b", r.b}, {"k", r.k}, {"lab", r.lab}};
    // Unlike the texts that print as null when empty, these two keys are left out altogether.
    if (!r.nameA.empty()) o["nameA"] = r.nameA;
    if (!r.nameB.empty()) o["nameB"] = r.nameB;
    o["trecho"] = r.trecho;
    rels.push_back(std::move(o));
  }
  json::object names;
  for (const auto& [d, n] : c.names) names[d] = n;
  return {{"facts", std::move(facts)}, {"rels", std::move(rels)}, {"names", std::move(names)}};
}

}  // namespace

int main(int argc, char** argv) {
  // The exit code is 2 without arguments and 1 when a file cannot be opened. A refused table still
  // ends with 0 and is reported only in the JSON.
  if (argc < 2) {
    std::cerr << "uso: corvela-rif Comunicacoes.csv Envolvidos.csv Ocorrencias.csv…\n";
    return 2;
  }
  json::array tables;
  std::map<std::string, Table> byKind;  // each kind keeps the last file
  for (int i = 1; i < argc; ++i) {
    // Binary mode hands decode the bytes as they are on disk, with no translation of line ends.
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "não foi possível abrir " << argv[i] << "\n";
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const Decoded d = decode(ss.str());
    const TableRead read = d.refused.empty() ? tableOf(d.text) : TableRead{};
    tables.push_back(tableJson(argv[i], d, read));
    // A file without a table appears under "tables" but feeds nothing below. With two files of
    // kind "com", both are listed there and only the second yields communications.
    if (read.table) byKind[read.table->kind] = *read.table;
  }

  // Holders: persons involved whose role is Titular, by indexer, in file order.
  std::map<std::string, std::vector<std::string>> holders;
  json::object holdersJson;
  // Holders are gathered before any communication is read, because extract and cadastro both need
  // the list for the row's indexer. The order of the files on the command line therefore does not
  // matter across kinds.
  if (byKind.count("env")) {
    for (const Record& r : byKind["env"].data) {
      if (norm(r.get("tipoEnvolvido")) != "TITULAR") continue;
      // Documents are kept in normDoc's form and in row order; a holder that occurs twice under
      // one indexer is listed twice.
      holders[r.get("Indexador")].push_back(normDoc(r.get("cpfCnpjEnvolvido")));
    }
  }
  // This copy is made before the communications loop, whose lookups add empty entries to the map.
  // Indexers come out in string order, so "10" precedes "2".
  for (const auto& [idx, docs] : holders) {
    json::array a;
    for (const auto& d : docs) a.push_back(json::value(d));
    holdersJson[idx] = std::move(a);
  }

  json::array communications;
  if (byKind.count("com")) {
    for (const Record& r : byKind["com"].data) {
      // The lookup creates an empty list for an indexer without holders, so such a communication
      // is still extracted. The reference stays valid while later rows add entries, since std::map
      // does not move its elements.
      const auto& docs = holders[r.get("Indexador")];
      const Extraction x = extract(r, docs);
      json::array h, items, alerts, examples;
      for (const auto& d : docs) h.push_back(json::value(d));
      for (const auto& it : x.items) items.push_back(itemJson(it));
      for (const auto& a : x.alerts) alerts.push_back(json::value(a));
      for (const auto& e : x.examples) examples.push_back({{"doc", e.doc}, {"v", e.v}, {"trecho", e.trecho}});
      communications.push_back({{"Indexador", r.get("Indexador")},
                                 {"idComunicacao", r.get("idComunicacao")},
                                 {"_line", r.line},
                                 {"CodigoSegmento", textOrNull(r.get("CodigoSegmento"))},
                                 {"holders", std::move(h)},
                                 {"items", std::move(items)},
                                 {"alerts", std::move(alerts)},
                                 {"examples", std::move(examples)},
                                 {"cadastro", cadastroJson(cadastro(r, docs))}});
    }
  }
  const json::object out{{"tables", std::move(tables)},
                         {"holdersByIndexer", std::move(holdersJson)},
                         {"communications", std::move(communications)}};
  // Output is written once, at the end, so a file that cannot be opened leaves standard output
  // empty.
  std::cout << stringify(out, 2) << "\n";
  return 0;
}

// Arbitrary bytes as a provider's reply body: each provider's readers, the
// loose JSON reading, the review and the insertion into a project never fail
// badly; what enters the map has non-empty labels, links join two different
// existing entities, and entity fields are texts of the type's own list.
//
// The first byte says which review rows are unticked (bit i: every row whose
// index is i modulo 8); the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ai/client.hpp"
#include "ai/extract.hpp"
#include "core/catalogue.hpp"
#include "core/json.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cv;
  static FakeHost fake;
  setHost(&fake);
  fake.sizes["svg"] = {1000, 800, 0, 0};
  if (size == 0) return 0;
  const unsigned untick = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  const json::value parsed = parseJson(body).value_or(json::value());
  for (std::string_view prov : {"anthropic", "openai", "gemini", "compat"}) {
    (void)readReply(prov, parsed);
    (void)readModels(prov, parsed);
  }
  (void)httpError(500, parsed);

  S = State{};
  S.P = std::make_shared<Project>(newProject("Caso"));
  S.filters = defFilters();
  flowsDirty();
  Entity& known = makeEnt("pessoa", "Ana", {});
  known.f.set("cpf", "52998224725");
  makeEnt("empresa", "Acme Ltda", {});

  std::string error;
  if (const auto v = parseJSONLoose(body, error)) {
    AiReview r = makeReview(readSuggestions(*v), "fonte");
    for (std::size_t i = 0; i < r.ents.size(); ++i) r.ents[i].on = !(untick >> (i % 8) & 1);
    for (std::size_t i = 0; i < r.links.size(); ++i) r.links[i].on = !(untick >> ((i + 3) % 8) & 1);
    aiInsert(r, 2);
  } else if (error.empty()) {
    std::abort();
  }
  for (const Entity* e : ents()) {
    if (e->label.empty()) std::abort();
    for (const auto& [k, v] : e->f.items) {
      bool listed = false;
      for (const FieldDef& fd : typeDef(e->t).f) listed = listed || fd.k == k;
      if (!listed) std::abort();
    }
  }
  for (const Link* l : links())
    if (l->a == l->b || !E(l->a) || !E(l->b)) std::abort();
  S = State{};
  fake.settle();
  return 0;
}

#include "layout/analysis.hpp"

#include "core/state.hpp"
#include "core/values.hpp"

namespace cv {

void mergeInto(std::string_view keep, const std::vector<std::string>& ids) {
  if (!S.P) return;
  Entity* K = S.P->ents.find(keep);
  if (!K) return;
  const std::string kid = K->id;
  for (const std::string& id : ids) {
    if (id == kid) continue;
    Entity* o = S.P->ents.find(id);
    if (!o) continue;
    for (const auto& [k, v] : o->f.items) {
      const std::string* mine = K->f.find(k);
      if (!mine || mine->empty()) K->f.set(k, v);
    }
    if (!o->note.empty()) K->note = K->note.empty() ? o->note : K->note + "\n---\n" + o->note;
    if (!o->src.empty() && K->src.find(o->src) == std::string::npos)
      K->src = K->src.empty() ? o->src : K->src + "; " + o->src;
    if (!K->photo && o->photo) K->photo = o->photo;
    if (norm(o->label) != norm(K->label)) {
      const std::string line = "Também registrado como: " + o->label + " [" + o->code + "]";
      K->note = K->note.empty() ? line : K->note + "\n" + line;
    }
    // A link between the two becomes a loop on K and goes; K's own loops stay.
    S.P->links.eraseIf([&](const std::string&, Link& l) {
      const bool moved = l.a == id || l.b == id;
      if (l.a == id) l.a = kid;
      if (l.b == id) l.b = kid;
      return moved && l.a == kid && l.b == kid;
    });
    S.P->ents.erase(id);
    S.sel.erase("e:" + id);
  }
}

}  // namespace cv

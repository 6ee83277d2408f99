/*
 * Carries edits from bound controls into the selected entity or link. Each event looks the record
 * up again from the key bindInputs left, so no pointer is kept between events. Focus takes a
 * snapshot, input writes the value and asks for a frame, and change writes, records undo, saves
 * and draws everything. Text becomes a value in readBound, is stored by setPath and read back by
 * getPath. The events share the single `bound`, so one edit is under way at a time.
 */
#include "ui/binding.hpp"

#include <optional>

#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "ui/entlist.hpp"
#include "ui/panels.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// Null and the empty text clear; zero and false are values, so a count of 0 is stored as 0 and not
// as null.
bool cleared(const BVal& v) {
  return std::holds_alternative<std::monostate>(v) ||
         (std::holds_alternative<std::string>(v) && std::get<std::string>(v).empty());
}

std::string textOf(const BVal& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<double>(&v)) return numText(*n);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return {};
}

// A flag or null gives no number; a text goes through parseMoney, so it may give none either.
std::optional<double> numOf(const BVal& v) {
  if (const auto* n = std::get_if<double>(&v)) return *n;
  if (const auto* s = std::get_if<std::string>(&v)) return parseMoney(*s);
  return std::nullopt;
}

BVal opt(const std::optional<std::string>& s) { return s ? BVal(*s) : BVal(); }
BVal opt(const std::optional<double>& n) { return n ? BVal(*n) : BVal(); }

// The edit under way: what the controls edit and the project before it.
struct Binding {
  std::string key;  // selection key of the record
  std::optional<Snapshot> before;
  // Set only while a frame is waiting, which is also how liveRefresh knows whether `full` and
  // `node` still describe work to do.
  std::optional<TimerId> frame;
  bool full = false;   // the pending frame redraws the whole map
  std::string node;    // else the one node it redraws
};
Binding bound;

void redrawNode(const std::string& id) {
  if (!renderNodeOnly(id)) return renderAll(true);
  renderEntOne(id);
}

}  // namespace

void setPath(Entity& e, std::string_view path, const BVal& v) {
  const bool clear = cleared(v);
  if (path.starts_with("f.")) {
    // The prefix is cut off: "f.cpf" writes key "cpf". Numbers and flags are stored as text here.
    const std::string_view key = path.substr(2);
    if (clear) {
      e.f.erase(key);
    } else {
      e.f.set(key, textOf(v));
    }
  } else if (path == "label") {
    e.label = clear ? std::string() : textOf(v);
  } else if (path == "src") {
    e.src = clear ? std::string() : textOf(v);
  } else if (path == "note") {
    e.note = clear ? std::string() : textOf(v);
  } else if (path == "pin") {
    // Anything but a true flag unpins, null and texts included.
    const bool* b = std::get_if<bool>(&v);
    e.pin = b && *b;
  }
}

void setPath(Link& l, std::string_view path, const BVal& v) {
  const bool clear = cleared(v);
  if (path == "val") {
    // A text that parseMoney can't read ends as null too, not as the old value.
    l.val = clear ? std::nullopt : numOf(v);
  } else if (path == "cnt") {
    l.cnt = clear ? std::nullopt : numOf(v);
  } else if (path == "d1") {
    l.d1 = clear ? std::nullopt : std::optional(textOf(v));
  } else if (path == "d2") {
    l.d2 = clear ? std::nullopt : std::optional(textOf(v));
  } else if (path == "lab") {
    l.lab = clear ? std::string() : textOf(v);
  } else if (path == "fls") {
    l.fls = clear ? std::string() : textOf(v);
  } else if (path == "src") {
    l.src = clear ? std::string() : textOf(v);
  } else if (path == "note") {
    l.note = clear ? std::string() : textOf(v);
  }
}

BVal getPath(const Entity& e, std::string_view path) {
  if (path.starts_with("f.")) {
    const std::string* v = e.f.find(path.substr(2));
    return v ? BVal(*v) : BVal();
  }
  if (path == "label") return e.label;
  if (path == "src") return e.src;
  if (path == "note") return e.note;
  if (path == "pin") return e.pin;
  return {};
}

BVal getPath(const Link& l, std::string_view path) {
  if (path == "val") return opt(l.val);
  if (path == "cnt") return opt(l.cnt);
  if (path == "d1") return opt(l.d1);
  if (path == "d2") return opt(l.d2);
  if (path == "lab") return l.lab;
  if (path == "fls") return opt(l.fls);
  if (path == "src") return l.src;
  if (path == "note") return l.note;
  return {};
}

// The path "pin" is decided before `k` is looked at; an unknown `k` returns the text unchanged.
BVal readBound(std::string_view path, std::string_view k, std::string_view text) {
  if (path == "pin") return text == "true";
  if (k == "money") return opt(parseMoney(text));
  if (k == "int") {
    const std::string d = digits(text);
    // Without digits the result is null, so the member is cleared instead of becoming 0.
    return d.empty() ? BVal() : BVal(std::strtod(d.c_str(), nullptr));
  }
  if (k == "moneytxt") {
    // A readable amount is stored in its formatted form; other text is kept, only trimmed.
    if (const Money m = parseMoney(text)) return fmtMoney(m);
    return std::string(trimJs(text));
  }
  return std::string(text);
}

void bindInputs(std::string selKey) {
  bound.key = std::move(selKey);
  bound.before.reset();
}

// Requests made before the frame runs are merged: "a" then "a" still draws one node, while "a"
// then "b", or an empty `only`, sets `full`, which stays set until that frame has run.
void liveRefresh(std::string_view only) {
  if (bound.frame) {
    host().cancelFrame(*bound.frame);
  } else {
    bound.full = false;
    bound.node.clear();
  }
  // A frame that must redraw everything keeps doing so; two different nodes
  // in one frame are drawn by a full render too.
  if (only.empty() || (!bound.node.empty() && bound.node != only)) bound.full = true;
  if (!bound.full) bound.node = only;
  bound.frame = host().requestFrame([](double) {
    // Reset before drawing, so a refresh asked for during the render starts a fresh frame instead
    // of cancelling this one.
    bound.frame.reset();
    if (bound.full) {
      renderAll(true);
    } else {
      redrawNode(bound.node);
    }
  });
}

bool bindEvent(const Event& ev) {
  if (ev.b.empty() || !S.P) return false;
  if (ev.type != "focusin" && ev.type != "input" && ev.type != "change") return false;
  const SelObj o = selObj(bound.key);
  if (!o.e && !o.l) return true;  // its record is gone: the edit is dropped
  if (ev.type == "focusin") {
    bound.before = snapOf(*S.P);
    return true;
  }
  const bool money = ev.k == "money" || ev.k == "moneytxt";
  if (ev.type == "input") {
    // A half-typed amount isn't written; the record gets it at the change event.
    if (money) return true;
    const BVal v = readBound(ev.b, ev.k, ev.value);
    if (o.e) {
      setPath(*o.e, ev.b, v);
      // A name, field, note or source only changes the entity's own node.
      liveRefresh(ev.b == "pin" ? std::string_view() : std::string_view(o.e->id));
    } else {
      setPath(*o.l, ev.b, v);
      liveRefresh();
    }
    return true;
  }
  if (!bound.before) bound.before = snapOf(*S.P);
  BVal v = readBound(ev.b, ev.k, ev.value);
  if (const auto* s = std::get_if<std::string>(&v); s && !s->empty()) {
    if (ev.b == "f.cpf") v = fmtCPF(*s);
    if (ev.b == "f.cnpj") v = fmtCNPJ(*s);
  }
  if (o.e) {
    setPath(*o.e, ev.b, v);
  } else {
    setPath(*o.l, ev.b, v);
  }
  Snapshot now = snapOf(*S.P);
  // An edit that ends where it began leaves the JSON equal and adds no undo step, so redo survives
  // as well.
  if (now.json != bound.before->json) {
    pushUndo(std::move(*bound.before));  // empties redo too
    // The state just reached is the start of the next step, so a second change without a new focus
    // gets its own undo.
    bound.before = std::move(now);
  }
  save();
  // The full render below covers whatever the waiting frame would have drawn.
  if (bound.frame) {
    host().cancelFrame(*bound.frame);
    bound.frame.reset();
  }
  renderAll(true);
  // The control shows the value as stored.
  const BVal stored = o.e ? getPath(*o.e, ev.b) : getPath(*o.l, ev.b);
  // These values were reformatted on the way in, so the control's text is replaced. The record
  // pointers in `o` are still used here, so save and renderAll must leave the records in place.
  if (!ev.target.empty() && (money || ev.b == "f.cpf" || ev.b == "f.cnpj")) {
    const auto* n = std::get_if<double>(&stored);
    host().setValue(ev.target, ev.k == "money" ? fmtNum(n ? std::optional(*n) : std::nullopt) : textOf(stored));
  }
  return true;
}

}  // namespace cv

// The fixed vocabulary of the map: entity types, link kinds, the financial
// kinds, evidence grades and arrow directions. Projects store only the keys
// (`t`, `k`, `g`, `arrow`). The order of every table is the order of select
// lists, filters, legends, the by-type layout and exports.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cv {

struct Entity;

// A table of records in catalogue order, looked up by key.
template <class T, std::size_t N>
struct Catalogue {
  std::array<T, N> items;

  // The record of a key, or nullptr when the key is not in the catalogue.
  const T* find(std::string_view key) const {
    for (const T& t : items)
      if (t.id == key) return &t;
    return nullptr;
  }
  bool has(std::string_view key) const { return find(key) != nullptr; }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  static constexpr std::size_t size() { return N; }
};

// One field of an entity type. An empty kind means "id".
struct FieldDef {
  std::string_view k;     // key in the entity's `f`
  std::string_view n;     // caption
  std::string_view kind;  // "", "rif", "money", "flag" or "area"
};

// Every record's `id` is its key in the catalogue.
struct TypeDef {
  std::string_view id;
  std::string_view n;    // display name
  std::string_view c;    // colour, #rrggbb
  std::string_view pre;  // code prefix letter
  std::string_view lab;  // caption of the label
  std::span<const FieldDef> f;
  std::string_view i;  // icon path data, 24 × 24 box, stroked
  // Identity key: the text that says two entities are the same real thing.
  std::optional<std::string> (*key)(const Entity&);
  // Short text drawn under the node's name.
  std::string (*sub)(const Entity&);
};

struct KindDef {
  std::string_view id;
  std::string_view n;
};

struct GradeDef {
  std::string_view id;
  std::string_view n;            // name
  std::string_view d;            // description
  std::string_view dash;         // SVG dash array, empty for solid
  std::string_view live;         // screen colour: the theme's style variable
  std::string_view light, dark;  // that variable's values in the two themes
  std::string_view hex;          // colour in exported files (white background)
};

struct ArrowDef {
  std::string_view id;
  std::string_view n;
};

// A fixed set of keys.
template <std::size_t N>
struct KeySet {
  std::array<std::string_view, N> keys;
  bool has(std::string_view key) const {
    for (auto k : keys)
      if (k == key) return true;
    return false;
  }
};

extern const Catalogue<TypeDef, 12> TYPES;
extern const Catalogue<KindDef, 17> KINDS;
extern const KeySet<8> FIN;
extern const Catalogue<GradeDef, 5> GRADES;
extern const Catalogue<ArrowDef, 4> ARROWS;

// The type record of a key; a key that is not in the catalogue (a later
// version's type, a damaged record) is shown and numbered as `outro`.
const TypeDef& typeDef(std::string_view t);
// The kind's display name; `outro`'s for a kind not in the catalogue.
std::string_view kindName(std::string_view k);
// The grade record; `pend` for a grade not in the catalogue.
const GradeDef& gradeDef(std::string_view g);

// `fwd` for financial kinds and `ligacao`, else `none`.
std::string_view defArrow(std::string_view k);
std::string_view fKind(const FieldDef& fd);
// A value as listed in text: flags read "Sim" / "Não".
std::string fDisplay(const FieldDef& fd, std::string_view value);

}  // namespace cv

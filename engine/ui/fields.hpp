// Entity field widgets shared by the selection panel and the new-entity
// dialog, and the options of a select built from a catalogue. Values are
// escaped here; the caller supplies the binding attribute of each control.
#pragma once

#include <string>
#include <string_view>

#include "core/catalogue.hpp"
#include "core/model.hpp"

namespace cv {

// One field as a caption (class "lbl") around its control. `attr` is the
// binding attribute's name ("data-b" or "data-nf"); its value is "f." plus the
// key for "data-b", the key itself otherwise. The control's id is "iF-" (for
// "data-b") or "nF-" followed by the key.
std::string fieldWidget(const FieldDef& fd, std::string_view value, std::string_view attr);

// A type's fields: the identifying ones in a two-column grid, then the others
// in a collapsible section whose summary counts the ones filled in.
std::string fieldsBlock(std::string_view type, const TextMap& values, std::string_view attr,
                        bool open);

// The options of a catalogue's select, the current key selected.
template <class Cat>
std::string optList(const Cat& cat, std::string_view current) {
  std::string out;
  for (const auto& item : cat) {
    out += "<option value=\"";
    out += item.id;  // catalogue keys are plain lower-case words
    out += '"';
    if (item.id == current) out += " selected";
    out += '>';
    out += item.n;
    out += "</option>";
  }
  return out;
}

}  // namespace cv

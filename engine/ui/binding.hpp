// The selection panel's binding layer: controls carry `data-b` (a dotted path
// into the record they edit) and `data-k` (how their text is read). Typing
// writes into the record at once and redraws the map once per frame; the
// committed change records one undo step, saves and redraws the rest.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "core/model.hpp"
#include "host/Event.hpp"

namespace cv {

// A value written through a path: nothing (null), a text, a number or a flag.
using BVal = std::variant<std::monostate, std::string, double, bool>;

// Entity paths: "label", "src", "note", "pin", "f." + field key. Link paths:
// "val", "cnt", "d1", "d2", "lab", "fls", "src", "note". Null or an empty text
// clears: a field leaves `f`, "val", "cnt", "d1" and "d2" become null, texts
// become empty. An unknown path changes nothing.
void setPath(Entity& e, std::string_view path, const BVal& v);
void setPath(Link& l, std::string_view path, const BVal& v);
// Null when the member is missing.
BVal getPath(const Entity& e, std::string_view path);
BVal getPath(const Link& l, std::string_view path);

// The value of a control's text as its `data-k` reads it.
BVal readBound(std::string_view path, std::string_view k, std::string_view text);

// What the bound controls edit: the entity or link of that id, looked up anew
// at every event ("e:" or "l:" key). Binding a new target forgets the "before"
// state of an edit under way.
void bindInputs(std::string selKey);

// Focus, input and change of a control with `data-b` in the selection panel;
// true when the event was one of theirs.
bool bindEvent(const Event& ev);

// The map redrawn in the next frame without the selection panel; when only
// the drawing of the entity `only` can have changed, just its node.
void liveRefresh(std::string_view only = {});

}  // namespace cv

// A DOM event as the web host hands it over: already normalised, so the engine
// never looks at browser objects.
#pragma once

#include <string>

namespace cv {

struct Event {
  std::string type;    // click, dblclick, input, change, keydown, pointerdown, wheel, resize…
  std::string act;     // data-act of the nearest element that has one
  std::string id;      // data-id of that same element
  std::string target;  // id of the nearest element with an id
  // data-id of the nearest drawn entity (class "n") or link (class "l") the
  // event happened in, if any.
  std::string node, link;
  // data-e and data-l of the nearest element that has them: a row naming an
  // entity or a link.
  std::string e, l;
  std::string b, k;    // data-b and data-k of a form control
  std::string value;   // a control's value ("true"/"false" for check boxes)
  std::string key;     // KeyboardEvent.key
  double x = 0, y = 0;    // client coordinates
  double dx = 0, dy = 0;  // wheel deltas in pixels
  // Box of the element carrying data-act, in client coordinates.
  double left = 0, top = 0, width = 0, height = 0;
  int button = 0, buttons = 0, pointerId = 0, detail = 0;
  bool shift = false, ctrl = false, alt = false, meta = false;
  bool editing = false;  // typed into a text field
};

}  // namespace cv

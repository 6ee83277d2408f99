/*
 * Draws the modal dialog, the toast and the pop-up menu into fixed page elements and keeps their
 * callbacks in S.overlay. overlayEvent takes events first for the menu, then the toast, then an
 * open dialog, and finds the callback by the control's act or index. A dialog ends either through
 * answer, which drops the dismissal callback, or through a plain closeModal, which runs it. There
 * is one of each overlay, so showing another replaces its content and callbacks.
 */
#include "ui/dialogs.hpp"

#include <algorithm>

#include "core/icons.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"

namespace cv {

namespace {

constexpr double kFocusDelayMs = 30;
// Longer than kFocusDelayMs, so the prompt's text is selected after the field has taken the focus.
constexpr double kSelectDelayMs = 40;
constexpr double kMenuMargin = 8;

// Runs a dialog's own answer: the dismissal callback must not run after it.
void answer(const Action& fn) {
  // Otherwise closeModal would report a dismissal first, and a confirmation would give false and
  // then true.
  S.onModalClose = nullptr;
  closeModal();
  // Runs after the close, so an answer that opens another dialog doesn't have it closed again.
  fn();
}

}  // namespace

void modal(const std::string& markup, bool wide, DialogActs acts) {
  host().setHtml("mcard", markup);
  host().setAttr("mcard", "class", wide ? "mcard wide" : "mcard");
  host().removeAttr("modal", "hidden");
  S.overlay.modalOpen = true;
  S.overlay.dlgActs = std::move(acts);
  // A caller that wants input events must set S.overlay.input after this call. S.onModalClose
  // isn't touched here and is also the caller's to set.
  S.overlay.input = nullptr;
  if (S.overlay.focusT) host().clearTimer(*S.overlay.focusT);
  S.overlay.focusT = host().setTimer(kFocusDelayMs, [] {
    S.overlay.focusT.reset();
    // The dialog may have been closed within the delay, as closeModal leaves the timer running.
    if (S.overlay.modalOpen) host().focusFirst("mcard");
  });
}

void closeModal() {
  host().setAttr("modal", "hidden", "");
  host().setHtml("mcard", "");
  S.overlay.modalOpen = false;
  S.overlay.dlgActs.clear();
  S.overlay.input = nullptr;
  S.overlay.promptValue.clear();  // it may have been a password
  if (S.onModalClose) {
    // Taken out before the call, so the callback can open a dialog with its own S.onModalClose and
    // can't be run twice.
    Action fn = std::move(S.onModalClose);
    S.onModalClose = nullptr;
    fn();
  }
  // If the callback opened another dialog, its focus timer fires later and takes the focus back
  // from the stage.
  host().focus("stage");
}

// `done` gets true from the confirm button and false from every other way of closing: the cancel
// button, Escape or a press on the backdrop. Title and label are escaped here, but `textMarkup`
// goes in as it is, so the caller escapes its values.
void confirmDlg(std::string_view title, std::string_view textMarkup, std::function<void(bool)> done,
                std::string_view label, bool danger) {
  std::string m = "<h2>" + esc(title) + "</h2><p>" + std::string(textMarkup) +
                  "</p><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
                  "<button class=\"btn " +
                  (danger ? "danger" : "primary") + "\" data-act=\"dlgYes\" autofocus>" + esc(label) +
                  "</button></div>";
  modal(m, false, {{"dlgYes", [done] { answer([done] { done(true); }); }}, {"dlgNo", [] { closeModal(); }}});
  S.onModalClose = [done] { done(false); };
}

void promptDlg(std::string_view title, std::string_view caption, std::string_view initial,
               std::function<void(std::optional<std::string>)> done, std::string_view label,
               std::string_view type) {
  const bool exact = type == "password";
  std::string m = "<h2>" + esc(title) + "</h2><div class=\"lbl\">" + esc(caption) +
                  "</div><input class=\"field\" id=\"pIn\" data-b=\"prompt\" type=\"" + esc(type) +
                  "\" autocomplete=\"off\" value=\"" + esc(initial) +
                  "\"><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
                  "<button class=\"btn primary\" data-act=\"dlgYes\">" +
                  esc(label) + "</button></div>";
  auto ok = [done, exact] {
    // Read before answer closes the dialog, since closeModal empties promptValue.
    std::string text = exact ? S.overlay.promptValue : std::string(trimJs(S.overlay.promptValue));
    answer([done, text] { done(text); });
  };
  modal(m, false, {{"dlgYes", ok}, {"promptEnter", ok}, {"dlgNo", [] { closeModal(); }}});
  // Set after modal(), so confirming without typing returns the initial text; later input events
  // replace it.
  S.overlay.promptValue = initial;
  S.onModalClose = [done] { done(std::nullopt); };
  host().setTimer(kSelectDelayMs, [] {
    if (S.overlay.modalOpen) host().selectText("pIn");
  });
}

void toast(std::string_view message, std::string_view actionLabel, Action action, double ms) {
  std::string m = "<span>" + esc(message) + "</span>";
  if (!actionLabel.empty()) m += "<button data-act=\"toastAct\">" + esc(actionLabel) + "</button>";
  host().setHtml("toast", m);
  host().removeAttr("toast", "hidden");
  S.overlay.toastAct = std::move(action);
  // The earlier toast's timer would otherwise hide this one too soon.
  if (S.overlay.toastT) host().clearTimer(*S.overlay.toastT);
  S.overlay.toastT = host().setTimer(ms, [] {
    S.overlay.toastT.reset();
    S.overlay.toastAct = nullptr;
    host().setAttr("toast", "hidden", "");
  });
}

void showMenu(double x, double y, std::vector<MenuItem> items) {
  std::string m;
  S.overlay.menu.clear();
  for (auto& it : items) {
    if (it.label == "-") {
      m += "<hr>";
      continue;
    }
    // The button's id is its index among the actions, and separators take none: for A, "-", B the
    // ids are 0 and 1.
    m += "<button data-act=\"menu\" data-id=\"" + std::to_string(S.overlay.menu.size()) + "\"" +
         (it.danger ? " class=\"danger\"" : "") + ">" + (it.icon.empty() ? "" : icon(it.icon)) +
         "<span>" + esc(it.label) + "</span></button>";
    S.overlay.menu.push_back(std::move(it.fn));
  }
  host().setHtml("menu", m);
  // The menu must be shown before it is measured, as a hidden element has no size.
  host().removeAttr("menu", "hidden");
  S.overlay.menuOpen = true;
  const StageSize menu = host().measure("menu");
  const StageSize win = host().windowSize();
  // In a window 1000 wide, a menu 200 wide asked for at x = 900 lands at 792.
  const double left = std::min(x, win.w - menu.w - kMenuMargin);
  const double top = std::min(y, win.h - menu.h - kMenuMargin);
  host().setStyle("menu", "left", numText(left) + "px");
  host().setStyle("menu", "top", numText(top) + "px");
}

void hideMenu() {
  if (!S.overlay.menuOpen) return;
  S.overlay.menuOpen = false;
  S.overlay.menu.clear();
  host().setAttr("menu", "hidden", "");
}

void setBtn(std::string_view id, std::string_view iconName, std::string_view label) {
  std::string m = icon(iconName);
  if (!label.empty()) m += "<span class=\"lb\">" + esc(label) + "</span>";
  host().setHtml(id, m);
}

bool overlayEvent(const Event& ev) {
  if (ev.type == "pointerdown") {
    // Any press outside the menu hides it, before anything else sees the press.
    if (S.overlay.menuOpen && ev.target != "menu") hideMenu();
    // The target is the backdrop itself, not something inside the card, so this press dismisses
    // the dialog.
    if (S.overlay.modalOpen && ev.target == "modal") {
      closeModal();
      return true;
    }
    return false;
  }
  if (ev.type == "click" && ev.act == "menu") {
    const std::size_t i = static_cast<std::size_t>(std::atoi(ev.id.c_str()));
    // An index past the end is swallowed without effect; a negative one turns into a huge value
    // and ends here too.
    if (i >= S.overlay.menu.size()) return true;
    // Copied first, because hideMenu clears the list that holds it.
    Action fn = S.overlay.menu[i];
    hideMenu();
    if (fn) fn();
    return true;
  }
  if (ev.type == "click" && ev.act == "toastAct") {
    Action fn = std::move(S.overlay.toastAct);
    S.overlay.toastAct = nullptr;
    // Timer and toast are cleared before the action runs, so a toast shown by the action keeps its
    // own full time.
    if (S.overlay.toastT) host().clearTimer(*S.overlay.toastT);
    S.overlay.toastT.reset();
    host().setAttr("toast", "hidden", "");
    if (fn) fn();
    return true;
  }
  if (S.overlay.modalOpen) {
    // A field reached before the first one takes the focus keeps it, and
    // what is typed goes where the user put it.
    if (ev.type == "focusin" && S.overlay.focusT) {
      host().clearTimer(*S.overlay.focusT);
      S.overlay.focusT.reset();
    }
    if (ev.type == "input" && ev.b == "prompt") {
      S.overlay.promptValue = ev.value;
      return true;
    }
    if ((ev.type == "input" || ev.type == "change") && !ev.b.empty() && S.overlay.input) {
      auto fn = S.overlay.input;  // the handler may close the dialog
      fn(ev);
      return true;
    }
    std::string act = ev.act;
    // Enter counts as confirming only in the prompt's field, and only a dialog that lists
    // "promptEnter" reacts to it.
    if (ev.type == "keydown" && ev.key == "Enter" && ev.target == "pIn") act = "promptEnter";
    if ((ev.type == "click" && !act.empty()) || act == "promptEnter") {
      for (const auto& [name, fn] : S.overlay.dlgActs) {
        if (name != act) continue;
        Action run = fn;  // the dialog may replace its actions while this runs
        run();
        return true;
      }
    }
  }
  // One press closes one layer: the menu first, the dialog with the next press.
  if (ev.type == "keydown" && ev.key == "Escape") {
    if (S.overlay.menuOpen) {
      hideMenu();
      return true;
    }
    if (S.overlay.modalOpen) {
      closeModal();
      return true;
    }
  }
  return false;
}

}  // namespace cv

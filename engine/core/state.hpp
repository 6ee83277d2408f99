// The application state `S`: one record for the page. The open project, the
// store's connection state, undo and redo, the selection, the view, filters
// and what is visible and drawn. Members that later subsystems need are added
// beside their neighbours here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/idset.hpp"
#include "core/model.hpp"
#include "core/prefs.hpp"
#include "host/Event.hpp"
#include "host/Host.hpp"

namespace cv {

// One stored project in the side list.
struct ProjMeta {
  std::string id, name;
  double updated = 0;
  std::size_t ne = 0, nl = 0;
};

// One state of the open project in the undo or redo stack: the project as JSON
// text without its report members, which are shared, not copied.
struct Snapshot {
  std::string json;
  std::shared_ptr<const RecordMap<RifCom>> rifIdx;
  std::shared_ptr<const std::string> rifReports, rifComs;
};

// Filter settings; `defFilters` makes the defaults.
struct Filters {
  IdSet types, grades, kinds;
  std::optional<double> minVal;      // minimum absolute link value
  std::optional<std::string> from, to;  // date range, YYYY-MM-DD
  bool keepNoDate = true;
  bool hideIsolated = false;
  bool operator==(const Filters&) const = default;
};

// One step of a path: from an entity to the next across a link.
struct Hop {
  std::string from, to, l;
  bool operator==(const Hop&) const = default;
};

// A path shown on the map: its steps, its entity and link ids and its two
// chosen ends.
struct PathShown {
  std::vector<Hop> hops;
  IdSet E, L;
  std::string a, b;
};

// One link of a money path: followed as "out"going or "in"coming money, or an
// ownership link crossed ("tit"), and the hop at which.
struct MoneyLink {
  std::string dir;
  int hop = 0;
};

// What a money path was traced with: the options and the grades the grade
// filter admitted then.
struct MoneyOpt {
  MF mf;
  IdSet grades;
};

// An entity's own position while a money layout has moved it.
using OwnPos = std::pair<std::optional<double>, std::optional<double>>;

// The money path shown. Insertion order of `E`, `L` and `hop` is part of the
// result: it decides ties in the column arrangement and the concentration
// points, and a replaced entry keeps its place.
struct MoneyPath {
  IdSet seeds;  // the targets, in selection order
  MoneyOpt opt;
  IdSet E;                       // every entity reached, targets included
  RecordMap<MoneyLink> L;        // every link used
  RecordMap<int> hop;            // entity id -> column: 0 targets, +h destination, -h origin
  std::vector<std::string> back;  // outgoing flows that arrive back at a target
  std::vector<std::pair<std::string, int>> conc;  // entities receiving 3 or more path flows
  // The entities' own positions while the columns are shown.
  std::optional<std::map<std::string, OwnPos>> saved;
};

// Visible entity and link ids, in project-map order. Every computation of
// visibility makes new sets with a new `gen`: indexes built on the old ones
// are stale.
struct Vis {
  IdSet E, L;
  std::uint64_t gen = 0;
};

// What moving a drawn link needs: its id and ends, and which texts the last
// full render drew on it.
struct DrawnLink {
  std::string id, a, b;
  bool tx = false;  // the main text
  int subs = 0;     // detail texts under it
};

// Drawn map elements by id, in the order drawn: the children of the layers
// "gNodes" and "gLinks" with that data-id. `ld` follows the order of `l`;
// `at` gives, per entity, the positions in `ld` of the drawn links touching it.
struct Els {
  IdSet n, l;
  std::vector<DrawnLink> ld;
  std::unordered_map<std::string, std::vector<std::uint32_t>> at;
};

struct Sim;  // the force simulation (layout/force.hpp)
struct Timeline;  // the timeline's histogram (ui/timeline.hpp)

// A pointer position in window coordinates.
struct WinPt {
  double x = 0, y = 0;
};

// The pointer gesture in progress on the map.
struct Gesture {
  enum Type { Node, Pan, Band, Pinch } type = Pan;
  double sx = 0, sy = 0;  // window position of the press (node, pan)
  // node: the dragged entities, their positions at the press, and whether
  // the drag threshold was passed
  std::vector<std::string> ids;
  std::vector<std::pair<double, double>> start;
  bool moving = false;
  double vx = 0, vy = 0;  // pan: the view's offsets at the press
  bool moved = false;
  // band: map corners of the press and of the last move, and whether the
  // band adds to the selection
  double x0 = 0, y0 = 0;
  std::optional<double> x1, y1;
  bool add = false;
  double d = 0;  // pinch: last distance between the two pointers
};

// The page's overlays: what the controls of the open dialog, the menu and the
// toast do, by their data-act.
struct Overlays {
  bool modalOpen = false;
  std::vector<std::pair<std::string, std::function<void()>>> dlgActs;
  std::string promptValue;  // the prompt's text as typed so far
  // What a dialog does with its own fields' input and change events (those
  // carrying a data-b), when it has any.
  std::function<void(const Event&)> input;
  std::optional<TimerId> focusT;  // the dialog's first field not yet focused
  std::vector<std::function<void()>> menu;  // item i is data-act "menu" data-id i
  bool menuOpen = false;
  std::function<void()> toastAct;
  std::optional<TimerId> toastT;
};

// The entity list's search text and order, as last typed and chosen.
struct EntListUi {
  std::string q;
  std::string sort = "vol";
};

// The ranking of the analysis tab: the measure shown (a key of
// RANK_MEASURES), which the entity list can also sort by and exports carry,
// and whether betweenness and PageRank follow the arrows.
struct RankUi {
  std::string by = "pr";
  bool directed = false;
};

// The filters tab's own state: whether the link-kind section is open, and the
// text field being typed in (a rebuild would take its caret).
struct FiltersUi {
  bool kindsOpen = false;
  std::string typing;
};

// The timeline strip's state: the histogram last built, the brush gesture
// under way, the map redraw it waits for, and play.
struct TimelineUi {
  std::shared_ptr<const Timeline> data;
  bool keep = false;  // the next render reuses `data`: only the date range changed
  // The brush gesture: what the press grabbed, the day under it, the brushed
  // days then, and whether the pointer has moved enough to be a drag.
  struct Drag {
    enum Mode { New, Move, West, East } mode = New;
    double sx = 0;
    int day = 0, from = 0, to = 0;
    bool moved = false;
  };
  std::optional<Drag> drag;
  std::optional<TimerId> frame;  // the map redraw of the brush's last move
  std::string step = "mes";      // play's step: "dia", "semana" or "mes"
  // Play: its next step's timer, and what it last set, so that any other
  // change of the filters, undo or another project stops it.
  bool playing = false;
  std::optional<TimerId> playT;
  const Project* playP = nullptr;
  Filters playF;
  std::optional<IdSet> playFocus;
  std::optional<std::string> playTxF;
  std::optional<int> listed;  // first day of the bar whose lines are listed
};

struct State {
  std::shared_ptr<Project> P;  // the open project, or none (a pending save keeps its own)
  std::vector<ProjMeta> list;
  IdSet sel;                  // "e:" + entity id, "l:" + link id
  View view;
  std::vector<Snapshot> undo, redo;
  Filters filters;
  std::optional<IdSet> focus;  // entity ids of the neighbourhood shown
  int focusN = 0;              // its number of levels
  std::vector<std::string> focusSeeds;  // named at each render, so the mode in force names them
  std::optional<PathShown> path;
  bool anon = false;            // entities show their codes instead of names
  std::optional<std::vector<std::string>> linkMode;  // source ids while linking
  std::map<int, WinPt> pointers;  // pointers down on the map, by pointer id
  std::optional<Gesture> g;
  Vis vis;
  Els els;
  UiPrefs ui;
  bool db = false;              // the project database is open
  std::optional<TimerId> saveT;
  std::optional<TimerId> anim;
  std::shared_ptr<Sim> sim;     // the animated force layout, while it runs
  RecordMap<std::string> memStore;  // id -> project JSON, when there is no database
  // The pending save, while there is one; runs `done` once written.
  std::function<void(const std::function<void()>& done)> saveNow;
  std::optional<MoneyPath> money;
  MF mf;                            // the money options, "cv.mf"
  AiCfg ai;                         // the assistant's settings, "cv.ai"
  std::string aiSessionKey;         // the provider key in use; never stored in clear
  std::optional<std::string> txF;   // transaction filter: a communication key
  std::function<void()> onModalClose;  // runs once when the open dialog is dismissed
  Overlays overlay;
  std::string sideTab = "proj";   // side panel tab shown: "proj" or "ents"
  std::string panelTab = "insp";  // right panel tab shown: "insp", "filt" or "anal"
  EntListUi entList;
  RankUi rank;
  FiltersUi filtUi;
  TimelineUi tl;
  std::optional<std::string> photoFor;  // entity whose photo is being picked
};

extern State S;

// A project being built stands in for the open one (makeEnt, makeLink and
// the layouts work on the open project and what is visible); the open one
// comes back on every way out, an exception included.
class StandIn {
 public:
  explicit StandIn(std::shared_ptr<Project> p) : open_(std::move(S.P)), vis_(std::move(S.vis)) {
    S.P = std::move(p);
    S.vis = Vis{};
  }
  ~StandIn() {
    S.P = std::move(open_);
    S.vis = std::move(vis_);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  std::shared_ptr<Project> open_;
  Vis vis_;
};

}  // namespace cv

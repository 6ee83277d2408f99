// The Project, Entity and Link records (the stored format of a map and the
// body of a project file), the functions that make entities and links, and
// the derived quantities of a link with the per-entity flow index.
//
// Records are plain structs of the members the engine works with. What else a
// stored record holds — members of later versions or of other tools, and
// members stored in a form the typed member can't reproduce — travels in its
// `Rest`, so that a record read and written back unchanged gives the same
// JSON text, byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cv {

// A stored member the engine does not model, as JSON text; or, for a typed
// member whose stored form the typed value can't reproduce (a number where a
// text belongs), that stored form plus the typed value's text when read: the
// stored form is written back for as long as the typed value is unchanged.
struct RawMember {
  std::string key;
  std::string json;
  std::string typed;
};

// The stored order of a record's members and the members kept as text.
// `order` holds one code per member (see model_json.cpp); empty for records
// made here, which are written in their declared member order.
struct Rest {
  std::string order;
  std::vector<RawMember> more;
};

// A small ordered map of a record (an entity's fields, the code counters).
template <class V>
struct SmallMap {
  std::vector<std::pair<std::string, V>> items;

  const V* find(std::string_view key) const {
    for (const auto& [k, v] : items)
      if (k == key) return &v;
    return nullptr;
  }
  V* find(std::string_view key) {
    for (auto& [k, v] : items)
      if (k == key) return &v;
    return nullptr;
  }
  // The value, or an empty one when the key is missing.
  const V& get(std::string_view key) const {
    static const V none{};
    const V* v = find(key);
    return v ? *v : none;
  }
  void set(std::string_view key, V value) {
    if (V* v = find(key)) {
      *v = std::move(value);
    } else {
      items.emplace_back(std::string(key), std::move(value));
    }
  }
  bool erase(std::string_view key) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (it->first == key) {
        items.erase(it);
        return true;
      }
    }
    return false;
  }
  bool empty() const { return items.empty(); }
  std::size_t size() const { return items.size(); }
  bool operator==(const SmallMap&) const = default;
};

using TextMap = SmallMap<std::string>;
using Counters = SmallMap<double>;

// A map of records keyed by id, in insertion order, as the page's objects
// keep them. Records have stable addresses for as long as they are in the map.
template <class T>
class RecordMap {
  struct Node {
    std::string key;
    T rec;
  };

 public:
  RecordMap() = default;
  RecordMap(const RecordMap& o) { *this = o; }
  RecordMap& operator=(const RecordMap& o) {
    if (this == &o) return *this;
    clear();
    for (const auto& n : o.nodes_) insert(n->key, n->rec);
    return *this;
  }
  RecordMap(RecordMap&&) noexcept = default;
  RecordMap& operator=(RecordMap&&) noexcept = default;

  T* find(std::string_view key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->rec;
  }
  const T* find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->rec;
  }
  // Puts the record under the key: at the end, or in the place of the record
  // that already has the key.
  T& insert(std::string key, T rec) {
    auto node = std::make_unique<Node>(Node{std::move(key), std::move(rec)});
    auto [it, added] = index_.emplace(node->key, node.get());
    if (!added) {
      it->second->rec = std::move(node->rec);
      return it->second->rec;
    }
    nodes_.push_back(std::move(node));
    return nodes_.back()->rec;
  }
  bool erase(std::string_view key) {
    return eraseIf([&](const std::string& k, const T&) { return k == key; }) > 0;
  }
  // Removes every record for which pred(key, record) holds; returns how many.
  template <class Pred>
  std::size_t eraseIf(Pred pred) {
    std::size_t kept = 0;
    for (auto& n : nodes_) {
      if (pred(n->key, n->rec)) {
        index_.erase(n->key);
        n.reset();
      } else {
        nodes_[kept++] = std::move(n);
      }
    }
    const std::size_t removed = nodes_.size() - kept;
    nodes_.resize(kept);
    return removed;
  }
  void clear() {
    index_.clear();
    nodes_.clear();
  }
  void reserve(std::size_t n) {
    nodes_.reserve(n);
    index_.reserve(n);
  }
  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  const std::string& keyAt(std::size_t i) const { return nodes_[i]->key; }
  T& at(std::size_t i) { return nodes_[i]->rec; }
  const T& at(std::size_t i) const { return nodes_[i]->rec; }

  template <class Rec, class It>
  struct Iter {
    It it;
    Rec& operator*() const { return (*it)->rec; }
    Rec* operator->() const { return &(*it)->rec; }
    Iter& operator++() {
      ++it;
      return *this;
    }
    bool operator==(const Iter& o) const { return it == o.it; }
  };
  auto begin() { return Iter<T, typename Nodes::iterator>{nodes_.begin()}; }
  auto end() { return Iter<T, typename Nodes::iterator>{nodes_.end()}; }
  auto begin() const { return Iter<const T, typename Nodes::const_iterator>{nodes_.begin()}; }
  auto end() const { return Iter<const T, typename Nodes::const_iterator>{nodes_.end()}; }

 private:
  using Nodes = std::vector<std::unique_ptr<Node>>;
  Nodes nodes_;
  std::unordered_map<std::string_view, Node*> index_;
};

// One dated amount of a link with its origin. Report lines carry "RIF nº" in
// `h`. `v` is read from a number or a numeric text (0 when it doesn't
// convert); `n` from a number or a numeric text, absent when not given.
struct TxLine {
  std::optional<std::string> d;   // date, or first day of the period
  std::optional<std::string> d2;  // last day of the period
  std::optional<std::string> dp;  // date precision: "op", "trecho", "com"
  double v = 0;
  std::optional<double> n;          // number of operations
  std::string h;                    // origin
  std::optional<std::string> q;     // excerpt of the report text
  std::optional<std::string> cd;    // "C" or "D" in the holder's account
  std::optional<std::string> tit;   // holder's entity id
  std::optional<std::string> ins;   // instrument as read
  std::optional<std::string> insq;  // list heading the instrument was read from
  std::string org;                  // custody entry of the file it came from
  Rest rest;
};

struct Entity {
  std::string id;
  std::string t = "outro";
  std::string label;
  TextMap f;
  std::string note;
  std::string src;
  std::optional<double> x, y;
  bool pin = false;
  std::string code;
  std::optional<std::string> photo;  // image data URL
  std::string org;  // custody entries of the files it came from, space-separated
  Rest rest;
};

struct Link {
  std::string id;
  std::string a, b;
  std::string k = "outro";
  std::string arrow = "none";
  std::string g = "conf";
  std::optional<double> val;
  std::optional<double> cnt;
  std::optional<std::string> d1, d2;
  std::string lab;
  std::string src;
  std::string note;
  std::vector<TxLine> tx;
  std::optional<std::string> fls;  // pages of the case file
  std::string org;  // custody entries of the files it came from, space-separated
  Rest rest;
};

// One occurrence cited by a report communication.
struct Oco {
  std::string id;
  std::string t;
  Rest rest;
};

// One report communication of `rifIdx`. Its other members travel in `rest`.
struct RifCom {
  std::vector<Oco> ocos;
  Rest rest;
};

// One entry of the custody log: a file received and what its import made.
struct CustEntry {
  std::string id;
  std::string k;     // kind, a key of CUST_KINDS
  std::string nome;  // file name
  double tam = 0;    // size in bytes
  std::string sha;   // SHA-256 in lower-case hex; empty when it could not be computed
  std::string utc;   // import instant, "YYYY-MM-DDTHH:MM:SSZ"
  std::string loc;   // the same in local time, "DD/MM/AAAA HH:MM:SS"
  std::string ver;   // the application's version
  std::string fls;   // source typed by the user
  double en = 0;     // entities made
  double ee = 0;     // entities that existed and were matched
  double vl = 0;     // links made
  double ln = 0;     // lines added
  double rp = 0;     // repeated lines ignored
  std::optional<std::string> dup;  // earlier entry of a file with the same SHA-256
  Rest rest;
};

struct View {
  double x = 0, y = 0, k = 1;
  bool operator==(const View&) const = default;
};

struct Project {
  std::string id;
  std::string name;
  double created = 0;
  double updated = 0;
  Counters seq;  // code prefix -> last number issued
  RecordMap<Entity> ents;
  RecordMap<Link> links;
  std::optional<View> view;  // none until the project is first shown
  std::string fmt = "corvela";
  double v = 1;
  // The imported reports: communication key ("RIF nº/indexer") ->
  // communication, the last import summaries and the communications already
  // imported (as stored JSON). They hold the reports' full texts and never
  // change in place after an import, so copies of the project and undo
  // snapshots share them instead of copying.
  std::shared_ptr<const RecordMap<RifCom>> rifIdx;
  std::shared_ptr<const std::string> rifReports, rifComs;
  // The Word reports' header (case data, signatory, addressee) as stored
  // JSON: whatever the user or another version wrote there is kept.
  std::optional<std::string> rel;
  // The custody log: every file imported, in import order.
  std::vector<CustEntry> cust;
  Rest rest;
};

// --- Stored form ---------------------------------------------------------------

// Reads a Project record from JSON text. Missing members take their defaults,
// members of the wrong type are read as the page reads them and kept as
// written; nullopt only when the text is not a JSON object.
std::optional<Project> loadProject(std::string_view json);
// The record as JSON text, as the page's JSON.stringify writes it.
std::string saveProject(const Project& p);
void saveProjectTo(std::string& out, const Project& p);
// The record without `rifIdx`, `rifReports` and `rifComs`: an undo snapshot.
std::string saveProjectLight(const Project& p);

// --- The open project ------------------------------------------------------------

Project newProject(std::string_view name = {});
std::vector<Entity*> ents();
std::vector<Link*> links();
Entity* E(std::string_view id);
Link* Lk(std::string_view id);

std::string nextCode(std::string_view t);
std::optional<std::string> entKey(const Entity& e);
std::string entName(const Entity* e);
std::string entSub(const Entity& e);

// Makes an entity in the open project. `extra` sets further members (source,
// note, position, photo…) before the record is put into `ents`.
Entity& makeEnt(std::string_view t, std::string_view label, const TextMap& fields = {},
                const std::function<void(Entity&)>& extra = {});
Link& makeLink(std::string_view a, std::string_view b, std::string_view k = "outro",
               const std::function<void(Link&)>& extra = {});

// --- Derived values of a link ------------------------------------------------------

// Communication key of a report line: report number "/" indexer.
std::optional<std::string> txKey(const TxLine& t);
// Whether a line passes the transaction filter `S.txF`.
bool inTxF(const TxLine& t);
// The link's lines under the transaction filter.
std::vector<const TxLine*> LTX(const Link& l);
std::optional<double> linkVal(const Link& l);
std::optional<double> txN(const TxLine& t);
std::optional<double> linkCnt(const Link& l);
std::optional<double> linkCntMin(const Link& l);
std::pair<std::optional<std::string>, std::optional<std::string>> linkDates(const Link& l);
// The first and last date of a link as the date filter reads it: its lines'
// dates, or without lines its own; both empty when undated. Views into the
// link.
struct DateSpan {
  std::string_view first, last;
};
DateSpan linkSpan(const Link& l);
// Money direction (from, to); none for `both` and `none`.
std::optional<std::pair<std::string, std::string>> flowDir(const Link& l);
// The money's origin and destination as flowDir gives them, and the link's
// ends as drawn where it gives none. Views into the link.
std::pair<std::string_view, std::string_view> flowEnds(const Link& l);

struct Flow {
  double inV = 0, outV = 0, inN = 0, outN = 0, deg = 0;
};
struct FlowIx {
  std::unordered_map<std::string, Flow> all, vis;
  std::optional<std::string> txF;  // the filter it was built with
  std::uint64_t visGen = 0;        // the visible-link set it was built with
};

void flowsDirty();
FlowIx buildFlowIx();
Flow flows(std::string_view id, bool visibleOnly = false);

}  // namespace cv

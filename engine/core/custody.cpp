/*
 * Runs an import between two snapshots of the open project, then writes what it changed into the
 * log and onto the items. Hashes of the entities and links are taken before the change and
 * compared after it; what differs is counted and gets the new entries' ids in its org text. The
 * entries are appended last, so their ids are worked out beforehand from the highest one in the
 * log. The lookups go the other way, from an id to its entry and to the items that carry it.
 */
#include "core/custody.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/state.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

// Fields folded into one hash without building a text: the fingerprints of
// a large map are taken twice per import.
struct Fold {
  std::size_t h = 0;
  Fold& mix(std::size_t v) {
    // The running hash goes into each step, so the same values in another order give another
    // result.
    h ^= v + 0x9e3779b9 + (h << 6) + (h >> 2);
    return *this;
  }
  Fold& text(std::string_view s) { return mix(std::hash<std::string_view>{}(s)); }
  // The leading 1 or 0 keeps a missing value apart from one that is present but empty or zero.
  Fold& maybe(const std::optional<std::string>& s) { return s ? mix(1).text(*s) : mix(0); }
  Fold& maybe(const std::optional<double>& v) { return v ? mix(1).mix(std::hash<double>{}(*v)) : mix(0); }
};

// What an import may change of an entity or a link, positions aside (a
// layout after the import moves entities it did not enrich).
std::size_t fingerprint(const Entity& e) {
  Fold f;
  f.text(e.t).text(e.label).text(e.note).text(e.src).text(e.code).maybe(e.photo);
  for (const auto& [k, v] : e.f.items) f.text(k).text(v);
  return f.h;
}

// The transaction lines are not hashed here; withCustody follows them by their number, kept in
// LinkBefore.
std::size_t fingerprint(const Link& l) {
  Fold f;
  f.text(l.a).text(l.b).text(l.k).text(l.arrow).text(l.g).maybe(l.val).maybe(l.cnt).maybe(l.d1).maybe(l.d2);
  f.text(l.lab).text(l.src).text(l.note).maybe(l.fls);
  return f.h;
}

struct LinkBefore {
  std::size_t fp = 0, lines = 0;
};

// Takes the highest number after "c" and adds one, comparing numbers rather than text: c9 and c10
// give c11, and an empty log gives c1.
std::string nextCustId() {
  long long top = 0;
  for (const CustEntry& c : S.P->cust)
    if (c.id.size() > 1 && c.id[0] == 'c') top = std::max(top, std::atoll(c.id.c_str() + 1));
  return "c" + std::to_string(top + 1);
}

}  // namespace

std::string localDateTime(double ms) {
  const CivilTime t = localTime(ms);
  return pad2(t.day) + "/" + pad2(t.month) + "/" + std::to_string(t.year) + " " + pad2(t.hour) + ":" +
         pad2(t.minute) + ":" + pad2(t.second);
}

// An unknown key comes back as it is, as a view of the caller's own text.
std::string_view custKindText(std::string_view key) {
  for (const CustKind& k : CUST_KINDS)
    if (key == k.key) return k.text;
  return key;
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // A plain char may be negative, and shifting it would index outside kHex. Byte 0xA7 gives
    // "a7".
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string shortHash(std::string_view sha) {
  return sha.empty() ? std::string("não calculado") : std::string(sha.substr(0, 12)) + "…";
}

std::string originText(const CustEntry& c) {
  return "Origem: " + c.nome + " (SHA-256 " + shortHash(c.sha) + "), importado em " + c.loc;
}

CustEntry& logCustody(std::string_view kind, const Received& file, std::string_view fls,
                      const CustCounts& counts) {
  CustEntry c;
  c.id = nextCustId();
  c.k = kind;
  c.nome = file.name;
  c.tam = file.size;
  c.sha = file.sha;
  // One reading of the clock serves both texts, so the UTC and local times name the same instant.
  const double now = host().epochMs();
  c.utc = isoUtc(now);
  c.loc = localDateTime(now);
  c.ver = VERSION;
  c.fls = fls;
  c.en = counts.en;
  c.ee = counts.ee;
  c.vl = counts.vl;
  c.ln = counts.ln;
  c.rp = counts.rp;
  // The new entry is not in the log yet, so it cannot match itself, and the first match is the
  // earliest one logged. Without the test for an empty hash, files that could not be hashed would
  // count as copies of each other.
  if (!c.sha.empty())
    for (const CustEntry& old : S.P->cust)
      if (old.sha == c.sha) {
        c.dup = old.id;
        break;
      }
  S.P->cust.push_back(std::move(c));
  return S.P->cust.back();
}

void withCustody(std::string_view kind, const std::vector<Received>& files, std::string_view fls,
                 const std::function<void(CustCounts&)>& change) {
  Project& p = *S.P;
  std::unordered_map<std::string_view, std::size_t> entsBefore;
  entsBefore.reserve(p.ents.size());
  for (const Entity& e : p.ents) entsBefore.emplace(e.id, fingerprint(e));
  std::unordered_map<std::string_view, LinkBefore> linksBefore;
  linksBefore.reserve(p.links.size());
  for (const Link& l : p.links) linksBefore.emplace(l.id, LinkBefore{fingerprint(l), l.tx.size()});

  CustCounts counts;
  change(counts);

  // The entries' ids, known before they are logged: the items name them all.
  std::string ids;
  {
    // With c7 as the highest id and two files, ids becomes "c8 c9". logCustody later gives the
    // same ids, provided nothing is logged in between.
    std::string next = nextCustId();
    long long n = std::atoll(next.c_str() + 1);
    for (std::size_t i = 0; i < files.size(); ++i) ids += (i ? " c" : "c") + std::to_string(n + static_cast<long long>(i));
  }
  std::unordered_map<std::string_view, bool> joined;  // endpoints of stamped links
  for (Link& l : p.links) {
    auto was = linksBefore.find(l.id);
    // Lines from this index on are new. The minimum covers a change that left fewer lines than
    // before, where the subtraction below would otherwise wrap around.
    const std::size_t from = was == linksBefore.end() ? 0 : std::min(was->second.lines, l.tx.size());
    const bool fresh = was == linksBefore.end();
    const bool grown = l.tx.size() > from;
    if (!fresh && !grown && was->second.fp == fingerprint(l)) continue;
    for (std::size_t i = from; i < l.tx.size(); ++i)
      if (l.tx[i].org.empty()) l.tx[i].org = ids;
    counts.ln += static_cast<double>(l.tx.size() - from);
    // A link that was merely enriched is stamped too, but vl counts new links alone.
    counts.vl += fresh;
    addOrg(l.org, ids);
    joined[l.a] = joined[l.b] = true;
  }
  for (Entity& e : p.ents) {
    auto was = entsBefore.find(e.id);
    // Tested first, so a new entity that is also the end of a stamped link counts as new, not as
    // enriched.
    if (was == entsBefore.end()) {
      ++counts.en;
    } else if (was->second != fingerprint(e) || joined.count(e.id)) {
      ++counts.ee;
    } else {
      continue;
    }
    addOrg(e.org, ids);
  }
  // Every entry of a group of files records the totals of the whole import, not a share per file.
  for (const Received& f : files) logCustody(kind, f, fls, counts);
}

// The views point into the text given, which must outlive them. Repeated spaces yield no empty
// ids.
std::vector<std::string_view> orgIds(std::string_view org) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < org.size()) {
    std::size_t end = org.find(' ', at);
    if (end == std::string_view::npos) end = org.size();
    if (end > at) out.push_back(org.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

void addOrg(std::string& org, std::string_view more) {
  for (std::string_view id : orgIds(more)) {
    bool has = false;
    // org is split again for each id because appending to it may move its text and leave older
    // views dangling.
    for (std::string_view x : orgIds(org)) has = has || x == id;
    if (has) continue;
    if (!org.empty()) org += ' ';
    org += id;
  }
}

void addOrgIds(std::set<std::string>& ids, std::string_view org) {
  for (std::string_view id : orgIds(org)) ids.emplace(id);
}

const CustEntry* custEntry(std::string_view id) {
  if (!S.P) return nullptr;
  for (const CustEntry& c : S.P->cust)
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<std::string> custItems(std::string_view id) {
  std::vector<std::string> out;
  if (!S.P) return out;
  // Compares whole ids, so that c1 does not match an item stamped c12.
  auto has = [&](std::string_view org) {
    for (std::string_view x : orgIds(org))
      if (x == id) return true;
    return false;
  };
  for (const Entity& e : S.P->ents)
    if (has(e.org)) out.push_back("e:" + e.id);
  for (const Link& l : S.P->links) {
    bool from = has(l.org);
    for (const TxLine& t : l.tx) from = from || has(t.org);
    if (from) out.push_back("l:" + l.id);
  }
  return out;
}

}  // namespace cv

// The chain of custody: the project's log of every file imported (its name,
// size and SHA-256, when, by which version, and what its import made), and
// the provenance that ties each imported entity, link and line to its entry.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace cv {

// Kinds of import: key stored in an entry, text shown.
struct CustKind {
  const char* key;
  const char* text;
};
inline constexpr CustKind CUST_KINDS[] = {
    {"tabela", "tabela"},       {"rif", "RIF"},     {"simba", "sigilo bancário"}, {"arvore", "mapa mental"},
    {"projeto", "projeto"},     {"grafo", "GraphML/GEXF"}, {"ia", "IA"},
};
std::string_view custKindText(std::string_view key);

// A file as received: what the log records of it before its import.
struct Received {
  std::string name;
  double size = 0;
  std::string sha;  // lower-case hex; empty when the platform could not hash
};

// What an import produced.
struct CustCounts {
  double en = 0, ee = 0, vl = 0, ln = 0, rp = 0;
};

// Bytes as lower-case hex (a digest).
std::string hexOf(std::string_view bytes);
// "a1b2c3d4e5f6…": the first 12 hex digits.
std::string shortHash(std::string_view sha);

// Appends an entry for one file to the open project's log and returns it:
// the instant, the version and, when the same SHA-256 is logged already, the
// earlier entry. Call it inside the import's mutation, so that the entry is
// undone with the import.
CustEntry& logCustody(std::string_view kind, const Received& file, std::string_view fls,
                      const CustCounts& counts);

// Runs an import's change on the open project (inside its mutation), then
// logs one entry per file and stamps what the change made or enriched with
// them: new and changed entities and links, the existing entities the
// stamped links join, and the lines added. `change` may set in the counts
// what only it knows (repeated lines ignored); the rest is counted here.
void withCustody(std::string_view kind, const std::vector<Received>& files, std::string_view fls,
                 const std::function<void(CustCounts&)>& change);

// The ids of an item's provenance, in order.
std::vector<std::string_view> orgIds(std::string_view org);
// Adds the ids of `more` that `org` lacks.
void addOrg(std::string& org, std::string_view more);
// Adds the ids of a provenance to a set (the entries a report's items name).
void addOrgIds(std::set<std::string>& ids, std::string_view org);
// Local date and time of an instant: "15/12/2026 17:17:20".
std::string localDateTime(double epochMs);
// The entry with that id in the open project's log.
const CustEntry* custEntry(std::string_view id);

// "Origem: nome (SHA-256 a1b2c3d4e5f6…), importado em 15/12/2026 17:17:20".
std::string originText(const CustEntry& c);

// Selection keys ("e:"/"l:") of everything that came from the entry: items
// stamped with it, and links holding a line stamped with it.
std::vector<std::string> custItems(std::string_view id);

}  // namespace cv

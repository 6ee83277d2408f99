// Extraction with the assistant: the instructions, the loose reading of the
// model's JSON, the suggestions it holds, their matching with the map, the
// review and the insertion of what the user keeps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/custody.hpp"
#include "core/model.hpp"

namespace boost::json {
class value;
}

namespace cv {

extern const std::string EXTRACT_SYS;

inline constexpr std::size_t kAiMaxChars = 60000;  // of the pasted text, in characters
inline constexpr int kExtractTokens = 8000;
inline constexpr std::size_t kReviewEnts = 300, kReviewLinks = 500;
inline constexpr int kInsertTicks = 140;

inline constexpr std::string_view kNoJson = "A IA não devolveu JSON.";
inline constexpr std::string_view kBadJson = "A IA devolveu JSON inválido ou incompleto.";

// The object between the first "{" and the last "}" once code fences are
// removed; none, with the failure text in `error`, otherwise.
std::optional<boost::json::value> parseJSONLoose(std::string_view text, std::string& error);

// One suggested entity and link, as read: texts trimmed where the review
// compares them, wrong-typed members left empty.
struct AiEnt {
  std::string ref, tipo, nome, documento, trecho;
  TextMap campos;  // texts only
};
struct AiLink {
  std::string de, para, tipo, sentido, grau, trecho;
  std::optional<double> valor;
  std::optional<std::string> data;  // YYYY-MM-DD
};
// The suggestions the review keeps: the first 300 entities with a name
// (a repeated ref stays with the first) and the first 500 links with both ends.
struct AiOut {
  std::vector<AiEnt> ents;
  std::vector<AiLink> links;
};
AiOut readSuggestions(const boost::json::value& reply);

// Existing entities by identity key and by type and normalised label; grows
// with each entity inserted.
struct MatchIx {
  std::unordered_map<std::string, std::string> byKey, byName;
  void add(const Entity& e);
};
MatchIx matchIndex();

// A suggestion as it would enter the map, and the existing entity it is.
struct Probe {
  Entity cand;
  std::optional<std::string> match;  // entity id
};
Probe probe(const MatchIx& ix, std::string_view type, std::string_view name, const AiEnt& s);

// The review's rows as the user left them.
struct AiEntRow {
  AiEnt s;
  bool on = true;
  std::string type, name;
};
struct AiLinkRow {
  AiLink s;
  bool on = true;
  std::string kind, grade = "pend";
};
struct AiReview {
  std::vector<AiEntRow> ents;
  std::vector<AiLinkRow> links;
  std::string src;  // the source typed, trimmed
  MatchIx ix;
  std::vector<Received> files;  // the text sent and the answer, for the custody log
};
AiReview makeReview(AiOut out, std::string src);

struct AiInserted {
  std::size_t ents = 0, links = 0;
};
// The ticked rows into the open project as one undoable change, logged with
// `r.files` in the custody log, then positions, visibility and `ticks`
// force-layout steps on the visible map.
AiInserted aiInsert(AiReview& r, int ticks = kInsertTicks);

void aiExtractDlg();
void aiReviewDlg(AiOut out, std::string src, std::vector<Received> files);

}  // namespace cv

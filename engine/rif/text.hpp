// The free text of a communication as the text readings see it, and the
// patterns they look for in it.
//
// Four copies of one text share their positions, so a position found in one
// cuts any other: the text as written (`raw`), its upper case without
// accents (`up`), that copy with the phrases that mislead the section markers
// blanked (`ex`), and the text without accents but with its case (`fold`),
// where patterns that care for case find it.
//
// The patterns run on a one-byte-per-character image of each copy (Latin-1,
// dashes as windows-1252 writes them, every other space as the no-break
// space): Boost's matching of wide-character sets is several times slower.
//
// Scanning a long text with some forty patterns one by one is slow, so one
// cheap pass over the text notes where each pattern can start (its leading
// words, or the digit runs it begins with) and the pattern runs anchored only
// there; `plainAll` is the plain scan that this must equal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/unicode.hpp"

namespace cv::RIFP {

enum class Pat {
  // Money flows.
  MASK, C_MARK, D_MARK, STOP, EX, PER, DAY, DOC, MONEY, LOC_C, LOC_D, FORM1, FORM2, INSTR,
  DOC_CAD, MONEY_EXCL, AFTER_TRIG, CNT, CNT_COL, LABEL, DAY_EXCL, DATE_END, NAME_LABEL,
  NAME_AFTER,
  // Registration data.
  F_RENDA, F_PATRIMONIO, F_OCUPACAO, F_HISTORICO, F_IDADE, F_ESTADO_CIVIL, F_NACIONALIDADE,
  F_NASC, F_CIDADE, F_PEP, F_FANTASIA, F_CNAE, F_CNAE_CODE, F_RAMO, F_CONSTITUICAO, F_SITUACAO,
  F_CAPITAL, F_FATURAMENTO, F_PORTE, F_ENDERECO, F_SEDE, F_EMAIL, F_CLIENTE_DESDE, HEADER_END,
  SOC_TRIG, SOC_GAP_BAD, PART_TRIG, PART_END, PROC_TRIG, PROFILE_AFTER, PROFILE_NEAR, CAD_LABEL,
  EMBEDDED, EMP_CTX, HOLDER_OPEN, HOLDER_TAIL, RAZAO_NAME, NEGATION,
  COUNT_
};
constexpr std::size_t kCount = static_cast<std::size_t>(Pat::COUNT_);

constexpr std::size_t npos = std::wstring::npos;

struct Hit {
  std::size_t b = 0, e = 0;
  std::vector<std::pair<std::size_t, std::size_t>> g;  // groups 1..n; npos when unmatched
  bool has(std::size_t i) const { return i <= g.size() && g[i - 1].first != npos; }
  std::size_t gb(std::size_t i) const { return g[i - 1].first; }
  std::size_t ge(std::size_t i) const { return g[i - 1].second; }
};

struct Text {
  explicit Text(std::string_view utf8);
  std::wstring raw, up, ex, fold;

  // Every match of a pattern over its whole copy, in text order; found once
  // and kept, since both readings of a text ask for some of the same.
  const std::vector<Hit>& all(Pat p) const;
  // The image a pattern runs on.
  const std::string& imageFor(Pat p) const;
  std::size_t size() const { return raw.size(); }
  std::string cut(std::size_t b, std::size_t e) const;  // raw characters, as UTF-8
  // Names read near document mentions, by the mention's start (see nameNear).
  mutable std::unordered_map<std::size_t, std::string> names;

  // False when no match of the pattern can lie within [b, e): the window
  // holds none of the words every match holds.
  bool mayHold(Pat p, std::size_t b, std::size_t e) const;

 private:
  std::string rawImage_, upImage_, exImage_, foldImage_;
  // Where each pattern may start, then where each word a pattern needs is.
  std::vector<std::vector<std::size_t>> starts_;
  mutable std::vector<std::optional<std::vector<Hit>>> all_;
};

// The first match of a pattern in its copy's characters [b, e), read as a
// text of their own, or with the characters before b visible to look-behinds
// (prevAvail).
std::optional<Hit> find(Pat p, const Text& t, std::size_t b, std::size_t e, bool prevAvail = false);
// The same in any text.
std::optional<Hit> findIn(Pat p, const std::wstring& s, std::size_t b, std::size_t e,
                          bool prevAvail = false);
// The plain scan: every match over the whole of s.
std::vector<Hit> plainAll(Pat p, const Text& t);
// Whether a pattern scans a whole copy (and so has a candidate pass).
bool scansWhole(Pat p);

std::string utf8(std::wstring_view s);
std::wstring wide(std::string_view utf8);
// White space collapsed to single spaces, trimmed; as UTF-8, or still wide.
std::string collapse(std::wstring_view s);
std::wstring collapsed(std::wstring_view s);
inline bool isSpace(wchar_t c) { return isJsSpace(static_cast<char32_t>(c)); }

}  // namespace cv::RIFP

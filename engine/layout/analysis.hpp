// Analyses that read and clean the map: the neighbourhood of entities, the
// shortest path between two, groups of entities that are likely the same real
// thing, and merging such entities into one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"

namespace cv {

// The seeds and every entity within n steps of them, over all links of the
// project whose two ends exist and pass the type filter (grade, kind, value
// and date filters and the focus do not restrict them).
IdSet neighborhood(const std::vector<std::string>& seeds, int n);

// The shortest path from a to b over the visible links, breadth-first: among
// equally short paths the one met first (earlier entities in the queue, then
// links in visible-set order). Directed, a link is crossed only from sender to
// receiver, a two-headed one either way and an arrowless one never. None when
// b can't be reached.
std::optional<std::vector<Hop>> findPath(std::string_view a, std::string_view b, bool directed);

// Entities likely to be one real thing: `strong` for the same identity key,
// else the same type and name.
struct DupGroup {
  std::string why;
  std::vector<std::string> ids;  // in project order
  bool strong = false;
};
// The groups of the same identity key in order of the key's first
// appearance, then those of the same type and name among the entities left.
std::vector<DupGroup> duplicateGroups();

// Merges every listed entity other than `keep` into it, in list order: fields
// the kept one lacks, notes, sources, photo and other names pass to it, links
// are re-pointed (a link that would join it to itself is dropped), and the
// merged entity leaves the project and the selection. Call inside a mutation.
void mergeInto(std::string_view keep, const std::vector<std::string>& ids);

}  // namespace cv

// Analyses that read and clean the map: merging entities that are the same
// real thing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv {

// Merges every listed entity other than `keep` into it, in list order: fields
// the kept one lacks, notes, sources, photo and other names pass to it, links
// are re-pointed (a link that would join it to itself is dropped), and the
// merged entity leaves the project and the selection. Call inside a mutation.
void mergeInto(std::string_view keep, const std::vector<std::string>& ids);

}  // namespace cv

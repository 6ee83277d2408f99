// Ordering texts as a Brazilian reader expects, as the browser's pt-BR
// collation does: letters compare by their base letter first, so "Álvaro"
// sorts among the A's and "Érica" among the E's; accents decide only between
// texts that are otherwise equal, then case (lower case first). Spaces and
// punctuation come before digits, digits before letters.
#pragma once

#include <string>
#include <string_view>

namespace cv {

// A key whose plain comparison orders texts as `cmpName` does: worth making
// once per text when sorting many.
std::u32string collationKey(std::string_view text);

// Negative, zero or positive as a sorts before, with or after b.
int cmpName(std::string_view a, std::string_view b);

}  // namespace cv

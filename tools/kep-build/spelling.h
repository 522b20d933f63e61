// "Did you mean": the name an author probably meant when a name or a word of
// the language is not one the build knows.
#ifndef KEP_TOOLS_KEP_BUILD_SPELLING_H_
#define KEP_TOOLS_KEP_BUILD_SPELLING_H_

#include <string>
#include <string_view>
#include <vector>

namespace kep::build {

/// The one of `candidates` that `wanted` is most probably a slip for, or ""
/// when none is close enough to offer. Close is: the same but for case
/// ("Page" for "page"); a letter left out, added, changed or two letters
/// swapped ("mosue" for "mouse"), in a word of three letters or more, two of
/// them in a word of eight or more; the start of a name ("boss" for
/// "boss-call": three letters or more, or half of it, never one letter
/// alone). Among several, the closest; among as close, the first.
std::string closest_name(std::string_view wanted,
                         const std::vector<std::string>& candidates);

/// The edits from `a` to `b`: letters left out, added or changed, and two
/// neighbours swapped, each counting one.
std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_SPELLING_H_

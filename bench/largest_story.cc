/*
 * Writes a benchmark story's four data files and builds the key script that plays it. A fixed-seed
 * Draw shuffles the page ids into index order and picks each page's choice destinations. Each page
 * gets one 1000-character text record and four choice records, the fourth always leading to 999.
 * largest_story_entries draws its page choices from its own Draw.
 */
#include "bench/largest_story.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kep::bench {

namespace {

// A small generator of our own, so the files do not depend on how a
// standard library implements its distributions.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t next() {
    // Xorshift steps with shifts 13, 17 and 5, so each seed always gives the same sequence.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int below(int n) {
    // Modulo reduction, so n must be positive; below(3) yields 0, 1 or 2.
    return static_cast<int>(next() % static_cast<unsigned>(n));
  }

 private:
  std::uint32_t state_;
};

std::string id(int n) {
  std::string s = "000";
  // Keeps the last three decimal digits, zero-padded: 42 gives "042", 1042 gives "042".
  for (std::size_t i = 3; i-- > 0; n /= 10)
    s[i] = static_cast<char>('0' + n % 10);
  return s;
}

// `lead` followed by words up to exactly `width` characters.
std::string filled(std::string lead, std::size_t width) {
  static const char* const kWords[] = {"the",   "comic", "hero",  "runs",
                                       "past",  "a",     "tall",  "tower",
                                       "while", "rain",  "falls", "softly"};
  // Appends the word list cyclically until the width is reached; the resize then cuts the last
  // word so the length is exact.
  for (std::size_t w = 0; lead.size() < width; ++w) {
    lead += ' ';
    lead += kWords[w % 12];
  }
  lead.resize(width);
  return lead;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

LargestStory write_largest_story(const std::string& data_dir) {
  std::filesystem::path dir(data_dir);
  std::filesystem::create_directories(dir);
  Draw draw(1);

  // The pages in page index order: a shuffle of the ids.
  std::vector<int> order(kPages);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Fisher–Yates: each position swaps with a drawn index in [0, i].
  for (std::size_t i = order.size() - 1; i > 0; --i) {
    const int other = draw.below(static_cast<int>(i) + 1);
    std::swap(order[i], order[static_cast<std::size_t>(other)]);
  }

  std::string index, text, choice;
  for (int page : order) {
    std::string key = kEpisode + id(page);
    index += key + '\n';
    text += key + filled("Page " + id(page) + ".", 1000) + '\n';
    for (int n = 1; n <= 4; ++n) {
      std::string to = n == 4 ? "999" : id(draw.below(kPages));
      std::string words = n == 4 ? "The end." : "Turn to page " + to + ".";
      // Record layout: key, three-digit destination, choice digit, then 255 text characters.
      choice +=
          key + to + static_cast<char>('0' + n) + filled(words, 255) + '\n';
    }
  }
  LargestStory story{id(order.front()), id(order.back())};
  write_file(dir / "story-start.dat", kEpisode + story.start_id + '\n');
  write_file(dir / "story.dat", index);
  write_file(dir / "story-text.dat", text);
  write_file(dir / "story-choice.dat", choice);
  return story;
}

std::string largest_story_entries(int turns, std::uint32_t seed) {
  Draw draw(seed);
  std::string entries = "x1";  // title, new game
  entries += kEpisode;
  // Digits '1' to '3' only, never the ending choice 4.
  for (int i = 0; i < turns; ++i)
    entries += static_cast<char>('1' + draw.below(3));
  entries += "43";  // the ending choice, then quit
  return entries;
}

}  // namespace kep::bench

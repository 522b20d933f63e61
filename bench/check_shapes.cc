/*
 * Writes the four data files of a check-benchmark story into one folder, choosing the shape by
 * name in write_check_shape. The shapes built on write_largest_story first write that story, then
 * rewrite or append to one of its files. The other shapes write all four files themselves. Each
 * file goes through open, which throws std::runtime_error when the file cannot be opened.
 */
#include "bench/check_shapes.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/largest_story.h"

namespace kep::bench {

namespace {

// By default the file is truncated. With `append` the writes go after its current end, which is
// what lets a shape extend a file the largest story already wrote.
std::ofstream open(const std::filesystem::path& path, bool append = false) {
  std::ofstream out(
      path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return out;
}

// A story id of three digits for 0-997.
std::string id(long n) {
  std::string s = "000";
  // Fills the string from the right, one digit per pass, so 42 gives "042". Only the last three
  // digits of a larger number survive.
  for (std::size_t i = 3; i-- > 0; n /= 10)
    s[i] = static_cast<char>('0' + n % 10);
  return s;
}

void trap(long n, const std::filesystem::path& dir) {
  open(dir / "story-start.dat") << "1001\n";
  std::ofstream index = open(dir / "story.dat");
  for (long i = 0; i < n; ++i) index << (i % 2 == 0 ? "1001\n" : "1002\n");
  open(dir / "story-text.dat") << "1001A long corridor.\n"
                                  "1002A pit with smooth walls.\n";
  open(dir / "story-choice.dat") << "10010011Walk on\n"
                                    "10010022Jump into the pit\n";
}

void one_id(long n, const std::filesystem::path& dir) {
  open(dir / "story-start.dat") << "1001\n";
  std::ofstream index = open(dir / "story.dat");
  for (long i = 0; i < n; ++i) index << "1001\n";
  open(dir / "story-text.dat") << "1001The same corridor again.\n";
  open(dir / "story-choice.dat") << "10010011Walk on\n10019992Sit down\n";
}

void repeated_index(long n, const std::filesystem::path& dir) {
  write_largest_story(dir.string());
  std::string pages;
  {
    std::ifstream in(dir / "story.dat", std::ios::binary);
    pages.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream index = open(dir / "story.dat");
  // The count advances by kPages per copy, so the record count is rounded up to a multiple of
  // kPages. An `n` of zero or less leaves story.dat empty.
  for (long written = 0; written < n; written += kPages) index << pages;
}

void more_texts(long n, const std::filesystem::path& dir) {
  write_largest_story(dir.string());
  std::ofstream text = open(dir / "story-text.dat", true);
  std::string body(1000, 'w');
  // Puts a space at positions 5, 11, 17 and so on, making five-letter words. A record is then 1 +
  // 3 + 1000 = 1004 bytes before its newline.
  for (std::size_t at = 5; at < body.size(); at += 6) body[at] = ' ';
  for (long i = 0; i < n; ++i) text << '2' << id(i % 998) << body << '\n';
}

void more_choices(long n, const std::filesystem::path& dir) {
  write_largest_story(dir.string());
  std::ofstream choice = open(dir / "story-choice.dat", true);
  std::string words(255, 'c');
  for (std::size_t at = 5; at < words.size(); at += 6) words[at] = ' ';
  for (long i = 0; i < n; ++i)
    choice << '2' << id(i % 998) << id((i + 1) % 998)
           << static_cast<char>('1' + i % 4) << words << '\n';
}

// The key of page `i`: one of 4 x 75^3 episode digits and ids.
std::string distinct_key(long i) {
  std::string key = "1000";
  key[0] = static_cast<char>('1' + i % 4);
  i /= 4;
  // Stops after `at` reaches 1, leaving the episode digit in place. Keys stay distinct only below
  // 4 × 75³ = 1,687,500. For example, i = 5 gives "2001".
  for (std::size_t at = 3; at >= 1; --at, i /= 75)
    key[at] = static_cast<char>('0' + i % 75);
  return key;
}

void distinct(long n, const std::filesystem::path& dir) {
  open(dir / "story-start.dat") << distinct_key(0) << "\n";
  std::ofstream index = open(dir / "story.dat");
  std::ofstream text = open(dir / "story-text.dat");
  std::ofstream choice = open(dir / "story-choice.dat");
  for (long i = 0; i < n; ++i) {
    std::string key = distinct_key(i);
    index << key << '\n';
    text << key << "A room.\n";
    // The destination drops the next key's episode digit. The last page leads to "999".
    std::string to = i + 1 < n ? distinct_key(i + 1).substr(1) : "999";
    choice << key << to << "1On\n";
  }
}

}  // namespace

bool write_check_shape(std::string_view shape, long n,
                       const std::string& data_dir) {
  std::filesystem::path dir(data_dir);
  // The folder is created before the shape is checked, so it is left behind even when the shape is
  // unknown and false is returned.
  std::filesystem::create_directories(dir);
  if (shape == "trap")
    trap(n, dir);
  else if (shape == "one-id")
    one_id(n, dir);
  else if (shape == "index")
    repeated_index(n, dir);
  else if (shape == "text")
    more_texts(n, dir);
  else if (shape == "choice")
    more_choices(n, dir);
  else if (shape == "distinct")
    distinct(n, dir);
  else
    return false;
  return true;
}

}  // namespace kep::bench

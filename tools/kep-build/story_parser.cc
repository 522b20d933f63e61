#include "story_parser.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "common/text.h"
#include "spelling.h"

namespace kep::build {

namespace {

struct Token {
  std::string_view text;
  std::size_t at;  // index in the line's text
};

// The first `most` words of a line from `from` on: the lines of the
// language need only their first few, and a line of page text may hold
// millions.
std::vector<Token> tokens_of(std::string_view text, std::size_t from,
                             std::size_t most) {
  std::vector<Token> tokens;
  std::size_t i = from;
  while (i < text.size() && tokens.size() < most) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    tokens.push_back({text.substr(start, i - start), start});
  }
  return tokens;
}

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ending(std::string_view t) { return t == "won" || t == "lost"; }

using tools::all_digits;

constexpr std::size_t kNotKept = static_cast<std::size_t>(-1);

// The words of an episode, start or page line that are read: a page line has
// at most four, and one more says that there are too many.
constexpr std::size_t kLineWords = 5;

std::string quoted(std::string_view t) { return "\"" + std::string(t) + "\""; }

constexpr std::string_view kKeywords[] = {"episode", "start", "page"};

// How long the arrow is that a line starting at `lead` was probably meant
// to start with "->": "=>", "==>", "-->", "- >", ">" followed by a space and
// more; 0 when it starts with none.
std::size_t mistyped_arrow(std::string_view text, std::size_t lead) {
  std::size_t i = lead;
  if (text.compare(i, 3, "- >") == 0) {
    i += 3;
  } else {
    while (i < text.size() && (text[i] == '=' || text[i] == '-')) ++i;
    if (i == text.size() || text[i] != '>') return 0;
    std::size_t run = i - lead;
    // "->" itself, and a run of one kind only: "==>" or "-->", not "=->".
    if (run == 1 && text[lead] == '-') return 0;
    if (text.find_first_not_of(text[lead], lead) < i) return 0;
    ++i;
  }
  // What follows must be where a choice leads.
  if (i >= text.size() || text[i] != ' ') return 0;
  std::size_t to = text.find_first_not_of(' ', i);
  if (to == std::string_view::npos) return 0;
  std::string_view destination = text.substr(to, text.find(' ', to) - to);
  if (!is_page_name(destination) && !is_page_id(destination)) return 0;
  return i - lead;
}

// How long the sign is that a line starting at `lead` begins with when it
// is a slipped arrow: "<-", ">>", "--" or "-", then a space; 0 otherwise.
// Such a line is a choice only when a page of that name exists, which the
// parser asks of the whole source.
std::size_t slipped_arrow(std::string_view text, std::size_t lead) {
  for (std::string_view sign : {"<-", ">>", "--", "-"})
    if (text.compare(lead, sign.size(), sign) == 0)
      return text.size() > lead + sign.size() && text[lead + sign.size()] == ' '
                 ? sign.size()
                 : 0;
  return 0;
}

// The hash of every page name and fixed id a source's page lines give, in
// order to be searched; made only when a line needs it.
std::vector<std::uint64_t> page_names_of(const SourceText& source) {
  std::vector<std::uint64_t> names;
  for (std::size_t i = 0; i < source.size(); ++i) {
    std::string_view text = source.line(i).text;
    std::size_t lead = text.find_first_not_of(' ');
    if (text.compare(lead, 5, "page ") != 0) continue;
    std::vector<Token> tokens = tokens_of(text, lead, 3);
    for (std::size_t t = 1; t < tokens.size() && t < 3; ++t)
      if (is_page_name(tokens[t].text) || is_page_id(tokens[t].text))
        names.push_back(page_key(tokens[t].text));
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Parser {
 public:
  Parser(const SourceText& source, std::vector<EpisodeSource>& episodes,
         Diagnostics& out)
      : source_(source), episodes_(episodes), out_(out) {}

  void run();

 private:
  void end_paragraph();
  void read_line(std::size_t i);
  bool read_choice(std::size_t i, const SourceLine& line, std::size_t lead);
  void read_words(const SourceLine& line, std::size_t lead);
  std::string_view keyword_meant(const SourceLine& line,
                                 std::vector<Token>& tokens);
  void on_directive(std::string_view keyword, const SourceLine& line,
                    const std::vector<Token>& tokens);
  Location at(const SourceLine& line, std::size_t index) const {
    return {source_.file, line.number, line.column_of(index)};
  }

  void on_episode(const SourceLine& line, const std::vector<Token>& tokens);
  void on_start(const SourceLine& line, const std::vector<Token>& tokens);
  void on_page(const SourceLine& line, const std::vector<Token>& tokens);
  // A choice whose arrow, `length` characters, begins at `arrow`.
  void on_choice(const SourceLine& line, std::size_t arrow, std::size_t length);
  // The keyword that a line's first word is a slip for, when the line
  // would make a whole line of that keyword; "" otherwise.
  std::string mistyped_keyword(const SourceLine& line,
                               const std::vector<Token>& tokens);
  void on_text(const SourceLine& line, std::size_t lead);
  // Whether line `i`, text that begins with a slipped arrow of `length`,
  // was meant as a choice: a page of the name after it exists (or it is
  // "end"), and the lines after it are choices or the next page.
  bool meant_as_choice(std::size_t i, std::size_t lead, std::size_t length);
  // Whether `tokens` of an indented line make a whole line of `keyword`.
  bool indented_directive(const SourceLine& line,
                          const std::vector<Token>& tokens);
  // Checks a token that names a page in a "start" line or a choice.
  bool check_reference(const SourceLine& line, const Token& t,
                       bool end_allowed);
  // Whether a "page" line's tokens make a well-formed page line; reports
  // what is wrong when `report`.
  bool read_page_line(const SourceLine& line, const std::vector<Token>& tokens,
                      PageSource& page, bool report);
  // One "page" line as it is read: the first mistake is reported (when
  // `report`), the rest still read for what it can give.
  struct PageLine {
    const SourceLine& line;
    const std::vector<Token>& tokens;
    PageSource& page;
    bool report;
    bool ok = true;
    std::size_t next = 1;  // the token read next
  };
  // A mistake at `index`: reported when it is the line's first and
  // `read.report`; the line is not well formed either way.
  void fail(PageLine& read, std::size_t index, std::string message);
  // A fixed id, after "page" or after the page's name.
  void take_id(PageLine& read, const Token& id);
  // The token after "page": a name or an id.
  void read_name_or_id(PageLine& read);
  // "won" or "lost", or a slip for one, after the name and id.
  void read_ending(PageLine& read);
  // Whether a choice has no page to go on (none is read yet); says why,
  // unless the line's mistyped arrow was `reported` already.
  bool choice_without_page(const SourceLine& line, std::size_t arrow,
                           bool reported);
  // Counts a choice written on page `p`, saying once when it is past the
  // fourth; whether the choice is one of the four kept.
  bool count_choice(PageSource& p, const ChoiceSource& choice);
  // Text with no page to hold it: says why.
  void text_without_page(const SourceLine& line, std::size_t lead);
  // The part of the current paragraph that a line of prose adds to.
  TextPart& prose_part(const SourceLine& line, std::size_t lead);
  // A "|" line: a row of its own.
  void add_bar_row(const SourceLine& line, std::size_t lead);
  void add_words(const SourceLine& line, std::size_t from, TextPart& part);
  // The page read so far is whole: its text gives back the room it kept
  // for more.
  void end_page() {
    if (PageSource* p = page())
      for (Paragraph& para : p->paragraphs)
        for (TextPart& part : para.parts) part.shrink_to_fit();
  }

  EpisodeSource* episode() {
    return episode_index_ < 0 ? nullptr
                              : &episodes_[tools::idx(episode_index_)];
  }
  PageSource* page() {
    if (dropping_) return &dropped_;
    EpisodeSource* e = episode();
    return e && !e->pages.empty() ? &e->pages.back() : nullptr;
  }

  const SourceText& source_;
  std::vector<EpisodeSource>& episodes_;
  Diagnostics& out_;
  int episode_index_ = -1;
  // Pages kept in the whole build so far; a page past kMostPages is read
  // into dropped_, which the next page line clears.
  std::size_t kept_ = 0;
  bool dropping_ = false;
  PageSource dropped_;

 public:
  void set_kept(std::size_t kept) { kept_ = kept; }

 private:
  bool said_no_episode_ = false;
  TextPart dropped_part_;  // stays empty: words past a page's kept text
  bool have_names_ = false;
  std::vector<std::uint64_t> names_;  // page_names_of(source_), once needed
  // The last line was page text: a following line continues its paragraph.
  bool in_paragraph_ = false;
  Paragraph* paragraph_ = nullptr;
};

void Parser::run() {
  for (std::size_t i = 0; i < source_.size(); ++i) read_line(i);
  end_page();
}

void Parser::end_paragraph() {
  in_paragraph_ = false;
  paragraph_ = nullptr;
}

void Parser::read_line(std::size_t i) {
  const SourceLine line = source_.line(i);
  std::string_view text = line.text;
  std::size_t lead = text.find_first_not_of(' ');
  if (source_.after_blank(i)) end_paragraph();  // a blank line ends one
  if (text[lead] == '#') {
    // A comment where a line of its own could start; inside a paragraph
    // the line is prose, for "#1" may well begin one.
    if (!in_paragraph_) return;
    out_.warning(at(line, lead),
                 "this line goes on with the paragraph above, so it is "
                 "page text, not a comment; put a blank line before a "
                 "comment");
    on_text(line, lead);
    return;
  }
  if (!read_choice(i, line, lead)) read_words(line, lead);
}

// A line that begins with a choice's arrow, or one mistyped or slipped:
// read as the choice it was meant to be, so that nothing else about the
// page goes wrong for it. Whether the line was one.
bool Parser::read_choice(std::size_t i, const SourceLine& line,
                         std::size_t lead) {
  std::string_view text = line.text;
  std::size_t arrow = text.compare(lead, 2, "->") == 0 ? 2 : 0;
  if (arrow == 0) {
    arrow = mistyped_arrow(text, lead);
    if (arrow == 0) {
      arrow = slipped_arrow(text, lead);
      if (arrow == 0 || !meant_as_choice(i, lead, arrow)) return false;
    }
    out_.error(at(line, lead), quoted(text.substr(lead, arrow)) +
                                   " is not a choice's arrow: write \"->\"");
  }
  end_paragraph();
  on_choice(line, lead, arrow);
  return true;
}

// A line of words: a line of the language, or page text.
void Parser::read_words(const SourceLine& line, std::size_t lead) {
  std::vector<Token> tokens = tokens_of(line.text, 0, kLineWords);
  // Lines of the language start in the first column; an indented one is
  // read as what it says, and the indentation is its one finding (a tab
  // there has its own already).
  const bool indented =
      lead > 0 && !in_paragraph_ && indented_directive(line, tokens);
  if (indented && !line.tab_indent)
    out_.error(at(line, 0),
               "an indented " + quoted(tokens[0].text) +
                   " line: it starts in the first column; take out the " +
                   counted(static_cast<int>(lead), "space") + " before it");
  std::string_view keyword = lead == 0 || indented ? tokens[0].text : "";
  if (lead == 0 && !in_paragraph_ && keyword != "episode" &&
      keyword != "start" && keyword != "page")
    keyword = keyword_meant(line, tokens);
  bool directive =
      keyword == "episode" || keyword == "start" || keyword == "page";
  if (directive && in_paragraph_) {
    // A line of prose may begin with one of these words; only a line that
    // would make a whole page line is worth a word to the author.
    PageSource scratch;
    if (keyword == "page" && read_page_line(line, tokens, scratch, false))
      out_.warning(at(line, 0),
                   "this line goes on with the paragraph above, so it is "
                   "page text; put a blank line before it to start a page");
    directive = false;
  }
  if (directive)
    on_directive(keyword, line, tokens);
  else
    on_text(line, lead);
}

// The line's first word, or the keyword it is a slip for (said, and the
// token mended).
std::string_view Parser::keyword_meant(const SourceLine& line,
                                       std::vector<Token>& tokens) {
  std::string meant = mistyped_keyword(line, tokens);
  if (meant.empty()) return tokens[0].text;
  out_.error(at(line, 0), quoted(tokens[0].text) +
                              " is not a word of the story language; "
                              "did you mean " +
                              quoted(meant) + "?");
  tokens[0].text =
      *std::find(std::begin(kKeywords), std::end(kKeywords), meant);
  return tokens[0].text;
}

void Parser::on_directive(std::string_view keyword, const SourceLine& line,
                          const std::vector<Token>& tokens) {
  end_paragraph();
  if (keyword == "episode") {
    on_episode(line, tokens);
  } else if (episode() == nullptr) {
    if (!said_no_episode_)
      out_.error(at(line, 0), "expected \"episode N Title\" before the story");
    said_no_episode_ = true;
  } else if (keyword == "start") {
    on_start(line, tokens);
  } else {
    on_page(line, tokens);
  }
}

void Parser::on_episode(const SourceLine& line,
                        const std::vector<Token>& tokens) {
  end_page();
  EpisodeSource e;
  e.where = at(line, 0);
  if (tokens.size() < 2) {
    out_.error(at(line, line.text.size()),
               "expected the episode's number, 1 to 4, after \"episode\"");
  } else if (tokens[1].text.size() != 1 || tokens[1].text[0] < '1' ||
             tokens[1].text[0] > '4') {
    out_.error(
        at(line, tokens[1].at),
        "the episode number is 1, 2, 3 or 4, not " + quoted(tokens[1].text));
  } else {
    e.digit = tokens[1].text[0] - '0';
  }
  if (tokens.size() > 2) {
    std::string_view rest = std::string_view(line.text).substr(tokens[2].at);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    e.title = rest;
  }
  episodes_.push_back(std::move(e));
  episode_index_ = static_cast<int>(episodes_.size()) - 1;
  said_no_episode_ = false;
  dropping_ = false;
}

bool Parser::check_reference(const SourceLine& line, const Token& t,
                             bool end_allowed) {
  if (end_allowed && t.text == "end") return true;
  if (is_page_id(t.text) || is_page_name(t.text)) {
    if (t.text == "999" && end_allowed) {
      out_.error(at(line, t.at),
                 "999 is not a page: write \"end\" for a choice that ends "
                 "the episode");
      return false;
    }
    if (t.text == "000" || t.text == "998" || t.text == "999") {
      out_.error(at(line, t.at), quoted(t.text) +
                                     " is not a page id: the game keeps 000, "
                                     "998 and 999 for itself");
      return false;
    }
    if (is_reserved(t.text)) {
      out_.error(at(line, t.at), quoted(t.text) + " is not a page name here");
      return false;
    }
    return true;
  }
  if (all_digits(t.text)) {
    out_.error(at(line, t.at), "page id " + quoted(t.text) +
                                   " is not three digits: ids are written "
                                   "with leading zeros, as 007");
  } else {
    out_.error(at(line, t.at),
               quoted(t.text) +
                   " is not a page name: a name is a letter followed by "
                   "letters, digits, \"-\" and \"_\"");
  }
  return false;
}

void Parser::on_start(const SourceLine& line,
                      const std::vector<Token>& tokens) {
  EpisodeSource& e = *episode();
  if (!e.pages.empty()) {
    out_.error(at(line, 0),
               "\"start\" comes after the first page; put it right below the "
               "episode line");
    return;
  }
  if (!e.start.empty()) {
    Diagnostics::note(
        out_.error(at(line, 0), "the episode's start is given twice"),
        e.start_at, "first given here");
    return;
  }
  if (tokens.size() != 2) {
    out_.error(at(line, tokens.size() < 2 ? line.text.size() : tokens[2].at),
               tokens.size() < 2
                   ? "expected the name or id of the first page after "
                     "\"start\""
                   : "a start line names one page: \"start NAME\"");
    return;
  }
  if (!check_reference(line, tokens[1], false)) return;
  e.start = tokens[1].text;
  e.start_at = at(line, tokens[1].at);
}

void Parser::fail(PageLine& read, std::size_t index, std::string message) {
  if (read.report && read.ok)
    out_.error(at(read.line, index), std::move(message));
  read.ok = false;
}

// Three digits that are not one of the game's own.
void Parser::take_id(PageLine& read, const Token& id) {
  if (!is_page_id(id.text)) {
    fail(read, id.at,
         "page id " + quoted(id.text) +
             " is not three digits: ids are written with leading zeros, as "
             "007");
  } else if (id.text == "000" || id.text == "998" || id.text == "999") {
    fail(read, id.at,
         quoted(id.text) +
             " is not a page id: the game keeps 000, 998 and 999 for itself");
  } else {
    read.page.fixed_id = id.text;
    read.page.id_at = at(read.line, id.at);
  }
}

void Parser::read_name_or_id(PageLine& read) {
  const Token& first = read.tokens[1];
  if (is_ending(first.text)) {
    fail(read, first.at,
         "a page needs a name or an id before \"" + std::string(first.text) +
             "\"");
    return;
  }
  ++read.next;
  if (all_digits(first.text)) {
    take_id(read, first);
  } else if (is_page_name(first.text)) {
    if (is_reserved(first.text))
      fail(read, first.at,
           quoted(first.text) +
               " cannot be a page name: it means something else where names "
               "are written");
    else
      read.page.name = first.text;
  } else {
    // "nap:" or "nap,": a name with a sign after it.
    std::string_view name = first.text;
    while (!name.empty() && !is_letter(name.back()) && !is_digit(name.back()) &&
           name.back() != '-' && name.back() != '_')
      name.remove_suffix(1);
    bool meant = is_page_name(name) && !is_reserved(name);
    fail(read, first.at,
         quoted(first.text) +
             " is not a page name: a name is a letter followed by letters, "
             "digits, \"-\" and \"_\"" +
             (meant ? "; did you mean " + quoted(name) + "?" : ""));
    if (meant) read.page.name = name;
  }
}

void Parser::read_ending(PageLine& read) {
  if (read.next >= read.tokens.size()) return;
  const Token& mark = read.tokens[read.next];
  std::string meant =
      is_ending(mark.text)
          ? std::string(mark.text)
          : closest_name(mark.text, {std::string("won"), "lost"});
  if (meant.empty()) return;
  if (meant != mark.text)
    fail(read, mark.at,
         "unexpected " + quoted(mark.text) + "; did you mean " + quoted(meant) +
             "?");
  read.page.ending = meant == "won" ? Ending::kWon : Ending::kLost;
  read.page.ending_at = at(read.line, mark.at);
  ++read.next;
}

bool Parser::read_page_line(const SourceLine& line,
                            const std::vector<Token>& tokens, PageSource& page,
                            bool report) {
  // The first mistake is reported; the rest of the line is still read for
  // what it can give (a name, an ending), so that the page can be named and
  // no choice that leads to it is an error too.
  PageLine read{line, tokens, page, report};
  page.where = at(line, 0);
  if (tokens.size() < 2) {
    fail(read, line.text.size(),
         "expected the page's name or id after \"page\"");
    return false;
  }
  read_name_or_id(read);
  if (read.next < tokens.size() && !page.name.empty() &&
      all_digits(tokens[read.next].text))
    take_id(read, tokens[read.next++]);
  read_ending(read);
  if (read.next < tokens.size())
    fail(read, tokens[read.next].at,
         "unexpected " + quoted(tokens[read.next].text) +
             ": a page line is \"page NAME\", with an id and \"won\" or "
             "\"lost\" after the name when wanted");
  return read.ok;
}

void Parser::on_page(const SourceLine& line, const std::vector<Token>& tokens) {
  end_page();
  if (kept_ >= kMostPages) {
    // Checked as it is read, then forgotten: a story this long cannot be
    // built (the compiler says so), and memory stays bounded whatever the
    // source holds.
    if (episode()->first_dropped.file < 0)
      episode()->first_dropped = at(line, 0);
    ++kept_;
    dropping_ = true;
    dropped_ = PageSource();
    if (read_page_line(line, tokens, dropped_, true)) {
      if (!dropped_.name.empty())
        episode()->dropped.push_back(page_key(dropped_.name));
      if (!dropped_.fixed_id.empty())
        episode()->dropped.push_back(page_key(dropped_.fixed_id));
    }
    return;
  }
  ++kept_;
  dropping_ = false;
  PageSource page;
  // A refused page keeps what its line gave: its text and choices are still
  // read and checked, and choices may lead to it by the name it has.
  page.refused = !read_page_line(line, tokens, page, true);
  episode()->pages.push_back(std::move(page));
}

std::string Parser::mistyped_keyword(const SourceLine& line,
                                     const std::vector<Token>& tokens) {
  if (tokens.size() < 2) return "";
  std::string meant = closest_name(
      tokens[0].text,
      std::vector<std::string>(std::begin(kKeywords), std::end(kKeywords)));
  if (meant == "episode") {
    std::string_view n = tokens[1].text;
    return n.size() == 1 && n[0] >= '1' && n[0] <= '4' ? meant : "";
  }
  if (meant == "start") {
    EpisodeSource* e = episode();
    bool first = e != nullptr && e->pages.empty() && e->start.empty();
    return first && tokens.size() == 2 &&
                   (is_page_name(tokens[1].text) || is_page_id(tokens[1].text))
               ? meant
               : "";
  }
  PageSource scratch;
  return meant == "page" && read_page_line(line, tokens, scratch, false) ? meant
                                                                         : "";
}

bool Parser::choice_without_page(const SourceLine& line, std::size_t arrow,
                                 bool reported) {
  if (page() != nullptr) return false;
  if (episode() == nullptr) {
    // The missing episode line is the one finding, said once.
    if (!said_no_episode_ && !reported)
      out_.error(at(line, arrow),
                 "expected \"episode N Title\" before the story");
    said_no_episode_ = true;
  } else if (!reported) {
    out_.error(at(line, arrow), "a choice before the first page");
  }
  return true;
}

bool Parser::count_choice(PageSource& p, const ChoiceSource& choice) {
  // One finding per page, however many choices it has past the fourth.
  if (++p.choices_written == 5) {
    std::size_t before = out_.all().size();
    out_.error(choice.destination_at,
               "a page has at most 4 choices; this is the fifth");
    p.too_many = out_.all().size() > before ? before : kNotKept;
  } else if (p.choices_written > 5 && p.too_many != kNotKept) {
    out_.at(p.too_many).message =
        "a page has at most 4 choices; this is the fifth of " +
        tools::with_commas(p.choices_written);
  }
  return p.choices_written <= 4;
}

void Parser::on_choice(const SourceLine& line, std::size_t arrow,
                       std::size_t length) {
  // A mistyped arrow is reported already: nothing more about its line.
  const bool reported = length != 2;
  if (choice_without_page(line, arrow, reported)) return;
  std::vector<Token> tokens = tokens_of(line.text, arrow + length, 2);
  if (tokens.empty()) {
    out_.error(at(line, line.text.size()),
               "expected where the choice leads after \"->\": a page's name, "
               "or \"end\"");
    return;
  }
  ChoiceSource choice;
  const Token& dest = tokens[0];
  bool good = check_reference(line, dest, true);
  choice.destination = dest.text;
  choice.destination_at = at(line, dest.at);
  if (tokens.size() < 2) {
    if (!reported)
      out_.error(at(line, line.text.size()),
                 "the choice has no text: write what the player reads after "
                 "the destination");
    return;
  }
  std::string_view rest = std::string_view(line.text).substr(tokens[1].at);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  choice.text = rest;
  choice.text_at = at(line, tokens[1].at);
  PageSource& p = *page();
  if (!count_choice(p, choice)) return;
  if (!good) choice.destination.clear();  // reported; resolves to nothing
  p.choices.push_back(std::move(choice));
}

bool Parser::meant_as_choice(std::size_t i, std::size_t lead,
                             std::size_t length) {
  std::string_view text = source_.line(i).text;
  std::size_t to = text.find_first_not_of(' ', lead + length);
  std::size_t end = text.find(' ', to);
  if (to == std::string_view::npos || end == std::string_view::npos)
    return false;  // a destination and a choice's text, or prose
  std::string_view destination = text.substr(to, end - to);
  if (destination != "end") {
    if (!is_page_name(destination) && !is_page_id(destination)) return false;
    if (!have_names_) names_ = page_names_of(source_);
    have_names_ = true;
    if (!std::binary_search(names_.begin(), names_.end(),
                            page_key(destination)))
      return false;
  }
  if (i + 1 == source_.size()) return true;
  std::string_view next = source_.line(i + 1).text;
  std::size_t next_lead = next.find_first_not_of(' ');
  return next.compare(next_lead, 2, "->") == 0 ||
         mistyped_arrow(next, next_lead) != 0 ||
         slipped_arrow(next, next_lead) != 0 ||
         next.compare(0, 5, "page ") == 0 ||
         next.compare(0, 8, "episode ") == 0;
}

bool Parser::indented_directive(const SourceLine& line,
                                const std::vector<Token>& tokens) {
  std::string_view keyword = tokens[0].text;
  if (tokens.size() < 2) return false;
  std::string_view second = tokens[1].text;
  if (keyword == "episode")
    return second.size() == 1 && second[0] >= '1' && second[0] <= '4';
  if (keyword == "start")
    return tokens.size() == 2 && (is_page_name(second) || is_page_id(second));
  if (keyword != "page") return false;
  PageSource scratch;
  return read_page_line(line, tokens, scratch, false);
}

void Parser::add_words(const SourceLine& line, std::size_t from,
                       TextPart& part) {
  PageSource& p = *page();
  std::string_view text = line.text;
  bool first = true;
  for (std::size_t i = text.find_first_not_of(' ', from);
       i != std::string_view::npos;
       i = text.find_first_not_of(' ', i), first = false) {
    std::size_t end = std::min(text.find(' ', i), text.size());
    std::string_view word = text.substr(i, end - i);
    if (p.kept_text < kMostKeptText) {
      part.add(word, at(line, i));
      p.kept_text += word.size() + 1;
    } else {
      // With the space before it, if a word stands before it on its line.
      p.text_not_kept += word.size() + (first ? 0 : 1);
    }
    i = end;
  }
}

void Parser::text_without_page(const SourceLine& line, std::size_t lead) {
  if (episode() == nullptr) {
    if (!said_no_episode_)
      out_.error(at(line, lead),
                 "expected \"episode N Title\" before the story");
    said_no_episode_ = true;
  } else {
    out_.error(at(line, lead),
               "text before the first page: start a page with \"page "
               "NAME\"");
  }
}

void Parser::add_bar_row(const SourceLine& line, std::size_t lead) {
  std::string_view text = line.text;
  TextPart part;
  part.bar = true;
  std::size_t from = lead + 1;
  if (from < text.size() && text[from] == ' ') ++from;  // the bar's space
  std::size_t first = text.find_first_not_of(' ', from);
  part.indent =
      first == std::string_view::npos ? 0 : static_cast<int>(first - from);
  part.where = at(line, lead);
  add_words(line, from, part);
  paragraph_->parts.push_back(std::move(part));
}

TextPart& Parser::prose_part(const SourceLine& line, std::size_t lead) {
  // A bar's row ends with its line: prose after it starts a row anew.
  if (paragraph_->parts.empty() || paragraph_->parts.back().bar) {
    TextPart part;
    part.where = at(line, lead);
    paragraph_->parts.push_back(std::move(part));
  }
  return paragraph_->parts.back();
}

void Parser::on_text(const SourceLine& line, std::size_t lead) {
  PageSource* p = page();
  if (p == nullptr) {
    text_without_page(line, lead);
    return;
  }
  if (!p->choices.empty()) {
    // Once per page; the text is still the page's, so that nothing else
    // is said of it for want of text.
    if (!p->text_after_choices)
      out_.error(at(line, lead),
                 "page text after the choices: a page's choices come last");
    p->text_after_choices = true;
  }
  in_paragraph_ = true;
  const bool bar = line.text[lead] == '|';
  if (p->kept_text >= kMostKeptText) {
    // Far past what a page shows: counted, so that the author hears how
    // much to cut, but not kept.
    add_words(line, bar ? lead + 1 : lead, dropped_part_);
    return;
  }
  // A row of its own costs a whole row of the page.
  if (paragraph_ == nullptr || bar || paragraph_->parts.empty() ||
      paragraph_->parts.back().bar)
    p->kept_text += kRowCharacters;
  if (paragraph_ == nullptr) {
    p->paragraphs.emplace_back();
    paragraph_ = &p->paragraphs.back();
  }
  if (bar)
    add_bar_row(line, lead);
  else
    add_words(line, lead, prose_part(line, lead));
}

}  // namespace

bool is_page_name(std::string_view t) {
  if (t.empty() || !is_letter(t[0])) return false;
  for (char c : t)
    if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_') return false;
  return true;
}

bool is_page_id(std::string_view t) { return t.size() == 3 && all_digits(t); }

bool is_reserved(std::string_view t) {
  return t == "end" || t == "won" || t == "lost";
}

void parse_story(const SourceText& source, std::vector<EpisodeSource>& episodes,
                 Diagnostics& out) {
  std::size_t before = episodes.size();
  int errors_before = out.errors();
  std::size_t kept = 0;
  for (const EpisodeSource& e : episodes) kept += e.pages.size();
  Parser parser(source, episodes, out);
  parser.set_kept(kept);
  parser.run();
  // A file without a single episode line (empty, or comments alone) would
  // otherwise add nothing to the build and go unnoticed.
  if (episodes.size() == before && out.errors() == errors_before)
    out.error(Location{source.file, 0, 0},
              "no episode here: a story source starts with \"episode N "
              "Title\"");
}

}  // namespace kep::build

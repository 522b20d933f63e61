/*
 * Checks kep-check end to end: each fixture writes the four story files into a fresh temporary
 * directory, runs the checker in process through run_kep_check or check_story, and compares exit
 * status, findings, summary lines and standard output with what is expected. Most findings tests
 * start from clean_story and replace or drop one file, so any finding that appears comes from that
 * one change. The play tests look at the StoryWalk itself, for rules the findings only show
 * indirectly: how a destination is searched for, which text a page without one shows, and which
 * record wins a slot. The command tests cover options, output that cannot be written, a data
 * directory rebuilt while it is read, and a story of the largest size that must come out clean.
 */
#include "story_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kep_check.h"
#include "story/page_geometry.h"
#include "story_findings.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace kep::check {
namespace {

// The four files of a story directory; nullopt leaves a file out.
struct Files {
  // The fields are in the order write_story hands them to write_story_files: start records, page
  // index, texts, choices.
  std::optional<std::string> start, pages, texts, choices;
};

// A small clean story. Episode 1: page 001 offers page 002 (lost) or a won
// ending; episodes 2-4 are one page with a won ending each.
//   story-choice.dat line 1: 1001 -> 002 slot 1, line 2: 1001 -> 999 slot 2
Files clean_story() {
  // Reading the records below: a start or page index record is an episode digit and a three-digit
  // id; a text record adds the page text after column 4; a choice record is the page's
  // four-character key, a three-digit destination, a slot digit and the choice text. So
  // "10019992Go home" is slot 2 of page 001 in episode 1, leading to 999, an ending. Page 002's
  // text holds "GAME OVER", which makes its ending the lost one.
  return Files{
      "1001\n2101\n3201\n4301\n",
      "1001\n1002\n2101\n3201\n4301\n",
      "1001You stand at a fork in the road.\n"
      "1002The dragon eats you. GAME OVER\n"
      "2101You find the treasure.\n"
      "3201A quiet day by the river.\n"
      "4301The end of everything.\n",
      "10010021Go left\n"
      "10019992Go home\n"
      "10029991Start again\n"
      "21019991Take it\n"
      "32019991Rest\n"
      "43019991Leave\n",
  };
}

// What one run printed, split so tests can compare findings apart from the per-episode summary.
struct Outcome {
  int status;
  // Each finding or note line of standard error, with the directory prefix removed so that paths
  // read as bare file names.
  std::vector<std::string> lines;     // findings and notes, paths without dir
  std::vector<std::string> episodes;  // the summary of each episode
  // The last non-summary line of standard error, such as "kep-check: 0 errors, 0 warnings", or a
  // single fatal message.
  std::string summary;
  // Standard output: help, version, --show screens and a map written to "-".
  std::string out;
};

// Removes every copy of prefix, wherever it appears and not only at the start; each pass searches
// again from the beginning of the shortened text.
std::string without(std::string text, const std::string& prefix) {
  for (std::size_t at; (at = text.find(prefix)) != std::string::npos;)
    text.erase(at, prefix.size());
  return text;
}

// Runs the command without starting a process. Standard error is cut into lines: those starting
// with "episode " or two spaces go to episodes, and all others go to lines, whose last entry is
// then moved into summary.
Outcome run_in(const TempDir& dir, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome o;
  o.status = run_kep_check(args, out, err);
  std::istringstream lines(without(err.str(), dir.path() + "/"));
  for (std::string line; std::getline(lines, line);) {
    // rfind(x, 0) == 0 is a starts-with test. Finding lines start with a file name or
    // "kep-check:", so they never match these two prefixes.
    bool episode = line.rfind("episode ", 0) == 0 || line.rfind("  ", 0) == 0;
    (episode ? o.episodes : o.lines).push_back(line);
  }
  // With nothing on standard error, summary stays empty instead of popping from an empty vector.
  if (!o.lines.empty()) {
    o.summary = o.lines.back();
    o.lines.pop_back();
  }
  o.out = out.str();
  return o;
}

// Writes the files at the top of dir itself (the empty subfolder name); a nullopt file is left
// out.
void write_story(const TempDir& dir, const Files& f) {
  dir.write_story_files("", {f.start, f.pages, f.texts, f.choices});
}

// Each call gets its own TempDir, removed on return; the Outcome keeps only strings copied out
// before that.
Outcome check(const Files& f) {
  TempDir dir;
  write_story(dir, f);
  return run_in(dir, {dir.path()});
}

// Each expected line is a prefix of the line printed: location, kind and
// the start of the message.
void expect_findings(const Outcome& o, const std::vector<std::string>& want,
                     const std::string& name) {
  // An ASSERT inside a helper returns only from the helper, so a count mismatch skips the per-line
  // checks for this case alone and the caller carries on. The whole list is printed to show what
  // came out.
  ASSERT_EQ(o.lines.size(), want.size()) << name << "\n"
                                         << ::testing::PrintToString(o.lines);
  // Prefix test: when the printed line is shorter than the expected prefix, substr returns the
  // whole line and the comparison fails rather than throwing.
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(o.lines[i].substr(0, want[i].size()), want[i])
        << name << ": line " << i;
}

// The baseline for every fixture below: the clean story makes no finding, exits 0 and counts zero
// of each.
TEST(KepCheck, CleanStoryHasNoFindings) {
  Outcome o = check(clean_story());
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ(o.summary, "kep-check: 0 errors, 0 warnings");
}

// The manual lists each kind of finding under the heading of its severity:
// a kind made graver or milder in the table, and not in the manual, fails.
TEST(KepCheck, TheManualSaysEachKindOfFindingUnderItsSeverity) {
  // KEP_SOURCE_DIR comes from the build. Lines are joined with spaces, so a phrase that the man
  // source wraps over two lines still matches as long as the break falls between words.
  std::ifstream in(std::string(KEP_SOURCE_DIR) + "/man/kep-check.1");
  std::string manual, line;
  while (std::getline(in, line)) manual += line + " ";
  // The errors part runs from ".SS Errors" up to ".SS Warnings"; the warnings part runs from there
  // up to the next ".SH".
  const std::size_t errors = manual.find(".SS Errors");
  const std::size_t warnings = manual.find(".SS Warnings");
  const std::size_t after = manual.find(".SH", warnings);
  // If ".SS Errors" is missing, find returns npos, the largest value, and this assertion fails; it
  // also fails when both headings are missing.
  ASSERT_LT(errors, warnings);
  ASSERT_NE(after, std::string::npos);
  // Walks the enum from 0 through kRoute; any kind placed after kRoute in the enum goes unchecked.
  for (int k = 0; k <= static_cast<int>(FindingKind::kRoute); ++k) {
    const FindingKindFacts& facts = facts_of(static_cast<FindingKind>(k));
    EXPECT_EQ(facts.kind, static_cast<FindingKind>(k));
    // A severity other than error or warning is looked for in the whole manual.
    std::string_view part = manual;
    if (facts.severity == tools::Severity::kError)
      part = part.substr(errors, warnings - errors);
    if (facts.severity == tools::Severity::kWarning)
      part = part.substr(warnings, after - warnings);
    EXPECT_NE(part.find(facts.manual), std::string_view::npos) << facts.manual;
  }
}

// Table of cases, each one changing one file of the clean story and listing every line expected,
// in print order. In these cases status is 1 exactly when an error is listed, and 0 when there are
// only warnings. An error about play is followed by a note giving the route from a start record.
TEST(KepCheck, OneFixturePerFinding) {
  struct Case {
    const char* name;
    Files files;
    int status;
    std::vector<std::string> findings;
  };
  Files s = clean_story();
  // Copies the clean story and replaces one file through a pointer to member, as in
  // with(&F::start, "..."); member is deduced as std::optional<std::string> Files::*.
  auto with = [&s](auto member, std::string content) {
    Files f = s;
    f.*member = std::move(content);
    return f;
  };
  // Same, but leaves the file unwritten.
  auto without_file = [&s](auto member) {
    Files f = s;
    f.*member = std::nullopt;
    return f;
  };
  using F = Files;
  const Case cases[] = {
      // Errors: the game stops, hangs or traps the player.
      {"missing file",
       without_file(&F::choices),
       1,
       {"story-choice.dat: error: cannot open: No such file or directory"}},
      {"no start record",
       with(&F::start, "1001\n2101\n4301\n"),
       1,
       {"story-start.dat: error: episode 3 has no start record: choosing it "
        "stops the game",
        "story.dat:4: warning: page 201 (episode 3) is never reached"}},
      {"episode left out: no start record and no pages",
       Files{"1001\n2101\n4301\n", "1001\n1002\n2101\n4301\n",
             "1001You stand at a fork in the road.\n"
             "1002The dragon eats you. GAME OVER\n"
             "2101You find the treasure.\n4301The end of everything.\n",
             "10010021Go left\n10019992Go home\n10029991Start again\n"
             "21019991Take it\n43019991Leave\n"},
       0,
       {"story-start.dat: warning: episode 3 has no start record and no "
        "pages: the game's menu still lists it, and picking it ends the game "
        "with \"episode 3 has no start record\""}},
      {"start id no page carries",
       with(&F::start, "1001\n2101\n3209\n4301\n"),
       1,
       {"story-start.dat:3: error: episode 3 starts at page 209, which no "
        "page index record carries",
        "story.dat:4: warning: page 201 (episode 3) is never reached"}},
      {"choice number outside 1-4 on a reached page",
       with(&F::choices, *s.choices + "10020025Fly away\n"),
       1,
       {"story-choice.dat:7: error: choice number \"5\" is not 1-4: the game "
        "stops when it shows page 002 (episode 1)",
        "story-start.dat:1: note: reached in episode 1: 001 -> 002 (choice "
        "1)"}},
      {"page with no choice that can be taken",
       with(&F::choices,
            "10010021Go left\n10019992Go home\n"
            "10029981Wait\n21019991Take it\n"
            "32019991Rest\n43019991Leave\n"),
       1,
       {"story.dat:2: error: page 002 (episode 1) has no choice that can be "
        "taken",
        "story-start.dat:1: note: reached in episode 1: 001 -> 002 (choice 1)",
        "story-choice.dat:3: warning: choice 1 of page 002 (episode 1) leads "
        "to 998"}},
      {"episode that can never end",
       with(&F::choices,
            "10010021Go left\n10019992Go home\n"
            "10029991Start again\n21019991Take it\n"
            "32012011Wait\n43019991Leave\n"),
       1,
       {"story-start.dat:3: error: episode 3 can never end: no ending can be "
        "reached from its start page 201"}},
      {"page from which no ending can be reached",
       F{s.start, "1001\n1002\n1003\n2101\n3201\n4301\n", s.texts,
         "10010021Go left\n10019992Go home\n10020031On\n"
         "10030021Back\n21019991Take it\n32019991Rest\n43019991Leave\n"},
       1,
       {"story.dat:2: error: no ending can be reached from page 002 (episode "
        "1)",
        "story-start.dat:1: note: reached in episode 1: 001 -> 002 (choice 1)",
        "story.dat:3: warning: page 003 (episode 1) has no text record"}},
      {"destination no page carries",
       with(&F::choices,
            "10010501Go left\n10019992Go home\n"
            "10029991Start again\n21019991Take it\n"
            "32019991Rest\n43019991Leave\n"),
       1,
       {"story.dat:2: warning: page 002 (episode 1) is never reached",
        "story-choice.dat:1: error: choice 1 of page 001 (episode 1) leads "
        "to page 050, which no page index record carries",
        "story-start.dat:1: note: reached in episode 1: 001"}},

      // Warnings: legal, but probably not meant.
      {"episode with no won ending",
       with(&F::texts,
            "1001You stand at a fork in the road.\n"
            "1002The dragon eats you. GAME OVER\n"
            "2101A trap! GAME OVER\n"
            "3201A quiet day by the river.\n"
            "4301The end of everything.\n"),
       0,
       {"story-start.dat:2: warning: episode 2 has no reachable won ending"}},
      {"episode that reaches no ending, only a stop",
       with(&F::choices,
            "10010021Go left\n10019992Go home\n10029991Start again\n"
            "21019995Take it\n32019991Rest\n43019991Leave\n"),
       1,
       {"story-start.dat:2: warning: episode 2 has no reachable won ending: "
        "it reaches no ending at all",
        "story-choice.dat:4: error: choice number \"5\" is not 1-4",
        "story-start.dat:2: note: reached in episode 2: 101"}},
      {"several start records",
       with(&F::start, "1002\n1001\n2101\n3201\n4301\n"),
       0,
       {"story-start.dat:1: warning: episode 1 has a later start record on "
        "line 2, which wins"}},
      {"start record of no episode",
       with(&F::start, *s.start + "5001\n"),
       0,
       {"story-start.dat:5: warning: start record for episode 5 is never "
        "used"}},
      {"reached page without a text record",
       with(&F::texts,
            "1001You stand at a fork in the road.\n"
            "1002The dragon eats you. GAME OVER\n"
            "2101You find the treasure.\n"
            "4301The end of everything.\n"),
       0,
       {"story.dat:4: warning: page 201 (episode 3) has no text record: it "
        "shows the text of the last text record, line 4"}},
      {"page no episode reaches",
       with(&F::pages, *s.pages + "1099\n"),
       0,
       {"story.dat:6: warning: page 099 (episode 1) is never reached"}},
      {"duplicate page id",
       with(&F::pages, *s.pages + "2002\n"),
       0,
       {"story.dat:6: warning: story id 002 is also on line 2",
        "story.dat:6: warning: page 002 (episode 2) is never reached"}},
      {"destination 998",
       with(&F::choices, *s.choices + "10019983Wait\n"),
       0,
       {"story-choice.dat:7: warning: choice 3 of page 001 (episode 1) leads "
        "to 998, which marks an empty slot: it can never be taken"}},
      {"line longer than its record",
       with(&F::pages, "1001\n10027\n2101\n3201\n4301\n"),
       0,
       {"story.dat:2: warning: line is 5 characters long but the record is "
        "4: the characters after column 4 are cut"}},
      {"non-digits in the key columns",
       with(&F::texts, *s.texts + "1 2 Lost words\n"),
       0,
       {"story-text.dat:6: warning: columns 1-4 \"1 2 \" are not an episode "
        "digit and a three-digit id"}},
      {"non-digits in a destination",
       with(&F::choices,
            "1001 2 1Go left\n10019992Go home\n"
            "10029991Start again\n21019991Take it\n"
            "32019991Rest\n43019991Leave\n"),
       1,
       {"story.dat:2: warning: page 002 (episode 1) is never reached",
        "story-choice.dat:1: error: choice 1 of page 001 (episode 1) leads "
        "to page  2 , which no page index record carries: the game stops "
        "when it is taken (ids are written with leading zeros, as 007)",
        "story-start.dat:1: note: reached in episode 1: 001"}},
      {"blank line",
       with(&F::pages, "1001\n\n1002\n2101\n3201\n4301\n"),
       0,
       {"story.dat:2: warning: blank record: it matches nothing"}},
      {"control and non-ASCII bytes",
       with(&F::texts,
            "1001You stand\tat a fork in the caf\xc3\xa9.\n"
            "1002The dragon eats you. GAME OVER\n"
            "2101You find the treasure.\n"
            "3201A quiet day by the river.\n"
            "4301The end of everything.\n"),
       0,
       {"story-text.dat:1: warning: byte 0x09 in column 14 is not printable "
        "ASCII: the page shows it as \"?\" (and 2 more bytes)"}},
      {"word split at the right margin",
       // Columns 5-66 are the first line of the page: "river" runs from
       // column 64 to 68.
       with(&F::texts, "1001" + std::string(59, ' ') + "river bank\n" +
                           s.texts->substr(s.texts->find('\n') + 1)),
       0,
       {"story-text.dat:1: warning: the word \"river\" is split over rows 1 "
        "and 2 of the page text (\"riv\" | \"er\"): 3 spaces before it would "
        "move it to row 2"}},
      {"choice text longer than a line",
       with(&F::choices, *s.choices + "10029982" + std::string(78, 'y') + "\n"),
       0,
       {"story-choice.dat:7: warning: choice text is 78 characters long",
        "story-choice.dat:7: warning: choice 2 of page 002 (episode 1) leads "
        "to 998"}},
      {"text and choice of no page",
       F{s.start, s.pages, *s.texts + "1007Unused.\n",
         *s.choices + "10070011Unused\n"},
       0,
       {"story-text.dat:6: warning: text for page 007 (episode 1) is never "
        "shown: no page index record is \"1007\"",
        "story-choice.dat:7: warning: choice for page 007 (episode 1) is "
        "never offered"}},
      {"second text record of a page",
       with(&F::texts,
            "1001You stand at a fork in the road.\n"
            "1001Another fork.\n"
            "1002The dragon eats you. GAME OVER\n"
            "2101You find the treasure.\n"
            "3201A quiet day by the river.\n"
            "4301The end of everything.\n"),
       0,
       {"story-text.dat:2: warning: the text of page 001 (episode 1) is on "
        "line 1 already: this one is never shown"}},
      {"slot set twice",
       with(&F::choices, "10019991Go home\n" + *s.choices),
       0,
       {"story-choice.dat:1: warning: choice 1 of page 001 (episode 1) is "
        "set again on line 2, which wins: this record is ignored"}},
      {"choice number outside 1-4 on a page never reached",
       F{s.start, *s.pages + "1099\n", s.texts, *s.choices + "10990010Odd\n"},
       0,
       {"story.dat:6: warning: page 099 (episode 1) is never reached",
        "story-choice.dat:7: warning: choice number \"0\" is not 1-4"}},
  };
  // Every case runs even after one fails, since expect_findings' assertion returns only from the
  // helper.
  for (const Case& c : cases) {
    Outcome o = check(c.files);
    EXPECT_EQ(o.status, c.status) << c.name;
    expect_findings(o, c.findings, c.name);
  }
}

TEST(KepCheck, RepeatsOfOneFindingAreGroupedAndStillCounted) {
  // 2,000 more index records of page 001, each a repeat of the same two
  // warnings.
  Files f = clean_story();
  for (int i = 0; i < 2000; ++i) *f.pages += "1001\n";
  Outcome o = check(f);
  EXPECT_EQ(o.status, 0);
  expect_findings(
      o,
      {"story.dat:6: warning: story id 001 is also on line 1",
       "story.dat:7: note: and 1,999 more lines like it, to line 2,005",
       "story.dat:6: warning: page 001 (episode 1) is never reached",
       "story.dat:7: note: and 1,999 more lines like it, to line 2,005"},
      "two thousand repeats");
  EXPECT_EQ(o.summary, "kep-check: 0 errors, 4,000 warnings");
}

// The walk, for the rules of play that findings only show indirectly.
CheckResult play(const Files& f) {
  // Returns the model and walk instead of printed lines. The directory is removed on return, so
  // the result must already hold everything the test reads.
  TempDir dir;
  write_story(dir, f);
  return check_story(dir.path());
}

// One flag per state. In the tests below, state i lines up with the page index record on line i +
// 1, as their expected vectors show.
std::vector<bool> reached_in(const CheckResult& r, int episode) {
  std::vector<bool> reached;
  // Dereferences walk without checking it; callers assert it first.
  for (int i = 0; i < r.story.states(); ++i)
    reached.push_back(r.walk->reached_in(episode, i));
  return reached;
}

// Records: state 0 "1001", state 1 "2002", state 2 "1002". The search for 001's destination 002
// meets state 1 first, so episode 1 plays on with "2002"'s text and choices, loses there on "GAME
// OVER", and never reaches state 2, whose "Gold." ending is won.
TEST(KepCheckPlay, PageFoundByIdAloneKeysTextAndChoicesByItsOwnEpisode) {
  // Page 001 leads to 002; the next record carrying 002 is episode 2's, so
  // episode 1 shows its text and choices and ends lost there.
  CheckResult r = play({"1001\n", "1001\n2002\n1002\n",
                        "1001Fork.\n2002Trap. GAME OVER\n1002Gold.\n",
                        "10010021Go\n20029991End\n10029991End\n"});
  ASSERT_TRUE(r.walk);
  EXPECT_EQ(reached_in(r, 1), (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(ending_won(r.story, 1));
  EXPECT_TRUE(ending_won(r.story, 2));
  EXPECT_FALSE(r.walk->episode(1).can_win);
}

// Each search starts at the record after the page, runs to the end of the file, then wraps to the
// start, matching on the three-digit id alone. The page's own record is met last. Trace for state
// 2 ("2005" -> 006): records 3, 4 and 5 fail, the search wraps, record 0 fails, and record 1 is
// "1006". An empty text file is allowed here.
TEST(KepCheckPlay, DestinationSearchStartsAfterThePageAndWraps) {
  // Records: 0 "1005", 1 "1006", 2 "2005", 3 "1001", 4 "2001", 5 "1007".
  CheckResult r = play({"1005\n", "1005\n1006\n2005\n1001\n2001\n1007\n", "",
                        "10050061a\n10060051b\n20050061c\n20059992d\n"
                        "10010011e\n20019991f\n10070071g\n"});
  ASSERT_TRUE(r.walk);
  const StoryWalk& w = *r.walk;
  EXPECT_EQ(w.target(0, 1), 1);  // 005 -> the 006 after it
  EXPECT_EQ(w.target(1, 1), 2);  // 006 -> the next 005, not the first
  EXPECT_EQ(w.target(2, 1), 1);  // 005 -> 006, wrapping to the start
  EXPECT_EQ(w.target(3, 1), 4);  // 001 -> itself finds the later 001
  EXPECT_EQ(w.target(4, 1), kSlotEnding);
  EXPECT_EQ(w.target(5, 1), 5);  // 007 -> itself, after a whole pass
}

// Ids are compared as characters, so a start id and destination whose characters are not digits
// still match a page index record with the same characters. Text and choices are then looked up
// under that record's own key.
TEST(KepCheckPlay, AnIdThatIsNotThreeDigitsIsFollowedAsTheGameDoes) {
  // The game compares ids as characters: a start id and a destination
  // '"0\' find the page index record '1"0\', whose text and choices are
  // looked up under '1"0\'. The episode can be won there.
  TempDir dir;
  write_story(dir,
              {"1\"0\\\n", "1\"0\\\n1002\n", "1\"0\\A door.\n1002The hall.\n",
               "1\"0\\0021In\n1002\"0\\1Out\n10029992Win\n"});
  // Runs the whole command here instead of calling play, to check the findings and the printed
  // summary as well.
  Outcome o = run_in(dir, {dir.path()});
  // Only the episodes the fixture leaves out are findings.
  ASSERT_EQ(o.lines.size(), 3u) << ::testing::PrintToString(o.lines);
  for (const std::string& line : o.lines)
    EXPECT_EQ(line.rfind("story-start.dat: warning: episode ", 0), 0u) << line;
  ASSERT_FALSE(o.episodes.empty());
  // The start id is printed in the summary as written, not forced into three digits.
  EXPECT_EQ(o.episodes[0], "episode 1: 2 pages reached from page \"0\\");
  EXPECT_EQ(o.episodes[1], "  won endings (1): 002");
}

TEST(KepCheckPlay, ALongRouteIsShortestAndShortenedInTheMiddle) {
  // Records alternate 001 and 002; each 001 leads on to the next 001 and to
  // the next 002, which has no choice. The stuck 002 on line 40 is reached
  // through all twenty 001 records before it: 21 pages.
  Files f{"1001\n", "", "1001Corridor.\n1002Pit.\n",
          "10010011On\n10010022Jump\n"};
  for (int i = 0; i < 20; ++i) *f.pages += "1001\n1002\n";
  Outcome o = check(f);
  std::string note;
  for (std::size_t i = 0; i + 1 < o.lines.size(); ++i)
    if (o.lines[i].rfind("story.dat:40: error:", 0) == 0) note = o.lines[i + 1];
  std::string on = " -> 001 (choice 1)";
  EXPECT_EQ(note, "story-start.dat:1: note: reached in episode 1: 001" + on +
                      on + on + on + on + " -> ... 10 more pages ..." + on +
                      on + on + on + " -> 002 (choice 2)");
  // The stuck page on line 2 is reached at once.
  EXPECT_NE(std::find(o.lines.begin(), o.lines.end(),
                      "story-start.dat:1: note: reached in episode 1: 001 -> "
                      "002 (choice 2)"),
            o.lines.end());
}

TEST(KepCheckPlay, PageWithoutTextShowsTheLastTextRecord) {
  // Page 002 has no text: it shows line 2, which holds "GAME OVER".
  CheckResult r = play({"1001\n", "1001\n1002\n", "1001A.\n1009GAME OVER\n",
                        "10010021a\n10029991b\n"});
  ASSERT_TRUE(r.walk);
  EXPECT_EQ(shown_text_line(r.story, 1), 2u);
  EXPECT_FALSE(r.walk->episode(1).can_win);

  // With no text record at all the page shows blanks: the ending is won.
  CheckResult blank = play({"1001\n", "1001\n", "", "10019991b\n"});
  ASSERT_TRUE(blank.walk);
  EXPECT_TRUE(blank.walk->episode(1).can_win);
}

TEST(KepCheckPlay, LastRecordForASlotWinsAndABadNumberStopsThePage) {
  CheckResult r = play({"1001\n", "1001\n1002\n1003\n", "",
                        "10010021a\n10019991b\n10010032c\n10030020x\n"});
  ASSERT_TRUE(r.walk);
  EXPECT_EQ(r.walk->target(0, 1), kSlotEnding);  // line 2 wins slot 1
  EXPECT_EQ(r.story.facts(2).bad_line, 4u);
  // Page 002 is behind page 003, where the game stops.
  EXPECT_EQ(reached_in(r, 1), (std::vector<bool>{true, false, true}));
}

// The help and version text go to standard output with exit 0, and the directory holds no story.
TEST(KepCheckCommand, HelpVersionAndUsage) {
  TempDir dir;
  Outcome help = run_in(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kep-check [--map FILE [--episode N]] ", 0),
            0u);
  Outcome version = run_in(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kep-check ", 0), 0u);

  // Unknown option, two directories, --map without a value or with an empty one, episode 5,
  // --episode with no --map and no directory, and --show with a value that is not episode:page.
  // Only the exit status and the start of the first message are checked.
  const std::vector<std::string> bad[] = {
      {"--bogus"},        {"a", "b"},         {"--map"},      {"--map="},
      {"--episode", "5"}, {"--episode", "1"}, {"--show", "1"}};
  for (const std::vector<std::string>& args : bad) {
    Outcome o = run_in(dir, args);
    EXPECT_EQ(o.status, 2) << args[0];
    ASSERT_FALSE(o.lines.empty()) << args[0];
    EXPECT_EQ(o.lines[0].rfind("kep-check: ", 0), 0u) << args[0];
  }
}

// A build as kep-build puts one in place, run from inside the checker's
// file calls before an open of the text file: the other story written into
// a fresh folder, put at the folder's path, the old folder's files removed.
struct Rebuild {
  // Static so that the file system hook, which gets nothing but a path, can reach the test's
  // setup. dir is the data directory that is replaced.
  static inline std::string dir;
  static inline int every = 0;  // 0: once, at the first text open
  // How many rebuilds have happened so far; the test checks it after the run.
  static inline int builds = 0;
  // The story each rebuild writes; all four files must be present, since each is dereferenced.
  static inline Files next;
  // Acts only on an open whose path ends in "story-text.dat" (14 characters); the size check keeps
  // substr in range. The new build is written beside the old one and renamed into place, so any
  // later open by path sees only the new files.
  static void before_open(const std::string& name) {
    if (name.size() >= 14 &&
        name.substr(name.size() - 14) == "story-text.dat" &&
        (every != 0 || builds == 0)) {
      ++builds;
      namespace fs = std::filesystem;
      const std::string fresh = dir + ".new", old = dir + ".old";
      fs::create_directory(fresh);
      const std::pair<const char*, const std::optional<std::string>*> files[] =
          {{"story-start.dat", &next.start},
           {"story.dat", &next.pages},
           {"story-text.dat", &next.texts},
           {"story-choice.dat", &next.choices}};
      for (const auto& [file, text] : files)
        std::ofstream(fresh + "/" + file) << **text;
      fs::rename(dir, old);
      fs::rename(fresh, dir);
      fs::remove_all(old);
    }
  }
};
// Hooks each open so the rebuild lands after the files read before story-text.dat and before the
// text file itself is opened.
class RebuildingFileSystem : public FaultyFileSystem {
 public:
  int open_at(int folder, const std::string& path, int flags) override {
    Rebuild::before_open(path);
    return FaultyFileSystem::open_at(folder, path, flags);
  }
};

// The files read before the text file come from one build and the text file from another, so
// check_story has to notice the change and either read again or report a failure.
TEST(StoryCheck, ReadsTheFilesOfOneBuildOrSaysItCouldNot) {
  // The other build numbers episode 1's pages 005 and 006: read with the
  // first build's page index, its texts would make false errors.
  Files other = clean_story();
  // Renumbers across all four files: "10010021Go left" becomes "10050021Go left" and then
  // "10050061Go left". The "1001" pass runs first, so the "1002" pass no longer finds the "1002"
  // formed across "1001" and "0021". No replacement contains its own search string, so each loop
  // ends.
  for (std::optional<std::string>* file :
       {&other.start, &other.pages, &other.texts, &other.choices})
    for (std::string from : {"1001", "1002", "0021"})
      for (std::size_t at; (at = (*file)->find(from)) != std::string::npos;)
        (*file)->replace(at, 4,
                         from == "1001"   ? "1005"
                         : from == "1002" ? "1006"
                                          : "0061");
  TempDir root;
  Rebuild::dir = root.path() + "/data";
  std::filesystem::create_directory(Rebuild::dir);
  // The same data directory serves both rounds; its files are written again at the start of each.
  for (int every : {0, 1}) {
    SCOPED_TRACE(every ? "built again at every read" : "built again once");
    root.write_story_files(
        "data", {clean_story().start, clean_story().pages, clean_story().texts,
                 clean_story().choices});
    Rebuild::every = every;
    Rebuild::builds = 0;
    Rebuild::next = other;
    RebuildingFileSystem rebuilding;
    CheckResult r = check_story(Rebuild::dir, rebuilding);
    // In the first round there is one rebuild, and the result comes from the second build read
    // whole: its first key is "1005", with no findings. In the second round every read of the text
    // file triggers another build, and after three builds check_story gives up and records the
    // reason on the text file.
    if (every == 0) {
      // Read again, whole, from the new build.
      EXPECT_TRUE(r.story.complete());
      EXPECT_EQ(r.findings.all().size(), 0u);
      EXPECT_EQ(r.story.key(0), "1005");
    } else {
      EXPECT_FALSE(r.story.complete());
      EXPECT_EQ(Rebuild::builds, 3);
      EXPECT_EQ(r.story.failures[kTextFile].reason(),
                "cannot read one build of the story: it was built again 3 "
                "times while it was read; run kep-check again");
    }
  }
}

TEST(KepCheckCommand, OutputThatCannotBeWrittenEndsWithOneLine) {
  TempDir dir;
  write_story(dir, clean_story());
  // The map's folder does not exist: exit 2, no finding lines, and the one message names the path
  // without the directory prefix.
  Outcome o =
      run_in(dir, {"--map", dir.path() + "/no/such/map.dot", dir.path()});
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ(o.summary,
            "kep-check: cannot write the map to no/such/map.dot: No such file "
            "or directory");

  // Standard output full, or closed: the real program.
  std::string program = KEP_CHECK_BINARY;
  // "/dev/full" makes every write fail for lack of space, and ">&-" closes standard output. In
  // both cases the binary must exit 2 and write exactly one line to the captured standard error.
  for (const char* redirect : {">/dev/full", ">&-"}) {
    std::string command = program + " --map - '" + dir.path() + "' " +
                          redirect + " 2>'" + dir.path() + "/err'";
    // std::system returns a wait status, which WIFEXITED and WEXITSTATUS take apart.
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << command;
    std::ifstream err(dir.path() + "/err");
    std::string text((std::istreambuf_iterator<char>(err)), {});
    EXPECT_EQ(text.rfind("kep-check: cannot write standard output: ", 0), 0u)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }

  // With the text file missing, the run has an error (exit 1), writes nothing to standard output,
  // and adds a note that no map was written to "-" after the cannot-open error.
  Files f = clean_story();
  f.texts = std::nullopt;
  TempDir broken;
  write_story(broken, f);
  o = run_in(broken, {"--map", "-", broken.path()});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  ASSERT_EQ(o.lines.size(), 2u);
  EXPECT_EQ(o.lines[1],
            "-: note: no map written: the story files could not "
            "all be read");
}

// ulimit -f 0 in the shell caps the program's file size at zero bytes. Ignoring SIGXFSZ makes the
// write fail with "File too large" instead of killing the program.
TEST(KepCheckCommand, AMapThatCannotBeWrittenWholeLeavesTheLastOne) {
  // The real program with no room to write (a file size limit of 0, the
  // signal it raises ignored): the write fails as on a full disk.
  TempDir dir;
  write_story(dir, clean_story());
  const std::string map = dir.path() + "/story.dot";
  // A map from an earlier run, which must survive the failed write unchanged.
  std::ofstream(map) << "the last map\n";
  // Its report comes through a pipe, which the limit does not reach.
  std::string command = "trap '' XFSZ; ulimit -f 0; " +
                        std::string(KEP_CHECK_BINARY) + " --map '" + map +
                        "' '" + dir.path() + "' 2>&1";
  // 2>&1 sends the report into the pipe; a pipe is not a file, so the size limit does not cut it
  // off.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  int raw = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << command;
  EXPECT_EQ(text,
            "kep-check: cannot write the map to " + map + ": File too large\n");
  std::ifstream in(map);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "the last map\n");
  int entries = 0;
  // Counts names starting with '.', the shape a half-written map beside the real one is looked for
  // under; the story files have no such name.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0);  // no half-written map beside it
}

// A --map path that names one of the checked files is refused with the usage status before
// anything is written, and the file keeps its bytes.
TEST(KepCheckCommand, NeverWritesTheMapOverAStoryFile) {
  TempDir dir;
  write_story(dir, clean_story());
  const std::string choices = *clean_story().choices;
  std::ostringstream out, err;
  EXPECT_EQ(
      run_kep_check({"--map", dir.path() + "/story-choice.dat", dir.path()},
                    out, err),
      kUsage);
  EXPECT_EQ(without(err.str(), dir.path() + "/"),
            "kep-check: story-choice.dat: the map would be written over "
            "story-choice.dat, which it checks: write the map elsewhere\n");
  std::ifstream in(dir.path() + "/story-choice.dat");
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), choices);
}

TEST(KepCheckCommand, ControlBytesInADirectoryNameShowAsQuestionMarks) {
  TempDir dir;
  // A directory name holding a control byte; the directory has no story files, so the run exits 1
  // with cannot-open errors.
  std::string odd = dir.path() + "/a\x1b[2Jb";
  std::filesystem::create_directory(odd);
  std::ostringstream out, err;
  EXPECT_EQ(run_kep_check({odd}, out, err), 1);
  // The control byte must not reach standard error at all; it shows as '?' in the path.
  EXPECT_EQ(err.str().find('\x1b'), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("/a?[2Jb/story-start.dat: error: cannot open"),
            std::string::npos)
      << err.str();
  // Clears the error text so the next check sees only the second run's output.
  err.str("");
  // A control byte in an unknown option is shown as '?' as well, with the usage status.
  EXPECT_EQ(run_kep_check({"--\x07"}, out, err), 2);
  EXPECT_EQ(err.str().rfind("kep-check: unknown option '--?'\n", 0), 0u);
}

// Given a folder whose story files sit in its "data" subfolder, the checker reads them there.
TEST(KepCheckCommand, AFolderHoldingDataIsTakenForItsData) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/data");
  Files f = clean_story();
  dir.write("data/story-start.dat", *f.start);
  dir.write("data/story.dat", *f.pages);
  dir.write("data/story-text.dat", *f.texts);
  dir.write("data/story-choice.dat", *f.choices);
  Outcome o = run_in(dir, {dir.path()});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
  // Four episodes of three summary lines each: the heading, won endings and lost endings. The
  // clean story has no choice back to an earlier page, so that line is left out.
  EXPECT_EQ(o.episodes.size(), 12u) << ::testing::PrintToString(o.episodes);
}

TEST(KepCheckCommand, SummaryOfEachEpisode) {
  TempDir dir;
  write_story(dir, clean_story());
  Outcome o = run_in(dir, {dir.path()});
  // Each episode line gives the count of pages reached and the start page, then its won and lost
  // endings; "none" stands for an empty list.
  EXPECT_EQ(
      o.episodes,
      (std::vector<std::string>{
          "episode 1: 2 pages reached from page 001", "  won endings (1): 001",
          "  lost endings (1): 002", "episode 2: 1 page reached from page 101",
          "  won endings (1): 101", "  lost endings (0): none",
          "episode 3: 1 page reached from page 201", "  won endings (1): 201",
          "  lost endings (0): none", "episode 4: 1 page reached from page 301",
          "  won endings (1): 301", "  lost endings (0): none"}));

  // Page 002 now leads back to 001 instead of ending.
  Files f = clean_story();
  // Page 002's only choice now leads back to 001 instead of to 999. The substr keeps every choice
  // from "2101" on, so episodes 2 to 4 are unchanged.
  f.choices = "10010021Go left\n10019992Go home\n10020011Back\n" +
              f.choices->substr(f.choices->find("\n2101") + 1);
  TempDir loop;
  write_story(loop, f);
  o = run_in(loop, {loop.path()});
  ASSERT_GE(o.episodes.size(), 4u);
  // Page 002 is no longer an ending, so episode 1 has no lost ending, and a fourth line lists the
  // choice back.
  EXPECT_EQ(o.episodes[2], "  lost endings (0): none");
  EXPECT_EQ(o.episodes[3],
            "  choices back to an earlier page (1): 002 -> 001 (choice 1)");
}

TEST(KepCheckCommand, ShowPrintsThePageAsTheScreenShowsIt) {
  TempDir dir;
  write_story(dir, clean_story());
  // --show takes episode:page and prints the 40-row screen to standard output.
  Outcome o = run_in(dir, {"--show", "1:001", dir.path()});
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> rows;
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 40u) << o.out;
  // The first row shows the last start record in the file (4301), whichever episode is shown.
  EXPECT_EQ(rows[0], "STORY START RECORD ID: 301");  // the file's last record
  EXPECT_EQ(rows[2], "CURRENT EPISODE: 1");
  EXPECT_EQ(rows[4], "STORY ID: 001");
  // Page text starts on row 6, after 18 spaces.
  EXPECT_EQ(rows[6], std::string(18, ' ') + "You stand at a fork in the road.");
  EXPECT_EQ(rows[22], "   Go left");
  EXPECT_EQ(rows[26], "   Go home");
  // Rows 22 and 26 hold slots 1 and 2; row 30, where slot 3 would go, is empty because page 001
  // has no slot 3.
  EXPECT_EQ(rows[30], "");
  EXPECT_EQ(rows[39], " Selection:");

  // A page with no index record is a usage failure (exit 2), and so is an argument that lacks the
  // colon.
  o = run_in(dir, {"--show", "1:050", dir.path()});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.summary, "kep-check: --show: no page index record is \"1050\"");
  EXPECT_EQ(run_in(dir, {"--show", "1-001"}).status, 2);
}

// A story whose ending page says "Game over", whose page 001 leaves slot 2
// empty, and whose text splits "andthe" over rows 1 and 2.
TEST(KepCheck, AuthorsSlipsAreNamed) {
  Files f = clean_story();
  // The 59 spaces fill columns 5 to 63, so "andthe" covers columns 64 to 69. The first text row
  // ends at column 66 (see the "river" case), so "and" stays on row 1 and "the" goes to row 2. The
  // substr keeps the texts of episodes 2 to 4.
  f.texts = "1001" + std::string(59, ' ') + "andthe road\n" +
            "1002The dragon eats you. Game over.\n" +
            f.texts->substr(f.texts->find("2101"));
  // "Go home" moves from slot 2 to slot 3, leaving slot 2 empty; the substr keeps page 002's
  // choice and everything after it.
  f.choices = "10010021Go left\n10019993Go home\n" +
              f.choices->substr(f.choices->find("\n1002") + 1);
  Outcome o = check(f);
  expect_findings(
      o,
      {"story-text.dat:1: warning: the word \"andthe\" is split over rows 1 "
       "and 2 of the page text (\"and\" | \"the\"): 3 spaces before it would "
       "move it to row 2",
       "story-text.dat:2: warning: the ending on page 002 (episode 1) is won: "
       "its text says \"Game over\", but only \"GAME OVER\" in capitals makes "
       "an ending lost",
       "story-choice.dat:2: warning: choice 3 of page 001 (episode 1) comes "
       "after empty slot 2: the page shows an empty row there, and choosing 2 "
       "shows the page again"},
      "slips");
}

// The largest story the format allows: 998 pages of full text, each with
// four choices. It must come out clean, like any well-made story.
TEST(KepCheck, LargestStoryIsClean) {
  // Episode 1 holds all 998 pages, ids 000 to 997. Start records for all four episodes point at id
  // 000.
  Files f{"1000\n2000\n3000\n4000\n", "", "", ""};
  for (int k = 0; k < 998; ++k) {
    char id[4];
    // id[4] holds three digits and the terminating zero; k never passes 997.
    std::snprintf(id, sizeof id, "%03d", k);
    *f.pages += std::string("1") + id + "\n";
    // A body of 1,000 'w's with a space at every sixth position from index 5, so words are five
    // letters long.
    std::string body(1000, 'w');
    for (std::size_t at = 5; at < body.size(); at += 6) body[at] = ' ';
    // Puts a space on both sides of every text row break after the first, so no word is ever split
    // at a margin.
    for (int wrap : page_geometry().text_row_starts)
      if (wrap > 0) body[idx(wrap - 1)] = body[idx(wrap)] = ' ';
    *f.texts += std::string("1") + id + body + "\n";
    // Slots 1 to 3 lead to the next page, the page after that, and page k × 7 mod 998; all three
    // are in the range 0 to 997. Slot 4 leads to 999, so every page has an ending choice. Each
    // choice text is 70 characters long.
    int next[3] = {(k + 1) % 998, (k + 2) % 998, (k * 7) % 998};
    for (int slot = 1; slot <= 4; ++slot) {
      char dest[4];
      std::snprintf(dest, sizeof dest, "%03d",
                    slot == 4 ? 999 : next[slot - 1]);
      *f.choices += std::string("1") + id + dest + std::to_string(slot) +
                    std::string(70, 'c') + "\n";
    }
  }
  // Only the count of findings and the first one are printed if the test fails, since the list
  // could be long.
  Outcome o = check(f);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.lines.empty())
      << o.lines.size()
      << " findings, first: " << (o.lines.empty() ? "" : o.lines[0]);
}

}  // namespace
}  // namespace kep::check

// The story engine over tiny stories: the start lookup, the page loop over
// the page index, a page's text and choices, the page shown and answered,
// endings and the lock on episode 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "testing/faulty_file_system.h"
#include "testing/story_fixture.h"

namespace kep {
namespace {

using Lines = std::vector<std::string>;

// A text record is the page's four-character key (the episode digit, then the three-digit story
// id) followed at once by its body, so text("1002", "Page two.") gives "1002Page two.".
std::string text(const std::string& page, const std::string& body) {
  return page + body;
}

// Three pages of episode 1 stored in order: 001 -> 002 -> 003 -> 999.
StoryData three_pages() {
  // The start record "1001" sends episode 1 to page 001, and each page's single choice, in slot 1,
  // leads to the next page stored after it. No text holds "GAME OVER", so reaching 999 from page
  // 003 wins the episode.
  StoryData d;
  d.start = Lines{"1001"};
  d.index = Lines{"1001", "1002", "1003"};
  d.text = Lines{text("1001", "Page one."), text("1002", "Page two."),
                 text("1003", "Page three.")};
  d.choice = Lines{choice_line("1001", "002", '1', "On"),
                   choice_line("1002", "003", '1', "On"),
                   choice_line("1003", "999", '1', "The end")};
  return d;
}

// What one page found and shown sends, with `choices` choice records.
Lines page_traces(int choices, bool text_found = true) {
  // Follows the trace order of one found page: p350 finds the record, p400 looks up the text, p450
  // the choices, and p500 shows the page. There is one "Found choice" for each matching choice
  // record. "Displaying story page" appears once however often the page is shown, and "Found story
  // text." is left out when the text scan ends without a match.
  Lines t{"Found story record", "Reading story text for page."};
  if (text_found) t.push_back("Found story text.");
  t.push_back("Reading story choices for page.");
  for (int i = 0; i < choices; ++i) t.push_back("Found choice");
  t.push_back("Displaying story page");
  return t;
}

// Joins the expected trace groups in order into one flat list, so a whole run can be compared with
// a single EXPECT_EQ.
Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One pair per pass of p325/p350. A second pair in a run means the page index was closed and read
// again from its first record.
const Lines kPass{"Running story", "Reading story page"};

// Drops the trailing spaces of the 1000-character body. On an all-space field, find_last_not_of
// returns npos, and npos + 1 wraps to 0, so the result is "".
std::string body(const GameState& s) {
  std::string b = field(s.ws_story_text.ws_story_text_body, 1000);
  return b.substr(0, b.find_last_not_of(' ') + 1);
}
// Trims a 255-character slot text the same way; an empty slot gives "".
std::string slot_text(const GameState& s, int n) {
  std::string t = field(s.ws_story.slot(n).ws_choice_text, 255);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}
// Kept untrimmed, so an empty slot reads as its three digits "998".
std::string slot_dest(const GameState& s, int n) {
  return field(s.ws_story.slot(n).ws_choice_destination, 3);
}
std::string current(const GameState& s) {
  return field(s.ws_current_story_id, 3);
}

// The leading space answers the title screen, then 1 for a new game, 1 for the episode, 1 on each
// of the three pages, and 3 to quit.
TEST(StoryEngine, WholeEpisodeInOnePass) {
  Played p = play(three_pages(),
                  " 11"
                  "111"
                  "3",
                  42);
  // Every destination is stored after the page just handled, so one pass over the index finds all
  // three pages and kPass appears only once.
  EXPECT_EQ(p.traces, concat({{"setting start info"},
                              kPass,
                              page_traces(1),
                              page_traces(1),
                              page_traces(1),
                              {"Episode won! Unlock!"}}));
  EXPECT_EQ(p.status, 42);  // the last trace command's status
  ASSERT_EQ(p.story_screens.size(), 3u);
  // Each entry of story_screens is the game state at one STORY-SCREEN accept, so index 1 is page
  // 002 as it was shown.
  EXPECT_EQ(body(p.story_screens[1]), "Page two.");
  // Back at the menu the story fields are reset; WS-STORY keeps the last page.
  EXPECT_EQ(current(p.end_state), "000");
  EXPECT_EQ(p.end_state.ws_story_over[0], 'N');
  EXPECT_EQ(field(p.end_state.ws_story.ws_story_id, 3), "003");
  EXPECT_EQ(p.end_state.ws_menu_input[0], '3');
}

// Slot 2 of page 003 leads back to 001, which lies before the read position. That pass reads on to
// the end of the index, and a second pass (kPass again) finds 001 from the first record. Page 003
// now has two choice records, hence page_traces(2).
TEST(StoryEngine, EarlierDestinationWrapsAroundWithANewPass) {
  StoryData d = three_pages();
  d.choice->push_back(choice_line("1003", "001", '2', "Again"));
  Played p = play(d,
                  " 11"
                  "112"
                  "111"
                  "3");
  EXPECT_EQ(p.traces, concat({{"setting start info"},
                              kPass,
                              page_traces(1),
                              page_traces(1),
                              page_traces(2),
                              kPass,
                              page_traces(1),
                              page_traces(1),
                              page_traces(2),
                              {"Episode won! Unlock!"}}));
}

// Page 001 leads to itself. The index has already been read past 001, so it is found only after a
// reopen: the second screen shows 001 again, and "Running story" is traced twice in all.
TEST(StoryEngine, PageLeadingToItselfIsShownAgainAfterAReopen) {
  StoryData d = three_pages();
  (*d.choice)[0] = choice_line("1001", "001", '1', "Stay");
  d.choice->push_back(choice_line("1001", "002", '2', "Go"));
  Played p = play(d,
                  " 11"
                  "1"
                  "2"
                  "11"
                  "3");
  ASSERT_EQ(p.story_screens.size(), 4u);
  EXPECT_EQ(field(p.story_screens[1].ws_story.ws_story_id, 3), "001");
  EXPECT_EQ(std::count(p.traces.begin(), p.traces.end(), "Running story"), 2);
}

TEST(StoryEngine, DuplicateIdsAreTakenFromTheCurrentPosition) {
  // Two index records carry 005; a choice on the first leads to 005 and
  // finds the second, which has its own text under episode 3.
  StoryData d;
  d.start = Lines{"1005"};
  d.index = Lines{"1005", "3005"};
  d.text = Lines{text("1005", "First five."), text("3005", "Second five.")};
  d.choice = Lines{choice_line("1005", "005", '1', "Onward"),
                   choice_line("3005", "999", '1', "End")};
  // The second 005 record comes after the first in the index, so the same pass finds it without a
  // reopen (one "Running story"). Its episode digit 3 keys the text "Second five." and the choice
  // to 999.
  Played p = play(d,
                  " 11"
                  "11"
                  "3");
  ASSERT_EQ(p.story_screens.size(), 2u);
  EXPECT_EQ(body(p.story_screens[0]), "First five.");
  EXPECT_EQ(body(p.story_screens[1]), "Second five.");
  EXPECT_EQ(p.story_screens[1].ws_story.ws_story_episode[0], '3');
  EXPECT_EQ(std::count(p.traces.begin(), p.traces.end(), "Running story"), 1);
}

// The player picks episode 1, and the start file's record "1050" sets id 050. The index record
// 2050 matches on its id alone, and its digit 2 then picks the text and choices. Slot 1 is
// therefore empty, entry 1 is refused, and 2 ends the episode: two screens.
TEST(StoryEngine, IndexMatchesIdAloneButTextAndChoicesUseItsEpisode) {
  StoryData d;
  d.start = Lines{"1050", "2070", "3080", "4090"};
  d.index = Lines{"2050"};
  d.text = Lines{text("1050", "Wrong episode."), text("2050", "Right one.")};
  d.choice = Lines{choice_line("1050", "999", '1', "Wrong"),
                   choice_line("2050", "999", '2', "Right")};
  Played p = play(d,
                  " 11"
                  "12"
                  "3");
  ASSERT_EQ(p.story_screens.size(), 2u);
  const GameState& s = p.story_screens[0];
  EXPECT_EQ(body(s), "Right one.");
  EXPECT_EQ(slot_dest(s, 1), "998");
  EXPECT_EQ(slot_text(s, 2), "Right");
  // The header fields as the player sees them: the start area holds the
  // start file's last record, the current episode the index record's digit.
  EXPECT_EQ(field(s.ws_story_start.ws_story_start_id, 3), "090");
  EXPECT_EQ(s.ws_story_start.ws_story_start_episode[0], '4');
  EXPECT_EQ(s.ws_story.ws_story_episode[0], '2');
  EXPECT_EQ(current(s), "050");
  EXPECT_EQ(field(s.ws_story_text.ws_story_text_id, 3), "050");
}

// The record for page 1002 is skipped on page 001. Page 001 has two records for slot 2, and the
// later one replaces the earlier. Page 003 has no choice records here, so the final "3" meets an
// empty slot and the run ends when the entries run out; only the first three screens are checked.
TEST(StoryEngine, ChoicesLandInTheSlotTheirNumberNames) {
  StoryData d = three_pages();
  d.choice = Lines{choice_line("1001", "003", '3', "Three"),
                   choice_line("1002", "999", '4', "Other page"),
                   choice_line("1001", "999", '1', "One"),
                   choice_line("1001", "002", '2', "Two, first"),
                   choice_line("1001", "003", '2', "Two, last wins")};
  Played p = play(d,
                  " 11"
                  "4"
                  "2"
                  "3");  // slot 4 is empty; 2 goes to 003
  ASSERT_GE(p.story_screens.size(), 3u);
  const GameState& s = p.story_screens[0];
  EXPECT_EQ(slot_text(s, 1), "One");
  EXPECT_EQ(slot_text(s, 2), "Two, last wins");
  EXPECT_EQ(slot_text(s, 3), "Three");
  EXPECT_EQ(slot_text(s, 4), "");
  EXPECT_EQ(slot_dest(s, 4), "998");
  // Slot 4 shows the page again with 998 as the current record, then 2.
  EXPECT_EQ(current(p.story_screens[1]), "998");
  EXPECT_EQ(field(p.story_screens[2].ws_story.ws_story_id, 3), "003");
}

// The digits 0 and 5-9 fall outside 1-4, so the first page is shown seven times before 1 is
// accepted; pages 002 and 003 bring the total to nine screens.
TEST(StoryEngine, RefusedSelectionsShowThePageAgainUnchanged) {
  Played p = play(three_pages(),
                  " 11"
                  "056789"
                  "1"
                  "11"
                  "3");
  // One "Displaying story page" for the first page, shown 7 times.
  ASSERT_EQ(p.story_screens.size(), 9u);
  // An out-of-range digit is refused before anything is moved, so these showings keep 001 as the
  // current id.
  for (std::size_t i = 1; i < 7; ++i)
    EXPECT_EQ(current(p.story_screens[i]), "001");
  Lines first_page = concat({{"setting start info"}, kPass, page_traces(1)});
  EXPECT_TRUE(
      std::equal(first_page.begin(), first_page.end(), p.traces.begin()));
  // Page 002 follows directly with "Found story record": the repeated showings add neither a
  // second "Displaying story page" nor a new pass.
  EXPECT_EQ(p.traces[first_page.size()], "Found story record");
  // Each showing is preceded by a clear.
  int clears_before_story = 0;
  for (std::size_t i = 1; i < p.screens.size(); ++i)
    if (p.screens[i] == "accept STORY-SCREEN" &&
        p.screens[i - 1] == "display CLEAR-SCREEN")
      ++clears_before_story;
  // p500 displays CLEAR-SCREEN before every accept of the story screen, refused showings included.
  EXPECT_EQ(clears_before_story, 9);
}

// A 998 written in the data is treated like the value p450 puts in every slot at the start, so
// selecting slot 2 only shows the page again, with 998 as the current id.
TEST(StoryEngine, DestinationNineNineEightInDataCountsAsEmpty) {
  StoryData d = three_pages();
  d.choice->push_back(choice_line("1001", "998", '2', "A door painted on"));
  Played p = play(d,
                  " 11"
                  "2"
                  "1"
                  "11"
                  "3");
  ASSERT_GE(p.story_screens.size(), 2u);
  EXPECT_EQ(slot_text(p.story_screens[0], 2), "A door painted on");
  EXPECT_EQ(current(p.story_screens[1]), "998");
}

// No text record carries 1001, so the scan reads to the end and leaves the file's last record in
// WS-STORY-TEXT. Traces 0-2 are the start and the pass; 3 finds the record; 4 starts the text
// lookup; 5 already reads the choices, with no "Found story text." between them.
TEST(StoryEngine, PageWithoutTextShowsTheTextFilesLastRecord) {
  StoryData d = three_pages();
  d.text = Lines{text("1002", "Two."), text("1003", "Three, last record.")};
  Played p = play(d,
                  " 11"
                  "111"
                  "3");
  ASSERT_EQ(p.story_screens.size(), 3u);
  EXPECT_EQ(body(p.story_screens[0]), "Three, last record.");
  EXPECT_EQ(field(p.story_screens[0].ws_story_text.ws_story_text_id, 3), "003");
  EXPECT_EQ(p.traces[3], "Found story record");
  EXPECT_EQ(p.traces[5], "Reading story choices for page.");
}

// The start record sends the episode to page 002, and "11" plays pages 002 and 003. No text record
// is ever read, so the body stays all spaces. On page 003's screen the text id expected is the
// start record's 002, not the page's own id.
TEST(StoryEngine, EmptyTextFileShowsStartUpSpacesAndTheStartId) {
  StoryData d = three_pages();
  d.start = Lines{"1002"};
  d.text = Lines{};
  Played p = play(d,
                  " 11"
                  "11"
                  "3");
  ASSERT_EQ(p.story_screens.size(), 2u);
  EXPECT_EQ(body(p.story_screens[0]), "");
  EXPECT_EQ(field(p.story_screens[1].ws_story_text.ws_story_text_id, 3), "002");
}

// Only "1001" and "1002" carry episode digit 1, so "setting start info" is traced twice and the
// later record sets page 002. The empty record and " 003" are not taken.
TEST(StoryEngine, SeveralStartRecordsTheLastWins) {
  StoryData d = three_pages();
  d.start = Lines{"1001", "2001", "", " 003", "1002"};
  Played p = play(d,
                  " 11"
                  "11"
                  "3");
  EXPECT_EQ(std::count(p.traces.begin(), p.traces.end(), "setting start info"),
            2);
  ASSERT_FALSE(p.story_screens.empty());
  EXPECT_EQ(field(p.story_screens[0].ws_story.ws_story_id, 3), "002");
  // One clear per matching start record, before the page loop's own.
  EXPECT_EQ(p.screens[5], "accept CLEAR-SCREEN");
  EXPECT_EQ(p.screens[6], "accept CLEAR-SCREEN");
  EXPECT_EQ(p.screens[7], "display CLEAR-SCREEN");
}

// The entries finish with 1 for another new game, so each run ends on the episode menu, which
// shows whether episode 4 is now open. The count matches only "GAME OVER" written in capitals with
// a single space between the words.
TEST(StoryEngine, EndingsWonAndLost) {
  struct Case {
    std::string last_text;
    bool won;
  } cases[] = {
      {"You lose. GAME OVER", false},
      {"game over, but in lower case", true},
      {"GAME  OVER with two spaces", true},
      {std::string(60, '.') + "GAME OVER split by the margin", false},
      {[] {
         std::string t;
         for (int i = 0; i < 111; ++i) t += "GAME OVER";
         return t;
       }(),
       false},  // 111 occurrences: the count saturates at 99, never 00
  };
  for (const Case& c : cases) {
    StoryData d = three_pages();
    (*d.text)[2] = text("1003", c.last_text);
    // Status 0 is passed as the one the trace commands return.
    Played p = play(d,
                    " 11"
                    "111"
                    "1",
                    0);
    bool traced_win = std::count(p.traces.begin(), p.traces.end(),
                                 "Episode won! Unlock!") == 1;
    EXPECT_EQ(traced_win, c.won) << c.last_text;
    // The next episode menu shows whether 4 is unlocked.
    EXPECT_EQ(p.screens.back(), c.won ? "accept EPISODE-SCREEN-UNLOCKED"
                                      : "accept EPISODE-SCREEN-LOCKED")
        << c.last_text;
  }
}

// WS-EPISODE-4-UNLOCKED lives in the run's game state, so it stays Y across episodes within a run,
// and a new play() starts again at N.
TEST(StoryEngine, UnlockLastsForTheRunAndNotBeyond) {
  // Episode 4 reuses the three pages; ending 003 -> 999 is lost via slot 2.
  StoryData d = three_pages();
  d.start = Lines{"1001", "4001"};
  (*d.text)[2] = text("1003", "The end.");
  d.choice->push_back(choice_line("1003", "999", '2', "Lose"));
  d.text->push_back(text("1003", "unused"));
  // Win episode 1, then play 4 and lose it, then the menu is still unlocked.
  Played p = play(d,
                  " 11"
                  "111"
                  "14"
                  "112"
                  "1",
                  0);
  ASSERT_EQ(p.story_screens.size(), 6u);
  EXPECT_EQ(p.screens.back(), "accept EPISODE-SCREEN-UNLOCKED");
  EXPECT_EQ(p.end_state.ws_episode_4_unlocked[0], 'Y');
  // A fresh run starts locked again.
  Played fresh = play(d, " 14");
  EXPECT_EQ(fresh.screens.back(), "accept EPISODE-SCREEN-LOCKED");
}

TEST(StoryEngine, LostEndingLeavesFourLocked) {
  StoryData d = three_pages();
  (*d.text)[2] = text("1003", "Splat. GAME OVER.");
  Played p = play(d,
                  " 11"
                  "111"
                  "14");
  EXPECT_EQ(p.screens.back(), "accept EPISODE-SCREEN-LOCKED");
  // The count is kept as two digits, so one occurrence reads "01".
  EXPECT_EQ(field(p.end_state.ws_game_over_count, 2), "01");
}

TEST(StoryEngine, BadChoiceNumberStopsAfterItsTrace) {
  struct Case {
    char number;
    std::string shown;
  } cases[] = {{'5', "5"}, {'0', "0"}, {'x', "x"}, {'\x1b', "?"}};
  for (const Case& c : cases) {
    StoryData d = three_pages();
    d.choice->insert(d.choice->begin(),
                     choice_line("1002", "999", c.number, "Elsewhere"));
    d.choice->push_back(choice_line("1001", "003", c.number, "Bad"));
    Played p = play(d,
                    " 11"
                    "1");
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.report.find("story-choice.dat:5: choice number \"" + c.shown +
                            "\" on page 001 of episode 1 is not 1-4: "
                            "WS-CHOICE-TEXT has four slots, so this page "
                            "cannot be shown. The other episodes may still "
                            "play; the story's author can fix column 8 of "
                            "line 5 (kep-check lists every such line)"),
              std::string::npos)
        << p.report;
    // stop_bad_choice_number runs after the "Found choice" trace, and before any slot is filled or
    // the page is shown.
    EXPECT_EQ(p.traces.back(), "Found choice");
    EXPECT_TRUE(p.story_screens.empty());
  }
}

// Each case ends in p350's check for a pass that handled no page. In no_start, the only start
// record belongs to episode 2, so the id stays 000 with no start record found. start_to_nowhere
// does find a record, but it names 000, so the run reports the missing page instead.
TEST(StoryEngine, MissingPageEndsTheRunInsteadOfLooping) {
  struct Case {
    const char* name;
    StoryData data;
    std::string report_ends;
  };
  StoryData to_nowhere = three_pages();
  (*to_nowhere.choice)[1] = choice_line("1002", "077", '1', "Off the map");
  StoryData empty_index = three_pages();
  empty_index.index = Lines{};
  StoryData no_start = three_pages();
  no_start.start = Lines{"2001"};
  StoryData start_to_nowhere = three_pages();
  start_to_nowhere.start = Lines{"1000"};
  Case cases[] = {
      {"destination without a record", to_nowhere,
       "/data/story.dat: no page with story id 077 (episode 1)"},
      {"empty page index", empty_index,
       "/data/story.dat: no page with story id 001 (episode 1)"},
      {"no start record", no_start,
       "/data/story-start.dat: episode 1 has no start record"},
      {"start record naming 000", start_to_nowhere,
       "/data/story.dat: no page with story id 000 (episode 1)"},
  };
  for (const Case& c : cases) {
    Played p = play(c.data,
                    " 11"
                    "11111");
    EXPECT_EQ(p.status, 1) << c.name;
    ASSERT_GE(p.report.size(), c.report_ends.size()) << c.name;
    EXPECT_EQ(p.report.substr(p.report.size() - c.report_ends.size()),
              c.report_ends)
        << c.name;
  }
}

// A rebuild as kep-build makes one: the new story written whole into a
// fresh folder, put at the data folder's path, and the old folder's files
// removed. It runs from inside the game's file calls, at a chosen open.
struct Rebuild {
  // Static, so the overriding open_at can reach the paths and counters without holding a pointer
  // to the test.
  static inline std::string data, fresh, old;
  static inline std::string when;  // "name#n" before the nth open, "+" after
  // Opens seen so far, counted separately for each file name.
  static inline std::map<std::string, int> opens;
  // Without a fresh folder: only the first of the two renames of a build
  // on a file system that cannot exchange, as a build killed between them
  // leaves it.
  static void run() {
    std::filesystem::rename(data, old);
    if (fresh.empty()) return;
    std::filesystem::rename(fresh, data);
    std::filesystem::remove_all(old);
  }
};
// The real file system, with the rebuild run at the open named in
// Rebuild::when.
class RebuildingFileSystem : public FaultyFileSystem {
 public:
  // The name is the part after the last '/'. Its counter is raised before the compare, so
  // "story-text.dat#2" means the second open of that file.
  int open_at(int dir, const std::string& path, int flags) override {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string at = name + "#" + std::to_string(++Rebuild::opens[name]);
    // A plain "name#n" runs the rebuild before the open; the "+" form, checked after it, runs the
    // rebuild once the open has returned.
    if (Rebuild::when == at) Rebuild::run();
    int fd = FaultyFileSystem::open_at(dir, path, flags);
    if (Rebuild::when == at + "+") Rebuild::run();
    return fd;
  }
};
// A single instance serves every test; Rebuild::when decides whether it does anything.
FileSystem& rebuilding() {
  static RebuildingFileSystem fs;
  return fs;
}

TEST(StoryEngine, AStoryRebuiltDuringAnEpisodeIsNeverMixedWithTheOld) {
  // The new story keys page 002 under episode 2 and words it anew: a page
  // read from the old index with the new texts would find no text record
  // and show the text file's last one.
  StoryData old_story = three_pages();
  StoryData new_story = three_pages();
  new_story.index = Lines{"1001", "2002", "1003"};
  new_story.text =
      Lines{text("1001", "Page one."), text("2002", "Page 2, new."),
            text("1003", "Page three.")};
  new_story.choice = Lines{choice_line("1001", "002", '1', "On"),
                           choice_line("2002", "003", '1', "On, new"),
                           choice_line("1003", "999", '1', "The end")};
  // When the build lands: while page 001 is shown, or while page 002 loads,
  // before its text or between its text and its choices.
  for (const char* when :
       {"story-choice.dat#1+", "story-text.dat#2", "story-choice.dat#2"}) {
    SCOPED_TRACE(when);
    TempDir dir;
    Rebuild::data = write_story(dir, old_story);
    TempDir fresh_dir;
    Rebuild::fresh = write_story(fresh_dir, new_story);
    Rebuild::old = dir.path() + "/old";
    Rebuild::when = when;
    // Cleared for each case, so the open counts start again from zero.
    Rebuild::opens.clear();
    Played p = play_in(Rebuild::data,
                       " 11"
                       "111"
                       "3",
                       0, rebuilding());
    EXPECT_EQ(p.status, 0) << p.report;
    ASSERT_EQ(p.story_screens.size(), 3u);
    EXPECT_EQ(body(p.story_screens[1]), "Page 2, new.");
    EXPECT_EQ(slot_text(p.story_screens[1], 1), "On, new");
    EXPECT_EQ(body(p.story_screens[2]), "Page three.");
  }
}

// With no fresh folder, the rebuild only moves the data folder aside, leaving no story at the
// path. The episode must still show all three pages and end with status 0.
TEST(StoryEngine, NoStoryAtThePathForAMomentIsNotSeenInAnEpisode) {
  TempDir dir;
  Rebuild::data = write_story(dir, three_pages());
  Rebuild::fresh = "";
  Rebuild::old = dir.path() + "/aside";
  Rebuild::when = "story-choice.dat#1+";
  Rebuild::opens.clear();
  Played p = play_in(Rebuild::data,
                     " 11"
                     "111"
                     "3",
                     0, rebuilding());
  EXPECT_EQ(p.status, 0) << p.report;
  ASSERT_EQ(p.story_screens.size(), 3u);
  EXPECT_EQ(body(p.story_screens[2]), "Page three.");
}

// The new index lacks 002. After the build, the next pass looks for 002 in the new story, finds no
// page, and story_renewed_ adds the note that the story was built again.
TEST(StoryEngine, APageGoneFromARebuiltStoryEndsTheRunSayingSo) {
  StoryData new_story = three_pages();
  new_story.index = Lines{"1001", "1003"};
  TempDir dir;
  Rebuild::data = write_story(dir, three_pages());
  TempDir fresh_dir;
  Rebuild::fresh = write_story(fresh_dir, new_story);
  Rebuild::old = dir.path() + "/old";
  Rebuild::when = "story-choice.dat#1+";
  Rebuild::opens.clear();
  Played p = play_in(Rebuild::data, " 111", 0, rebuilding());
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.report,
            Rebuild::data +
                "/story.dat: no page with story id 002 (episode 1): "
                "the story was built again during the episode, and "
                "the new one has no page 002; start the episode again");
}

// Each case removes one file, and the run stops with "cannot open" the first time that file is
// scanned. The last traces show how far the run had got: nothing after the episode menu for the
// start file, the start of a pass for the index, and the text or choice lookup for the other two.
TEST(StoryEngine, MissingFileStopsAtItsFirstScan) {
  struct Case {
    const char* file;
    std::size_t pages_shown;
    Lines last_traces;
  } cases[] = {
      {"story-start.dat", 0, {}},
      {"story.dat",
       0,
       {"setting start info", "Running story", "Reading story page"}},
      {"story-text.dat",
       0,
       {"Found story record", "Reading story text for page."}},
      {"story-choice.dat",
       0,
       {"Reading story text for page.", "Found story text.",
        "Reading story choices for page."}},
  };
  for (const Case& c : cases) {
    StoryData d = three_pages();
    std::string f = c.file;
    if (f == "story-start.dat") d.start.reset();
    if (f == "story.dat") d.index.reset();
    if (f == "story-text.dat") d.text.reset();
    if (f == "story-choice.dat") d.choice.reset();
    Played p = play(d,
                    " 11"
                    "111"
                    "3");
    EXPECT_EQ(p.status, 1) << f;
    EXPECT_NE(p.report.find("/data/" + f + ": cannot open: No such file"),
              std::string::npos)
        << p.report;
    EXPECT_EQ(p.story_screens.size(), c.pages_shown) << f;
    ASSERT_GE(p.traces.size(), c.last_traces.size());
    EXPECT_TRUE(std::equal(
        c.last_traces.begin(), c.last_traces.end(),
        p.traces.end() - static_cast<std::ptrdiff_t>(c.last_traces.size())))
        << f;
  }
}

// p400 and p450 set both scan flags back to N once their scans end. p450's loop also tests
// WS-TEXT-FOUND, so a Y left behind by the text scan would make it read no choices.
TEST(StoryEngine, ScanFlagsAreBackAtNAfterEveryScan) {
  Played p = play(three_pages(),
                  " 11"
                  "111"
                  "3");
  for (const GameState& s : p.story_screens) {
    EXPECT_EQ(s.ws_eof[0], 'N');
    EXPECT_EQ(s.ws_text_found[0], 'N');
  }
}

}  // namespace
}  // namespace kep

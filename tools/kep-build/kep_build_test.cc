// kep-build against sources an author might write: each finding at its line
// and column, the files it writes (or leaves alone), and a round trip through
// the checker's play of the compiled story.
#include "kep_build.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_views.h"
#include "common/printer.h"
#include "kep-check/kep_check.h"
#include "kep-check/story_walk.h"
#include "source_text.h"
#include "story/page_geometry.h"
#include "story_compiler.h"
#include "testing/temp_dir.h"

namespace kep::build {
namespace {

// The outcome of one in-process run of kep-build: its exit status and the two streams it wrote.
struct BuildRun {
  int status;
  std::string out;
  std::string err;  // both with the temporary directory's path taken out
};

// Reads the whole file in binary, or gives "" when it cannot be opened.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own TempDir, and every build writes into that folder's data folder unless the
// test names another -o.
class KepBuild : public ::testing::Test {
 protected:
  // Writes `source` as a.kep and runs kep-build with `args` then the file.
  BuildRun build(const std::string& source,
                 std::vector<std::string> args = {}) {
    // Most cases need one source, always named a.kep, so findings read as "a.kep:LINE:COLUMN".
    return build_files({{"a.kep", source}}, std::move(args));
  }
  BuildRun build_files(
      const std::vector<std::pair<std::string, std::string>>& files,
      std::vector<std::string> args) {
    // Looks for "-o" as a whole argument. A test that passes its own -o, as the long-name and
    // hostile-name tests do, keeps it, and no second one is added.
    if (std::find(args.begin(), args.end(), "-o") == args.end()) {
      args.push_back("-o");
      args.push_back(out_dir());
    }
    // Sources are written into the temporary folder and named after every option; dir_.write
    // returns each one's full path.
    for (const auto& [name, content] : files)
      args.push_back(dir_.write(name, content));
    std::ostringstream out, err;
    // Runs kep-build in this process, through the real file system.
    int status = run_kep_build(args, out, err);
    return {status, relative(out.str()), relative(err.str())};
  }
  // Cuts every occurrence of the temporary folder's path and its slash, so "/tmp/x/a.kep:4:4"
  // reads "a.kep:4:4" and the output folder reads "data". Each search starts again from the front
  // after the last cut.
  std::string relative(std::string text) const {
    for (std::size_t at;
         (at = text.find(dir_.path() + "/")) != std::string::npos;)
      text.erase(at, dir_.path().size() + 1);
    return text;
  }
  // The output folder a build uses when the test gives no -o.
  std::string out_dir() const { return dir_.path() + "/data"; }
  // One of the four story files as the last build left it.
  std::string data(const char* name) const {
    return read_all(out_dir() + "/" + name);
  }

  TempDir dir_;
};

// A small story that plays: start, a page that leads on, two endings.
constexpr const char* kStory =
    "# A test story.\n"
    "episode 1 Odd Jests\n"
    "\n"
    "page shop\n"
    "The crate hums.\n"
    "-> crate Open it.\n"
    "-> tea Put the kettle on.\n"
    "\n"
    "page crate lost\n"
    "A chicken takes the shop. GAME OVER\n"
    "-> end The end.\n"
    "\n"
    "page tea won\n"
    "A quiet day. You have won.\n"
    "-> end The end.\n";

// What a build of episode 1 alone says of episode N.
#define LEFT_OUT(N)                                                      \
  "kep-build: warning: episode " N                                       \
  " has no source: the game's menu still lists it, and picking it ends " \
  "the game with \"episode " N " has no start record\""

// One source and every line its build must print.
struct Case {
  const char* name;
  const char* source;
  int status;
  // Every finding printed, in order, with its notes; standard error holds
  // these, the warnings that episodes 2-4 have no source after a build, and
  // the count line.
  std::vector<std::string> lines;
};

// A case is shown by its name, so that test output stays the same from
// build to build.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Episode header and a page that ends, around the lines under test.
#define HEAD "episode 1 T\npage p won\nHello.\n-> end Bye.\n"
// A slip on line 6 of a page "p" that also ends the episode, its one
// finding, and the build's exit status.
#define SLIP(NAME, LINE, STATUS, FINDING)                               \
  {                                                                     \
    NAME, "episode 1 T\npage p won\nHello.\n-> end Bye.\n\n" LINE "\n", \
        STATUS, {                                                       \
      FINDING                                                           \
    }                                                                   \
  }
// A choice on line 4 whose arrow slipped to `SIGN`, before a page that
// exists: one finding, and the choice is read.
#define ARROW_SLIP(NAME, SIGN)                                               \
  {                                                                          \
    NAME,                                                                    \
        "episode 1 T\npage p\nHi.\n" SIGN                                    \
        " q Go.\n\npage q won\nHo.\n"                                        \
        "-> end Bye.\n",                                                     \
        1, {                                                                 \
      "a.kep:4:1: error: \"" SIGN "\" is not a choice's arrow: write \"->\"" \
    }                                                                        \
  }
// Words of 55, 61 and 79 characters.
#define X55 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
// 55 x's and 6 more make 61, which WordTooLong's finding gives as the first row's width.
#define X61 X55 "xxxxxx"
// 61 x's and 18 more make 79.
#define X79 X61 "xxxxxxxxxxxxxxxxxx"

// Each case is built alone as a.kep, and its lines are compared in order with standard error. The
// test below adds the left-out warnings and the count line. A build that fails while compiling
// never reaches the check, so it prints no left-out warnings; StuckPage compiles, and its check's
// errors come with them.
const Case kCases[] = {
    {"NameWithSuggestion",
     "episode 1 T\npage crate won\nHi.\n-> crat Go.\n-> end Bye.\n",
     1,
     {"a.kep:4:4: error: no page named \"crat\" in episode 1; did you mean "
      "\"crate\"?"}},
    {"EveryErrorInOneRun",
     "episode 1 T\npage a won\nHi.\n-> bb Go.\n-> cc Go.\n-> end Bye.\n",
     1,
     {"a.kep:4:4: error: no page named \"bb\" in episode 1",
      "a.kep:5:4: error: no page named \"cc\" in episode 1"}},
    {"EpisodeNumber",
     "episode 5 T\n"
     "page p won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:1:9: error: the episode number is 1, 2, 3 or 4, not \"5\""}},
    {"NoEpisodeLine",
     "page p\nHi.\n",
     1,
     {"a.kep:1:1: error: expected \"episode N Title\" before the story"}},
    {"ARefusedPageLineIsOneError",
     "episode 1 T\npage 12 won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:2:6: error: page id \"12\" is not three digits: ids are "
      "written with leading zeros, as 007"}},
    {"NoEpisodeAtAll",
     "# Nothing written yet.\n",
     1,
     {"a.kep: error: no episode here: a story source starts with "
      "\"episode N Title\""}},
    {"ByteOrderMarkIsNoPartOfTheStory",
     "\xEF\xBB\xBF"
     "episode 1 T\npage p won\nHi.\n-> end Bye.\n",
     0,
     {}},
    {"TextBeforePage",
     "episode 1 T\nHello there.\n"
     "page p won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:2:1: error: text before the first page: start a page with "
      "\"page NAME\""}},
    {"TextAfterChoices",
     HEAD "More text.\n",
     1,
     {"a.kep:5:1: error: page text after the choices: a page's choices come "
      "last"}},
    {"FifthChoice",
     HEAD "-> end 2\n-> end 3\n-> end 4\n-> end 5\n",
     1,
     {"a.kep:8:4: error: a page has at most 4 choices; this is the fifth"}},
    {"ManyChoicesOneError",
     HEAD "-> end 2\n-> end 3\n-> end 4\n-> end 5\n-> end 6\n-> end 7\n"
          "page q won\nHi.\n-> end 1\n-> end 2\n-> end 3\n-> end 4\n"
          "-> end 5\n",
     1,
     {"a.kep:8:4: error: a page has at most 4 choices; this is the fifth of 7",
      "a.kep:17:4: error: a page has at most 4 choices; this is the fifth"}},
    {"NineNineNine",
     HEAD "-> 999 Stop.\n",
     1,
     {"a.kep:5:4: error: 999 is not a page: write \"end\" for a choice that "
      "ends the episode"}},
    {"ShortId",
     HEAD "-> 7 Go.\n",
     1,
     {"a.kep:5:4: error: page id \"7\" is not three digits: ids are written "
      "with leading zeros, as 007"}},
    {"BadName",
     "episode 1 T\npage 2nd won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:2:6: error: \"2nd\" is not a page name: a name is a letter "
      "followed by letters, digits, \"-\" and \"_\""}},
    {"NoDestination",
     HEAD "->\n",
     1,
     {"a.kep:5:3: error: expected where the choice leads after \"->\": a "
      "page's name, or \"end\""}},
    {"NoChoiceText",
     HEAD "-> end\n",
     1,
     {"a.kep:5:7: error: the choice has no text: write what the player reads "
      "after the destination"}},
    {"EndingWithoutMark",
     "episode 1 T\npage p\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:2:1: error: page \"p\" ends the episode but does not say how: "
      "write \"page p won\" or \"page p lost\"",
      "a.kep:4:4: note: the ending is chosen here"}},
    {"MarkWithoutEnding",
     "episode 1 T\npage p lost\nGAME OVER\n-> q Go.\npage q won\nHi.\n"
     "-> end Bye.\n",
     0,
     {"a.kep:2:8: warning: page \"p\" is marked lost but has no choice that "
      "leads to \"end\": the mark does nothing"}},
    {"LostInTheWrongCase",
     "episode 1 T\npage p lost\nYou fall in. Game over.\n-> end Bye.\n",
     1,
     {"a.kep:2:8: error: page \"p\" is marked lost, but the game finds no "
      "\"GAME OVER\" in its text, so it counts the ending as won",
      "a.kep:3:14: note: written \"Game over\" here: the game looks for \"GAME "
      "OVER\" in capitals with one space"}},
    {"LostSplitOverTwoRows",
     "episode 1 T\npage p lost\n"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx GAME OVER\n"
     "-> end Bye.\n",
     1,
     {"a.kep:2:8: error: page \"p\" is marked lost, but the game finds no "
      "\"GAME OVER\" in its text, so it counts the ending as won",
      "a.kep:3:57: note: here the words fall on two screen rows, which the "
      "game does not read as \"GAME OVER\": write GAME~OVER to keep them on "
      "one row"}},
    {"WonSaysGameOver",
     "episode 1 T\npage p won\nYou win. GAME OVER\n-> end Bye.\n",
     1,
     {"a.kep:3:10: error: page \"p\" is marked won, but its text says \"GAME "
      "OVER\", so the game counts the ending as lost"}},
    {"WordTooLong",
     "episode 1 T\npage p won\n"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
     "-> end Bye.\n",
     1,
     {"a.kep:3:1: error: the word "
      "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      "xx\" is 70 characters long, 9 more than this row holds (61)"}},
    {"PageTooLong",
     "episode 1 T\npage p won\n|1\n|2\n|3\n|4\n|5\n|6\n|7\n|8\n|9\n|10\n|11\n"
     "|12\n|13\n|14\n|15\n-> end Bye.\n",
     1,
     {"a.kep:2:1: error: the text of page \"p\" needs 15 screen rows, 2 more "
      "than the page's 13: cut the 2 rows past the page (4 characters)",
      "a.kep:16:2: note: the first row past the page starts here"}},
    // The last row holds 58: 55 characters and " it." do not fit, 54 do.
    {"PageTooLongByOneCharacter",
     "episode 1 T\npage p won\n" X61 " " X79 " " X79 " " X79 " " X79 " " X79
     " " X79 " " X79 " " X79 " " X79 " " X79 " " X79 " " X55 " it.\n"
     "-> end Bye.\n",
     1,
     {"a.kep:2:1: error: the text of page \"p\" needs 14 screen rows, 1 more "
      "than the page's 13: cut 1 character before the first row past the "
      "page, or the row past it (3 characters)",
      "a.kep:3:999: note: the first row past the page starts here"}},
    // Only the start of a text far past the page is kept; the rest is
    // counted.
    {"PageFarTooLong",
     "episode 1 T\npage p won\n"
     "|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n"
     "|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n"
     "|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n|x\n-> end Bye.\n",
     1,
     {"a.kep:2:1: error: the text of page \"p\" runs far past the page's 13 "
      "screen rows: cut the rows past the page (about 33 characters)",
      "a.kep:16:2: note: the first row past the page starts here"}},
    {"ChoiceTooLong",
     "episode 1 T\npage p won\nHi.\n-> end "
     "A choice that goes on and on and on and on and on and on and on and on "
     "and on.\n",
     1,
     {"a.kep:4:8: error: the choice is 81 characters long with its \"1) \", 4 "
      "more than its row holds (77)"}},
    {"DuplicateName",
     HEAD "page p won\nAgain.\n-> end Bye.\n",
     1,
     {"a.kep:5:1: error: a second page named \"p\" in episode 1",
      "a.kep:2:1: note: the first is here"}},
    {"ReservedId",
     "episode 1 T\npage 998 won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:2:6: error: \"998\" is not a page id: the game keeps 000, 998 and "
      "999 for itself"}},
    {"StartWithSuggestion",
     "episode 1 T\nstart shp\npage shop won\nHi.\n"
     "-> end Bye.\n",
     1,
     {"a.kep:2:7: error: no page named \"shp\" in episode 1; did you mean "
      "\"shop\"?"}},
    {"StartAfterPage",
     HEAD "start p\n",
     1,
     {"a.kep:5:1: error: \"start\" comes after the first page; put it right "
      "below the episode line"}},
    {"PageWordInsideParagraph",
     "episode 1 T\npage p won\nYou turn the\npage quickly\n-> end Bye.\n",
     0,
     {"a.kep:4:1: warning: this line goes on with the paragraph above, so it "
      "is page text; put a blank line before it to start a page"}},
    {"Tab",
     "episode 1 T\npage p won\n\tHi.\n-> end Bye.\n",
     1,
     {"a.kep:3:1: error: tab character: indent with spaces"}},
    {"TabBetweenWords",
     "episode 1 T\npage p won\nHi\tthere.\n-> end Bye.\n",
     1,
     {"a.kep:3:3: error: tab character: put a space between words"}},
    {"AccentedLetter",
     "episode 1 T\npage p won\nCaf\xc3\xa9.\n-> end Bye.\n",
     1,
     {"a.kep:3:4: error: character U+00E9 \"\xc3\xa9\" is not printable "
      "ASCII, which is all the game shows: write \"e\""}},
    {"MarksThatDoNotShowAsThemselvesByCodePointAlone",
     "episode 1 T\npage p won\nA\xd8\x9c"
     "b e\xcc\x81 c\xe1\x85\x9f.\n"
     "-> end Bye.\n",
     1,
     {"a.kep:3:2: error: character U+061C is not printable ASCII, which is "
      "all the game shows",
      "a.kep:3:6: error: character U+0301 is not printable ASCII, which is "
      "all the game shows",
      "a.kep:3:9: error: character U+115F is not printable ASCII, which is "
      "all the game shows"}},
    {"AHugeWordIsQuotedByItsStart",
     "episode 1 T\npage p won\n"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n-> end Bye.\n",
     1,
     {"a.kep:3:1: error: the word "
      "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      "xxxxxxxxxxxx...\" is 100 characters long, 39 more than this row holds "
      "(61)"}},
    {"NotUtf8",
     "episode 1 T\npage p won\nCaf\xe9.\n-> end Bye.\n",
     1,
     {"a.kep:3:4: error: byte 0xE9 is not UTF-8: save the file as UTF-8 or "
      "ASCII"}},
    {"CurlyQuotesFold",
     "episode 1 T\npage p won\n\xe2\x80\x9cHi,\xe2\x80\x9d she said\xe2\x80\xa6"
     "\n-> end It\xe2\x80\x99s over.\n",
     0,
     {"a.kep:3:1: note: typographic quote read as ASCII: \xe2\x80\x9c as \" "
      "(and 2 more in this file)",
      "a.kep:3:15: note: ellipsis read as ASCII: \xe2\x80\xa6 as ..."}},
    {"OtherEpisodesPage",
     "episode 1 T\npage p won\nHi.\n-> q Go.\n-> end Bye.\n"
     "episode 2 U\npage q won\nHo.\n-> end Bye.\n",
     1,
     {"a.kep:4:4: error: the choice leads to page \"q\", which is in episode "
      "2: a choice leads only to pages of its own episode, episode 1",
      "a.kep:7:1: note: page \"q\" is here"}},
    {"EpisodeTwice",
     HEAD "episode 1 Again\npage r won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:5:1: error: episode 1 is written twice",
      "a.kep:1:1: note: first written here"}},
    {"DuplicateFixedId",
     "episode 1 T\npage a 150 won\nHi.\n-> end Bye.\npage b 150 won\nHo.\n"
     "-> end Bye.\n",
     1,
     {"a.kep:5:8: error: page id 150 is given to two pages; ids are unique "
      "across all episodes",
      "a.kep:2:8: note: first given here"}},
    // Slips an author makes, each one finding at its own line: nothing
    // passes without a word, and nothing else is said because of it.
    SLIP("ArrowWithEquals", "=> end Go.", 1,
         "a.kep:6:1: error: \"=>\" is not a choice's arrow: write \"->\""),
    SLIP("ArrowWithTwoDashes", "--> end Go.", 1,
         "a.kep:6:1: error: \"-->\" is not a choice's arrow: write \"->\""),
    SLIP("ArrowWithASpace", "- > end Go.", 1,
         "a.kep:6:1: error: \"- >\" is not a choice's arrow: write \"->\""),
    SLIP("ArrowHeadAlone", "> end Go.", 1,
         "a.kep:6:1: error: \">\" is not a choice's arrow: write \"->\""),
    SLIP("ArrowWithAnEmDash", "\xe2\x80\x94> end Go.", 1,
         "a.kep:6:1: error: \"\xe2\x80\x94>\" is not a choice's arrow: "
         "write \"->\""),
    SLIP("ArrowSign", "\xe2\x86\x92 end Go.", 1,
         "a.kep:6:1: error: \"\xe2\x86\x92\" is not a choice's arrow: "
         "write \"->\""),
    SLIP("ChoiceToEndInCapitals", "-> End Go.", 1,
         "a.kep:6:4: error: no page named \"End\" in episode 1; did you mean "
         "\"end\"?"),
    {"HashInsideAParagraph",
     "episode 1 T\npage p won\nThe shop sells the\n#1 book in town.\n"
     "YOU HAVE WON!\n-> end Bye.\n",
     0,
     {"a.kep:4:1: warning: this line goes on with the paragraph above, so it "
      "is page text, not a comment; put a blank line before a comment"}},
    {"PageWithoutText",
     "episode 1 T\npage p won\n-> end Bye.\n",
     0,
     {"a.kep:2:1: warning: page \"p\" has no text: the player sees its "
      "choices under an empty page"}},
    {"ByteOrderMarkInTheMiddle",
     "episode 1 T\npage p won\nHi.\n-> end Bye.\n\xEF\xBB\xBF"
     "episode 2 U\npage q won\nHo.\n-> end Bye.\n",
     0,
     {"a.kep:5:1: warning: a byte order mark inside the file (were two files "
      "joined?): passed over",
      "kep-build: warning: episode 3 has no source: the game's menu still "
      "lists it, and picking it ends the game with \"episode 3 has no start "
      "record\"",
      "kep-build: warning: episode 4 has no source: the game's menu still "
      "lists it, and picking it ends the game with \"episode 4 has no start "
      "record\""}},
    {"EpisodeInCapitals",
     "Episode 1 T\npage p won\nHi.\n-> q Go.\n-> end Bye.\npage q won\nHo.\n"
     "-> end Bye.\n",
     1,
     {"a.kep:1:1: error: \"Episode\" is not a word of the story language; "
      "did you mean \"episode\"?"}},
    SLIP("PageInCapitals", "-> tea Go.\n\nPage tea won\nHo.\n-> end Bye.", 1,
         "a.kep:8:1: error: \"Page\" is not a word of the story language; did "
         "you mean \"page\"?"),
    SLIP("PageMisspelt", "-> tea Go.\n\npgae tea won\nHo.\n-> end Bye.", 1,
         "a.kep:8:1: error: \"pgae\" is not a word of the story language; did "
         "you mean \"page\"?"),
    SLIP("EndingInCapitals",
         "-> nap Go.\n\npage nap LOST\nGAME OVER\n"
         "-> end Bye.",
         1, "a.kep:8:10: error: unexpected \"LOST\"; did you mean \"lost\"?"),
    SLIP("NameWithAColon",
         "-> nap Go.\n\npage nap: lost\nGAME OVER\n"
         "-> end Bye.",
         1,
         "a.kep:8:6: error: \"nap:\" is not a page name: a name is a letter "
         "followed by letters, digits, \"-\" and \"_\"; did you mean "
         "\"nap\"?"),
    SLIP("IdOfOneDigit",
         "-> lobby Go.\n\npage lobby 7 won\nHi.\n"
         "-> end Bye.",
         1,
         "a.kep:8:12: error: page id \"7\" is not three digits: ids are "
         "written with leading zeros, as 007"),
    SLIP("NameTransposed",
         "-> mosue Go.\n\npage mouse won\nSqueak.\n"
         "-> end Bye.",
         1,
         "a.kep:6:4: error: no page named \"mosue\" in episode 1; did you "
         "mean \"mouse\"?"),
    SLIP("NameCut",
         "-> boss Go.\n\npage boss-call won\nRing.\n"
         "-> end Bye.",
         1,
         "a.kep:6:4: error: no page named \"boss\" in episode 1; did you mean "
         "\"boss-call\"?"),
    SLIP("NameInAnotherCase",
         "-> Tea Go.\n\npage tea won\nHot.\n"
         "-> end Bye.",
         1,
         "a.kep:6:4: error: no page named \"Tea\" in episode 1; did you mean "
         "\"tea\"?"),
    SLIP("NoNameThatIsNotClose", "-> b Go.\n\npage a won\nA.\n-> end Bye.", 1,
         "a.kep:6:4: error: no page named \"b\" in episode 1"),
    // Lines of the language start in the first column; a choice, like page
    // text, may be indented.
    {"IndentedPageLine",
     "episode 1 T\n  page p won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:2:1: error: an indented \"page\" line: it starts in the first "
      "column; take out the 2 spaces before it"}},
    {"TabBeforePageLine",
     "episode 1 T\n\tpage p won\nHi.\n-> end Bye.\n",
     1,
     {"a.kep:2:1: error: tab character: indent with spaces"}},
    {"IndentedChoice", "episode 1 T\npage p won\nHi.\n  -> end Bye.\n", 0, {}},
    ARROW_SLIP("ArrowBackwards", "<-"),
    ARROW_SLIP("ArrowOfTwoHeads", ">>"),
    ARROW_SLIP("ArrowWithoutAHead", "--"),
    ARROW_SLIP("ArrowOfOneDash", "-"),
    {"ADashBeforeAWordThatIsNoPageIsProse",
     "episode 1 T\npage p won\nWe sell:\n- tea cakes\n- jam\n-> end Bye.\n",
     0,
     {}},
    {"NoEpisodeLineBeforeChoices",
     "page p won\nHi.\n-> q Go.\n-> end Bye.\npage q won\nHo.\n-> p Go.\n"
     "-> end Bye.\n",
     1,
     {"a.kep:1:1: error: expected \"episode N Title\" before the story"}},
    {"RefusedEpisodeNumberIsOneError",
     "episode 1 T\npage p won\nHi.\n-> end Bye.\nepisode 5 More\npage q\n"
     "Ho.\n-> p Go.\n",
     1,
     {"a.kep:5:9: error: the episode number is 1, 2, 3 or 4, not \"5\""}},
    // Findings of the play, reported at the source.
    {"StuckPage",
     "episode 1 T\npage p\nHi.\n-> stuck Go.\n\npage stuck\nNo way out.\n",
     1,
     {"a.kep:1:1: error: episode 1 can never end: no ending can be reached "
      "from its start page \"p\" (100)",
      "a.kep:6:1: error: page \"stuck\" (101) has no choice that can be "
      "taken: the player is stuck on it",
      "a.kep:1:1: note: reached in episode 1: p -> stuck (choice 1)",
      // The play's findings, errors or not, include the episodes left out.
      LEFT_OUT("2"), LEFT_OUT("3"), LEFT_OUT("4")}},
    {"NeverReached",
     HEAD "page lonely won\nNobody comes.\n-> end Bye.\n",
     0,
     {"a.kep:5:1: warning: page \"lonely\" (101) is never reached from any "
      "episode's start"}},
};

// Runs one build for each entry of kCases.
class Snippets : public KepBuild, public ::testing::WithParamInterface<Case> {};

TEST_P(Snippets, GiveTheirFindings) {
  const Case& c = GetParam();
  // The build writes into the fixture's data folder.
  BuildRun run = build(c.source);
  EXPECT_EQ(run.status, c.status) << run.err;
  // Standard error is split at line feeds, so it can be compared line by line with the case.
  std::vector<std::string> lines;
  std::istringstream err(run.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  std::vector<std::string> wanted = c.lines;
  // Errors and warnings are counted from the case's own lines by their tags, and notes count as
  // neither. These counts make the count line expected last.
  int errors = 0, warnings = 0;
  for (const std::string& line : c.lines) {
    errors += line.find(": error: ") != std::string::npos;
    warnings += line.find(": warning: ") != std::string::npos;
  }
  // A case that already lists a "has no source" warning, as ByteOrderMarkInTheMiddle and StuckPage
  // do, gets none added.
  bool left_out_listed = false;
  for (const std::string& line : c.lines)
    left_out_listed |= line.find(" has no source: ") != std::string::npos;
  // A clean build of a source holding episode 1 alone reports episodes 2, 3 and 4 as having no
  // source, and those three warnings enter the count.
  if (c.status == kClean && !left_out_listed) {
    wanted.insert(wanted.end(), {LEFT_OUT("2"), LEFT_OUT("3"), LEFT_OUT("4")});
    warnings += 3;
  }
  // The count line comes last. StuckPage, for one, counts two errors and three warnings, giving
  // "kep-build: 2 errors, 3 warnings" in the form the other tests show.
  wanted.push_back("kep-build: " + tools::count_line(errors, warnings));
  // Compared as whole lists, so an extra, missing or reordered line fails.
  EXPECT_EQ(lines, wanted);
  // Nothing is written when there is an error.
  EXPECT_EQ(std::filesystem::exists(out_dir() + "/story.dat"), c.status == 0);
}

// Each instance is named after its case's name, which must therefore hold only letters, digits and
// underscores, as gtest's names require.
INSTANTIATE_TEST_SUITE_P(Sources, Snippets, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           // The name field alone, so the test's name does not change from build
                           // to build.
                           return test.param.name;
                         });

// Builds kStory and then reads the written files back the way the game does.
TEST_F(KepBuild, CompiledStoryPlaysAsWritten) {
  BuildRun run = build(kStory);
  ASSERT_EQ(run.status, kClean) << run.err;
  // The start file holds one record. story.dat holds one record per page, in the order the pages
  // are written: shop, crate, tea.
  EXPECT_EQ(data("story-start.dat"), "1100\n");
  EXPECT_EQ(data("story.dat"), "1100\n1101\n1102\n");
  // Each choice record carries its text with its number, as in "1) Open it.".
  EXPECT_EQ(data("story-choice.dat"),
            "110010111) Open it.\n"
            "110010222) Put the kettle on.\n"
            "110199911) The end.\n"
            "110299911) The end.\n");

  // Round trip: the checker plays the files the way the game does.
  check::StoryModel model = check::read_story(out_dir());
  // complete() must hold before the walk; it means all four files were read.
  ASSERT_TRUE(model.complete());
  // The walk follows the choices from each episode's start, as the game does.
  check::StoryWalk walk = check::walk_story(model);
  const check::EpisodeWalk& episode = walk.episode(1);
  // Episode 1 starts at state 0, shop. From there both ending states are reached: 1, crate, and 2,
  // tea, as ending_won's comments below number them.
  ASSERT_EQ(episode.start_state, 0);
  EXPECT_TRUE(walk.reached_in(1, 1) && walk.reached_in(1, 2));
  EXPECT_FALSE(check::ending_won(model, 1));  // crate: lost
  EXPECT_TRUE(check::ending_won(model, 2));   // tea: won
  // The won and lost lists hold the same states: tea alone is won, and crate alone is lost.
  EXPECT_EQ(episode.won, std::vector<int>{2});
  EXPECT_EQ(episode.lost, std::vector<int>{1});
  // can_win holds because a won ending, tea, is reached from the start.
  EXPECT_TRUE(episode.can_win);
}

// Many findings of one kind are folded into one note, but they are still counted, and an error
// after them is still printed.
TEST_F(KepBuild, RepeatsAreGroupedAndNoErrorHidesBehindWarnings) {
  std::string source = "episode 1 T\n";
  for (int i = 0; i < 3960; ++i) source += "x\n";
  BuildRun run = build(source + "page p won\nHi.\n-> end Bye.\n");
  EXPECT_EQ(run.status, kErrors);
  EXPECT_EQ(run.err,
            "a.kep:2:1: error: text before the first page: start a page with "
            "\"page NAME\"\n"
            "a.kep:3: note: and 3,959 more lines like it, to line 3,961\n"
            "kep-build: 3,960 errors, 0 warnings\n");

  // More warnings than are kept, then the one error that matters.
  source = "episode 1 T\npage p won\nHi.\n";
  for (int i = 0; i < 10'001; ++i) source += "#x\n";
  run = build(source + "-> end Bye.\n-> nowhere Go.\n");
  EXPECT_EQ(run.status, kErrors);
  EXPECT_NE(run.err.find("a.kep:4:1: warning: this line goes on with the "
                         "paragraph above, so it is page text, not a comment; "
                         "put a blank line before a comment\n"
                         "a.kep:5: note: and 9,999 more lines like it, to "
                         "line 10,003\n"
                         "a.kep:10006:4: error: no page named \"nowhere\" in "
                         "episode 1\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kep-build: 2 errors, 10,001 warnings\n"),
            std::string::npos);
}

// A route that is too long is shortened in the finding, and the count of pages it leaves out must
// be printed as a count.
TEST_F(KepBuild, AShortenedRouteKeepsItsCountOfPages) {
  // 130 pages in a row, the last a trap: the route to it is shortened to
  // "... 119 more pages ...", and 119 is also the id of page p19.
  std::string source = "episode 1 T\n";
  // Pages p0 to p129, each leading to the next. p129 has no choice (i < 129 below), so it is the
  // trap the play reports.
  for (int i = 0; i < 130; ++i) {
    source += "page p" + std::to_string(i) + "\nWalk on.\n";
    if (i < 129) source += "-> p" + std::to_string(i + 1) + " Go.\n";
    source += "\n";
  }
  BuildRun run = build(source);
  EXPECT_EQ(run.status, kErrors);
  // The route shown keeps p5 and then p125. The pages between them, p6 to p124, number 124 - 6 + 1
  // = 119, and that number must be printed as the count.
  EXPECT_NE(run.err.find("p5 (choice 1) -> ... 119 more pages ... -> p125"),
            std::string::npos)
      << run.err;
}

// Pages beyond the ids the game has give one error at the first page left out.
TEST_F(KepBuild, PagesPastTheMostAStoryHoldsAreOneError) {
  // 1,044 pages in four chains: past the 997th none is kept, and a choice
  // leading to one is no error of its own.
  std::string source;
  // Four episodes of 261 pages each, e1p0 to e1p260 and so on, 1,044 pages in all. Every page but
  // the last of each episode leads on, and the last is won.
  for (int e = 1; e <= 4; ++e) {
    source += "episode " + std::to_string(e) + " T\n";
    for (int i = 0; i < 260; ++i)
      source += "page e" + std::to_string(e) + "p" + std::to_string(i) +
                "\nWalk.\n-> e" + std::to_string(e) + "p" +
                std::to_string(i + 1) + " Go.\n";
    source += "page e" + std::to_string(e) + "p260 won\nEnd.\n-> end Bye.\n";
  }
  // With 997 ids, episodes 1 to 3 take 783 and episode 4 takes the other 214, e4p0 to e4p213, so
  // e4p214 is the first left out. Each episode is 784 lines, so episode 4's line is 2,353, and
  // e4p214 sits on 2,354 + 3 × 214 = 2,996, the line the error names.
  BuildRun run = build(source);
  EXPECT_EQ(run.status, kErrors);
  // One error only: the pages after it, and the choices that lead to them, draw nothing more.
  EXPECT_EQ(run.err,
            "a.kep:2996:1: error: no story id is left for this page: the game "
            "has 997 ids in all\nkep-build: 1 error, 0 warnings\n");
}

// Words are wrapped at row ends, never split, and lines starting with "|" keep their own layout.
TEST_F(KepBuild, LaysTextOutWithoutSplittingWords) {
  std::string words;
  // Sixty six-character words, "word0 " to "word9 " repeated, make 360 characters to wrap.
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i % 10) + " ";
  BuildRun run = build("episode 1 T\npage p won\n" + words +
                       "\n\n| A~row~of~its~own\n|   indented\n-> end Bye.\n");
  ASSERT_EQ(run.status, kClean) << run.err;
  // The record's first four characters come before the page text and are skipped.
  std::string text = data("story-text.dat").substr(4);
  text.pop_back();  // the line feed
  // Padded with spaces to 1,000 characters, the page's character count as --pages shows it, so
  // every row end checked below is in range.
  text.resize(1000, ' ');
  // Rows of 62, then 80 each: no row ends in a letter that the next row
  // goes on with.
  for (int end = 62; end < 1000; end += 80)
    EXPECT_TRUE(text[tools::idx(end - 1)] == ' ' ||
                text[tools::idx(end)] == ' ')
        << end;
  // Tildes keep words on one row and come out as spaces.
  EXPECT_NE(text.find("A row of its own"), std::string::npos);
  // A line starting with "|" keeps its own spacing, so the three spaces after "|" stay.
  EXPECT_NE(text.find("   indented"), std::string::npos);
}

// Adding pages at the end leaves the ids of the pages already written unchanged.
TEST_F(KepBuild, IdsStayWhenPagesAreAddedAtTheEnd) {
  const std::string story =
      "episode 2 T\npage a\nHi.\n-> b Go.\npage fixed 250\nFixed.\n-> b Go.\n"
      "page b won\nBye.\n-> end Bye.\n";
  // The fixed page takes 250, and a and b take episode 2's first free ids in source order, 200 and
  // 201. The records follow source order: a, fixed, b.
  ASSERT_EQ(build(story).status, kClean);
  EXPECT_EQ(data("story.dat"), "2200\n2250\n2201\n");
  // A page added at the end takes the next free id, and the earlier pages keep theirs.
  ASSERT_EQ(build(story + "page c won\nNew.\n-> end Bye.\n").status, kClean);
  EXPECT_EQ(data("story.dat"), "2200\n2250\n2201\n2202\n");
}

// A failed build leaves the old files as they were and adds nothing to the folder.
TEST_F(KepBuild, FailedBuildLeavesTheOldFilesAndNoLitter) {
  ASSERT_EQ(build(kStory).status, kClean);
  std::string before = data("story-text.dat");
  // The appended choice leads to a page that does not exist, which fails the build.
  BuildRun run = build(std::string(kStory) + "-> nowhere Oops.\n");
  EXPECT_EQ(run.status, kErrors);
  EXPECT_EQ(data("story-text.dat"), before);
  // Counts everything in the data folder; a staging folder left behind would make five.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(out_dir())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 4);  // the four files, no staging directory
}

// A data folder that holds anything besides the story files is not replaced.
TEST_F(KepBuild, AFolderHoldingMoreThanTheStoryIsLeftAlone) {
  // The whole folder is replaced, so one that holds anything else is not.
  for (const char* other : {"notes.txt", "story-choice.dat/keep"}) {
    SCOPED_TRACE(other);
    std::filesystem::remove_all(out_dir());
    ASSERT_EQ(build(kStory).status, kClean);
    std::string index = data("story.dat");
    // In the nested case the file is deleted first, so a folder of the same name can be made.
    if (std::string(other).find('/') != std::string::npos)
      std::filesystem::remove(out_dir() + "/story-choice.dat");
    std::filesystem::create_directories(
        std::filesystem::path(out_dir() + "/" + other).parent_path());
    dir_.write(std::string("data/") + other, "x");
    std::string changed = kStory;
    // The text changes, so the build has something new to write; "The crate hums." is 15
    // characters.
    changed.replace(changed.find("The crate hums."), 15, "The crate sings.");
    BuildRun run = build(changed);
    EXPECT_EQ(run.status, kErrors);
    // The refusal names the folder, and both the extra file and the old story.dat stay.
    EXPECT_NE(run.err.find("error: data: cannot replace: it holds"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_all(out_dir() + "/" + other), "x");
    EXPECT_EQ(data("story.dat"), index);
  }
}

// A source that is one of the build's own output files is refused.
TEST_F(KepBuild, NeverWritesOverItsOwnSource) {
  ASSERT_EQ(build(kStory).status, kClean);
  std::string index = data("story.dat");
  std::ostringstream out, err;
  // The story file named as a source: the build would write over it.
  EXPECT_EQ(
      run_kep_build({"-o", out_dir(), out_dir() + "/story.dat"}, out, err),
      kUsage);
  // The source named is data/story.dat, a file the build writes. The clash is found before any
  // build, the exit is kUsage, and the file is left untouched.
  EXPECT_EQ(relative(err.str()),
            "kep-build: data/story.dat: a source the build would write over "
            "(as data/story.dat): give -o another folder\n");
  EXPECT_EQ(data("story.dat"), index);
}

// A map that would land in the story folder is refused, whether it is named directly or reached
// through a link.
TEST_F(KepBuild, NeverWritesTheMapIntoTheStorysFolder) {
  // A map over a story file would destroy it; one beside the story files
  // would go with the old folder at the swap (and make the folder one the
  // next build refuses).
  ASSERT_EQ(build(kStory).status, kClean);
  // map-link.dot lies outside the folder but points at story.dat inside it, so the check must look
  // at where a link leads, not only at its name.
  std::filesystem::create_symlink(out_dir() + "/story.dat",
                                  dir_.path() + "/map-link.dot");
  struct MapCase {
    std::vector<std::string> args;
    std::string map;  // as named on the command line, under the folder
  };
  // Every map path here ends in the story folder, by name or through the link, with and without
  // --check.
  const MapCase cases[] = {
      {{"--check"}, "data/story.dat"},
      {{}, "data/story.dat"},
      {{}, "data/map.dot"},
      {{"--check"}, "data/map.dot"},
      {{}, "map-link.dot"},
  };
  // The four files as built, kept to show that no case changed any of them.
  const std::string files[] = {data("story-start.dat"), data("story.dat"),
                               data("story-text.dat"),
                               data("story-choice.dat")};
  for (const MapCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--map");
    args.push_back(dir_.path() + "/" + c.map);
    SCOPED_TRACE(c.map + (c.args.empty() ? "" : " " + c.args[0]));
    BuildRun run = build(kStory, args);
    EXPECT_EQ(run.status, kUsage);
    // Each refusal repeats the map's name as given and names the folder; the build exits with
    // kUsage before building.
    EXPECT_EQ(run.err, "kep-build: " + c.map +
                           ": the map would be written into data, the "
                           "story's own folder: write the map elsewhere\n");
    EXPECT_EQ(data("story-start.dat"), files[0]);
    EXPECT_EQ(data("story.dat"), files[1]);
    EXPECT_EQ(data("story-text.dat"), files[2]);
    EXPECT_EQ(data("story-choice.dat"), files[3]);
    EXPECT_FALSE(std::filesystem::exists(out_dir() + "/map.dot"));
  }
  // Beside the folder, the map is written, and a link to it stays a link.
  std::filesystem::remove(dir_.path() + "/map-link.dot");
  // Now the link leads to map.dot beside the folder. The build writes through the link, the link
  // stays a link, and its target now starts with the graph.
  dir_.write("map.dot", "old map");
  std::filesystem::create_symlink(dir_.path() + "/map.dot",
                                  dir_.path() + "/map-link.dot");
  BuildRun run = build(kStory, {"--map", dir_.path() + "/map-link.dot"});
  EXPECT_EQ(run.status, kClean) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() + "/map-link.dot"));
  EXPECT_EQ(read_all(dir_.path() + "/map.dot").rfind("digraph story {", 0), 0u);
}

// The same two sources, given in either order, must produce byte-identical story files.
TEST_F(KepBuild, SameSourcesSameBytesInAnyOrder) {
  const std::string two = "episode 2 U\npage q won\nHo.\n-> end Bye.\n";
  ASSERT_EQ(build_files({{"a.kep", kStory}, {"b.kep", two}}, {}).status,
            kClean);
  std::string first[4] = {data("story-start.dat"), data("story.dat"),
                          data("story-text.dat"), data("story-choice.dat")};
  // The same two sources in the opposite order.
  ASSERT_EQ(build_files({{"b.kep", two}, {"a.kep", kStory}}, {}).status,
            kClean);
  EXPECT_EQ(data("story-start.dat"), first[0]);
  EXPECT_EQ(data("story.dat"), first[1]);
  EXPECT_EQ(data("story-text.dat"), first[2]);
  EXPECT_EQ(data("story-choice.dat"), first[3]);
}

// --check compares what the sources would build with the files in the folder and writes nothing.
TEST_F(KepBuild, CheckComparesWithoutWriting) {
  ASSERT_EQ(build(kStory).status, kClean);
  // The sources have not changed, so the check is clean.
  EXPECT_EQ(build(kStory, {"--check"}).status, kClean);
  std::string changed = kStory;
  changed.replace(changed.find("The crate hums."), 15, "The crate sings.");
  // With the text changed, story-text.dat differs, one error names it, and the file on disk is
  // left as it was.
  BuildRun run = build(changed, {"--check"});
  EXPECT_EQ(run.status, kErrors);
  EXPECT_NE(run.err.find("data/story-text.dat is not what the sources make"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(data("story-text.dat").find("sings"), std::string::npos);
}

// --show prints one page to standard output as the game would show it.
TEST_F(KepBuild, ShowDrawsThePageAsTheGameDoes) {
  BuildRun run = build(kStory, {"--show", "tea"});
  EXPECT_EQ(run.status, kClean) << run.err;
  // tea is the third page, so its id is 102.
  EXPECT_NE(run.out.find("STORY ID: 102\n"), std::string::npos) << run.out;
  // The page text as the game draws it, set in from the left by 18 spaces.
  EXPECT_NE(run.out.find("\n                  A quiet day. You have won.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n   1) The end.\n"), std::string::npos);
  // The preview also lists where each choice leads, here to the end of the episode, marked won.
  EXPECT_NE(run.out.find("1 -> end (won)"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out_dir()));  // a preview writes nothing

  // A name with no exact match gets the nearest page name as a suggestion.
  run = build(kStory, {"--show", "te"});
  EXPECT_EQ(run.status, kErrors);
  EXPECT_NE(run.err.find("no page \"te\"; did you mean \"tea\"?"),
            std::string::npos)
      << run.err;
}

// The page --show and --play name: none is not found, a name that two
// episodes share is a command line to be written again.
TEST(FindShown, SaysWhyNoOnePageIsNamed) {
  // Two sources each have a page "tea", in episodes 1 and 2, so the name alone is ambiguous and
  // "EPISODE:name" settles it.
  Diagnostics out;
  std::vector<SourceText> sources;
  sources.push_back(read_source(
      out.add_file("a.kep"),
      "episode 1 One\n\npage tea won\nTea. YOU HAVE WON\n-> end End.\n", out));
  sources.push_back(read_source(
      out.add_file("b.kep"),
      "episode 2 Two\n\npage tea won\nMore tea.\n-> end End.\n", out));
  CompiledStory story = compile_story(sources, page_geometry(), out);
  const CompiledPage* shown = nullptr;
  // "2:tea" finds episode 2's page, whose id is 200, as the first page of its episode.
  Status found = find_shown(story, "2:tea", shown);
  ASSERT_TRUE(found.ok()) << found.report();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(story.source_of(*shown).id, "200");

  // A name with no match gives kNotFound with a suggestion. shown is set back to nullptr, although
  // it held a page before the call.
  found = find_shown(story, "tae", shown);
  EXPECT_EQ(found.code(), StatusCode::kNotFound);
  EXPECT_EQ(found.report(), "no page \"tae\"; did you mean \"tea\"?");
  EXPECT_EQ(shown, nullptr);

  // An ambiguous name is a command-line error, kUsage, and the report gives the form to write
  // instead.
  found = find_shown(story, "tea", shown);
  EXPECT_EQ(found.code(), StatusCode::kUsage);
  EXPECT_EQ(found.report(),
            "\"tea\" names a page in more than one episode: write "
            "EPISODE:tea, as 1:tea");
  EXPECT_EQ(shown, nullptr);
}

// The build warns about episodes that have no source, in the same words kep-check uses.
TEST_F(KepBuild, SaysWhichEpisodesTheMenuStillOffers) {
  BuildRun run = build(kStory);
  EXPECT_EQ(run.status, kClean);
  // Each of episodes 2, 3 and 4 gets its own warning line.
  for (int e = 2; e <= 4; ++e) {
    std::string name = "episode " + std::to_string(e);
    EXPECT_NE(run.err.find("kep-build: warning: " + name +
                           " has no source: the game's menu still lists it, "
                           "and picking it ends the game with \"" +
                           name + " has no start record\"\n"),
              std::string::npos)
        << run.err;
  }
  // kep-check says the same of the files: as many warnings, the same
  // status, and the same words for what a player meets.
  std::ostringstream out, err;
  // kep-check, run on the written folder, sees the same three missing episodes and no error.
  EXPECT_EQ(check::run_kep_check({out_dir()}, out, err), kClean);
  EXPECT_NE(err.str().find("kep-check: 0 errors, 3 warnings"),
            std::string::npos)
      << err.str();
  EXPECT_NE(run.err.find("kep-build: 0 errors, 3 warnings"), std::string::npos);
  EXPECT_NE(err.str().find("picking it ends the game with \"episode 2 has no "
                           "start record\""),
            std::string::npos);
  // The summary on standard output names the start page and each kind of ending, with their ids.
  EXPECT_NE(run.out.find("episode 1 (a.kep): 3 pages from shop (100)\n"
                         "  won endings (1): tea (102)\n"
                         "  lost endings (1): crate (101)\n"),
            std::string::npos)
      << run.out;

  // The loops the play finds, named as written.
  std::string looped = kStory;
  // Replaces crate's ending choice, the 15-character "-> end The end." just before tea's page,
  // with a choice back to shop. crate, still marked lost, now leads back to an earlier page, and
  // the build stays clean.
  looped.replace(looped.find("-> end The end.\n\npage tea"), 15,
                 "-> shop Again.\n");
  run = build(looped);
  ASSERT_EQ(run.status, kClean) << run.err;
  // The loop is named by its pages' names and ids, with the number of its choice.
  EXPECT_NE(run.out.find("  choices back to an earlier page (1): crate (101) "
                         "-> shop (100) (choice 1)\n"),
            std::string::npos)
      << run.out;
}

// The build's summary counts pages, endings and loops the same way kep-check does.
TEST_F(KepBuild, SummaryCountsWhatKepCheckCounts) {
  // hall is marked won but never reached; cellar ends or goes back to p;
  // dance leads on to wedding, which is nearer the start but no loop, and
  // to itself, which is one.
  BuildRun run = build(
      "episode 1 T\npage p\nHi.\n-> walk Go.\n-> wedding Wed.\n"
      "-> cellar Down.\n\npage walk\nOn.\n-> dance Dance.\n\n"
      "page dance\nDance.\n-> wedding Wed.\n-> dance Again.\n\n"
      "page wedding won\nWed.\n-> end Bye.\n\npage hall won\nHall.\n"
      "-> end Bye.\n\npage cellar lost\nGAME OVER\n-> end Bye.\n"
      "-> p Back.\n");
  // The build is clean even though hall is never reached.
  ASSERT_EQ(run.status, kClean) << run.err;
  // kep-build counts all six pages written and lists hall as never reached. kep-check, below,
  // counts the five reached from page 100 and names pages by id alone.
  EXPECT_NE(run.out.find("episode 1 (a.kep): 6 pages from p (100)\n"
                         "  won endings (1): wedding (103)\n"
                         "  lost endings (1): cellar (105) (also goes on)\n"
                         "  endings never reached (1): hall (104)\n"
                         "  choices back to an earlier page (2): cellar (105) "
                         "-> p (100) (choice 2), dance (102) -> dance (102) "
                         "(choice 2)\n"),
            std::string::npos)
      << run.out;
  std::ostringstream out, err;
  // kep-check is run on the folder just written.
  EXPECT_EQ(check::run_kep_check({out_dir()}, out, err), kClean);
  EXPECT_NE(err.str().find("episode 1: 5 pages reached from page 100\n"
                           "  won endings (1): 103\n"
                           "  lost endings (1): 105\n"
                           "  choices back to an earlier page (2): 105 -> 100 "
                           "(choice 2), 102 -> 102 (choice 2)\n"),
            std::string::npos)
      << err.str();
}

// The build makes the output folder and any missing folders above it.
TEST_F(KepBuild, OutputFolderIsMadeWithTheFoldersAboveIt) {
  // Two missing folders above data are made first.
  BuildRun run = build(kStory, {"-o", dir_.path() + "/a/b/data"});
  ASSERT_EQ(run.status, kClean) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/a/b/data/story.dat"));
  // A file where a folder must go is one error naming it.
  dir_.write("plain", "x");
  // "plain" is a file, so plain/data cannot be made, and the one error names plain.
  run = build(kStory, {"-o", dir_.path() + "/plain/data"});
  EXPECT_EQ(run.status, kErrors);
  EXPECT_NE(run.err.find("kep-build: error: cannot create plain/data: plain "
                         "is not a directory"),
            std::string::npos)
      << run.err;
}

// Polls `done` for up to ten seconds.
template <typename Done>
bool eventually(Done done) {
  // 200 tries, 50 ms apart, cover ten seconds, with one last look after the final sleep.
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    ::usleep(50 * 1000);
  }
  return done();
}

// kep-build --watch as an author runs it: the real program builds, sees
// each save (by an editor that renames a new file over the old one, and by
// one that writes in place), prints the findings of each build, and stops
// on SIGTERM with the status of its last build.
TEST_F(KepBuild, WatchBuildsAgainOnEverySave) {
  // The source is written first, so the watch's first build has something to read.
  const std::string source = dir_.write("a.kep", kStory);
  const std::string log = dir_.path() + "/watch.log";
  const std::string output = out_dir();
  // The real binary runs in a child process that writes to watch.log, so the test can read what it
  // printed while it keeps running.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Both standard output and standard error go to the log. If execl fails, the child exits with
    // 127, and the first wait below fails.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execl(KEP_BUILD_BINARY, "kep-build", "--watch", "-o", output.c_str(),
            source.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // True once the log holds the text, polled for up to ten seconds.
  auto logged = [&](const std::string& text) {
    return eventually(
        [&] { return read_all(log).find(text) != std::string::npos; });
  };
  // The first build is done once the watch says it is watching, so the files can be read now.
  ASSERT_TRUE(logged("kep-build: watching 1 source for changes"))
      << read_all(log);
  EXPECT_EQ(data("story.dat"), "1100\n1101\n1102\n");

  std::string changed = kStory;
  changed.replace(changed.find("The crate hums."), 15, "The crate sings.");
  // The new text is written beside the source and renamed over it, as some editors save.
  dir_.write("a.kep.new", changed);
  ASSERT_EQ(std::rename((dir_.path() + "/a.kep.new").c_str(), source.c_str()),
            0);
  EXPECT_TRUE(eventually([&] {
    return data("story-text.dat").find("sings") != std::string::npos;
  })) << read_all(log);

  // A slip saved in place: its error is printed, the files stay.
  dir_.write("a.kep", changed + "-> nowhere Oops.\n");
  EXPECT_TRUE(logged("a.kep:16:4: error: no page named \"nowhere\""))
      << read_all(log);
  EXPECT_NE(data("story-text.dat").find("sings"), std::string::npos);
  EXPECT_NE(read_all(log).find("a.kep changed: building again"),
            std::string::npos);

  // A page put before crate: the pages a game may have open keep their
  // ids, and the new one takes an id no page had.
  std::string inserted = changed;
  // cellar is inserted before crate. crate keeps 101 and tea keeps 102 from the last build, while
  // cellar takes 103, the first id no page had. story.dat follows source order: shop, cellar,
  // crate, tea.
  inserted.replace(inserted.find("page crate"), 0,
                   "page cellar\nDamp.\n-> crate On.\n\n");
  dir_.write("a.kep", inserted);
  EXPECT_TRUE(eventually([&] {
    return data("story.dat") == "1100\n1103\n1101\n1102\n";
  })) << data("story.dat")
      << read_all(log);
  // A fixed id takes crate's: crate must move, and the build says so.
  dir_.write("a.kep", inserted + "\npage bin 101 lost\nGAME OVER\n-> end X.\n");
  // bin asks for 101, so crate has to move to the next free id, 104, and the watch reports the
  // move.
  EXPECT_TRUE(
      logged("kep-build: page ids changed (crate 101 -> 104): a game "
             "left open on the story may not find its next page; "
             "start the episode again"))
      << read_all(log);

  // The source becomes a FIFO: refused at once, and the watch still stops
  // for a plain SIGTERM.
  const std::string fifo = dir_.path() + "/a.fifo";
  // A FIFO is renamed over the source. Reading it is refused at once instead of waiting on it, and
  // the watch goes on.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(std::rename(fifo.c_str(), source.c_str()), 0);
  EXPECT_TRUE(logged("a.kep: error: cannot read: not a regular file"))
      << read_all(log);

  ::kill(pid, SIGTERM);
  // SIGTERM should end the watch within ten seconds. Otherwise SIGKILL ends it, so no child is
  // left running.
  int status = 0;
  bool ended =
      eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the watch did not stop for SIGTERM";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // The exit status is that of the last build, which failed on the FIFO.
  EXPECT_EQ(WEXITSTATUS(status), kErrors);
  EXPECT_TRUE(logged("kep-build: stopped watching"));
}

// --pages prints, for each page, its rows, characters and words against the page's limits.
TEST_F(KepBuild, PagesListWhatEachPageUses) {
  BuildRun run = build(std::string(kStory) + "\npage spare 150\n" +
                           std::string(61, 'x') + " and~so on.\n\n| end\n",
                       {"--pages"});
  // spare has a fixed id of 150 and no choice, yet the build stays clean.
  ASSERT_EQ(run.status, kClean) << run.err;
  // shop: 3 words of text and 6 of its choices. spare: 61 x's fill the
  // first row (62 wide, its last column kept free), "and so on." (three
  // words, one row) the second, an empty row, "end" on the fourth, which
  // starts at 222.
  EXPECT_NE(run.out.find("episode 1 (a.kep): 4 pages, 31 words\n"
                         "  page   id   rows  characters  words\n"
                         "  shop   100  1/13     15/1000      9\n"
                         "  crate  101  1/13     35/1000      9\n"
                         "  tea    102  1/13     26/1000      8\n"
                         "  spare  150  4/13    225/1000      5\n"),
            std::string::npos)
      << run.out;
}

// --map writes a Graphviz graph of the story, with pages named as the source names them.
TEST_F(KepBuild, MapNamesPagesAsWritten) {
  // "--map -" writes the graph to standard output, limited to episode 1.
  BuildRun run = build(kStory, {"--map", "-", "--episode", "1"});
  ASSERT_EQ(run.status, kClean) << run.err;
  EXPECT_EQ(run.out.rfind("digraph story {", 0), 0u) << run.out;
  // Each node is labelled with its name, its id and the start of its text, and each edge's tooltip
  // is the choice as the game shows it.
  EXPECT_NE(run.out.find("[label=\"crate (101)\\nA chicken takes the shop. "
                         "...\"]"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("tooltip=\"2) Put the kettle on.\""),
            std::string::npos);
  // With the map on standard output, the summary is not printed, so only the graph is there.
  EXPECT_EQ(run.out.find("episode 1 (a.kep)"), std::string::npos);
}

TEST_F(KepBuild, HostileNamesReachTheTerminalAsPlainCharacters) {
  // A source, a folder and arguments named with terminal commands: the
  // clipboard (OSC 52), the window title (OSC 2), a colour (CSI).
  const std::string osc52 = "\x1b]52;c;aGk=\x07";
  const std::string title = "\x1b]2;owned\x1b\\";
  // Passes only if every character is printable ASCII or a line feed.
  auto clean = [](const std::string& text) {
    for (char c : text)
      if (c != '\n' && (c < ' ' || c > '~')) return false;
    return true;
  };
  // The output folder's own name carries the window-title command.
  std::string out_dir = dir_.path() + "/" + title;
  BuildRun run = build_files({{osc52 + ".kep", kStory}}, {"-o", out_dir});
  EXPECT_EQ(run.status, kClean) << run.err;
  EXPECT_TRUE(clean(run.out) && clean(run.err)) << run.out << run.err;
  // Each control character reaches the output as "?", and the rest of the name is unchanged.
  EXPECT_NE(run.out.find("episode 1 (?]52;c;aGk=?.kep)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("wrote ?]2;owned?\\"), std::string::npos) << run.out;

  // An unknown option carrying a colour command, and a --show name carrying the clipboard command:
  // whatever the error, no control byte gets through.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--\x1b[31mred", "a.kep"},
        {"--show", osc52, dir_.write("b.kep", kStory)}}) {
    std::ostringstream out, err;
    run_kep_build(args, out, err);
    EXPECT_TRUE(clean(out.str()) && clean(err.str())) << err.str();
  }
}

// Each case must end on its own, with its status and a message, and without lines of unbounded
// length.
TEST_F(KepBuild, OddSourcesAndArgumentsNeitherHangNorFlood) {
  // Each case runs in a child with a deadline: a build that waits for ever
  // on a FIFO is killed and reported.
  const std::string fifo = dir_.path() + "/fifo.kep";
  // Opening a FIFO for reading blocks until a writer opens it, and none will here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string source = dir_.write("a.kep", kStory);
  // A folder name of 100,000 characters.
  const std::string huge = dir_.path() + "/" + std::string(100000, 'd');
  struct OddCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said;  // a part of standard error
  };
  const OddCase cases[] = {
      {"a FIFO as a source",
       {"-o", out_dir(), fifo},
       kErrors,
       "fifo.kep: error: cannot read: not a regular file"},
      {"a 100,000-character -o",
       {"-o", huge + "/data", source},
       kErrors,
       "ddd...ddd"},
      {"a 100,000-character map",
       {"--map", huge + ".dot", source},
       kErrors,
       "cannot write the map to "},
  };
  // Each case runs in a forked child with a ten-second alarm, so a case that would wait for ever
  // is ended by the signal.
  for (const OddCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir_.path() + "/odd.log";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      std::ostringstream out, err;
      // Runs in the child. Standard error goes to odd.log for the parent to read, and the build's
      // status becomes the child's exit status.
      int status = run_kep_build(c.args, out, err);
      std::ofstream(log) << err.str();
      ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by the alarm did not exit normally, and this is reported as no end within 10
    // s.
    ASSERT_TRUE(WIFEXITED(status)) << "no end within 10 s";
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    std::string err = read_all(log);
    // Long names are cut in messages: the -o case shows "ddd...ddd", and no line of standard error
    // passes 600 characters.
    EXPECT_NE(err.find(c.said), std::string::npos) << err.substr(0, 300);
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 600u) << line.substr(0, 300);
  }
}

// --play must find the game through PATH's empty entry, even though the play then runs in another
// folder.
TEST_F(KepBuild, PlayFindsTheGameThroughAnEmptyPathEntry) {
  // kep-build alone in a folder, the game in the working folder, found
  // through PATH's empty entry: it must run though the play changes folder.
  const std::string bin = dir_.path() + "/bin", work = dir_.path() + "/work";
  std::filesystem::create_directories(bin);
  // kep-build is copied alone into bin.
  std::filesystem::copy_file(KEP_BUILD_BINARY, bin + "/kep-build");
  // The "kep" found on PATH is a script that writes the folder it runs in to $HOME/played.
  dir_.write("work/kep", "#!/bin/sh\npwd > \"$HOME/played\"\n");
  // owner_all makes the script executable.
  std::filesystem::permissions(work + "/kep",
                               std::filesystem::perms::owner_all);
  const std::string source = dir_.write("work/a.kep", kStory);
  // PATH begins with an empty entry, which stands for the current folder, work. HOME and TMPDIR
  // point into the temporary folder, so the script's record and the play folder both land there.
  std::string command = "cd '" + work + "' && HOME='" + dir_.path() +
                        "' TMPDIR='" + dir_.path() + "' PATH=:/usr/bin:/bin '" +
                        bin + "/kep-build' --play tea a.kep >/dev/null 2>&1";
  int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  // The game ran, and it ran from a folder whose path holds "/kep-play-".
  EXPECT_NE(read_all(dir_.path() + "/played").find("/kep-play-"),
            std::string::npos);
}

// Malformed command lines exit with kUsage, and a missing source is a build error instead.
TEST_F(KepBuild, CommandLine) {
  std::ostringstream out, err;
  // No arguments at all are a usage error.
  EXPECT_EQ(run_kep_build({}, out, err), kUsage);
  EXPECT_EQ(run_kep_build({"--frobnicate", "a.kep"}, out, err), kUsage);
  // -o without its folder is a usage error.
  EXPECT_EQ(run_kep_build({"-o"}, out, err), kUsage);
  // --help exits clean.
  EXPECT_EQ(run_kep_build({"--help"}, out, err), kClean);
  // The new modes: one at a time, --episode with a map, --play without -o.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--watch", "--check", "a.kep"},
        {"--play", "p", "--show", "p", "a.kep"},
        {"--episode", "1", "a.kep"},
        {"--map", "m.dot", "--episode", "5", "a.kep"},
        {"--play", "p", "-o", "d", "a.kep"},
        {"--map", "-", "--pages", "a.kep"},
        {"--play"}})
    EXPECT_EQ(run_kep_build(args, out, err), kUsage) << args[0];
  // A missing source is a build error, kErrors, reported with the system's own words, and not a
  // usage error.
  BuildRun run =
      build_files({}, {"-o", out_dir(), dir_.path() + "/missing.kep"});
  EXPECT_EQ(run.status, kErrors);
  EXPECT_NE(run.err.find("missing.kep: error: cannot read: No such file or "
                         "directory"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace kep::build

namespace kep::build {
namespace {

// A house rule of the shipped episodes: players never see the unlock trace,
// so every won ending says so, and each won ending of episodes 1-3 (which
// may be the first the player wins) says that episode 4 is now open. The
// marks are the game's own verdict: kep-build checks each against the text.
TEST(ShippedEpisodes, EveryWonEndingSaysSo) {
  // The shipped episodes are read from the source tree that KEP_SOURCE_DIR names.
  const std::string dir = std::string(KEP_SOURCE_DIR) + "/episodes/";
  Diagnostics out;
  std::vector<SourceText> sources;
  for (const char* name : {"odd-jests.kep", "the-lost-parcel.kep",
                           "brain-fog-blues.kep", "topsyturvy.kep"}) {
    // Each file is registered by its bare name, so the trace below reads as name:line.
    int file = out.add_file(name);
    sources.push_back(read_source(file, read_all(dir + name), out));
  }
  CompiledStory story = compile_story(sources, page_geometry(), out);
  // The shipped episodes must compile without error before their text is checked.
  ASSERT_EQ(out.errors(), 0);
  int won = 0;
  // Every compiled page is checked against the source it came from.
  for (const CompiledPage& p : story.pages) {
    const PageSource& page = story.source_of(p);
    // Only pages marked won are checked.
    if (page.ending != Ending::kWon) continue;
    ++won;
    SCOPED_TRACE(out.file_name(page.where.file) + ":" +
                 std::to_string(page.where.line));
    EXPECT_NE(p.text.find("YOU HAVE WON"), std::string::npos);
    // Episodes 1 to 3 are those whose digit is 3 or less.
    if (story.episodes[tools::idx(p.episode)].digit <= 3) {
      EXPECT_NE(p.text.find("Episode 4, Topsyturvy, is now open"),
                std::string::npos);
    }
  }
  // The shipped episodes hold at least eight won endings.
  EXPECT_GE(won, 8);
}

}  // namespace
}  // namespace kep::build

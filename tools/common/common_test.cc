// The tools' shared text rules and printer: what reaches an author's
// terminal from hostile names and characters, and repeats grouped.
#include <gtest/gtest.h>

#include <sstream>

#include "common/printer.h"
#include "common/text.h"

namespace kep::tools {
namespace {

TEST(Printable, OnlyWhatShowsAsItselfGoesOut) {
  struct Case {
    const char* bytes;
    const char* printed;
  };
  const Case cases[] = {
      {"story.kep", "story.kep"},
      // Terminal commands: the clipboard, the window title, a colour.
      {"\x1b]52;c;aGk=\x07.kep", "?]52;c;aGk=?.kep"},
      {"\x1b]2;owned\x1b\\", "?]2;owned?\\"},
      {"\x1b[31mred", "?[31mred"},
      {"\x9b"
       "31m",
       "?31m"},  // the one-byte CSI, not UTF-8
      {"a\rb\nc\td\x7f", "a?b?c?d?"},
      // Letters and quotes that show as themselves stay.
      {"caf\xc3\xa9 \xce\xb1\xd0\x96 \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\xa6",
       "caf\xc3\xa9 \xce\xb1\xd0\x96 \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\xa6"},
      // Bidi and invisible marks, fillers, combining marks: one "?" each.
      {"a\xd8\x9c"
       "b",
       "a?b"},  // U+061C arabic letter mark
      {"a\xcd\x8f"
       "b",
       "a?b"},  // U+034F combining grapheme joiner
      {"a\xe1\x85\x9f"
       "b",
       "a?b"},  // U+115F hangul choseong filler
      {"a\xe1\x85\xa0"
       "b",
       "a?b"},  // U+1160 hangul jungseong filler
      {"a\xe1\xa0\x8e"
       "b",
       "a?b"},              // U+180E mongolian vowel separator
      {"e\xcc\x81", "e?"},  // U+0301 combining acute accent
      {"a\xe2\x80\xae"
       "b",
       "a?b"},  // U+202E right-to-left override
      {"a\xe2\x80\x8b"
       "b",
       "a?b"},  // U+200B zero width space
      {"a\xc2\xad"
       "b",
       "a?b"},            // U+00AD soft hyphen
      {"\xd7\x90", "?"},  // a right-to-left letter
      // Bytes that are not UTF-8.
      {"\xff\xc3(\xe2\x80",
       "?"
       "?(?"
       "?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(printable(c.bytes), c.printed) << c.printed;
}

TEST(Text, DigitsGameOverAndCounts) {
  EXPECT_TRUE(all_digits("007"));
  EXPECT_FALSE(all_digits(""));
  EXPECT_FALSE(all_digits("0a7"));
  EXPECT_EQ(find_game_over("It is Game Over."), 6u);
  EXPECT_EQ(find_game_over("GAME OVER, game over", 1), 11u);
  EXPECT_EQ(find_game_over("GAME  OVER"), std::string::npos);
  EXPECT_EQ(with_commas(1999999), "1,999,999");
  EXPECT_EQ(counted(1, "error"), "1 error");
  EXPECT_EQ(counted(1204, "page"), "1,204 pages");
  EXPECT_EQ(word_start(std::string(15'000'000, 'x')),
            std::string(80, 'x') + "...");
  // Never cut inside a character.
  EXPECT_EQ(word_start(std::string(79, 'x') + "\xc3\xa9xx"),
            std::string(79, 'x') + "...");
}

Diagnostic at(long line, std::string message,
              Severity severity = Severity::kWarning) {
  Diagnostic d;
  d.severity = severity;
  d.file = 0;  // d/story.dat
  d.line = line;
  d.message = std::move(message);
  return d;
}

TEST(DiagnosticPrinter, GroupsRepeatsOfOneFindingAndCountsThemAll) {
  std::ostringstream out;
  {
    DiagnosticPrinter printer(out, "kep-check", {"d/story.dat"});
    printer.group_repeats();
    printer.report(at(1, "other"));
    for (long line = 2; line <= 2001; ++line) {
      printer.report(at(line, "story id 001 is also on line 1"));
      printer.report(at(line, "page 001 (episode 1) is never reached"));
    }
    printer.report(at(2002, "story id 001 is also on line 1"));
    printer.report(at(2003, "last", Severity::kError));
    printer.print_summary();
    EXPECT_EQ(printer.errors(), 1);
    EXPECT_EQ(printer.warnings(), 4002);
  }
  EXPECT_EQ(out.str(),
            "d/story.dat:1: warning: other\n"
            "d/story.dat:2: warning: story id 001 is also on line 1\n"
            "d/story.dat:3: note: and 2,000 more lines like it, to line "
            "2,002\n"
            "d/story.dat:2: warning: page 001 (episode 1) is never reached\n"
            "d/story.dat:3: note: and 1,999 more lines like it, to line "
            "2,001\n"
            "d/story.dat:2003: error: last\n"
            "kep-check: 1 error, 4,002 warnings\n");
}

TEST(DiagnosticPrinter, ManyDifferentFindingsPassThroughInOrder) {
  // More different findings than are watched for repeats, and more output
  // than one block: each comes out once, in order.
  std::ostringstream out;
  std::string expected;
  {
    DiagnosticPrinter printer(out, "kep-check", {"d/story.dat"});
    printer.group_repeats();
    for (long line = 1; line <= 5000; ++line) {
      std::string words = "choice for page " + std::to_string(line) +
                          " is never offered" + std::string(40, '.');
      printer.report(at(line, words));
      expected +=
          "d/story.dat:" + std::to_string(line) + ": warning: " + words + "\n";
    }
    printer.print_summary();
  }
  EXPECT_EQ(out.str(), expected + "kep-check: 0 errors, 5,000 warnings\n");
}

TEST(DiagnosticPrinter, WithoutGroupingEveryLinePrintsAndIsMadePrintable) {
  std::ostringstream out;
  {
    DiagnosticPrinter printer(out, "kep-build", {"d/story.dat"});
    Diagnostic d = at(3, "x");
    d.file = printer.add_file("\x1b]2;t\x07.kep");
    d.column = 4;
    d.notes.push_back(at(1, "note \x1b[2J"));
    d.notes.back().severity = Severity::kNote;
    printer.report(d);
    printer.report(d);
    Diagnostic whole;
    whole.message = "about the build";
    printer.report(whole);
    printer.print_summary();
  }
  EXPECT_EQ(out.str(),
            "?]2;t?.kep:3:4: warning: x\n"
            "d/story.dat:1: note: note ?[2J\n"
            "?]2;t?.kep:3:4: warning: x\n"
            "d/story.dat:1: note: note ?[2J\n"
            "kep-build: note: about the build\n"
            "kep-build: 0 errors, 2 warnings\n");
}

}  // namespace
}  // namespace kep::tools

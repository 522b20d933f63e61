/*
 * Tests the command-line parser against real temporary paths, and checks what answer_command_line
 * writes, on which stream and with which status. Output goes to temporary files that contents
 * reads back from the start. Each stream is reopened empty before the next answer, so one answer's
 * text does not show up in the next check.
 */
#include "game/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/version.h"
#include "testing/temp_dir.h"

namespace kep {
namespace {

using Action = CommandLine::Action;

// Rewinds first, because the stream's position is at the end of what was just written.
std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(CommandLine, ReadsAFolderHelpVersionAndRefusesTheRest) {
  TempDir t;
  const std::string dir = t.path();
  // A folder whose name starts with '-' is reachable only after "--".
  const std::string dash = t.path() + "/-story";
  t.write("-story/data/story.dat", "");
  // write returns the file's full path, used here as a DIR that is not a folder.
  const std::string file = t.write("notes.txt", "");
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string dir_or_problem;
  } cases[] = {
      {{}, Action::kPlay, ""},
      {{dir}, Action::kPlay, dir},
      {{"--", dash}, Action::kPlay, dash},
      {{"--help"}, Action::kHelp, ""},
      {{"-h"}, Action::kHelp, ""},
      {{dir, "-h"}, Action::kHelp, ""},
      {{"-hx"}, Action::kUsageError, "unknown option '-hx'"},
      {{"--version", "-x"}, Action::kVersion, ""},  // answered at once
      {{dir, "--help"}, Action::kHelp, ""},
      {{"-x"}, Action::kUsageError, "unknown option '-x'"},
      {{"--help=1"}, Action::kUsageError, "unknown option '--help=1'"},
      {{"-\x1b[2J"}, Action::kUsageError, "unknown option '-?[2J'"},
      {{dir, dir}, Action::kUsageError, "more than one DIR"},
      {{dir + "/none"},
       Action::kUsageError,
       "DIR '" + dir + "/none': No such file or directory"},
      {{file}, Action::kUsageError, "DIR '" + file + "' is not a folder"},
  };
  for (const Case& c : cases) {
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.action, c.action) << shown;
    if (c.action == Action::kUsageError) {
      EXPECT_EQ(line.problem, c.dir_or_problem) << shown;
    } else {
      // A play with no DIR compares as an empty string.
      EXPECT_EQ(line.dir.value_or(""), c.dir_or_problem) << shown;
    }
  }
}

TEST(CommandLine, AnswersOnTheRightStreamWithItsStatus) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(answer_command_line({Action::kVersion, {}, ""}, "", out, err), 0);
  EXPECT_EQ(contents(out), std::string("kep ") + kVersion + "\n");
  EXPECT_EQ(contents(err), "");

  // Reopening with mode w+ truncates out, so contents sees only the next answer.
  out = std::freopen(nullptr, "w+", out);
  TempDir t;
  t.write("games/share/data/story.dat", "1001\n");
  const std::string story = t.path() + "/games/share/data";
  EXPECT_EQ(answer_command_line({Action::kHelp, {}, ""}, story, out, err), 0);
  // rfind from position 0 matches only at the start: the help opens with the usage lines.
  EXPECT_EQ(contents(out).rfind("Usage: kep [DIR]\n", 0), 0u);
  // The installed folder is printed on a line of its own, indented by the two spaces that end
  // kHelpAbove.
  EXPECT_NE(contents(out).find("\n  " + story + "\n"), std::string::npos);
  // A build that was never installed says it has no story there.
  out = std::freopen(nullptr, "w+", out);
  // The temporary root holds its story only under games/share/data, so no story file is found at
  // the root itself.
  EXPECT_EQ(answer_command_line({Action::kHelp, {}, ""}, t.path(), out, err),
            0);
  EXPECT_NE(contents(out).find("\n  " + t.path() + " (no story there)\n"),
            std::string::npos);
  EXPECT_EQ(contents(err), "");

  out = std::freopen(nullptr, "w+", out);
  // An unknown option parsed for real gives status 2 and writes only to err.
  EXPECT_EQ(answer_command_line(parse_command_line({"--bogus"}), "", out, err),
            2);
  EXPECT_EQ(contents(out), "");
  EXPECT_EQ(contents(err),
            "kep: unknown option '--bogus'\n"
            "Usage: kep [DIR]\n"
            "       kep --help | --version\n"
            "Try 'kep --help' for more information.\n");
  std::fclose(out);
  std::fclose(err);
}

TEST(CommandLine, LostOutputIsReportedWithStatus2) {
  // Writes to /dev/full fail with no space left once flushed, so the help never reaches the
  // stream.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(answer_command_line({Action::kHelp, {}, ""}, "", full, err), 2);
  EXPECT_EQ(contents(err),
            "kep: cannot write standard output: No space left on device\n");
  std::fclose(full);
  std::fclose(err);
}

}  // namespace
}  // namespace kep

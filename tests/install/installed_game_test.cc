// The game and the story tools as installed: played and asked in a
// terminal emulator from an empty folder, so only what the installation
// holds can be used. The tree is the staging install of the build, or the
// one KEP_INSTALLED_GAME names (e.g. a Debian package unpacked somewhere).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_game.h"

namespace kep::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kQuit = "                      3) QUIT";
const std::string kLocked = "                  4) Topsyturvy (LOCKED)";
const std::string kEnter = "\r";

// The installed game, and the folders an installation puts beside it.
struct Installed {
  Installed() {
    const char* named = getenv("KEP_INSTALLED_GAME");
    game = named != nullptr && *named != '\0' ? named : KEP_STAGED_GAME;
    fs::path games = fs::path(game).parent_path();
    story = (games / KEP_SHARE_FROM_GAME / "data").lexically_normal();
    bin = (games / ".." / "bin").lexically_normal();
  }
  // The first page of episode 1 and its text, from the installed story.
  std::string first_page() const {
    std::ifstream start(story / "story-start.dat");
    std::string record, id;
    while (std::getline(start, record))
      if (record.size() >= 4 && record[0] == '1') id = record.substr(1, 3);
    return id;
  }
  std::string text_of(const std::string& id) const {
    std::ifstream texts(story / "story-text.dat");
    for (std::string record; std::getline(texts, record);)
      if (record.compare(0, 4, "1" + id) == 0) return record.substr(4);
    return "";
  }
  std::string game;
  fs::path story, bin;
};

// From the title to the first page of episode `episode`.
void start_episode(PtyGame& game, const std::string& episode) {
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1)) << game.screen();
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kLocked, 20, 31)) << game.screen();
  game.type(episode + kEnter);
}

TEST(InstalledGame, PlaysItsOwnStoryFromAnEmptyFolder) {
  Installed installed;
  ASSERT_TRUE(fs::exists(installed.game)) << installed.game;
  const std::string id = installed.first_page();
  const std::string text = installed.text_of(id);
  ASSERT_EQ(id.size(), 3u) << installed.story;
  ASSERT_GT(text.size(), 20u);

  TempDir empty;
  PtyGame game({.directory = empty.path(), .command = {installed.game}});
  start_episode(game, "1");
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: " + id, 40, 13))
      << game.screen();
  EXPECT_EQ(game.line(3), "CURRENT EPISODE: 1");
  EXPECT_EQ(game.line(7).substr(0, 38),
            std::string(18, ' ') + text.substr(0, 20));
  game.type("\x03");  // Ctrl-C
  EXPECT_EQ(game.wait_exit(), 128 + 2);
  EXPECT_NE(game.trace().find("Displaying story page\n"), std::string::npos);
}

TEST(InstalledGame, PlaysTheStoryInTheFolderItIsGiven) {
  Installed installed;
  WrittenStory story(1);
  TempDir empty;
  for (const std::string& dir : {story.path, story.path + "/data"}) {
    PtyGame game({.directory = empty.path(), .command = {installed.game, dir}});
    start_episode(game, "1");
    ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 101", 40, 13))
        << dir << "\n"
        << game.screen();
    EXPECT_EQ(game.line(7),
              std::string(18, ' ') + "Many roads lead on from here.");
    game.type("\x03");
    EXPECT_EQ(game.wait_exit(), 128 + 2);
  }
}

// kep-build in bin/ finds the game in games/ from its own folder, as the
// installation laid them out, with no kep on PATH.
TEST(InstalledPrograms, KepBuildPlaysWithTheInstalledGame) {
  Installed installed;
  TempDir work;
  const std::string source =
      work.write("mine.kep",
                 "episode 1 Odd Jests\n"
                 "page shop won\nThe crate hums.\n-> end Go home.\n");
  std::filesystem::create_directory(work.path() + "/tmp");
  PtyGame game({.directory = work.path(),
                .command = {(installed.bin / "kep-build").string(), "--play",
                            "shop", source},
                .environment = {"PATH=/usr/bin:/bin",
                                "TMPDIR=" + work.path() + "/tmp"}});
  ASSERT_TRUE(game.wait_for_input(19, kPressEnter, 31, 1))
      << game.screen() << game.errors();
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kLocked, 20, 31)) << game.screen();
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 100", 40, 13)) << game.screen();
  EXPECT_EQ(game.line(7), std::string(18, ' ') + "The crate hums.");
  game.type("\x03");
  EXPECT_EQ(game.wait_exit(), 128 + 2) << game.errors();
}

TEST(InstalledPrograms, AnswerHelpAndVersionAndRefuseABadArgument) {
  Installed installed;
  const std::string kep = installed.game;
  const std::string check = installed.bin / "kep-check";
  const std::string build = installed.bin / "kep-build";
  const std::string version = KEP_PROJECT_VERSION;
  const std::string usage =
      "Usage: kep [DIR]\n"
      "       kep --help | --version\n";
  struct Case {
    std::vector<std::string> command;
    int status;
    std::string out, err;
  } cases[] = {
      {{kep, "--version"}, 0, "kep " + version + "\n", ""},
      {{check, "--version"}, 0, "kep-check " + version + "\n", ""},
      {{build, "--version"}, 0, "kep-build " + version + "\n", ""},
      {{kep, "--help"}, 0, "", ""},  // its text is looked at below
      {{kep, "--hlep"},
       2,
       "",
       "kep: unknown option '--hlep'\n" + usage +
           "Try 'kep --help' for more information.\n"},
      {{kep, "no-such-folder"},
       2,
       "",
       "kep: DIR 'no-such-folder': No such file or directory\n" + usage +
           "Try 'kep --help' for more information.\n"},
  };
  TempDir empty;
  for (const Case& c : cases) {
    const std::string shown = c.command[0] + " " + c.command[1];
    PtyGame run({.directory = empty.path(), .command = c.command});
    EXPECT_EQ(run.wait_exit(), c.status) << shown;
    EXPECT_EQ(run.errors(), c.err) << shown;
    if (c.command[1] != "--help") {
      EXPECT_EQ(run.trace(), c.out) << shown;
      continue;
    }
    // The help names the story the game falls back to: the installed one.
    EXPECT_EQ(run.trace().rfind(usage, 0), 0u) << run.trace();
    EXPECT_NE(run.trace().find("\n  " + installed.story.string() + "\n"),
              std::string::npos)
        << run.trace();
    // Nothing was drawn: the terminal was never taken.
    EXPECT_FALSE(run.alternate_screen());
  }
}

}  // namespace
}  // namespace kep::e2e

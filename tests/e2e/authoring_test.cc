// An author at work: kep-build --play starts the game on the page asked
// for, and a game kept open while kep-build --watch rebuilds shows the edit
// at the next page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_game.h"

namespace kep::e2e {
namespace {

const std::string kEnter = "\r";
const std::string kQuit = "                      3) QUIT";
const std::string kEpisodes = "                  4) Topsyturvy (LOCKED)";

// A story source of one episode: the shop leads to the tea page.
std::string source(const std::string& tea_text) {
  return "episode 1 Odd Jests\n"
         "page shop\nThe crate hums.\n-> crate Open it.\n-> tea Tea.\n\n"
         "page crate lost\nFeathers everywhere. GAME OVER\n-> end Sweep.\n\n"
         "page tea won\n" +
         tea_text + "\n-> end Go home.\n";
}

// A fresh folder for sources and story files, removed afterwards.
struct Workspace {
  TempDir dir;
  const std::string path = dir.path();
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path + "/" + name) << text;
    return path + "/" + name;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Polls `done` for up to ten seconds.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    usleep(50 * 1000);
  }
  return done();
}

TEST(Authoring, PlayStartsTheEpisodeOnTheChosenPage) {
  Workspace work;
  std::string file = work.write("mine.kep", source("A quiet day."));
  std::filesystem::create_directory(work.path + "/tmp");
  PtyGame game({.directory = work.path,
                .command = {KEP_BUILD_BINARY, "--play", "tea", file},
                .environment = {"TMPDIR=" + work.path + "/tmp"}});
  ASSERT_TRUE(game.wait_for([&] {
    return game.screen().find("PRESS ENTER KEY") != std::string::npos;
  })) << game.screen()
      << game.errors();
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kEpisodes, 20, 31)) << game.screen();
  game.type("1" + kEnter);
  // The episode opens on tea (102), not on the shop.
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13)) << game.screen();
  EXPECT_EQ(game.line(7), std::string(18, ' ') + "A quiet day.");
  EXPECT_EQ(game.line(23), "   1) Go home.");
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31)) << game.screen();
  game.type("3" + kEnter);
  EXPECT_EQ(game.wait_exit(), 0) << game.errors();
  EXPECT_NE(game.errors().find("kep-build: episode 1 starts at tea (102)"),
            std::string::npos)
      << game.errors();
  // The folder the game played in goes once the game has ended; the
  // author's own files are untouched.
  EXPECT_TRUE(eventually(
      [&] { return std::filesystem::is_empty(work.path + "/tmp"); }));
  EXPECT_FALSE(std::filesystem::exists(work.path + "/data"));
}

TEST(Authoring, AGameKeptOpenShowsAWatchedEditAtTheNextPage) {
  Workspace work;
  std::string file = work.write("mine.kep", source("A quiet day."));
  const std::string log = work.path + "/watch.log";
  const std::string data = work.path + "/data";
  pid_t watch = fork();
  ASSERT_GE(watch, 0);
  if (watch == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(KEP_BUILD_BINARY, "kep-build", "--watch", "-o", data.c_str(),
          file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(eventually([&] {
    return work.read("watch.log").find("watching 1 source") !=
           std::string::npos;
  })) << work.read("watch.log");

  PtyGame game({.directory = work.path});
  ASSERT_TRUE(game.wait_for([&] {
    return game.screen().find("PRESS ENTER KEY") != std::string::npos;
  })) << game.screen();
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31));
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kEpisodes, 20, 31));
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 100", 40, 13)) << game.screen();

  // The author edits the tea page while the game shows the shop.
  work.write("mine.kep", source("The kettle sings a sea shanty."));
  ASSERT_TRUE(eventually([&] {
    return work.read("data/story-text.dat").find("shanty") != std::string::npos;
  })) << work.read("watch.log");
  game.type("2" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 102", 40, 13)) << game.screen();
  EXPECT_EQ(game.line(7),
            std::string(18, ' ') + "The kettle sings a sea shanty.");

  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31));
  game.type("3" + kEnter);
  EXPECT_EQ(game.wait_exit(), 0);
  kill(watch, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(watch, &status, 0), watch);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Authoring, AStoryRebuiltUnderAnOpenGameIsNeverMixed) {
  // The game shows the shop; the author rebuilds without the tea page. Read
  // with the old page index and the new texts, tea (102) would show the new
  // story's last text, with no choice to take.
  Workspace work;
  std::string file = work.write("mine.kep", source("A quiet day."));
  const std::string data = work.path + "/data";
  auto build = [&] {
    std::string command = std::string(KEP_BUILD_BINARY) + " -o " + data + " " +
                          file + " >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  ASSERT_EQ(build(), 0);
  PtyGame game({.directory = work.path});
  ASSERT_TRUE(game.wait_for([&] {
    return game.screen().find("PRESS ENTER KEY") != std::string::npos;
  })) << game.screen();
  game.type(kEnter);
  ASSERT_TRUE(game.wait_for_input(16, kQuit, 18, 31));
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(18, kEpisodes, 20, 31));
  game.type("1" + kEnter);
  ASSERT_TRUE(game.wait_for_input(5, "STORY ID: 100", 40, 13)) << game.screen();

  work.write(
      "mine.kep",
      "episode 1 Odd Jests\n"
      "page shop\nThe crate hums.\n-> crate Open it.\n\n"
      "page crate lost\nFeathers everywhere. GAME OVER\n-> end Sweep.\n");
  ASSERT_EQ(build(), 0);
  game.type("2" + kEnter);
  EXPECT_EQ(game.wait_exit(), 1) << game.screen();
  EXPECT_EQ(game.errors(),
            "kep: ./data/story.dat: no page with story id 102 (episode 1): the "
            "story was built again during the episode, and the new one has no "
            "page 102; start the episode again\n");
  expect_terminal_given_back(game);
}

}  // namespace
}  // namespace kep::e2e

// kep-web's command line and where it finds the story, against tables of
// cases.
#include "options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "data/story_location.h"
#include "places.h"
#include "server.h"
#include "testing/temp_dir.h"

namespace kep::web {
namespace {

TEST(Options, DefaultsServeThisMachineOnly) {
  Options o;
  ASSERT_TRUE(parse_options({}, o).ok());
  EXPECT_EQ(o.bind, "127.0.0.1");
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.max_players, 64);
  EXPECT_FALSE(o.dir);
}

TEST(Options, GoodCommandLines) {
  Options o;
  Status s = parse_options({"--bind", "0.0.0.0", "--port=0", "--max-players",
                            "3", "--idle", "0.5", "--grace=7", "story"},
                           o);
  ASSERT_TRUE(s.ok()) << s.report();
  EXPECT_EQ(o.bind, "0.0.0.0");
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.max_players, 3);
  EXPECT_EQ(o.idle_minutes, 0.5);
  EXPECT_EQ(o.grace_seconds, 7);
  EXPECT_EQ(o.dir, "story");
  o = Options();
  s = parse_options({"--host", "kep.example.org", "--host=[2001:db8::1]"}, o);
  ASSERT_TRUE(s.ok()) << s.report();
  EXPECT_EQ(o.hosts,
            (std::vector<std::string>{"kep.example.org", "[2001:db8::1]"}));
}

// The host a Host header names, as the allowlist compares it; "" for a
// value that is not a host and an optional port.
TEST(Hosts, HostPartOfAHostHeader) {
  const struct {
    const char* header;
    const char* host;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1"},
      {"LocalHost", "localhost"},
      {"[::1]:80", "[::1]"},
      {"Kep.Example.org", "kep.example.org"},
      {"", ""},
      {":80", ""},
      {"::1", ""},  // an IPv6 address without its brackets
      {"[::1", ""},
      {"a.test:80x", ""},
      {"a.test:", ""},
      {"a.test:1234567", ""},
      {"a b", ""},
      {"evil.test@127.0.0.1", ""},
      {"[::1]x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_part(c.header), c.host) << c.header;
}

TEST(Options, BadCommandLinesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{"--port", "65536"},
       "--port takes a whole number from 0 to 65535, not '65536'"},
      {{"--port", "80x"},
       "--port takes a whole number from 0 to 65535, not '80x'"},
      {{"--max-players", "0"},
       "--max-players takes a whole number from 1 to 10000, not '0'"},
      {{"--idle"}, "--idle needs a value"},
      {{"--idle", "0"},
       "--idle takes minutes, more than 0 and at most 1440, not '0'"},
      {{"--idle", "1m"},
       "--idle takes minutes, more than 0 and at most 1440, not '1m'"},
      {{"--bind="}, "--bind needs an address"},
      {{"--colour"}, "unknown option '--colour'"},
      {{"a", "b"}, "only one story folder, not also 'b'"},
      {{"--host", "evil.test/x"},
       "--host takes a host name or address, not 'evil.test/x'"},
      // What a message echoes cannot reach the terminal as a command: an
      // escape, a clipboard write, a bidi override.
      {{"--\x1b[2J\x1b]52;c;QUFB\x07"}, "unknown option '--?[2J?]52;c;QUFB?'"},
      {{"--port",
        "1\xe2\x80\xae"
        "08"},
       "--port takes a whole number from 0 to 65535, not '1?08'"},
      {{"a", "b\r\n"},
       "only one story folder, not also 'b?"
       "?'"},
  };
  for (const auto& c : cases) {
    Options o;
    Status s = parse_options(c.args, o);
    EXPECT_EQ(s.code(), StatusCode::kUsage) << c.args[0];
    EXPECT_EQ(s.report(), c.problem);
  }
}

// kep-web plays the data folder the game would read from the same folder
// with the same DIR: DIR's own story files before DIR/data's, ./data, then
// the story installed beside the game (where install_paths.h puts it).
TEST(Places, FindStoryByTheGamesRule) {
  TempDir t;
  const std::string root = t.path();
  t.write("story/data/story.dat", "");
  t.write("loose/story.dat", "");
  t.write("both/story.dat", "");
  t.write("both/data/story.dat", "");
  t.write("usr/games/kep", "");
  const std::string installed =
      installed_story_directory(root + "/usr/games/kep");
  std::filesystem::create_directories(installed);
  std::ofstream(installed + "/story.dat").put('\n');
  mkdir((root + "/empty").c_str(), 0755);
  const std::string exe_folder = root + "/usr/games";

  const struct {
    std::optional<std::string> dir;
    std::string cwd;
    std::optional<std::string> folder;  // none: refused
  } cases[] = {
      {root + "/story", "/", root + "/story/data"},
      {root + "/story/data", "/", root + "/story/data"},
      {root + "/story/data/", "/", root + "/story/data"},
      {root + "/loose", "/", root + "/loose"},
      {root + "/both", "/", root + "/both"},
      {root + "/empty", "/", std::nullopt},
      {root + "/missing", "/", std::nullopt},
      {std::nullopt, root + "/story", root + "/story/data"},
      {std::nullopt, root + "/both", root + "/both/data"},
      {std::nullopt, root + "/empty", installed},
  };
  for (const auto& c : cases) {
    std::string folder;
    Status s = find_story(c.dir, c.cwd, exe_folder, folder);
    EXPECT_EQ(s.ok() ? std::optional(folder) : std::nullopt, c.folder)
        << c.dir.value_or("(none) in " + c.cwd) << ": " << s.report();
    EXPECT_EQ(s.code(), c.folder ? StatusCode::kOk : StatusCode::kNotFound);
  }
  std::string folder;
  Status s = find_story(std::nullopt, root + "/empty", root, folder);
  EXPECT_NE(s.report().find("no story"), std::string::npos) << s.report();
  s = find_story(root + "/empty", "/", exe_folder, folder);
  EXPECT_EQ(s.report(), root +
                            "/empty holds no story: neither story files nor "
                            "a data folder that holds them");
}

}  // namespace
}  // namespace kep::web

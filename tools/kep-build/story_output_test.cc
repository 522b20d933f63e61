// Putting a built story in place: the four files change together whatever
// fails or stops the build, through a file system that fails on cue, in
// processes killed between two steps, and with two real builds at once.
#include "story_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "kep_build.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace kep::build {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A story of one episode whose every file tells which version it is.
std::string story(int version) {
  std::string v = std::to_string(version);
  return "episode 1 T\npage p" + v + " won\nVersion " + v + ".\n-> end Bye " +
         v + ".\n";
}

class Output : public ::testing::Test {
 protected:
  std::string data() const { return dir_.path() + "/data"; }
  std::string source(int version) const {
    return dir_.write("v" + std::to_string(version) + ".kep", story(version));
  }
  int build(int version, FileSystem& fs) {
    std::ostringstream out, err;
    int status = run_kep_build({"-o", data(), source(version)}, out, err, fs);
    err_ = err.str();
    return status;
  }
  int build(int version) { return build(version, real_file_system()); }

  // Which version the data folder holds whole: 0 when its files disagree
  // or one is missing.
  int version() const {
    int seen = -1;
    for (const char* name : {"story-start.dat", "story.dat", "story-text.dat",
                             "story-choice.dat"}) {
      if (!std::filesystem::exists(data() + "/" + name)) return 0;
      std::string bytes = read_all(data() + "/" + name);
      // Page p<v> gets id 100 in every version; its text and choice say v.
      int v = 0;
      std::size_t at = bytes.find("Version ");
      if (at == std::string::npos) at = bytes.find("Bye ");
      if (at != std::string::npos)
        v = std::atoi(bytes.c_str() + bytes.find(' ', at) + 1);
      if (std::string(name) == "story-start.dat" ||
          std::string(name) == "story.dat")
        continue;  // the same in every version
      if (seen == -1) seen = v;
      if (v != seen) return 0;
    }
    return seen;
  }
  // What sits beside the data folder: nothing but it and the sources.
  std::vector<std::string> litter() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      std::string name = e.path().filename();
      if (name != "data" && name != "link" && e.path().extension() != ".kep")
        names.push_back(name);
    }
    return names;
  }

  TempDir dir_;
  std::string err_;
};

TEST_F(Output, AFileIsClosedWhateverFails) {
  for (const char* op : {"write", "fsync", "close"}) {
    SCOPED_TRACE(op);
    FaultyFileSystem fs;
    fs.fail(op, 1, EIO);
    std::string path = dir_.path() + "/f-" + op;
    Status s = write_new_file(fs, path, "x");
    EXPECT_EQ(s.report(), path + ": cannot write: Input/output error");
    EXPECT_EQ(fs.open_descriptors(), 0);
  }
}

TEST_F(Output, AFailureAtAnyStepLeavesTheOldStoryWholeAndNoLitter) {
  ASSERT_EQ(build(1), kClean) << err_;
  struct Step {
    const char* op;
    int nth;
    int error;
  };
  // The build's own calls, in order: the fresh folder, the four files, the
  // lock, the exchange.
  const Step steps[] = {
      {"mkdtemp", 1, ENOSPC}, {"open", 3, EACCES}, {"write", 2, ENOSPC},
      {"fsync", 3, EIO},      {"close", 4, EIO},   {"fsync", 5, EIO},
      {"flock", 3, ENOLCK},   {"list", 1, EIO},    {"exchange", 1, EIO},
      {"exchange", 1, EBUSY},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.op) + " " + std::to_string(step.nth));
    FaultyFileSystem fs;
    fs.fail(step.op, step.nth, step.error);
    EXPECT_EQ(build(2, fs), kErrors) << err_;
    EXPECT_NE(err_.find("error: "), std::string::npos) << err_;
    EXPECT_EQ(version(), 1);
    EXPECT_EQ(litter(), std::vector<std::string>{});
    EXPECT_EQ(fs.open_descriptors(), 0);
  }
  EXPECT_EQ(build(3), kClean) << err_;
  EXPECT_EQ(version(), 3);
}

TEST_F(Output, WithoutAnExchangeTheOldFolderGoesAsideAndComesBack) {
  ASSERT_EQ(build(1), kClean) << err_;
  {
    // The file system cannot exchange: aside, then in.
    FaultyFileSystem fs;
    fs.fail("exchange", 1, EINVAL);
    EXPECT_EQ(build(2, fs), kClean) << err_;
    EXPECT_EQ(version(), 2);
    EXPECT_EQ(litter(), std::vector<std::string>{});
  }
  {
    // Nor a rename with flags: plain renames, aside and in.
    FaultyFileSystem fs;
    fs.fail("exchange", 1, EINVAL);
    fs.fail("rename_new", 1, EINVAL);
    EXPECT_EQ(build(3, fs), kClean) << err_;
    EXPECT_EQ(version(), 3);
    EXPECT_EQ(litter(), std::vector<std::string>{});
  }
  {
    // The new folder cannot be moved in: the old one comes back.
    FaultyFileSystem fs;
    fs.fail("exchange", 1, EINVAL);
    fs.fail("rename_new", 2, EIO);
    EXPECT_EQ(build(4, fs), kErrors) << err_;
    EXPECT_EQ(version(), 3);
    EXPECT_EQ(litter(), std::vector<std::string>{});
  }
}

TEST_F(Output, TheMapIsWrittenWholeOrNotAtAll) {
  // A map that cannot be written whole (a full disk, a failed sync, a
  // rename refused) leaves the last map as it was, and nothing beside it.
  const std::string map = dir_.path() + "/story.dot";
  std::ofstream(map) << "the last map\n";
  struct Step {
    const char* op;
    int nth;
    int error;
  };
  // The map is the build's last file: its fifth written and synced (the
  // sources, the folders and the four story files are opened and closed
  // before it).
  const Step steps[] = {{"write", 5, ENOSPC},
                        {"fsync", 6, EIO},
                        {"close", 7, EIO},
                        {"rename", 1, EXDEV}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.op) + " " + std::to_string(step.nth));
    FaultyFileSystem fs;
    fs.fail(step.op, step.nth, step.error);
    std::ostringstream out, err;
    EXPECT_EQ(run_kep_build({"--check", "-o", data(), "--map", map, source(1)},
                            out, err, fs),
              kErrors)
        << err.str();
    EXPECT_NE(err.str().find("cannot write the map to " + map + ": "),
              std::string::npos)
        << err.str();
    EXPECT_EQ(read_all(map), "the last map\n");
    EXPECT_EQ(litter(), std::vector<std::string>{"story.dot"});
    EXPECT_EQ(fs.open_descriptors(), 0);
  }
}

// Runs a build in a child process that kills itself with SIGKILL at the
// nth call of `op`; returns when it is dead.
void killed_at(const std::function<int(FileSystem&)>& build, const char* op,
               int nth) {
  pid_t child = fork();
  if (child == 0) {
    FaultyFileSystem fs;
    fs.before(op, nth, [] { raise(SIGKILL); });
    build(fs);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << op << " " << nth;
}

TEST_F(Output, ABuildKilledAtAnyStepLeavesAWholeStoryAndTheNextCleansUp) {
  struct Kill {
    const char* op;
    int nth;
    int whole;  // the version the data folder holds after the kill
  };
  // Version n is built over version n - 1.
  const Kill kills[] = {
      {"fsync", 2, -1},      // writing the fresh folder
      {"flock", 3, -1},      // waiting to put it in place
      {"exchange", 1, -1},   // right before the exchange
      {"unlink", 1, 0},      // right after it, the old story not yet gone
      {"rename_new", 2, 0},  // without an exchange: the old one aside
  };
  int v = 1;
  ASSERT_EQ(build(v), kClean) << err_;
  for (const Kill& k : kills) {
    SCOPED_TRACE(std::string(k.op) + " " + std::to_string(k.nth));
    ++v;
    std::string from = source(v);
    killed_at(
        [&](FileSystem& fs) {
          if (std::string(k.op) == "rename_new") {
            // This kill is about the way without an exchange.
            static_cast<FaultyFileSystem&>(fs).fail("exchange", 1, EINVAL);
          }
          std::ostringstream out, err;
          return run_kep_build({"-o", data(), from}, out, err, fs);
        },
        k.op, k.nth);
    if (std::string(k.op) == "rename_new") {
      // Killed with the old folder aside: no story at all until the next
      // build puts the old one back.
      EXPECT_FALSE(std::filesystem::exists(data()));
    } else {
      EXPECT_EQ(version(), k.whole < 0 ? v - 1 : v);
    }
    EXPECT_FALSE(litter().empty());
    // The next build finds what the killed one left and removes it.
    ++v;
    ASSERT_EQ(build(v), kClean) << err_;
    EXPECT_EQ(version(), v);
    EXPECT_EQ(litter(), std::vector<std::string>{});
  }
}

TEST_F(Output, TheNewFolderKeepsTheOldOnesPermissionsAndALinkIsFollowed) {
  ASSERT_EQ(build(1), kClean) << err_;
  std::filesystem::permissions(data(), std::filesystem::perms(0750));
  ASSERT_EQ(build(2), kClean) << err_;
  EXPECT_EQ(std::filesystem::status(data()).permissions(),
            std::filesystem::perms(0750));
  // -o naming a link to the data folder: the folder is replaced, the link
  // stays a link.
  std::filesystem::create_directory_symlink(data(), dir_.path() + "/link");
  std::ostringstream out, err;
  EXPECT_EQ(run_kep_build({"-o", dir_.path() + "/link", source(3)}, out, err),
            kClean)
      << err.str();
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() + "/link"));
  EXPECT_EQ(version(), 3);
}

TEST_F(Output, AttacksBesideTheOutputReachNoOtherStory) {
  // Whoever can write the output's parent plants a name the build's sweep
  // of leftovers looks at; the story of another folder must stay whole.
  struct Attack {
    const char* planted;  // beside the output folder
    bool output_exists;   // whether the output was built before
  };
  const Attack attacks[] = {
      {".data.kep-build-AAAAAA", true},
      {".data.kep-build-AAAAAA-old", true},
      {".data.kep-build-AAAAAA-old", false},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(std::string(a.planted) + (a.output_exists ? " over" : ""));
    TempDir victim;
    std::ostringstream out, err;
    ASSERT_EQ(
        run_kep_build({"-o", victim.path() + "/data", source(1)}, out, err),
        kClean);
    std::filesystem::remove_all(data());
    if (a.output_exists) {
      ASSERT_EQ(build(2), kClean) << err_;
    }
    std::string planted = dir_.path() + "/" + a.planted;
    std::filesystem::create_directory_symlink(victim.path() + "/data", planted);
    EXPECT_EQ(build(3), kClean) << err_;
    EXPECT_EQ(version(), 3);
    for (const char* name : {"story-start.dat", "story.dat", "story-text.dat",
                             "story-choice.dat"}) {
      EXPECT_TRUE(std::filesystem::exists(victim.path() + "/data/" + name))
          << name;
    }
    EXPECT_NE(
        read_all(victim.path() + "/data/story-text.dat").find("Version 1"),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::is_symlink(data()));
    std::filesystem::remove(planted);
  }
}

TEST_F(Output, AFolderALiveBuildHoldsIsNotTakenForLitter) {
  ASSERT_EQ(build(1), kClean) << err_;
  // A second build, stopped while it writes its fresh folder.
  FaultyFileSystem fs;
  bool ran = false;
  fs.before("fsync", 2, [&] {
    ran = true;
    EXPECT_EQ(build(2), kClean) << err_;
    EXPECT_EQ(litter().size(), 1u);  // the stopped build's folder
  });
  EXPECT_EQ(build(3, fs), kClean) << err_;
  EXPECT_TRUE(ran);
  EXPECT_EQ(version(), 3);
  EXPECT_EQ(litter(), std::vector<std::string>{});
}

TEST_F(Output, TwoBuildsAtOnceLeaveOneWholeStory) {
  // Real processes: rounds of two builds of different stories started
  // together; each round ends with one whole story, whichever came last.
  std::string a = source(1), b = source(2);
  for (int round = 0; round < 40; ++round) {
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = fork();
      if (children[i] == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(KEP_BUILD_BINARY, KEP_BUILD_BINARY, "-o", data().c_str(),
              i == 0 ? a.c_str() : b.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
    }
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
    }
    int v = version();
    ASSERT_TRUE(v == 1 || v == 2) << "round " << round;
    ASSERT_EQ(litter(), std::vector<std::string>{}) << round;
  }
}

}  // namespace
}  // namespace kep::build

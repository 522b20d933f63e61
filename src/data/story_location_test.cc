/*
 * Checks where find_story places the story, using temporary folders. One test names a folder and
 * expects the folder actually played. The other names none and expects a local data folder with a
 * story file to be played before the installed one. Each case compares the chosen directory and
 * the not_found report, and a non-empty report lists every place looked in.
 */
#include "data/story_location.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace kep {
namespace {

TEST(FindStory, ANamedFolderIsPlayedAsTheStoryToolsReadIt) {
  TempDir t;
  t.write("author/data/story.dat", "1001\n");
  t.write("flat/story-start.dat", "1001\n");
  // bare gets only an unrelated file, so it holds no story file at all.
  t.write("bare/notes.txt", "");
  const std::string installed = t.path() + "/author/data";
  struct Case {
    std::string dir, played;
  } cases[] = {
      {"author", "author/data"},       // a folder holding data/
      {"author/data", "author/data"},  // data/ itself
      {"flat", "flat"},                // story files without data/
      {"bare", "bare"},  // nothing there: fails when an episode starts
  };
  for (const Case& c : cases) {
    StoryLocation s = find_story(t.path() + "/" + c.dir, installed);
    EXPECT_EQ(s.directory, t.path() + "/" + c.played) << c.dir;
    // The report stays empty in all four named cases, bare included.
    EXPECT_EQ(s.not_found, "") << c.dir;
  }
}

TEST(FindStory, WithoutAFolderTheLocalStoryComesBeforeTheInstalledOne) {
  TempDir t;
  t.write("installed/story-text.dat", "1001Hello\n");
  t.write("author/data/story-start.dat", "1001\n");
  t.write("photos/data/cat.jpg", "");  // a data folder of something else
  // empty/data holds no story file; with no installed story either, it is still the one played,
  // and the report names both places looked in.
  t.write("empty/data/.keep", "");
  const std::string installed = t.path() + "/installed";
  const std::string nowhere = t.path() + "/not-installed";
  struct Case {
    std::string local, installed, played, not_found;
  } cases[] = {
      {t.path() + "/author/data", installed, t.path() + "/author/data", ""},
      {t.path() + "/photos/data", installed, installed, ""},
      {t.path() + "/none/data", installed, installed, ""},
      {t.path() + "/empty/data", nowhere, t.path() + "/empty/data",
       "no story found: looked in " + t.path() + "/empty/data and in " +
           nowhere},
      // The game's own folder could not be found.
      {t.path() + "/none/data", "", t.path() + "/none/data",
       "no story found: looked in " + t.path() + "/none/data"},
  };
  for (const Case& c : cases) {
    // With no named folder, the choice rests only on c.local and c.installed.
    StoryLocation s = find_story(std::nullopt, c.installed, c.local);
    EXPECT_EQ(s.directory, c.played) << c.local;
    EXPECT_EQ(s.not_found, c.not_found) << c.local;
  }
}

}  // namespace
}  // namespace kep

/*
 * Tests write_map on a small four-episode story written into a temporary folder. The first test
 * checks the whole map: its episode clusters, node labels, ending shapes, slot-labelled edges and
 * the red node for a missing destination. The second checks a map drawn for episode 2 alone, with
 * its choice tooltips and legend. The third, when Graphviz dot is installed, checks that dot turns
 * the map into SVG. Every map comes from map_of_small_story, which runs check_story and draws only
 * when it gives a walk.
 */
#include "story_map.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "story_check.h"
#include "testing/temp_dir.h"

namespace kep::check {
namespace {

// Episode 1: page 001 leads to 002 (lost) or a won ending. Page 101 of
// episode 2 has a choice to 050, which no record carries. Page 099 is never
// reached.
std::string map_of_small_story(const TempDir& dir, int episode = 0) {
  // Each choice record is the page key, a three-digit destination, the slot digit and the choice
  // text. For example, "10010021Go left" is page 1001, destination 002, slot 1; destination 999 is
  // an ending, and 050 in "21010502Dig" is an id no index record carries.
  dir.write_story_files(
      "", {.start = "1001\n2101\n3201\n4301\n",
           .index = "1001\n1002\n2101\n3201\n4301\n1099\n",
           .text = "1001You stand at a \"fork\" in the road.\n"
                   "1002The dragon eats you. GAME OVER\n"
                   "2101You find the treasure.\n"
                   "3201A quiet day.\n"
                   "4301The end.\n"
                   "1099Lost page.\n",
           .choice = "10010021Go left\n10019992Go home\n10029991Again\n"
                     "21019991Take it\n21010502Dig\n32019991Rest\n"
                     "43019991Leave\n"});
  // EXPECT_TRUE does not stop the test: without a walk the map stays empty, so every later find
  // fails too.
  CheckResult r = check_story(dir.path());
  EXPECT_TRUE(r.walk);
  std::ostringstream out;
  if (r.walk) write_map(r.story, *r.walk, out, episode);
  return out.str();
}

// The text between "subgraph <name> {" and the next "  }".
std::string cluster(const std::string& map, const std::string& name) {
  std::size_t begin = map.find("subgraph " + name + " {");
  if (begin == std::string::npos) return "";
  // When no "\n  }" follows, find gives npos and substr keeps the rest of the map.
  return map.substr(begin, map.find("\n  }", begin) - begin);
}

TEST(KepCheckMap, ClustersNodesEdgesAndEndings) {
  TempDir dir;
  std::string map = map_of_small_story(dir);
  EXPECT_EQ(map.rfind("digraph story {\n", 0), 0u);

  // One cluster per episode; each page in its episode's cluster.
  std::string one = cluster(map, "cluster_episode_1");
  EXPECT_NE(one.find("label=\"Episode 1\""), std::string::npos);
  // Nodes are numbered by index record, so 1001 is page_1 and 1099 is page_6. The label is the id,
  // then five words (kMapWords) and " ...", with the text's quotes escaped for DOT: "in the road."
  // is cut.
  EXPECT_NE(
      one.find("page_1 [label=\"001\\nYou stand at a \\\"fork\\\" ...\"]"),
      std::string::npos)
      << one;
  EXPECT_NE(one.find("page_2 [label=\"002\\nThe dragon eats you. GAME ...\"]"),
            std::string::npos)
      << one;
  // Page 099 has only two words, so its label has no " ..."; "(never reached)" and the dashed
  // style mark a page no episode reaches.
  EXPECT_NE(one.find("page_6 [label=\"099\\nLost page.\\n(never reached)\", "
                     "style=dashed"),
            std::string::npos)
      << one;
  for (const char* c :
       {"cluster_episode_2", "cluster_episode_3", "cluster_episode_4"})
    EXPECT_NE(cluster(map, c).find("label=\"Episode"), std::string::npos) << c;
  EXPECT_NE(cluster(map, "cluster_episode_2").find("page_3 [label=\"101"),
            std::string::npos);

  // Endings: won and lost apart, by the text of the page.
  EXPECT_NE(one.find("page_1_end [label=\"won\", shape=doublecircle"),
            std::string::npos);
  EXPECT_NE(one.find("page_2_end [label=\"lost\", shape=octagon"),
            std::string::npos);

  // Edges labelled with their slot; starts; the broken destination.
  for (const char* edge :
       {"start_1 -> page_1;", "page_1 -> page_2 [label=\"1\"",
        "page_1 -> page_1_end [label=\"2\"",
        "page_2 -> page_2_end [label=\"1\"",
        "missing_1 [label=\"050\\nmissing\", color=red",
        "page_3 -> missing_1 [label=\"2\", color=red"})
    EXPECT_NE(map.find(edge), std::string::npos) << edge << "\n" << map;
  // Page 099 has no choice records, so no edge leaves its node.
  EXPECT_EQ(map.find("page_6 ->"), std::string::npos);  // no choices
}

TEST(KepCheckMap, OneEpisodeChoiceTextsAsTooltipsAndALegend) {
  TempDir dir;
  std::string map = map_of_small_story(dir, 2);
  // Only what episode 2 reaches: page 101, its missing destination.
  EXPECT_NE(map.find("page_3 [label=\"101"), std::string::npos) << map;
  for (const char* absent :
       {"page_1 ", "page_2 ", "page_6 ", "start_1", "cluster_episode_1"})
    EXPECT_EQ(map.find(absent), std::string::npos) << absent << "\n" << map;
  EXPECT_NE(map.find("start_2 -> page_3;"), std::string::npos);
  // Each edge carries its choice's text as tooltip and labeltooltip; the edge to the missing node
  // keeps the red, dashed style as well.
  EXPECT_NE(map.find("page_3 -> page_3_end [label=\"1\", tooltip=\"Take "
                     "it\", labeltooltip=\"Take it\"]"),
            std::string::npos)
      << map;
  EXPECT_NE(map.find("page_3 -> missing_1 [label=\"2\", color=red, "
                     "fontcolor=red, style=dashed, tooltip=\"Dig\""),
            std::string::npos)
      << map;
  std::string legend = cluster(map, "cluster_legend");
  for (const char* shape : {"shape=doublecircle", "shape=octagon",
                            "never reached", "missing", "stuck"})
    EXPECT_NE(legend.find(shape), std::string::npos) << shape;
}

// KEP_DOT is the path of dot given by the build; an empty path or one that is not executable skips
// the test.
TEST(KepCheckMap, GraphvizReadsTheMap) {
  std::string dot = KEP_DOT;
  if (dot.empty() || ::access(dot.c_str(), X_OK) != 0)
    GTEST_SKIP() << "Graphviz dot is not installed";
  TempDir dir;
  std::string path = dir.write("map.dot", map_of_small_story(dir));
  // The paths are quoted for the shell because std::system runs the command through it.
  std::string command =
      "'" + dot + "' -Tsvg '" + path + "' -o '" + dir.path() + "/map.svg'";
  int raw = std::system(command.c_str());
  // std::system returns a wait status, so success means dot exited normally with code 0.
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
}

}  // namespace
}  // namespace kep::check

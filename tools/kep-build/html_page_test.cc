// kep-build --html: the page made from the page's files, and the command's
// refusals. The page played in a browser is tested in web/test.
#include "html_page.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"

namespace kep::build {
namespace {

// Reads the file's bytes as they are, in binary mode. A path that cannot be opened gives an empty
// string rather than a failure, so a check against it simply does not match.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A page folder as the build makes it, each file one telling line.
std::string write_page(const TempDir& dir) {
  // index.html names its four files by paths from the site's root ("/favicon.svg", "/xterm.css",
  // "/xterm.js", "/kep-web.js"), as a server would serve them. make_html_page has to find each in
  // the page folder and put its content where the link was.
  dir.write("page/index.html",
            "<!doctype html>\n<head>\n"
            "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n"
            "<link rel=\"stylesheet\" href=\"/xterm.css\">\n"
            "<script src=\"/xterm.js\" defer></script>\n"
            "<script src=\"/kep-web.js\" defer></script>\n"
            "</head>\n<body>\n<div id=\"terminal\"></div>\n</body>\n");
  dir.write("page/favicon.svg", "<svg/>");
  dir.write("page/xterm.css", ".xterm{}");
  dir.write("page/xterm.js", "var EMULATOR;");
  dir.write("page/kep-web.js", "var PAGE;");
  // index.html names neither the engine nor its transport. make_html_page adds them itself, so the
  // folder must hold them too; the refusal test deletes kep-engine.js to see that failure.
  dir.write("page/kep-engine.js", "var ENGINE;");
  dir.write("page/kep-local.js", "var LOCAL;");
  // The folder path, which is what make_html_page takes as page_folder.
  return dir.path() + "/page";
}

// Each page file holds one marker word, so its place in the result can be found with find.
TEST(HtmlPage, InlinesEveryFileAndRunsTheScriptsAfterTheBody) {
  TempDir dir;
  const std::string page = write_page(dir);
  // The four story files in tools::DataFile order. The third holds "<", a quote and a backslash;
  // the fourth holds a control byte and the byte 0xff. Together they test each kind of escaping in
  // window.KepStory.
  const std::string files[tools::kDataFiles] = {
      "1100\n", "1100\n", "1100<b>\"a\\b\"\n", std::string("1100\x01\xff", 6)};
  std::string html;
  ASSERT_TRUE(make_html_page(real_file_system(), page, files, html).ok());
  // No "src=" and no root-relative "href=" may be left, because a page that still named a file
  // would need a server.
  EXPECT_EQ(html.find("src="), std::string::npos) << html;
  EXPECT_EQ(html.find("href=\"/"), std::string::npos) << html;
  // The stylesheet's link becomes a style element with the CSS between line feeds.
  EXPECT_NE(html.find("<style>\n.xterm{}\n</style>"), std::string::npos);
  // The icon stays a link, but its href is now a base64 data URI with the SVG media type.
  EXPECT_NE(html.find("<link rel=\"icon\" href=\"data:image/svg+xml;base64,"
                      "PHN2Zy8+\">"),
            std::string::npos)
      << html;
  // The story, the engine, its transport, then the page's scripts in the
  // order the page runs them, all once the body is there.
  const std::size_t body = html.find("<div id=\"terminal\">");
  // Each marker is searched for from where the last one was found. The loop therefore passes only
  // if all six come in this order after the terminal's div, and "EMULATOR" before "PAGE" keeps the
  // page's own script order.
  std::size_t at = body;
  for (const char* part :
       {"window.KepStory", "ENGINE", "LOCAL", "EMULATOR", "PAGE", "</body>"}) {
    const std::size_t next = html.find(part, at);
    ASSERT_NE(next, std::string::npos) << part << " after " << at;
    at = next;
  }
  // No record can end the script: "<" and every byte that is not printable
  // ASCII is a character code.
  EXPECT_NE(html.find("\"story-text.dat\": \"1100\\u003cb>\\\"a\\\\b\\\"\\n\""),
            std::string::npos);
  EXPECT_NE(html.find("\"story-choice.dat\": \"1100\\u0001\\u00ff\""),
            std::string::npos);
}

// Each case writes one page file over the good one. make_html_page must then fail with a report
// that holds the case's phrase.
TEST(HtmlPage, RefusesWhatCannotMakeAWholePage) {
  // The story files are plain, so any refusal comes from the page's files.
  const std::string files[tools::kDataFiles] = {"1100\n", "", "", ""};
  const struct {
    const char* name;
    const char* file;  // written over the page's file of that name
    const char* content;
    const char* says;
  } kCases[] = {
      {"a script that would end early", "xterm.js", "x='</SCRIPT>'",
       "would end it early"},
      {"a comment opener in a script", "kep-web.js", "x='<!--'",
       "would end it early"},
      {"a style that would end early", "xterm.css", "</style>",
       "would end it early"},
      {"a page file outside the folder", "index.html",
       "<script src=\"/../x.js\"></script></body>", "not a file of the page"},
      {"no body", "index.html", "<p>", "no </body>"},
  };
  // Every case gets a fresh folder, so a file spoiled by one case is not seen by the next.
  for (const auto& c : kCases) {
    TempDir dir;
    const std::string page = write_page(dir);
    // "</SCRIPT>" in capitals is refused like "</script>", and "<!--" in a script is refused too.
    // An index.html naming "/../x.js" is refused as outside the folder, and one with no </body>
    // leaves nowhere for the scripts to go.
    dir.write(std::string("page/") + c.file, c.content);
    std::string html;
    Status made = make_html_page(real_file_system(), page, files, html);
    EXPECT_FALSE(made.ok()) << c.name;
    EXPECT_NE(made.report().find(c.says), std::string::npos)
        << c.name << ": " << made.report();
  }
  // A folder without kep-engine.js must be reported too, although index.html never names the
  // engine.
  TempDir dir;
  const std::string page = write_page(dir);
  std::filesystem::remove(page + "/kep-engine.js");
  std::string html;
  Status made = make_html_page(real_file_system(), page, files, html);
  EXPECT_NE(made.report().find("without the page's engine"), std::string::npos)
      << made.report();
}

TEST(HtmlPage, WrittenWholeOrNotAtAll) {
  TempDir dir;
  const std::string page = write_page(dir);
  // dir.write returns the full path of what it wrote, which is used here as the output path. The
  // old content lets each failure show that the file was left alone.
  const std::string out = dir.write("out/story.html", "the old page");
  // Too big: one line, and the old page stays.
  std::string files[tools::kDataFiles] = {"1100\n", "", "", ""};
  // The text file holds kMaxPageStoryBytes (16 << 20, that is 16,777,216 bytes), and the start
  // file adds five more, for 16,777,221 in all, past the limit. The report writes both sizes to
  // one decimal, so each reads 16.0 MB.
  files[tools::kTextFile].assign(kMaxPageStoryBytes, 'x');
  Status s = publish_html(real_file_system(), out, page, files);
  EXPECT_EQ(s.report(),
            out +
                ": cannot write: the story's files hold 16.0 MB; one page "
                "carries at most 16.0 MB");
  // The refusal comes before anything is written, so the old page is whole.
  EXPECT_EQ(read_file(out), "the old page");
  // A path that cannot take the file: nothing written, nothing left over.
  files[tools::kTextFile].clear();
  // A folder sits at the output path, so the write cannot replace it; the count below shows that
  // nothing was left beside it.
  const std::string folder = dir.path() + "/out/folder.html";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(publish_html(real_file_system(), folder, page, files).ok());
  // Written: the old page replaced whole.
  EXPECT_TRUE(publish_html(real_file_system(), out, page, files).ok());
  EXPECT_NE(read_file(out).find("window.KepStory"), std::string::npos);
  // Counts every entry in out except the page and the folder. Neither publish, failed or not, may
  // have left one.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/out"))
    entries += e.path().filename() != "story.html" &&
               e.path().filename() != "folder.html";
  EXPECT_EQ(entries, 0) << "a temporary file was left behind";
}

// The command itself, from the build tree, where the page's folder is.
class HtmlCommand : public testing::Test {
 protected:
  // Runs the built kep-build through the shell from the temporary folder, so relative names in the
  // arguments land there. Standard error is sent into the same pipe. The result is the exit
  // status, or -1 when the program did not exit normally, as when a signal ended it.
  int run(const std::string& arguments, std::string* output = nullptr) {
    const std::string command = "cd " + dir_.path() + " && " +
                                KEP_BUILD_BINARY + " " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    // pclose waits for the command and gives its wait status, which WIFEXITED and WEXITSTATUS take
    // apart.
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool exists(const std::string& name) {
    return std::filesystem::exists(dir_.path() + "/" + name);
  }
  TempDir dir_;
};

// One episode whose one page is marked won and ends it, which is enough for a build with no error.
constexpr char kStory[] =
    "episode 1\n\npage start won\nThe only page.\n-> end The end.\n";

// Runs only in a build tree that holds the page's files and the compiled engine. The engine is
// checked by name in build/web/page, because find_page_folder looks only for index.html.
TEST_F(HtmlCommand, BuildsOnlyThePageUnlessAFolderIsNamed) {
  if (find_page_folder(
          std::filesystem::path(KEP_BUILD_BINARY).parent_path().string())
          .empty() ||
      !std::filesystem::exists(
          std::filesystem::path(KEP_BUILD_BINARY).parent_path() /
          "web/page/kep-engine.js"))
    GTEST_SKIP() << "no page engine in this build (no em++)";
  dir_.write("story.kep", kStory);
  std::string said;
  // --html with no -o writes the page alone: no data folder appears, and the summary names only
  // the page.
  EXPECT_EQ(run("--html story.html story.kep", &said), 0) << said;
  EXPECT_TRUE(exists("story.html"));
  EXPECT_FALSE(exists("data")) << said;
  EXPECT_NE(said.find("wrote story.html"), std::string::npos) << said;
  // With -o as well, both are written; the summary names the folder first and the page after " and
  // ".
  EXPECT_EQ(run("--html=again.html -o data story.kep", &said), 0) << said;
  EXPECT_TRUE(exists("again.html") && exists("data/story.dat")) << said;
  EXPECT_NE(said.find("wrote data and again.html"), std::string::npos) << said;
}

// Each case must exit with its status, say its phrase and leave no out.html. At the end, the
// source and the existing story file must be as they were written.
TEST_F(HtmlCommand, RefusesAndWritesNothing) {
  dir_.write("story.kep", kStory);
  dir_.write("bad.kep", "episode 1\n\npage start\nText.\n-> nowhere Go.\n");
  dir_.write("data/story.dat", "1100\n");
  const struct {
    const char* arguments;
    int status;
    const char* says;
  } kCases[] = {
      {"--html out.html bad.kep", 1, "no page named"},
      {"--html story.kep story.kep", 2, "a source --html would write over"},
      {"--html data/story.dat story.kep", 2, "a story file (data/story.dat)"},
      {"--html out.html --check story.kep", 2, "does not go with"},
      {"--html", 2, "--html needs a file"},
  };
  // Status 1 is a failed build, from the choice to a page that does not exist. Status 2 is a
  // refusal of the command line or of the places it names, made before any build.
  for (const auto& c : kCases) {
    std::string said;
    EXPECT_EQ(run(c.arguments, &said), c.status) << c.arguments << "\n" << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.arguments << "\n"
                                                    << said;
    EXPECT_FALSE(exists("out.html")) << c.arguments;
  }
  EXPECT_EQ(read_file(dir_.path() + "/story.kep"), kStory);
  EXPECT_EQ(read_file(dir_.path() + "/data/story.dat"), "1100\n");
}

}  // namespace
}  // namespace kep::build

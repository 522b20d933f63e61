// kep-web's page loaded through a file system that fails: a page file that
// cannot be read stops the start, before the port is opened, with one line
// naming it; a compressed copy that cannot be read leaves the file sent as
// it stands.
#include "page_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "server.h"
#include "start_up.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace kep::web {
namespace {

// A page folder with every file kep-web sends, and a gzip copy of xterm.js
// smaller than the file.
class PageFolder : public ::testing::Test {
 protected:
  PageFolder() {
    for (const char* name :
         {"index.html", "kep-web.js", "kep-web.css", "xterm.js", "xterm.css",
          "addon-fit.js", "favicon.svg", "full.html"})
      dir_.write(name, std::string("the page's ") + name);
    dir_.write("xterm.js.gz", "z");
  }
  void make_server() {
    ServerConfig config;
    config.page_folder = dir_.path();
    server_ = std::make_unique<Server>(io_, config);
  }
  // kep-web's start, as main takes it, on a free port of loopback.
  Status start(FileSystem& fs) {
    make_server();
    return open_server(*server_,
                       {boost::asio::ip::make_address("127.0.0.1"), 0}, fs);
  }
  Status load(FileSystem& fs) {
    make_server();
    return server_->load_page(fs);
  }

  TempDir dir_;
  boost::asio::io_context io_;
  std::unique_ptr<Server> server_;
};

TEST_F(PageFolder, AFileThatCannotBeReadStopsTheStartNamingIt) {
  const struct {
    const char* op;  // "deny": the file's open is refused
    const char* file;
    int error;
    StatusCode code;
    const char* named;
  } cases[] = {
      {"deny", "kep-web.js", EACCES, StatusCode::kDenied, "kep-web.js"},
      {"deny", "full.html", EACCES, StatusCode::kDenied, "full.html"},
      // The first read of all is index.html's.
      {"read", "", EIO, StatusCode::kIoFailed, "index.html"},
  };
  for (const auto& c : cases) {
    FaultyFileSystem fs;
    if (std::string(c.op) == "deny")
      fs.deny(c.file);
    else
      fs.fail(c.op, 1, c.error);
    const Status s = start(fs);
    EXPECT_EQ(s.code(), c.code) << c.named;
    EXPECT_EQ(s.report(),
              "cannot read the page's file " + dir_.path() + "/" + c.named);
    EXPECT_EQ(fs.open_descriptors(), 0) << c.named;
    EXPECT_EQ(server_->local_endpoint().port(), 0) << "listening";
  }
}

TEST_F(PageFolder, AMissingFileIsNotFound) {
  ASSERT_EQ(std::remove((dir_.path() + "/xterm.css").c_str()), 0);
  const Status s = start(real_file_system());
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_EQ(s.report(),
            "cannot read the page's file " + dir_.path() + "/xterm.css");
}

TEST_F(PageFolder, ACompressedCopyThatCannotBeReadIsLeftOut) {
  FaultyFileSystem fs;
  ASSERT_TRUE(load(fs).ok());
  EXPECT_EQ(server_->page().find("/xterm.js")->gzip, "z");

  fs.deny("xterm.js.gz");
  const Status s = load(fs);
  ASSERT_TRUE(s.ok()) << s.report();
  const PageFile* xterm = server_->page().find("/xterm.js");
  EXPECT_EQ(xterm->body, "the page's xterm.js");
  EXPECT_EQ(xterm->gzip, "");
  EXPECT_EQ(fs.open_descriptors(), 0);
}

}  // namespace
}  // namespace kep::web

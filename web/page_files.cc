#include "page_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kep::web {

namespace {

// The page's files by request target. full.html is only ever sent as the
// body of a 503 when every player slot is taken.
struct PageEntry {
  const char* target;
  const char* file;
  const char* type;
} constexpr kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/kep-web.js", "kep-web.js", "text/javascript; charset=utf-8"},
    {"/kep-web.css", "kep-web.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
    {"/favicon.svg", "favicon.svg", "image/svg+xml"},
    // What a browser asks for by itself, when a page names no icon.
    {"/favicon.ico", "favicon.svg", "image/svg+xml"},
};

// A weak tag from the content: FNV-1a, 64 bits.
std::string content_tag(const std::string& body) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : body)
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[32];
  std::snprintf(text, sizeof text, "W/\"%016llx\"",
                static_cast<unsigned long long>(h));
  return text;
}

// A file's modification time as HTTP writes dates:
// "Sun, 13 Dec 2026 04:00:00 GMT".
std::string http_date(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::tm utc{};
  gmtime_r(&st.st_mtime, &utc);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return false;
  out = text.str();
  return true;
}

// The compressed copies are optional, and used only when smaller.
void read_compressed(const std::string& path, const std::string& body,
                     std::string& out) {
  std::string text;
  if (read_file(path, text) && text.size() < body.size()) out = std::move(text);
}

}  // namespace

bool PageFiles::load(const std::string& folder, std::string& problem) {
  auto refuse = [&](const std::string& name) {
    problem = "cannot read the page's file " + folder + "/" + name;
    return false;
  };
  for (const PageEntry& e : kPageFiles) {
    const std::string path = folder + "/" + e.file;
    PageFile& f = files_[e.target];
    f.type = e.type;
    if (!read_file(path, f.body)) return refuse(e.file);
    read_compressed(path + ".gz", f.body, f.gzip);
    read_compressed(path + ".br", f.body, f.brotli);
    f.etag = content_tag(f.body);
    f.last_modified = http_date(path);
  }
  full_page_.type = "text/html; charset=utf-8";
  if (!read_file(folder + "/full.html", full_page_.body))
    return refuse("full.html");
  return true;
}

const PageFile* PageFiles::find(const std::string& target) const {
  auto it = files_.find(target);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace kep::web

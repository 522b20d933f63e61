#include "page_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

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
// "Sun, 13 Dec 2026 04:00:00 GMT"; empty when it is not known.
std::string http_date(std::optional<std::time_t> changed) {
  if (!changed) return "";
  std::tm utc{};
  gmtime_r(&*changed, &utc);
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

// The whole of the file `name` in the folder open as `dir` into `out`, and
// its modification time into `changed` (none when it cannot be had). 0, or
// the errno of the open or read that failed (`out` is then unchanged).
int read_file(FileSystem& fs, int dir, const std::string& name,
              std::string& out, std::optional<std::time_t>* changed = nullptr) {
  const int fd = fs.open_at(dir, name, O_RDONLY);
  if (fd < 0) return errno;
  std::string text;
  char buffer[1 << 16];
  int error = 0;
  for (;;) {
    const ssize_t n = fs.read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  struct stat st {};
  if (changed != nullptr && fs.fstat(fd, &st) == 0) *changed = st.st_mtime;
  fs.close(fd);
  if (error == 0) out = std::move(text);
  return error;
}

// The compressed copies are optional, and used only when smaller.
void read_compressed(FileSystem& fs, int dir, const std::string& name,
                     const std::string& body, std::string& out) {
  std::string text;
  if (read_file(fs, dir, name, text) == 0 && text.size() < body.size())
    out = std::move(text);
}

Status unreadable(const std::string& folder, const char* name, int error) {
  return Status::error(code_of_errno(error), "",
                       "cannot read the page's file " + folder + "/" + name);
}

}  // namespace

Status PageFiles::load(const std::string& folder, FileSystem& fs) {
  // The files are looked up by name in the folder, opened once.
  const int dir = fs.open(folder, O_PATH | O_DIRECTORY);
  if (dir < 0) return unreadable(folder, kPageFiles[0].file, errno);
  Status status = load_from(fs, dir, folder);
  fs.close(dir);
  return status;
}

Status PageFiles::load_from(FileSystem& fs, int dir,
                            const std::string& folder) {
  for (const PageEntry& e : kPageFiles) {
    PageFile& f = files_[e.target];
    f.type = e.type;
    std::optional<std::time_t> changed;
    if (int error = read_file(fs, dir, e.file, f.body, &changed))
      return unreadable(folder, e.file, error);
    read_compressed(fs, dir, e.file + std::string(".gz"), f.body, f.gzip);
    read_compressed(fs, dir, e.file + std::string(".br"), f.body, f.brotli);
    f.etag = content_tag(f.body);
    f.last_modified = http_date(changed);
  }
  full_page_.type = "text/html; charset=utf-8";
  if (int error = read_file(fs, dir, "full.html", full_page_.body))
    return unreadable(folder, "full.html", error);
  return {};
}

const PageFile* PageFiles::find(const std::string& target) const {
  auto it = files_.find(target);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace kep::web

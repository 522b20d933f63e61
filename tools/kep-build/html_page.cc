#include "html_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "story_output.h"

namespace kep::build {

namespace {

// No page file comes near this; a larger one is not the page's.
constexpr std::size_t kMaxPageFileBytes = 32u << 20;

// The scripts the published page adds before the page's own, in order.
constexpr const char* kEngineScripts[] = {"kep-engine.js", "kep-local.js"};

bool is_file(FileSystem& fs, const std::string& path) {
  struct stat st;
  return fs.stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of attribute `name` in `tag` ("" when absent).
std::string attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  const std::size_t end = tag.find('"', start);
  return end == std::string::npos ? "" : tag.substr(start, end - start);
}

// `bytes` as base64, for a data: address.
std::string base64(const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    auto byte = [&](std::size_t at) -> unsigned {
      return static_cast<unsigned char>(bytes[at]);
    };
    unsigned group = byte(i) << 16;
    if (left > 1) group |= byte(i + 1) << 8;
    if (left > 2) group |= byte(i + 2);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

// A page file named from the page ("/kep-web.css"): its bytes, checked to
// stay inside the element it is inlined into (`closing`; none for a file
// inlined encoded).
Status page_file(FileSystem& fs, const std::string& folder,
                 const std::string& reference, const char* closing,
                 std::string& bytes) {
  std::string name = reference;
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  const std::string path = folder + "/" + name;
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
    return Status::file_error(
        folder + "/index.html", "read",
        "names \"" + reference + "\", not a file of the page's folder");
  Status read = read_whole_file(fs, path, bytes, kMaxPageFileBytes);
  if (!read.ok()) return read;
  if (closing == nullptr) return {};  // inlined encoded: nothing can end it
  const std::string text = lower(bytes);
  if (text.find(closing) != std::string::npos ||
      (std::strcmp(closing, "</script") == 0 &&
       text.find("<!--") != std::string::npos))
    return Status::file_error(path, "read",
                              std::string("holds \"") + closing +
                                  "\" or \"<!--\", which would end it early "
                                  "in the page");
  return {};
}

// The story's files as a script: each file a string whose characters are
// its bytes. Only printable ASCII stands as itself; "<" is escaped too, so
// no record can end the script.
std::string story_script(const std::string (&files)[tools::kDataFiles]) {
  static const char kHex[] = "0123456789abcdef";
  std::string script = "window.KepStory = {";
  for (int f = 0; f < tools::kDataFiles; ++f) {
    script += f == 0 ? "\n" : ",\n";
    script += std::string("\"") + tools::data_file_name(f) + "\": \"";
    for (const char c : files[f]) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\n') {
        script += "\\n";
      } else if (c == '"' || c == '\\') {
        script += '\\';
        script += c;
      } else if (byte < 0x20 || byte > 0x7e || c == '<') {
        script += "\\u00";
        script += kHex[byte >> 4];
        script += kHex[byte & 15];
      } else {
        script += c;
      }
    }
    script += "\"";
  }
  script += "\n};\n";
  return script;
}

std::string megabytes(std::size_t bytes) {
  const std::size_t tenths = (bytes * 10 + (1u << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         " MB";
}

}  // namespace

std::string program_folder() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  const std::string path(self, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string find_page_folder(const std::string& exe_folder) {
  for (const char* relative : {"/web/page", "/../share/games/kep/web"}) {
    const std::string folder = exe_folder + relative;
    if (::access((folder + "/index.html").c_str(), R_OK) == 0) return folder;
  }
  return "";
}

namespace {

// The story's script, then the engine's: the scripts that come before the
// page's own.
Status engine_scripts(FileSystem& fs, const std::string& page_folder,
                      const std::string (&files)[tools::kDataFiles],
                      std::string& scripts) {
  scripts = "<script>\n" + story_script(files) + "</script>\n";
  for (const char* name : kEngineScripts) {
    std::string bytes;
    if (!is_file(fs, page_folder + "/" + name))
      return Status::file_error(
          page_folder + "/" + name, "read",
          "missing: this kep-build was built without the page's engine "
          "(Emscripten's em++)");
    Status s = page_file(fs, page_folder, name, "</script", bytes);
    if (!s.ok()) return s;
    scripts += "<script>\n" + bytes + "\n</script>\n";
  }
  return {};
}

// The page's index.html made one file, tag by tag: a stylesheet and the
// icon are put where their links stand, and each script (after `scripts`,
// which come first) is moved to the end of the body.
class Inliner {
 public:
  Inliner(FileSystem& fs, const std::string& folder, const std::string& page,
          std::string scripts, std::string& html)
      : fs_(fs),
        folder_(folder),
        page_(page),
        scripts_(std::move(scripts)),
        html_(html) {}

  Status run() {
    html_.clear();
    for (;;) {
      const std::size_t tag = page_.find('<', at_);
      if (tag == std::string::npos) break;
      const std::size_t tag_end = page_.find('>', tag);
      if (tag_end == std::string::npos) break;
      html_.append(page_, at_, tag - at_);
      at_ = tag_end + 1;
      Status s = take(page_.substr(tag, tag_end + 1 - tag));
      if (!s.ok()) return s;
    }
    html_.append(page_, at_, std::string::npos);
    if (!scripts_.empty())
      return Status::file_error(folder_ + "/index.html", "read",
                                "has no </body> to put the scripts before");
    return {};
  }

 private:
  // One tag of the page, `opening`, as the published page has it.
  Status take(const std::string& opening) {
    const bool link = opening.rfind("<link ", 0) == 0;
    if (link && attribute(opening, "rel") == "stylesheet")
      return inline_style(opening);
    if (link && attribute(opening, "rel") == "icon")
      return inline_icon(opening);
    if (opening.rfind("<script ", 0) == 0 && !attribute(opening, "src").empty())
      return move_script(opening);
    if (opening == "</body>") {
      html_ += scripts_;
      scripts_.clear();
    }
    html_ += opening;
    return {};
  }

  Status inline_style(const std::string& link) {
    std::string bytes;
    Status s =
        page_file(fs_, folder_, attribute(link, "href"), "</style", bytes);
    if (s.ok()) html_ += "<style>\n" + bytes + "\n</style>";
    return s;
  }

  // The tab's icon travels inside the file too: nothing is fetched.
  Status inline_icon(const std::string& link) {
    std::string bytes;
    Status s = page_file(fs_, folder_, attribute(link, "href"), nullptr, bytes);
    if (s.ok())
      html_ += "<link rel=\"icon\" href=\"data:" + attribute(link, "type") +
               ";base64," + base64(bytes) + "\">";
    return s;
  }

  // The script, and its closing tag, leave their place for the body's end.
  Status move_script(const std::string& script) {
    std::string bytes;
    Status s =
        page_file(fs_, folder_, attribute(script, "src"), "</script", bytes);
    if (!s.ok()) return s;
    scripts_ += "<script>\n" + bytes + "\n</script>\n";
    const std::size_t close = page_.find("</script>", at_);
    if (close != std::string::npos) at_ = close + std::strlen("</script>");
    return {};
  }

  FileSystem& fs_;
  const std::string& folder_;
  const std::string& page_;
  std::string scripts_;  // still to be put before </body>
  std::string& html_;
  std::size_t at_ = 0;  // in page_: what is not yet in html_
};

}  // namespace

Status make_html_page(FileSystem& fs, const std::string& page_folder,
                      const std::string (&files)[tools::kDataFiles],
                      std::string& html) {
  std::string page;
  Status read =
      read_whole_file(fs, page_folder + "/index.html", page, kMaxPageFileBytes);
  if (!read.ok()) return read;
  // Scripts run where they stand once inlined, so all of them move to the
  // end of the body, in the order the page names them (the order its
  // deferred scripts run in), after the story and the engine.
  std::string scripts;
  Status engine = engine_scripts(fs, page_folder, files, scripts);
  if (!engine.ok()) return engine;
  return Inliner(fs, page_folder, page, std::move(scripts), html).run();
}

Status publish_html(FileSystem& fs, const std::string& path,
                    const std::string& page_folder,
                    const std::string (&files)[tools::kDataFiles]) {
  std::size_t total = 0;
  for (const std::string& f : files) total += f.size();
  if (total > kMaxPageStoryBytes)
    return Status::file_error(path, "write",
                              "the story's files hold " + megabytes(total) +
                                  "; one page carries at most " +
                                  megabytes(kMaxPageStoryBytes));
  if (page_folder.empty())
    return Status::file_error(path, "write",
                              "no page to publish with: neither web/page "
                              "beside kep-build nor an installed "
                              "share/games/kep/web");
  std::string html;
  Status made = make_html_page(fs, page_folder, files, html);
  if (!made.ok()) return made;
  return tools::replace_file(fs, path, html);
}

std::string html_path_clash(FileSystem& fs, const std::string& path,
                            const std::vector<std::string>& sources,
                            const std::string& data_folder) {
  struct stat out;
  if (fs.stat(path, &out) != 0) return "";
  auto same = [&](const std::string& other) {
    struct stat st;
    return fs.stat(other, &st) == 0 && st.st_dev == out.st_dev &&
           st.st_ino == out.st_ino;
  };
  for (const std::string& source : sources)
    if (same(source))
      return path + ": a source --html would write over: name another file";
  for (int f = 0; f < tools::kDataFiles; ++f) {
    const std::string data = data_folder + "/" + tools::data_file_name(f);
    if (same(data))
      return path + ": a story file (" + data +
             ") --html would write over: name another file";
  }
  return "";
}

}  // namespace kep::build

// The page's own files as kep-web sends them: read into memory once, at
// start, so no request ever opens a file; each with the copies compressed
// at build time and its validators.
#ifndef KEP_WEB_PAGE_FILES_H_
#define KEP_WEB_PAGE_FILES_H_

#include <map>
#include <string>

namespace kep::web {

/// A page file as it is sent: as it stands, and compressed at build time
/// (empty when there is no smaller compressed copy); its validators.
struct PageFile {
  std::string body;
  std::string gzip;
  std::string brotli;
  std::string type;
  std::string etag;           // W/"..." from the content
  std::string last_modified;  // the file's time, as HTTP writes dates
};

class PageFiles {
 public:
  /// Reads every file from `folder`. False, with `problem`, when one is
  /// missing or unreadable (a compressed copy may be missing).
  bool load(const std::string& folder, std::string& problem);
  /// The file a request target names, or null.
  const PageFile* find(const std::string& target) const;
  /// The page sent (as a 503) when every player slot is taken.
  const PageFile& full_page() const { return full_page_; }

 private:
  std::map<std::string, PageFile> files_;
  PageFile full_page_;
};

}  // namespace kep::web

#endif  // KEP_WEB_PAGE_FILES_H_

// The page's own files as kep-web sends them: read into memory once, at
// start, so no request ever opens a file; each with the copies compressed
// at build time and its validators. They are read through the program's
// file system (base/file_system.h), the real one unless a test gives
// another.
#ifndef KEP_WEB_PAGE_FILES_H_
#define KEP_WEB_PAGE_FILES_H_

#include <map>
#include <string>

#include "base/file_system.h"
#include "base/status.h"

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
  /// Reads every file from `folder`. When one is missing or cannot be
  /// read, the failure's code (kNotFound, kDenied, ...) with the report
  /// "cannot read the page's file FOLDER/NAME", naming the first such file.
  /// A compressed copy may be missing or unreadable: the file is then sent
  /// as it stands.
  Status load(const std::string& folder, FileSystem& fs = real_file_system());
  /// The file a request target names, or null.
  const PageFile* find(const std::string& target) const;
  /// The page sent (as a 503) when every player slot is taken.
  const PageFile& full_page() const { return full_page_; }

 private:
  Status load_from(FileSystem& fs, int dir, const std::string& folder);

  std::map<std::string, PageFile> files_;
  PageFile full_page_;
};

}  // namespace kep::web

#endif  // KEP_WEB_PAGE_FILES_H_

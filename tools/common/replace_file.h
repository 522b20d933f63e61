// The story tools' one way to write a file: whole or not at all, through
// the program's file seam (base/file_system.h), so a build, a map or a
// published page is never left half written.
#ifndef KEP_TOOLS_COMMON_REPLACE_FILE_H_
#define KEP_TOOLS_COMMON_REPLACE_FILE_H_

#include <functional>
#include <ostream>
#include <string>

#include "base/file_system.h"
#include "base/status.h"

namespace kep::tools {

/// Puts `content` at `path` whole or not at all: it is written into a new
/// file beside `path`, synced, and renamed over `path` in one step. When
/// anything fails, `path` keeps what it held (or stays absent) and the new
/// file is removed. A `path` that is a symbolic link keeps the link: the
/// file it leads to is replaced.
Status replace_file(FileSystem& fs, const std::string& path,
                    const std::string& content);
/// The same, with what `write` writes to the stream it is given: written
/// as it comes, in blocks, so that a large file is never held whole.
Status replace_file(FileSystem& fs, const std::string& path,
                    const std::function<void(std::ostream&)>& write);

}  // namespace kep::tools

#endif  // KEP_TOOLS_COMMON_REPLACE_FILE_H_

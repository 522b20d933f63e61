// kep-build --html: a story published as one HTML file. The page is kep-web's
// own page (index.html and the files it names), with every file it names
// inlined and three scripts added before them: the story's four files
// (window.KepStory), the game compiled to WebAssembly (kep-engine.js) and
// the transport that runs it in the tab (kep-local.js). The file needs no
// server and fetches nothing: it plays from file://, from any static host,
// offline.
//
// The page's files are found beside kep-build, as kep-web finds them:
//   build tree: build/kep-build      build/web/page/
//   installed:  bin/kep-build        share/games/kep/web/
#ifndef KEP_TOOLS_KEP_BUILD_HTML_PAGE_H_
#define KEP_TOOLS_KEP_BUILD_HTML_PAGE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/status.h"
#include "common/data_files.h"
#include "common/replace_file.h"

namespace kep::build {

/// The most story a page carries: the four files together.
inline constexpr std::size_t kMaxPageStoryBytes = 16u << 20;

/// The folder that holds the running program ("." when unknown).
std::string program_folder();

/// The folder of the page's files for a kep-build in `exe_folder`; "" when
/// neither place holds index.html.
std::string find_page_folder(const std::string& exe_folder);

/// The whole HTML file for the story `files` (indexed by tools::DataFile)
/// from the page's files in `page_folder`. Fails when a file the page
/// names, or the engine, cannot be read, or when a file would end its
/// inline element early.
Status make_html_page(FileSystem& fs, const std::string& page_folder,
                      const std::string (&files)[tools::kDataFiles],
                      std::string& html);

/// Publishes the story `files` at `path`: refused in one line when the
/// files hold more than kMaxPageStoryBytes; nothing is written on failure.
Status publish_html(FileSystem& fs, const std::string& path,
                    const std::string& page_folder,
                    const std::string (&files)[tools::kDataFiles]);

/// The reason `path` must not be written (it is one of `sources`, or a
/// story file of `data_folder`), or "".
std::string html_path_clash(FileSystem& fs, const std::string& path,
                            const std::vector<std::string>& sources,
                            const std::string& data_folder);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_HTML_PAGE_H_

// What kep-build says about a built story, pages named as their authors
// named them: the story check's findings at their place in the sources; its
// map (--map); one page as the game shows it (--show); every page's use of
// the story page (--pages); and a few lines per episode after a build.
#ifndef KEP_TOOLS_KEP_BUILD_BUILD_VIEWS_H_
#define KEP_TOOLS_KEP_BUILD_BUILD_VIEWS_H_

#include <ostream>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/status.h"
#include "build_diagnostics.h"
#include "build_options.h"
#include "common/finding.h"
#include "kep-check/story_check.h"
#include "kep-check/story_findings.h"
#include "story/page_geometry.h"
#include "story_compiler.h"

namespace kep::build {

/// Pages named as their authors named them.
check::PageNames authors_names(const CompiledStory& story);

/// Reports `findings` of the check of `story` to `out`, each record's line
/// mapped to the place in the source it came from.
void report_check(const CompiledStory& story,
                  const std::vector<tools::Finding>& findings,
                  Diagnostics& out);

/// The map of the checked story in the authors' names, to options.map
/// ("-": `out`), whole or not at all. When it cannot be written, the
/// failure's detail says why: the file's failure as replace_file reports it,
/// or kBadData when the check could not read the story files back.
Status write_named_map(FileSystem& fs, const CompiledStory& story,
                       const check::CheckResult& checked,
                       const Options& options, std::ostream& out);

/// Sets `shown` to the page that --show names (a name, an id, or
/// EPISODE:NAME). When none is, kNotFound (with the closest name, if any);
/// when several are, kUsage, as EPISODE:NAME tells them apart. `shown` is
/// null then; the report is the problem alone.
Status find_shown(const CompiledStory& story, const std::string& wanted,
                  const CompiledPage*& shown);

/// Prints page `p` as the story page shows it.
void show_page(const CompiledStory& story, const CompiledPage& p,
               std::ostream& out);

/// Every page of each episode with what it uses of the story page.
void print_pages(const CompiledStory& story, const PageGeometry& geometry,
                 const Diagnostics& names, std::ostream& out);

/// A few lines per episode, after a build into `output`.
void print_summary(const CompiledStory& story, const Diagnostics& names,
                   const check::CheckResult* checked, const std::string& output,
                   std::ostream& out);

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_BUILD_VIEWS_H_

// The words of the story check's findings (common/finding.h): one message
// per kind, with the pages named the way the front end names them. kep-check
// names a page by its record, "page 012 (episode 1)"; kep-build by the name
// its author gave it.
#ifndef KEP_TOOLS_KEP_CHECK_STORY_FINDINGS_H_
#define KEP_TOOLS_KEP_CHECK_STORY_FINDINGS_H_

#include <string>

#include "common/finding.h"

namespace kep::check {

using tools::Finding;
using tools::FindingKind;
using tools::PageRef;

/// How a front end names pages. These name them by their records' ids.
class PageNames {
 public:
  virtual ~PageNames() = default;
  /// A page in a sentence: "page 012 (episode 1)".
  virtual std::string page(const PageRef& page) const;
  /// A page on a route: "012".
  virtual std::string route_page(const PageRef& page) const;
  /// A page where the episode goes without saying (an episode's start, a
  /// destination): "page 060".
  virtual std::string short_page(const PageRef& page) const;
  /// A page's node on the map: "012".
  virtual std::string node(const PageRef& page) const;
};

/// The message of `finding` (a note's too), its pages named by `names`.
std::string finding_message(const Finding& finding, const PageNames& names);

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_FINDINGS_H_

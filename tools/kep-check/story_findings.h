// The story check's findings (common/finding.h) kind by kind, in one table:
// each kind's severity and its words, with the pages named the way the front
// end names them. kep-check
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
using tools::Severity;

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

/// What the check knows of one kind of finding: how grave it is, unless the
/// walk finds it stops the game on a page that is reached, and its words.
struct FindingKindFacts {
  FindingKind kind;
  Severity severity;
  std::string (*words)(const Finding& finding, const PageNames& names);
};

/// The facts of `kind`, from the one table of the check's findings.
const FindingKindFacts& facts_of(FindingKind kind);

/// The message of `finding` (a note's too), its pages named by `names`.
std::string finding_message(const Finding& finding, const PageNames& names);

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_FINDINGS_H_

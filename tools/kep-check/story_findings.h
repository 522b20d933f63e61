// The story check's findings (common/finding.h) kind by kind, in one table:
// each kind's severity and its words, with the pages named the way the front
// end names them. kep-check
// names a page by its record, "page 012 (episode 1)"; kep-build by the name
// its author gave it.
#ifndef KEP_TOOLS_KEP_CHECK_STORY_FINDINGS_H_
#define KEP_TOOLS_KEP_CHECK_STORY_FINDINGS_H_

#include <map>
#include <string>

#include "common/finding.h"

namespace kep::check {

using tools::Finding;
using tools::FindingKind;
using tools::PageRef;
using tools::Severity;

/// How a front end names pages, as a value: by their records' ids
/// (kep-check), or by the names their authors gave them (kep-build).
class PageNames {
 public:
  /// Names pages by their records' ids.
  PageNames() = default;
  /// Names pages as their authors did: `names` maps an id to its page's
  /// name; a page without one is named by its id.
  explicit PageNames(std::map<std::string, std::string> names)
      : by_author_(true), names_(std::move(names)) {}

  /// Whether pages are named as their authors did, in a story built from
  /// sources.
  bool by_author() const { return by_author_; }

  /// A page in a sentence: "page 012 (episode 1)"; by author "page "crate"
  /// (104)", or "page 104" for a page without a name.
  std::string page(const PageRef& page) const;
  /// A page on a route: "012"; by author "crate".
  std::string route_page(const PageRef& page) const;
  /// A page where the episode goes without saying (an episode's start, a
  /// destination): "page 060"; by author as in a sentence.
  std::string short_page(const PageRef& page) const;
  /// A page's node on the map: "012"; by author "crate (104)".
  std::string node(const PageRef& page) const;

 private:
  const std::string* name_of(const PageRef& page) const;

  bool by_author_ = false;
  std::map<std::string, std::string> names_;  // id -> name
};

/// What the check knows of one kind of finding: how grave it is, unless the
/// walk finds it stops the game on a page that is reached; the words of
/// kep-check(1) that describe it, under the heading of its severity; and
/// its own words.
struct FindingKindFacts {
  FindingKind kind;
  Severity severity;
  const char* manual;
  std::string (*words)(const Finding& finding, const PageNames& names);
};

/// The facts of `kind`, from the one table of the check's findings.
const FindingKindFacts& facts_of(FindingKind kind);

/// The message of `finding` (a note's too), its pages named by `names`.
std::string finding_message(const Finding& finding, const PageNames& names);

}  // namespace kep::check

#endif  // KEP_TOOLS_KEP_CHECK_STORY_FINDINGS_H_

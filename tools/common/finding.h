// A finding of the story check as a value: what kind of thing was found,
// where, about which episode and pages, with the numbers and record
// characters its words need, and its notes. The walk makes findings; each
// front end renders them late in its own words (kep-check names a page by
// its record's id, kep-build by the name its author gave it and its id), so
// no tool reads another's text back.
//
// A route is a note of kind kRoute whose pages are the route, in order.
#ifndef KEP_TOOLS_COMMON_FINDING_H_
#define KEP_TOOLS_COMMON_FINDING_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kep::tools {

enum class Severity { kError, kWarning, kNote };

/// "error", "warning", "note".
const char* severity_name(Severity severity);

/// A page as a record names it: its episode character and three id
/// characters, as the record holds them (any bytes).
struct PageRef {
  char key[4] = {' ', ' ', ' ', ' '};

  char episode() const { return key[0]; }
  const char* id() const { return key + 1; }
  bool operator==(const PageRef&) const = default;
};

/// What a finding is about. The numbers and text each kind carries are
/// listed with it; pages[0] is the page it names, when it names one. Each
/// kind's severity and words are its row in the story check's table of
/// findings (facts_of in kep-check).
enum class FindingKind {
  kUnreadable,          // text: the reader's reason
  kNoStartRecord,       // episode; numbers[0]: 1 when it starts at page 000
  kEpisodeLeftOut,      // episode: no start record and no page of it
  kLineTooLong,         // numbers: the line's length, the record's
  kBlankRecord,         //
  kBadKey,              // text: columns 1-4
  kNotPrintable,        // numbers: byte, column, further bytes, 1 on a choice
  kWordSplit,           // text: head "|" tail; numbers: row, spaces before
                        // it (0: longer than a row), further words
  kChoiceWraps,         // numbers: the text's length, the row's
  kStartNeverUsed,      // text: the episode character
  kLaterStartWins,      // episode; numbers[0]: the later line
  kStartMissing,        // episode; pages[0]: the start page
  kNeverEnds,           // episode; pages[0]: the start page
  kNoWonEnding,         // episode; numbers[0]: 1 when it can end at all
  kIdRepeated,          // pages[0]; numbers[0]: the line of the first
  kNeverReached,        // pages[0]
  kNoTextRecord,        // pages[0]; numbers[0]: the line of the text shown
  kStuck,               // pages[0]
  kTrapped,             // pages[0]
  kGameOverCase,        // pages: the page, none when without its own text;
                        // text: the words as written
  kTextAgain,           // pages[0]; numbers[0]: the line of its text
  kTextNeverShown,      // pages[0]
  kChoiceNeverOffered,  // pages[0]
  kBadChoiceNumber,     // pages[0]; text: the number's character
  kSlotSetAgain,        // pages[0]; numbers: slot, the later line
  kSlotGap,             // pages[0]; numbers: slot, first empty, last empty
  kLeadsTo998,          // pages[0]; numbers[0]: slot
  kLeadsNowhere,        // pages: the page, its destination; numbers[0]: slot
  kRoute,               // a note: episode; pages: the route; numbers: the
                        // slot taken to each page (0 at the start), then
                        // after how many pages it leaves some out, and how
                        // many (0 when it shows them all)
};

struct Finding {
  FindingKind kind = FindingKind::kUnreadable;
  Severity severity = Severity::kError;
  int file = -1;           // the data file (DataFile), -1: none
  std::uint32_t line = 0;  // 1-based; 0: the file as a whole
  int column = 0;          // 1-based; 0: the line as a whole
  int episode = 0;         // 1-4; 0: none
  std::vector<PageRef> pages;
  std::vector<long> numbers;
  std::string text;
  std::vector<Finding> notes;
};

/// Where the walk's findings go, in print order (by file, then line).
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void report(Finding finding) = 0;
};

/// Findings kept in memory.
class FindingList : public FindingSink {
 public:
  void report(Finding finding) override { all_.push_back(std::move(finding)); }
  const std::vector<Finding>& all() const { return all_; }
  int errors() const;
  int warnings() const;

 private:
  std::vector<Finding> all_;
};

}  // namespace kep::tools

#endif  // KEP_TOOLS_COMMON_FINDING_H_

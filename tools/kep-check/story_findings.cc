/*
 * Turns each check finding into its message and its facts. The table kKinds holds one row per
 * FindingKind, giving its severity, the manual's words for it, and a function that builds the
 * message from the finding's numbers, pages and text. facts_of picks a row by the kind's numeric
 * value, and finding_message calls that row's function. PageNames renders a PageRef in one of two
 * styles: by record id and episode, or by an author's name looked up in a map keyed by id. The
 * static_assert ties the table's row order to the enum, so indexing by kind stays correct.
 */
#include "story_findings.h"

#include <cstdio>
#include <iterator>

#include "base/run_stop.h"
#include "common/text.h"

namespace kep::check {

namespace {

using tools::counted;
using tools::with_commas;

// Appended to the kBadKey message, and to the kLeadsNowhere message when a destination id is not
// all digits.
constexpr const char* kLeadingZeros =
    "ids are written with leading zeros, as 007";

// Every fixed-width record field goes into a message through report_text with its length given: a
// three-character id, a one-character episode or a four-character key.
std::string shown(const char* chars, std::size_t n) {
  return report_text(chars, n);
}

// numbers[i] as decimal text, or "0" when the finding carries fewer than i+1 numbers, so a word
// function never reads past the vector.
std::string num(const Finding& f, std::size_t i) {
  return std::to_string(i < f.numbers.size() ? f.numbers[i] : 0);
}
// The same bounds rule as num, but the raw value for tests and arithmetic.
long value(const Finding& f, std::size_t i) {
  return i < f.numbers.size() ? f.numbers[i] : 0;
}

std::string episode(const Finding& f) {
  return "episode " + std::to_string(f.episode);
}
// Names pages[i], or says "a page" when the finding has fewer pages than that.
std::string page(const Finding& f, const PageNames& names, std::size_t i = 0) {
  return i < f.pages.size() ? names.page(f.pages[i]) : std::string("a page");
}
// The first page's three-character id, or an empty string when the finding has no pages.
std::string id(const Finding& f) {
  return f.pages.empty() ? std::string() : shown(f.pages[0].id(), 3);
}

// numbers[i] is the choice taken on pages[i], shown only when non-zero. The two numbers after
// those give where a gap goes and how many pages it hides. Example: three pages A, B, C with
// numbers {2,1,0,1,5} gives "A (choice 2) -> ... 5 more pages ... -> B (choice 1) -> C".
std::string route(const Finding& f, const PageNames& names) {
  std::string text;
  const std::size_t n = f.pages.size();
  // A gap index of n or more, or a count of zero, leaves out the gap marker altogether.
  const long left_out_after = n < f.numbers.size() ? f.numbers[n] : 0;
  const long left_out = n + 1 < f.numbers.size() ? f.numbers[n + 1] : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += " -> ";
    // With a gap index of 0 the marker comes first, and no arrow goes before it.
    if (left_out > 0 && static_cast<long>(i) == left_out_after)
      text += "... " + with_commas(left_out) + " more pages ... -> ";
    text += names.route_page(f.pages[i]);
    // Uses the same index i as the page, so the choice numbers line up one to one with the pages.
    if (value(f, i) != 0) text += " (choice " + num(f, i) + ")";
  }
  return text;
}

}  // namespace

// Looks up the first three characters of the id. With the default constructor names_ stays empty,
// so this is always null and every method falls back to the id. The pointer is valid only while
// this PageNames lives.
const std::string* PageNames::name_of(const PageRef& p) const {
  auto it = names_.find(std::string(p.id(), 3));
  return it == names_.end() ? nullptr : &it->second;
}

// By id, the episode is the key's first character, as in "page 012 (episode 1)". By author, a
// named page reads page "crate" (104) and an unnamed one reads page 104.
std::string PageNames::page(const PageRef& p) const {
  const std::string id = shown(p.id(), 3);
  if (!by_author_) return "page " + id + " (episode " + shown(p.key, 1) + ")";
  const std::string* name = name_of(p);
  return "page " + (name ? "\"" + *name + "\" (" + id + ")" : id);
}

// Does not test by_author_, since in id mode the empty map already yields the bare id.
std::string PageNames::route_page(const PageRef& p) const {
  const std::string* name = name_of(p);
  return name ? *name : shown(p.id(), 3);
}

// In id mode this leaves out the episode, giving "page 060". By author it is the same as page().
std::string PageNames::short_page(const PageRef& p) const {
  return by_author_ ? page(p) : "page " + shown(p.id(), 3);
}

// Used for graph node labels: "crate (104)" when named, otherwise just the id.
std::string PageNames::node(const PageRef& p) const {
  const std::string* name = name_of(p);
  return name ? *name + " (" + shown(p.id(), 3) + ")" : shown(p.id(), 3);
}

namespace {

// The one table of the check's findings, in the order of FindingKind.
constexpr FindingKindFacts kKinds[] = {
    {FindingKind::kUnreadable, Severity::kError,
     "a story file is missing or cannot be read",
     [](const Finding& f, const PageNames&) -> std::string { return f.text; }},
    {FindingKind::kNoStartRecord, Severity::kError,
     "has pages but no start record",
     [](const Finding& f, const PageNames&) -> std::string {
       // numbers[0] being non-zero chooses the "starts at page 000" wording over "stops the game".
       return episode(f) + " has no start record: " +
              (value(f, 0) ? "choosing it starts at page 000"
                           : "choosing it stops the game");
     }},
    {FindingKind::kEpisodeLeftOut, Severity::kWarning,
     "left out altogether, with no start record and no page",
     [](const Finding& f, const PageNames& names) -> std::string {
       // In a built story it is an episode no source wrote.
       return episode(f) +
              (names.by_author() ? " has no source"
                                 : " has no start record and no pages") +
              ": the game's menu still lists it, and picking it ends the "
              "game with \"" +
              episode(f) + " has no start record\"";
     }},
    {FindingKind::kLineTooLong, Severity::kWarning,
     "a line longer than its record (the rest is cut)",
     [](const Finding& f, const PageNames&) -> std::string {
       // numbers[0] is the line's length and numbers[1] is the record length, which is also the
       // last column kept.
       return "line is " + num(f, 0) + " characters long but the record is " +
              num(f, 1) + ": the characters after column " + num(f, 1) +
              " are cut";
     }},
    {FindingKind::kBlankRecord, Severity::kWarning, "a blank line",
     [](const Finding&, const PageNames&) -> std::string {
       return "blank record: it matches nothing";
     }},
    {FindingKind::kBadKey, Severity::kWarning,
     "that are not all digits, or of a page index record that nothing reaches "
     "(ids are written with leading zeros)",
     [](const Finding& f, const PageNames&) -> std::string {
       // The finding's text holds the record's columns 1-4 exactly as read.
       return "columns 1-4 \"" + shown(f.text.data(), f.text.size()) +
              "\" are not an episode digit and a three-digit id: the record "
              "matches nothing (" +
              kLeadingZeros + ")";
     }},
    {FindingKind::kNotPrintable, Severity::kWarning,
     "a control or non-ASCII byte in a page or choice text",
     [](const Finding& f, const PageNames&) -> std::string {
       // Eight bytes hold "0x", two hex digits and the terminator. The mask keeps exactly two
       // digits for any value, so -1 prints as "0xFF".
       char byte[8];
       std::snprintf(byte, sizeof byte, "0x%02X",
                     static_cast<unsigned>(value(f, 0)) & 0xFF);
       // numbers[2] counts the further bad bytes on the record, and numbers[3] being non-zero
       // means the byte is in the choice text rather than the page text.
       std::string more =
           value(f, 2) > 0 ? " (and " + counted(value(f, 2), "more byte") + ")"
                           : "";
       return std::string("byte ") + byte + " in column " + num(f, 1) +
              " is not printable ASCII: " +
              (value(f, 3) ? "the choice" : "the page") + " shows it as \"?\"" +
              more;
     }},
    {FindingKind::kWordSplit, Severity::kWarning,
     "a word of page text split over two rows of the screen",
     [](const Finding& f, const PageNames&) -> std::string {
       // The text holds the word with '|' at the row break. Without a bar the whole text is the
       // head and the tail is empty. Example: "lan|tern" at row 3 reads the word "lantern" is
       // split over rows 3 and 4 ("lan" | "tern").
       std::size_t bar = f.text.find('|');
       std::string head = f.text.substr(0, bar);
       std::string tail =
           bar == std::string::npos ? "" : f.text.substr(bar + 1);
       long row = value(f, 0);
       std::string text =
           "the word \"" + head + tail + "\" is split over rows " +
           std::to_string(row) + " and " + std::to_string(row + 1) +
           " of the page text (\"" + head + "\" | \"" + tail + "\"): ";
       // numbers[1] is the number of spaces that would push the word whole onto the next row. Zero
       // means no padding helps.
       if (value(f, 1) > 0)
         text += counted(value(f, 1), "space") +
                 " before it would move it to row " + std::to_string(row + 1);
       else
         text += "it is longer than a row";
       // numbers[2] counts the further split words on the page, which get no message of their own.
       if (value(f, 2) > 0)
         text += " (and " + counted(value(f, 2), "more word") + ")";
       return text;
     }},
    {FindingKind::kChoiceWraps, Severity::kWarning,
     "a choice text longer than 77 characters",
     [](const Finding& f, const PageNames&) -> std::string {
       // numbers[0] is the text's length and numbers[1] is the column where it wraps.
       return "choice text is " + num(f, 0) + " characters long: after " +
              num(f, 1) + " it wraps to the start of the next line of the page";
     }},
    {FindingKind::kStartNeverUsed, Severity::kWarning,
     "a start record names an episode other than",
     [](const Finding& f, const PageNames&) -> std::string {
       // The text carries the episode as written in the start record, which may be any character.
       return "start record for episode " + f.text +
              " is never used: the episodes are 1 to 4";
     }},
    {FindingKind::kLaterStartWins, Severity::kWarning,
     "an episode has several start records (the last one wins)",
     [](const Finding& f, const PageNames&) -> std::string {
       // numbers[0] is the line of the start record that takes effect.
       return episode(f) + " has a later start record on line " + num(f, 0) +
              ", which wins: this one is ignored";
     }},
    {FindingKind::kStartMissing, Severity::kError,
     "starts at an id that no page index record carries",
     [](const Finding& f, const PageNames& names) -> std::string {
       // Indexes pages[0] without a check, so this finding must carry the start page. kNeverEnds
       // below needs it too.
       return episode(f) + " starts at " + names.short_page(f.pages[0]) +
              ", which no page index record carries: choosing it stops the "
              "game";
     }},
    {FindingKind::kNeverEnds, Severity::kError,
     "no ending can be reached from an episode's start",
     [](const Finding& f, const PageNames& names) -> std::string {
       return episode(f) +
              " can never end: no ending can be reached from its start " +
              names.short_page(f.pages[0]);
     }},
    {FindingKind::kNoWonEnding, Severity::kWarning,
     "has no reachable won ending, so it can never unlock episode 4",
     [](const Finding& f, const PageNames&) -> std::string {
       // numbers[0] being non-zero means at least one ending is reached, but every one of them is
       // lost.
       return episode(f) + " has no reachable won ending: " +
              (value(f, 0) ? "every ending it reaches shows \"GAME OVER\", so "
                           : "it reaches no ending at all, so ") +
              "it cannot unlock episode 4";
     }},
    {FindingKind::kIdRepeated, Severity::kWarning,
     "a story id carried by several page index records",
     [](const Finding& f, const PageNames&) -> std::string {
       // numbers[0] is the other line carrying the same id.
       return "story id " + id(f) + " is also on line " + num(f, 0) +
              ": the page loop takes whichever comes next after the current "
              "page";
     }},
    {FindingKind::kNeverReached, Severity::kWarning,
     "a page that no episode reaches",
     [](const Finding& f, const PageNames& names) -> std::string {
       return page(f, names) + " is never reached from any episode's start";
     }},
    {FindingKind::kNoTextRecord, Severity::kWarning,
     "a reachable page has no text record",
     [](const Finding& f, const PageNames& names) -> std::string {
       // numbers[0] is the line of the text record shown instead, and 0 means none is shown.
       return page(f, names) + " has no text record: it shows " +
              (value(f, 0) == 0
                   ? std::string("no text")
                   : "the text of the last text record, line " + num(f, 0));
     }},
    {FindingKind::kStuck, Severity::kError,
     "a reachable page has no choice that can be taken",
     [](const Finding& f, const PageNames& names) -> std::string {
       return page(f, names) +
              " has no choice that can be taken: the player is stuck on it";
     }},
    {FindingKind::kTrapped, Severity::kError, "or from a reachable page",
     [](const Finding& f, const PageNames& names) -> std::string {
       return "no ending can be reached from " + page(f, names) +
              ": the player is trapped once there";
     }},
    {FindingKind::kGameOverCase, Severity::kWarning,
     "an ending page whose text says",
     [](const Finding& f, const PageNames& names) -> std::string {
       // With no page the ending is one that shows no text of its own, so a generic phrase takes
       // the page's place.
       return "the ending on " +
              (f.pages.empty() ? std::string("a page without its own text")
                               : page(f, names)) +
              " is won: its text says \"" + f.text +
              "\", but only \"GAME OVER\" in capitals makes an ending lost";
     }},
    {FindingKind::kTextAgain, Severity::kWarning,
     "a second text record of a page (never shown)",
     [](const Finding& f, const PageNames& names) -> std::string {
       return "the text of " + page(f, names) + " is on line " + num(f, 0) +
              " already: this one is never shown";
     }},
    {FindingKind::kTextNeverShown, Severity::kWarning,
     "a text or choice record that belongs to no page index record",
     [](const Finding& f, const PageNames& names) -> std::string {
       // Needs pages[0], whose full four-character key is quoted as the page index record that is
       // missing. The choice row below needs it too.
       return "text for " + page(f, names) +
              " is never shown: no page index record is \"" +
              shown(f.pages[0].key, 4) + "\"";
     }},
    {FindingKind::kChoiceNeverOffered, Severity::kWarning,
     "a text or choice record that belongs to no page index record",
     [](const Finding& f, const PageNames& names) -> std::string {
       return "choice for " + page(f, names) +
              " is never offered: no page index record is \"" +
              shown(f.pages[0].key, 4) + "\"";
     }},
    {FindingKind::kBadChoiceNumber, Severity::kWarning,
     "on a page no episode reaches, a choice number outside",
     [](const Finding& f, const PageNames& names) -> std::string {
       // The text holds the choice number as read from the record.
       return "choice number \"" + f.text +
              "\" is not 1-4: the game stops when it shows " + page(f, names);
     }},
    {FindingKind::kSlotSetAgain, Severity::kWarning,
     "a choice record whose slot a later record sets again (ignored)",
     [](const Finding& f, const PageNames& names) -> std::string {
       // numbers[0] is the slot and numbers[1] is the line of the later record that wins.
       return "choice " + num(f, 0) + " of " + page(f, names) +
              " is set again on line " + num(f, 1) +
              ", which wins: this record is ignored";
     }},
    {FindingKind::kSlotGap, Severity::kWarning, "a gap in a page's slots",
     [](const Finding& f, const PageNames& names) -> std::string {
       // numbers[1] and numbers[2] bound the run of empty slots before choice numbers[0]. Example:
       // first 2 and last 3 read "slots 2-3", while first = last = 2 reads "slot 2".
       long first = value(f, 1), last = value(f, 2);
       std::string range =
           first == last ? std::to_string(first)
                         : std::to_string(first) + "-" + std::to_string(last);
       return "choice " + num(f, 0) + " of " + page(f, names) +
              " comes after empty " + (first == last ? "slot " : "slots ") +
              range + ": the page shows an empty row there, and choosing " +
              range + " shows the page again";
     }},
    {FindingKind::kLeadsTo998, Severity::kWarning, "a choice that leads to 998",
     [](const Finding& f, const PageNames& names) -> std::string {
       return "choice " + num(f, 0) + " of " + page(f, names) +
              " leads to 998, which marks an empty slot: it can never be "
              "taken";
     }},
    {FindingKind::kLeadsNowhere, Severity::kWarning,
     "a choice that leads to an id no page index record carries",
     [](const Finding& f, const PageNames& names) -> std::string {
       // pages[1] is the destination, so this finding must carry two pages.
       std::string text = "choice " + num(f, 0) + " of " + page(f, names) +
                          " leads to " + names.short_page(f.pages[1]) +
                          ", which no page index record carries: the game "
                          "stops when it is taken";
       // A destination id with non-digits gets the reminder about leading zeros.
       if (!tools::all_digits(std::string_view(f.pages[1].id(), 3)))
         text += std::string(" (") + kLeadingZeros + ")";
       return text;
     }},
    {FindingKind::kRoute, Severity::kNote,
     "shows how an episode reaches the page concerned",
     [](const Finding& f, const PageNames& names) -> std::string {
       // The route's pages and numbers follow the layout that route() expects.
       return "reached in " + episode(f) + ": " + route(f, names);
     }},
};
// True only if each row's kind equals its index and the last row is kRoute. That makes facts_of's
// direct indexing pick the matching row.
constexpr bool in_kind_order() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i].kind != static_cast<FindingKind>(i)) return false;
  return std::size(kKinds) == static_cast<std::size_t>(FindingKind::kRoute) + 1;
}
// Adding a kind without a row, or a row out of place, stops the build here.
static_assert(in_kind_order(), "one row per kind, in the order of the kinds");

}  // namespace

// Indexes the table directly, relying on kind being one of the enum's named values up to kRoute.
const FindingKindFacts& facts_of(FindingKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

// Notes go through here too; kRoute's row builds the route text.
std::string finding_message(const Finding& f, const PageNames& names) {
  return facts_of(f.kind).words(f, names);
}

}  // namespace kep::check

#include "story_findings.h"

#include <cstdio>

#include "base/run_stop.h"
#include "common/text.h"

namespace kep::check {

namespace {

using tools::counted;
using tools::with_commas;

constexpr const char* kLeadingZeros =
    "ids are written with leading zeros, as 007";

std::string shown(const char* chars, std::size_t n) {
  return report_text(chars, n);
}

std::string num(const Finding& f, std::size_t i) {
  return std::to_string(i < f.numbers.size() ? f.numbers[i] : 0);
}
long value(const Finding& f, std::size_t i) {
  return i < f.numbers.size() ? f.numbers[i] : 0;
}

std::string route(const Finding& f, const PageNames& names) {
  std::string text;
  const std::size_t n = f.pages.size();
  const long left_out_after = n < f.numbers.size() ? f.numbers[n] : 0;
  const long left_out = n + 1 < f.numbers.size() ? f.numbers[n + 1] : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += " -> ";
    if (left_out > 0 && static_cast<long>(i) == left_out_after)
      text += "... " + with_commas(left_out) + " more pages ... -> ";
    text += names.route_page(f.pages[i]);
    if (value(f, i) != 0) text += " (choice " + num(f, i) + ")";
  }
  return text;
}

}  // namespace

std::string PageNames::page(const PageRef& p) const {
  return "page " + shown(p.id(), 3) + " (episode " + shown(p.key, 1) + ")";
}

std::string PageNames::route_page(const PageRef& p) const {
  return shown(p.id(), 3);
}

std::string PageNames::short_page(const PageRef& p) const {
  return "page " + shown(p.id(), 3);
}

std::string PageNames::node(const PageRef& p) const { return shown(p.id(), 3); }

std::string finding_message(const Finding& f, const PageNames& names) {
  const std::string episode = "episode " + std::to_string(f.episode);
  auto page = [&](std::size_t i = 0) {
    return i < f.pages.size() ? names.page(f.pages[i]) : std::string("a page");
  };
  auto id = [&](std::size_t i = 0) {
    return i < f.pages.size() ? shown(f.pages[i].id(), 3) : std::string();
  };
  switch (f.kind) {
    case FindingKind::kUnreadable: return f.text;
    case FindingKind::kNoStartRecord:
      return episode + " has no start record: " +
             (value(f, 0) ? "choosing it starts at page 000"
                          : "choosing it stops the game");
    case FindingKind::kEpisodeLeftOut:
      return episode +
             " has no start record and no pages: the game's menu still "
             "lists it, and picking it ends the game with \"" +
             episode + " has no start record\"";
    case FindingKind::kLineTooLong:
      return "line is " + num(f, 0) + " characters long but the record is " +
             num(f, 1) + ": the characters after column " + num(f, 1) +
             " are cut";
    case FindingKind::kBlankRecord: return "blank record: it matches nothing";
    case FindingKind::kBadKey:
      return "columns 1-4 \"" + shown(f.text.data(), f.text.size()) +
             "\" are not an episode digit and a three-digit id: the record "
             "matches nothing (" +
             kLeadingZeros + ")";
    case FindingKind::kNotPrintable: {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X",
                    static_cast<unsigned>(value(f, 0)) & 0xFF);
      std::string more =
          value(f, 2) > 0 ? " (and " + counted(value(f, 2), "more byte") + ")"
                          : "";
      return std::string("byte ") + byte + " in column " + num(f, 1) +
             " is not printable ASCII: " +
             (value(f, 3) ? "the choice" : "the page") + " shows it as \"?\"" +
             more;
    }
    case FindingKind::kWordSplit: {
      std::size_t bar = f.text.find('|');
      std::string head = f.text.substr(0, bar);
      std::string tail = bar == std::string::npos ? "" : f.text.substr(bar + 1);
      long row = value(f, 0);
      std::string text =
          "the word \"" + head + tail + "\" is split over rows " +
          std::to_string(row) + " and " + std::to_string(row + 1) +
          " of the page text (\"" + head + "\" | \"" + tail + "\"): ";
      if (value(f, 1) > 0)
        text += counted(value(f, 1), "space") +
                " before it would move it to row " + std::to_string(row + 1);
      else
        text += "it is longer than a row";
      if (value(f, 2) > 0)
        text += " (and " + counted(value(f, 2), "more word") + ")";
      return text;
    }
    case FindingKind::kChoiceWraps:
      return "choice text is " + num(f, 0) + " characters long: after " +
             num(f, 1) + " it wraps to the start of the next line of the page";
    case FindingKind::kStartNeverUsed:
      return "start record for episode " + f.text +
             " is never used: the episodes are 1 to 4";
    case FindingKind::kLaterStartWins:
      return episode + " has a later start record on line " + num(f, 0) +
             ", which wins: this one is ignored";
    case FindingKind::kStartMissing:
      return episode + " starts at " + names.short_page(f.pages[0]) +
             ", which no page index record carries: choosing it stops the "
             "game";
    case FindingKind::kNeverEnds:
      return episode +
             " can never end: no ending can be reached from its start " +
             names.short_page(f.pages[0]);
    case FindingKind::kNoWonEnding:
      return episode + " has no reachable won ending: " +
             (value(f, 0) ? "every ending it reaches shows \"GAME OVER\", so "
                          : "it reaches no ending at all, so ") +
             "it cannot unlock episode 4";
    case FindingKind::kIdRepeated:
      return "story id " + id() + " is also on line " + num(f, 0) +
             ": the page loop takes whichever comes next after the current "
             "page";
    case FindingKind::kNeverReached:
      return page() + " is never reached from any episode's start";
    case FindingKind::kNoTextRecord:
      return page() + " has no text record: it shows " +
             (value(f, 0) == 0
                  ? std::string("no text")
                  : "the text of the last text record, line " + num(f, 0));
    case FindingKind::kStuck:
      return page() +
             " has no choice that can be taken: the player is stuck on it";
    case FindingKind::kTrapped:
      return "no ending can be reached from " + page() +
             ": the player is trapped once there";
    case FindingKind::kGameOverCase:
      return "the ending on " +
             (f.pages.empty() ? std::string("a page without its own text")
                              : page()) +
             " is won: its text says \"" + f.text +
             "\", but only \"GAME OVER\" in capitals makes an ending lost";
    case FindingKind::kTextAgain:
      return "the text of " + page() + " is on line " + num(f, 0) +
             " already: this one is never shown";
    case FindingKind::kTextNeverShown:
      return "text for " + page() +
             " is never shown: no page index record is \"" +
             shown(f.pages[0].key, 4) + "\"";
    case FindingKind::kChoiceNeverOffered:
      return "choice for " + page() +
             " is never offered: no page index record is \"" +
             shown(f.pages[0].key, 4) + "\"";
    case FindingKind::kBadChoiceNumber:
      return "choice number \"" + f.text +
             "\" is not 1-4: the game stops when it shows " + page();
    case FindingKind::kSlotSetAgain:
      return "choice " + num(f, 0) + " of " + page() +
             " is set again on line " + num(f, 1) +
             ", which wins: this record is ignored";
    case FindingKind::kSlotGap: {
      long first = value(f, 1), last = value(f, 2);
      std::string range =
          first == last ? std::to_string(first)
                        : std::to_string(first) + "-" + std::to_string(last);
      return "choice " + num(f, 0) + " of " + page() + " comes after empty " +
             (first == last ? "slot " : "slots ") + range +
             ": the page shows an empty row there, and choosing " + range +
             " shows the page again";
    }
    case FindingKind::kLeadsTo998:
      return "choice " + num(f, 0) + " of " + page() +
             " leads to 998, which marks an empty slot: it can never be "
             "taken";
    case FindingKind::kLeadsNowhere: {
      std::string text = "choice " + num(f, 0) + " of " + page() +
                         " leads to " + names.short_page(f.pages[1]) +
                         ", which no page index record carries: the game "
                         "stops when it is taken";
      if (!tools::all_digits(std::string_view(f.pages[1].id(), 3)))
        text += std::string(" (") + kLeadingZeros + ")";
      return text;
    }
    case FindingKind::kRoute:
      return "reached in " + episode + ": " + route(f, names);
  }
  return "";
}

}  // namespace kep::check

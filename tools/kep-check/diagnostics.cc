/*
 * Findings reach one of two sinks. Diagnostics keeps them in memory and prints them sorted only
 * when print() is called. PrintingSink writes each one as it is reported, in the order it arrives,
 * into a buffer that goes out at 64 KiB, at the summary, or when the sink is destroyed. Both write
 * lines through format_diagnostic.
 */
#include "diagnostics.h"

#include <algorithm>

#include "base/run_stop.h"

namespace kep::check {

namespace {

const char* severity_name(Severity s) {
  switch (s) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  // Reached only for a value outside the enum, which then shows no word.
  return "";
}

std::string counted(int n, const char* what) {
  // Plural by count: (1, "error") gives "1 error", (0, "warning") gives "0 warnings".
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

Diagnostic& Diagnostics::add(Severity severity, int file_order,
                             std::string path, std::size_t line,
                             std::string message) {
  all_.push_back(Diagnostic{
      severity, file_order, std::move(path), line, std::move(message), {}});
  // push_back may move all_, so this reference is invalid after the next add() or report().
  return all_.back();
}

void Diagnostics::note(Diagnostic& to, std::string path, std::size_t line,
                       std::string message) {
  // A note takes its finding's file_order and sits in notes, not all_, so errors() and warnings()
  // never count it.
  to.notes.push_back(Diagnostic{Severity::kNote,
                                to.file_order,
                                std::move(path),
                                line,
                                std::move(message),
                                {}});
}

int Diagnostics::errors() const {
  return static_cast<int>(std::count_if(
      all_.begin(), all_.end(),
      [](const Diagnostic& d) { return d.severity == Severity::kError; }));
}

int Diagnostics::warnings() const {
  return static_cast<int>(std::count_if(
      all_.begin(), all_.end(),
      [](const Diagnostic& d) { return d.severity == Severity::kWarning; }));
}

std::vector<Diagnostic> Diagnostics::sorted() const {
  std::vector<Diagnostic> out = all_;
  std::stable_sort(out.begin(), out.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     if (a.file_order != b.file_order)
                       return a.file_order < b.file_order;
                     return a.line < b.line;
                   });
  return out;
}

std::string format_diagnostic(const Diagnostic& d) {
  std::string text = report_text(d.path.data(), d.path.size());
  if (d.line > 0) text += ":" + std::to_string(d.line);
  text += ": ";
  text += severity_name(d.severity);
  text += ": ";
  text += d.message;
  return text;
}

void Diagnostics::print(std::ostream& out, const char* program) const {
  for (const Diagnostic& d : sorted()) {
    out << format_diagnostic(d) << '\n';
    for (const Diagnostic& n : d.notes) out << format_diagnostic(n) << '\n';
  }
  out << program << ": " << count_line(errors(), warnings()) << '\n';
}

std::string count_line(int errors, int warnings) {
  return counted(errors, "error") + ", " + counted(warnings, "warning");
}

void PrintingSink::report(Diagnostic d) {
  // Only the finding itself is counted; its notes are printed but never add to either count.
  if (d.severity == Severity::kError) ++errors_;
  if (d.severity == Severity::kWarning) ++warnings_;
  print_line(format_diagnostic(d));
  for (const Diagnostic& n : d.notes) print_line(format_diagnostic(n));
}

void PrintingSink::print_line(const std::string& line) {
  pending_ += line;
  pending_ += '\n';
  // Flushing only past 64 KiB turns many small writes to the stream into a few large ones.
  if (pending_.size() >= 64 * 1024) flush();
}

void PrintingSink::print_summary(const char* program) {
  print_line(std::string(program) + ": " + count_line(errors_, warnings_));
  flush();
}

void PrintingSink::flush() {
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  out_.flush();
  pending_.clear();
}

}  // namespace kep::check

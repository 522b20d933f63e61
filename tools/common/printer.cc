/*
 * Turns diagnostics into lines of the form "file:line:column: severity: message".
 * DiagnosticPrinter can also fold repeats of one finding into a single note. report counts every
 * error and warning, then either prints the diagnostic at once or holds it as a Group in groups_,
 * looked up through watched_ by its words. A later diagnostic with the same words on a later line
 * only extends that group. Held groups print in arrival order when the file changes, when a
 * line-less diagnostic arrives, on print_line or print_summary, or when more than kWatched are
 * held. All output goes through put, which batches it in pending_.
 */
#include "printer.h"

#include "text.h"

namespace kep::tools {

const char* severity_name(Severity s) {
  switch (s) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

int FindingList::errors() const {
  int n = 0;
  for (const Finding& f : all_) n += f.severity == Severity::kError;
  return n;
}

int FindingList::warnings() const {
  int n = 0;
  for (const Finding& f : all_) n += f.severity == Severity::kWarning;
  return n;
}

std::string format_diagnostic(const Diagnostic& d,
                              const std::vector<std::string>& files,
                              std::string_view program) {
  std::string text;
  if (d.file < 0 || static_cast<std::size_t>(d.file) >= files.size()) {
    text = program;
  } else {
    text = files[static_cast<std::size_t>(d.file)];
    if (d.line > 0) {
      text += ":" + std::to_string(d.line);
      if (d.column > 0) text += ":" + std::to_string(d.column);
    }
  }
  text += ": ";
  text += severity_name(d.severity);
  text += ": ";
  text += d.message;
  return text;
}

std::string count_line(int errors, int warnings) {
  return counted(errors, "error") + ", " + counted(warnings, "warning");
}

namespace {

// What makes two findings repeats of one: everything but the line.
std::string words_of(const Diagnostic& d,
                     const std::vector<std::string>& files) {
  // NUL-separated severity, file, column and message, followed by each note formatted with an
  // empty program name, so findings with different notes never fold together.
  std::string words = std::to_string(static_cast<int>(d.severity)) + '\0' +
                      std::to_string(d.file) + '\0' + std::to_string(d.column) +
                      '\0' + d.message;
  for (const Diagnostic& n : d.notes)
    words += '\0' + format_diagnostic(n, files, "");
  return words;
}

}  // namespace

void DiagnosticPrinter::report(Diagnostic d) {
  if (d.severity == Severity::kError) ++errors_;
  if (d.severity == Severity::kWarning) ++warnings_;
  // A diagnostic with no line cannot be folded. Everything held prints first, so output keeps its
  // order.
  if (!grouping_ || d.line == 0) {
    emit_groups();
    emit(d);
    return;
  }
  // Groups are held for one file at a time.
  if (!groups_.empty() && groups_.front().first.file != d.file) emit_groups();
  std::string words = words_of(d, files_);
  auto seen = watched_.find(words);
  if (seen != watched_.end() && seen->second->last_line < d.line) {
    Group& g = *seen->second;
    if (g.repeats++ == 0) g.second_line = d.line;
    g.last_line = d.line;
    return;
  }
  if (seen != watched_.end()) {
    // The same words twice on one line: everything held goes out first,
    // so that lines stay in order, and this one after it.
    emit_groups();
    emit(d);
    return;
  }
  long line = d.line;
  groups_.push_back(Group{std::move(d), words, 0, 0, line});
  // The pointer stays valid because deque push_back and pop_front leave references to the other
  // elements intact.
  watched_.emplace(std::move(words), &groups_.back());
  // The oldest group prints early, which bounds memory. A repeat that arrives after it has left
  // starts a new group.
  if (groups_.size() > kWatched) {
    Group oldest = std::move(groups_.front());
    groups_.pop_front();
    watched_.erase(oldest.words);
    emit(oldest);
  }
}

void DiagnosticPrinter::print_line(std::string_view line) {
  emit_groups();
  put(line);
}

void DiagnosticPrinter::print_summary() {
  emit_groups();
  put(program_ + ": " + count_line(errors_, warnings_));
  flush();
}

void DiagnosticPrinter::emit(const Diagnostic& d) {
  put(format_diagnostic(d, files_, program_));
  for (const Diagnostic& n : d.notes)
    put(format_diagnostic(n, files_, program_));
}

void DiagnosticPrinter::emit(const Group& g) {
  emit(g.first);
  if (g.repeats == 0) return;
  Diagnostic more;
  more.file = g.first.file;
  more.line = g.second_line;
  // A single repeat leaves out "to line", since the line would be second_line again.
  more.message = g.repeats == 1 ? std::string("and 1 more line like it")
                                : "and " + with_commas(g.repeats) +
                                      " more lines like it, to line " +
                                      with_commas(g.last_line);
  emit(more);
}

void DiagnosticPrinter::emit_groups() {
  // Taken out first: a full block flushed while they print comes back here.
  std::deque<Group> groups;
  groups.swap(groups_);
  // The watched_ pointers now point into the local deque and must not outlive it.
  watched_.clear();
  for (const Group& g : groups) emit(g);
}

void DiagnosticPrinter::put(std::string_view line) {
  // Each line has long words cut and is made printable before buffering; at 65,536 bytes the
  // buffer is written out.
  pending_ += printable(long_words_cut(line));
  pending_ += '\n';
  if (pending_.size() >= 64 * 1024) flush();
}

void DiagnosticPrinter::flush() {
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  out_.flush();
  pending_.clear();
}

}  // namespace kep::tools

/*
 * Collects kep-build's findings in a capped list and prints them through the shared
 * DiagnosticPrinter. add() counts every finding but keeps at most kMostKept errors and kMostKept
 * others. print() sorts the kept findings by place, lets the printer group repeats, and adds one
 * line for the findings that were not kept.
 */
#include "build_diagnostics.h"

#include <algorithm>
#include <tuple>

#include "common/printer.h"

namespace kep::build {

namespace {

constexpr const char* kProgram = "kep-build";

// Notes start empty; note() fills them later through the reference that add() returns.
Diagnostic placed(Severity severity, Location where, std::string message) {
  Diagnostic d;
  d.severity = severity;
  d.file = where.file;
  d.line = where.line;
  d.column = where.column;
  d.message = std::move(message);
  return d;
}

}  // namespace

int Diagnostics::add_file(std::string name) {
  files_.push_back(std::move(name));
  return static_cast<int>(files_.size()) - 1;
}

Diagnostic& Diagnostics::add(Severity severity, Location where,
                             std::string message) {
  if (severity == Severity::kError) ++errors_;
  if (severity == Severity::kWarning) ++warnings_;
  // Errors and the rest are kept up to kMostKept each, so that no number
  // of warnings hides an error.
  int& kept = severity == Severity::kError ? errors_kept_ : others_kept_;
  if (static_cast<std::size_t>(kept) >= kMostKept) {
    errors_not_kept_ += severity == Severity::kError;
    warnings_not_kept_ += severity == Severity::kWarning;
    // Each finding past the cap overwrites not_kept_, which is never printed. The caller still
    // gets a reference, but any notes it attaches go nowhere.
    not_kept_ = placed(severity, where, {});
    return not_kept_;
  }
  ++kept;
  all_.push_back(placed(severity, where, std::move(message)));
  return all_.back();
}

Diagnostic& Diagnostics::error(Location where, std::string message) {
  return add(Severity::kError, where, std::move(message));
}

Diagnostic& Diagnostics::warning(Location where, std::string message) {
  return add(Severity::kWarning, where, std::move(message));
}

Diagnostic& Diagnostics::remark(Location where, std::string message) {
  return add(Severity::kNote, where, std::move(message));
}

void Diagnostics::note(Diagnostic& to, Location where, std::string message) {
  to.notes.push_back(placed(Severity::kNote, where, std::move(message)));
}

std::string Diagnostics::format(const Diagnostic& d) const {
  return tools::printable(tools::format_diagnostic(d, files_, kProgram));
}

void Diagnostics::print(std::ostream& out) const {
  std::vector<const Diagnostic*> order;
  order.reserve(all_.size());
  for (const Diagnostic& d : all_) order.push_back(&d);
  // Remarks about the whole build (file -1) come last.
  auto key = [](const Diagnostic* d) {
    // 1 << 30 sorts file -1 after every real file index. stable_sort keeps findings at the same
    // place in the order they were recorded.
    return std::tuple(d->file < 0 ? 1 << 30 : d->file, d->line, d->column);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](const Diagnostic* a, const Diagnostic* b) {
                     return key(a) < key(b);
                   });
  tools::DiagnosticPrinter printer(out, kProgram, files_);
  // A slip repeated on line after line is printed once, with its count.
  printer.group_repeats();
  for (const Diagnostic* d : order) printer.report(*d);
  // The unkept totals join the counts through count(), and one note without a file reports them.
  // For example, 3 errors past the cap print count_line(3, 0) followed by the advice.
  if (errors_not_kept_ + warnings_not_kept_ > 0) {
    printer.count(Severity::kError, errors_not_kept_);
    printer.count(Severity::kWarning, warnings_not_kept_);
    tools::Diagnostic more;
    more.message = tools::count_line(errors_not_kept_, warnings_not_kept_) +
                   " more, not shown: mend the first and build again";
    printer.report(more);
  }
  printer.print_summary();
}

}  // namespace kep::build

#include "build_diagnostics.h"

#include <algorithm>
#include <tuple>

#include "diagnostics.h"  // kep-check's: the summary line

namespace kep::build {

namespace {

const char* severity_name(Severity s) {
  switch (s) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  return "";
}

}  // namespace

std::string counted(int n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

int Diagnostics::add_file(std::string name) {
  files_.push_back(std::move(name));
  return static_cast<int>(files_.size()) - 1;
}

Diagnostic& Diagnostics::add(Severity severity, Location where,
                             std::string message) {
  all_.push_back(Diagnostic{severity, where, std::move(message), {}});
  if (severity == Severity::kError) ++errors_;
  if (severity == Severity::kWarning) ++warnings_;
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
  to.notes.push_back(
      Diagnostic{Severity::kNote, where, std::move(message), {}});
}

std::string Diagnostics::format(const Diagnostic& d) const {
  std::string text;
  if (d.where.file >= 0 && d.where.file < static_cast<int>(files_.size())) {
    text = files_[d.where.file];
    if (d.where.line > 0) {
      text += ":" + std::to_string(d.where.line);
      if (d.where.column > 0) text += ":" + std::to_string(d.where.column);
    }
  } else {
    text = "kep-build";
  }
  text += ": ";
  text += severity_name(d.severity);
  text += ": ";
  text += d.message;
  return text;
}

void Diagnostics::print(std::ostream& out) const {
  std::vector<const Diagnostic*> order;
  order.reserve(all_.size());
  for (const Diagnostic& d : all_) order.push_back(&d);
  // Remarks about the whole build (file -1) come last.
  auto key = [](const Diagnostic* d) {
    return std::tuple(d->where.file < 0 ? 1 << 30 : d->where.file,
                      d->where.line, d->where.column);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](const Diagnostic* a, const Diagnostic* b) {
                     return key(a) < key(b);
                   });
  for (const Diagnostic* d : order) {
    out << format(*d) << '\n';
    for (const Diagnostic& n : d->notes) out << format(n) << '\n';
  }
  out << "kep-build: " << check::count_line(errors_, warnings_) << '\n';
}

}  // namespace kep::build

#include "testing/file_calls.h"

#include <cerrno>
#include <string_view>

namespace kep {

namespace {

std::string g_denied;  // "/name"

int open_denying(const char* path, int flags) {
  const std::string_view p(path);
  if (p.size() >= g_denied.size() &&
      p.substr(p.size() - g_denied.size()) == g_denied) {
    errno = EACCES;
    return -1;
  }
  return kSystemFileCalls.open(path, flags);
}

const FileCalls kDenying = {open_denying, kSystemFileCalls.fstat,
                            kSystemFileCalls.read, kSystemFileCalls.close};

}  // namespace

const FileCalls& calls_denying(const std::string& file_name) {
  g_denied = "/" + file_name;
  return kDenying;
}

}  // namespace kep

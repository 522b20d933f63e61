#include "testing/file_calls.h"

#include <cerrno>
#include <string_view>

namespace kep {

namespace {

std::string g_denied;  // "/name"

int open_denying(int dir, const char* path, int flags) {
  // The name alone when it is opened in its folder.
  const std::string p = std::string("/") + path;
  if (p.size() >= g_denied.size() &&
      p.substr(p.size() - g_denied.size()) == g_denied) {
    errno = EACCES;
    return -1;
  }
  return kSystemFileCalls.open(dir, path, flags);
}

const FileCalls kDenying = {open_denying, kSystemFileCalls.fstat,
                            kSystemFileCalls.read, kSystemFileCalls.close};

}  // namespace

const FileCalls& calls_denying(const std::string& file_name) {
  g_denied = "/" + file_name;
  return kDenying;
}

}  // namespace kep

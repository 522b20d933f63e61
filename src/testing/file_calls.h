// File calls for tests: the reader's system calls with one failure put in,
// where a real file can't be made to fail for every user.
#ifndef KEP_TESTING_FILE_CALLS_H_
#define KEP_TESTING_FILE_CALLS_H_

#include <string>

#include "data/record_file.h"

namespace kep {

/// The system's file calls, except that opening a file whose name is
/// `file_name` fails with EACCES, as a file without read permission does
/// for every user but root. One name at a time: a call replaces the last.
const FileCalls& calls_denying(const std::string& file_name);

}  // namespace kep

#endif  // KEP_TESTING_FILE_CALLS_H_

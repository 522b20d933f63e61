// kep-build's file system: the story tools' seam (common/file_system.h).
#ifndef KEP_TOOLS_KEP_BUILD_FILE_SYSTEM_H_
#define KEP_TOOLS_KEP_BUILD_FILE_SYSTEM_H_

#include "common/file_system.h"

namespace kep::build {

using tools::FileSystem;
using tools::real_file_system;
using tools::replace_file;

}  // namespace kep::build

#endif  // KEP_TOOLS_KEP_BUILD_FILE_SYSTEM_H_

// Hidden output files left behind by runs that were killed (or lost their
// power) before their file got its name. Each run holds its hidden file
// (atomic_output_file.h) under an exclusive lock for as long as the file
// exists, so a hidden file that nobody holds belongs to no live run.
#ifndef PVX_COMMON_OUTPUT_DEBRIS_H_
#define PVX_COMMON_OUTPUT_DEBRIS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/file_system.h"

namespace pvx {

// The start of a hidden output file's name; six letters follow it.
inline constexpr std::string_view kHiddenOutputPrefix = ".pvxout-";
inline constexpr std::size_t kHiddenOutputLetters = 6;

// Removes every regular file in `folder` whose name is a hidden output file's
// and on which no lock is held, through `files`. What cannot be listed,
// opened, locked or removed stays; nothing is reported.
void RemoveDebris(FileSystem& files, const std::string& folder);

}  // namespace pvx

#endif  // PVX_COMMON_OUTPUT_DEBRIS_H_

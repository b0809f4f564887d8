// Temporary tables left behind by runs that were killed (or lost their
// power) before their table got its name. Each run holds its temporary table
// under an exclusive lock on the file for as long as the file exists, so a
// temporary table that nobody holds belongs to no live run.
#ifndef PVX_EXPORTER_DEBRIS_H_
#define PVX_EXPORTER_DEBRIS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/file_system.h"

namespace pvx {

// The start of a temporary table's name; six letters follow it.
inline constexpr std::string_view kTempTablePrefix = ".pvxout-";
inline constexpr std::size_t kTempTableLetters = 6;

// Removes every regular file in `folder` whose name is a temporary table's
// and on which no lock is held, through `files`. What cannot be listed,
// opened, locked or removed stays; nothing is reported.
void RemoveDebris(FileSystem& files, const std::string& folder);

}  // namespace pvx

#endif  // PVX_EXPORTER_DEBRIS_H_

// Which of Windows-1252 and code page 437 labels without a byte-order mark
// are in, when they are not UTF-8: the one whose letters stand inside words.
//
// Bytes 0xC0 to 0xFF are letters in Windows-1252 and box lines or Greek in
// code page 437; 0x80 to 0xA5 are mostly letters in code page 437 and marks
// in Windows-1252. A byte beyond ASCII next to an ASCII letter, and not part
// of a valid UTF-8 sequence, is a vote for the character set in which it is
// a Latin letter, when it is one in only one of the two. Code page 437, the
// contact program's own, wins a tie, and every vote of a sample holding a
// byte that Windows-1252 leaves undefined.
#ifndef PVX_IMPORTER_RUN_CHARACTER_SET_VOTE_H_
#define PVX_IMPORTER_RUN_CHARACTER_SET_VOTE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/file_system.h"
#include "importer/run/label_source.h"

namespace pvx {

struct CharacterSetVote {
  std::uint64_t not_utf8 = 0;       // bytes beyond ASCII outside valid UTF-8 sequences
  std::uint64_t windows_1252 = 0;   // those inside words that are letters in Windows-1252 only
  std::uint64_t code_page_437 = 0;  // those inside words that are letters in code page 437 only
  std::uint8_t undefined_in_windows_1252 = 0;  // the first such byte outside UTF-8; 0 for none

  // Adds the votes of `bytes`, a run of the labels; a byte at either end is
  // weighed by its one neighbour, a UTF-8 sequence cut off by an end is
  // weighed as bytes outside UTF-8.
  void Weigh(std::span<const std::uint8_t> bytes);

  bool WindowsWins() const {
    return undefined_in_windows_1252 == 0 && windows_1252 > code_page_437;
  }
  // Why the labels were read as they were, "14 bytes inside words are
  // letters in Windows-1252 and not in code page 437, none the reverse";
  // empty when every byte beyond ASCII was UTF-8.
  std::string InWords() const;
};

// Weighs a sample of `labels`, which start with no byte-order mark, into
// `vote`: a stream's bytes read ahead to its first line end (its first read
// often holds more), kSampleWindows runs of kSampleWindowSize bytes spread
// over a file, or the whole of a smaller one; a large file is not read
// twice. Returns the errno of a failed read, or 0.
inline constexpr std::size_t kSampleWindows = 16;
inline constexpr std::size_t kSampleWindowSize = 16 * 1024;
int WeighLabelSample(LabelSource& labels, FileSystem& files, CharacterSetVote& vote);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_CHARACTER_SET_VOTE_H_

// How the labels' bytes become code page 437, and what the report tells of
// it: converted by iconv(3) from --from-code or from the UTF-16 or UTF-32
// that their byte-order mark names, taken as they stand for a --from-code of
// code page 437, converted from Windows-1252 when labels without a mark are
// not UTF-8 and a sample of them votes so (character_set_vote.h), or else
// read in UTF-8 where they are UTF-8 and as code page 437 elsewhere.
#ifndef PVX_IMPORTER_RUN_LABEL_READING_H_
#define PVX_IMPORTER_RUN_LABEL_READING_H_

#include <cstdint>
#include <optional>
#include <string>

#include "common/input_output.h"
#include "formats/utf8_labels.h"
#include "importer/run/character_set_vote.h"
#include "importer/run/converted_input.h"
#include "importer/run/label_source.h"

namespace pvx {

class LabelReading {
 public:
  // `from_code` is --from-code, when given; it outlives the reading.
  explicit LabelReading(const std::optional<std::string>& from_code) : from_code_(from_code) {}

  // The character set the labels' byte-order mark names; empty for none.
  void SetMarkEncoding(std::string encoding) { mark_encoding_ = std::move(encoding); }
  // Weighs a sample of `labels` (WeighLabelSample) when neither --from-code
  // nor a mark names their character set; after SetMarkEncoding(), before
  // InCodePage437(). Returns the errno of a failed read, or 0.
  int WeighSample(LabelSource& labels, FileSystem& files);

  // `labels` as code page 437, read through this reading; called once.
  InputFile& InCodePage437(InputFile& labels);

  // For labels that iconv(3) converted: the character set they were
  // converted from, and the line (from 1) of the next byte it would read,
  // which after a failed read is the line of the invalid bytes.
  std::optional<std::string> ConvertedFrom() const;
  std::uint64_t ConvertedLine() const { return converted_ ? converted_->line() : 0; }

  // The report's note on the labels as a whole, empty when there is nothing
  // to tell: the character sets that labels read without --from-code and
  // not in plain ASCII were read in, and the letters written as their base
  // letter or as "?".
  std::string Note() const;

 private:
  const std::optional<std::string>& from_code_;
  std::string mark_encoding_;
  CharacterSetVote vote_;
  std::optional<ConvertedInput> converted_;  // the labels converted by iconv
  std::string converted_from_;               // the character set they are converted from
  std::optional<Utf8LabelInput> utf8_;       // the labels read in UTF-8 or code page 437
};

// The name of Windows-1252 as iconv takes it.
inline constexpr char kWindows1252[] = "WINDOWS-1252";

// What `counts` tell in words: "read as UTF-8 (2 letters) and code page 437
// (1 byte); 1 letter written as its base letter (Ł as L)"; empty for plain
// ASCII with no letter written otherwise. `read_as` names the character set
// the labels were converted from ("UTF-16LE"); empty, the character sets
// are told from `counts`; nullopt, none is told, only the letters written
// otherwise. `why`, when not empty, follows the character sets after ": ".
std::string LetterCountsInWords(const LetterCounts& counts,
                                const std::optional<std::string>& read_as,
                                const std::string& why = {});

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_LABEL_READING_H_

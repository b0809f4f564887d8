// vCards cut into chunks of whole cards, for reading them on several
// threads: each chunk is read by a reader of its own (vcard_reader.h) as the
// file's reader would read those lines.
//
// A chunk begins at a line "BEGIN:VCARD" (case-blind, blanks behind it)
// outside a card and holds whole cards, empty lines between them. The cutter
// follows the lines as VcardPropertyReader joins them (folded lines, the
// soft line breaks of quoted-printable values, cards inside cards), and
// stops at anything it cannot be sure of: a line outside a card that is
// neither empty nor such a BEGIN:VCARD, a BEGIN or END that is not a line of
// its own ("item1.BEGIN:VCARD", "END:VCARD" folded on), a soft line break on
// an empty line, a property that may be cut, a card longer than a chunk may
// hold, the end of the file inside a card. What is left from there on is
// read one card at a time, which gives what one thread gives.
//
// The lines inside a card that can change none of this (vcard_line_scan.h)
// are passed over many at a time, not read one by one.
#ifndef PVX_FORMATS_VCARD_VCARD_CHUNKS_H_
#define PVX_FORMATS_VCARD_VCARD_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/input_output.h"

namespace pvx {

// How the lines of vCards go together, one line at a time.
class VcardLineState {
 public:
  enum class Line {
    kGoesOn,      // taken; nothing to tell
    kCardBegins,  // a BEGIN:VCARD outside a card: the cards before it are whole
    kUnsure,      // the cutter cannot tell how it is read: not taken
  };

  // Takes the next line, without its LF or CR LF.
  Line Take(std::string_view line);
  bool outside_cards() const { return depth_ == 0; }
  // Whether the next line may be passed over when it is plain
  // (SkipPlainCardLines): inside a card, no soft line break open.
  bool passes_plain_lines() const {
    return depth_ > 0 && !(quoted_printable_ && ends_with_equals_);
  }

 private:
  // Takes a line that begins a property in a card.
  Line TakeProperty(std::string_view line);

  std::size_t depth_ = 0;           // of cards inside cards
  bool fold_unsure_ = false;        // a folded line now would be unsure
  bool quoted_printable_ = false;   // of the property being read
  bool ends_with_equals_ = false;   // its value, so far
  std::size_t property_bytes_ = 0;  // its bytes, so far
};

// Cuts the cards of an input into chunks.
class VcardCardCutter {
 public:
  explicit VcardCardCutter(InputFile& in);

  // Appends the bytes of the next at most `cards` whole cards, and the empty
  // lines behind them, to `bytes`; false when the chunks end here (the end of
  // the input, a failed read, or something unsure): Rest() then reads on.
  bool TakeCards(std::vector<std::uint8_t>& bytes, std::size_t cards);
  // The lines taken so far.
  std::uint64_t lines() const { return lines_; }
  // Once TakeCards() returned false: what was not taken, then the rest of
  // the input, and a failed read where it came. Called once.
  std::unique_ptr<InputFile> Rest();

 private:
  // Copies the whole cards to `bytes`, then reads more of the input behind
  // what is not taken yet; false at its end, on a failed read, and when a
  // card would be longer than a chunk may hold.
  bool Refill(std::vector<std::uint8_t>& bytes);
  // The bytes scanned up to `end` hold whole cards.
  void MarkWhole(std::size_t end);
  // Appends the whole cards not taken yet to `bytes`: at once, not card by card.
  void Flush(std::vector<std::uint8_t>& bytes);

  InputFile& in_;
  std::vector<std::uint8_t> buffer_;
  std::size_t taken_ = 0;    // buffer_[0, taken_) is in chunks already
  std::size_t whole_ = 0;    // buffer_[taken_, whole_) holds whole cards
  std::size_t scanned_ = 0;  // up to here the lines went to state_
  std::size_t end_ = 0;      // of the bytes read
  std::uint64_t lines_ = 0;
  std::uint64_t lines_whole_ = 0;    // of buffer_[taken_, whole_)
  std::uint64_t lines_scanned_ = 0;  // of those behind whole_
  std::size_t cards_scanned_ = 0;    // begun behind whole_
  VcardLineState state_;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_VCARD_CHUNKS_H_

// The input that the plain core converts when a piece is left to it.
#ifndef PVX_IMPORTER_PIECES_PLAIN_TAIL_INPUT_H_
#define PVX_IMPORTER_PIECES_PLAIN_TAIL_INPUT_H_

#include <cstdint>
#include <span>

#include "common/input_output.h"

namespace pvx {

// The bytes of a piece, then the rest of the input or a read failure.
class PlainTailInput : public InputFile {
 public:
  PlainTailInput(std::span<const std::uint8_t> first, InputFile& rest, int read_error)
      : first_(first), rest_(rest), read_error_(read_error) {}

  ReadResult Read(std::span<std::uint8_t> buffer) override;

 private:
  std::span<const std::uint8_t> first_;
  InputFile& rest_;
  int read_error_;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PLAIN_TAIL_INPUT_H_

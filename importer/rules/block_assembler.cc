#include "importer/rules/block_assembler.h"

namespace pvx {
namespace {

// Room reserved once in each line of the block, so that ordinary labels cause no allocation.
constexpr std::size_t kReservedLineLength = 256;

}  // namespace

BlockAssembler::BlockAssembler() {
  for (std::string& line : block_.LabelLines) line.reserve(kReservedLineLength);
}

}  // namespace pvx

#include "importer/pieces/line_kernel.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/contact_record.h"
#include "importer/kernels/short_blocks.h"
#include "importer/rules/label_text.h"

namespace pvx {
namespace {

using ShortBlockKernel = ShortBlocks (*)(const std::uint8_t* piece, std::size_t size,
                                         const StateIndex& states, std::uint8_t* records,
                                         std::size_t room);

// Blocks that are not short go to ConvertPiece() up to this many at a time,
// so that a file of them does not start a vector kernel for every block.
constexpr std::size_t kHandedOverRecords = 16;

ShortBlockKernel ShortBlocksOf(LineKernel kernel) {
#if defined(__x86_64__)
  switch (kernel) {
    case LineKernel::kSse2:
      return nullptr;
    case LineKernel::kAvx2:
      return &ConvertShortBlocksAvx2;
    case LineKernel::kAvx512:
      return &ConvertShortBlocksAvx512;
  }
#endif
  (void)kernel;
  return nullptr;
}

LineKernel FastestKernel() {
  for (const LineKernel kernel : {LineKernel::kAvx512, LineKernel::kAvx2}) {
    if (CpuRuns(kernel)) return kernel;
  }
  return LineKernel::kSse2;
}

}  // namespace

const char* LineKernelName(LineKernel kernel) {
  switch (kernel) {
    case LineKernel::kSse2:
      return "sse2";
    case LineKernel::kAvx2:
      return "avx2";
    case LineKernel::kAvx512:
      return "avx512";
  }
  return "?";
}

bool CpuRuns(LineKernel kernel) {
#if defined(__x86_64__)
  const bool bmi = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  switch (kernel) {
    case LineKernel::kSse2:
      return true;
    case LineKernel::kAvx2:
      return bmi && __builtin_cpu_supports("avx2");
    case LineKernel::kAvx512:
      return bmi && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
  }
#endif
  return kernel == LineKernel::kSse2;
}

LineKernel ChosenLineKernel() {
  static const LineKernel chosen = [] {
    if (const char* name = std::getenv("PVX_LINE_KERNEL")) {
      for (const LineKernel kernel : kLineKernels) {
        if (std::string_view(name) == LineKernelName(kernel) && CpuRuns(kernel)) return kernel;
      }
    }
    return FastestKernel();
  }();
  return chosen;
}

PieceResult ConvertPieceOn(LineKernel kernel, std::span<const std::uint8_t> piece,
                           const StateTable& states, std::span<std::uint8_t> records) {
  const ShortBlockKernel short_blocks = ShortBlocksOf(kernel);
  if (!short_blocks) return ConvertPiece(piece, states, records);
  const std::size_t room = records.size() / kRecordSize;
  PieceResult result;
  std::size_t& at = result.consumed;
  while (at < piece.size() && result.records < room) {
    const ShortBlocks fast =
        short_blocks(piece.data() + at, piece.size() - at, states.index(),
                     records.data() + result.records * kRecordSize, room - result.records);
    at += fast.consumed;
    result.records += fast.records;
    if (result.records == room) break;
    const std::size_t handed = std::min(kHandedOverRecords, room - result.records);
    const PieceResult slow =
        ConvertPiece(piece.subspan(at), states,
                     records.subspan(result.records * kRecordSize, handed * kRecordSize));
    at += slow.consumed;
    result.records += slow.records;
    if (slow.line_too_long || slow.ended) {
      result.line_too_long = slow.line_too_long;
      result.ended = slow.ended;
      return result;
    }
  }
  // As ConvertPiece() tells it: the input ends when a Ctrl-Z is the next byte.
  result.ended = at < piece.size() && IsInputEnd(piece[at]);
  return result;
}

}  // namespace pvx

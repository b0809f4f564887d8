#include "importer/pieces/kernel_choice.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/contact_record.h"
#include "importer/kernels/short_blocks.h"
#include "importer/pieces/short_block_report.h"
#include "importer/rules/label_text.h"

namespace pvx {
namespace {

using ShortBlockKernel = ShortBlocks (*)(const std::uint8_t* piece, std::size_t size,
                                         const StateIndex& states, std::uint8_t* records,
                                         std::size_t room);

// Blocks that are not short go to ConvertPiece() up to this many at a time,
// so that a file of them does not start a vector kernel for every block.
constexpr std::size_t kHandedOverRecords = 16;

ShortBlockKernel ShortBlocksOf(Kernel kernel) {
#if defined(__x86_64__)
  switch (kernel) {
    case Kernel::kGeneric:
      return nullptr;
    case Kernel::kAvx2:
      return &ConvertShortBlocksAvx2;
    case Kernel::kAvx512:
      return &ConvertShortBlocksAvx512;
  }
#endif
  (void)kernel;
  return nullptr;
}

Kernel FastestKernel() {
  for (const Kernel kernel : {Kernel::kAvx512, Kernel::kAvx2}) {
    if (CpuRuns(kernel)) return kernel;
  }
  return Kernel::kGeneric;
}

}  // namespace

const char* KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::kGeneric:
      return "generic";
    case Kernel::kAvx2:
      return "avx2";
    case Kernel::kAvx512:
      return "avx512";
  }
  return "?";
}

bool CpuRuns(Kernel kernel) {
#if defined(__x86_64__)
  const bool bmi = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  switch (kernel) {
    case Kernel::kGeneric:
      return true;
    case Kernel::kAvx2:
      return bmi && __builtin_cpu_supports("avx2");
    case Kernel::kAvx512:
      return bmi && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
  }
#endif
  return kernel == Kernel::kGeneric;
}

KernelChoice ChooseKernel(const char* name) {
  static constexpr std::string_view kFastest = "the fastest this CPU runs";
  static const std::string named = std::string("named by ") + kKernelVariable;
  const Kernel fastest = FastestKernel();
  if (name == nullptr || *name == '\0') return {fastest, "", kFastest};
  for (const Kernel kernel : kKernels) {
    if (std::string_view(name) != KernelName(kernel)) continue;
    if (!CpuRuns(kernel))
      return {fastest, std::string(name) + ": this CPU cannot run it", kFastest};
    return {kernel, "", named};
  }
  std::string known;
  for (const Kernel kernel : kKernels)
    known += std::string(known.empty() ? "" : ", ") + KernelName(kernel);
  return {fastest, "no kernel is called \"" + std::string(name) + "\"; the kernels are " + known,
          kFastest};
}

Kernel ChosenKernel() {
  static const Kernel chosen = ChooseKernel(std::getenv(kKernelVariable)).kernel;
  return chosen;
}

PieceResult ConvertPieceOn(Kernel kernel, std::span<const std::uint8_t> piece,
                           const StateTable& states, std::span<std::uint8_t> records,
                           LabelFindings* findings) {
  const ShortBlockKernel short_blocks = ShortBlocksOf(kernel);
  if (!short_blocks) return ConvertPiece(piece, states, records, findings);
  if (findings) findings->Clear();
  LabelFindings& found = ScratchFindings();
  const std::size_t room = records.size() / kRecordSize;
  PieceResult result;
  std::size_t& at = result.consumed;
  while (at < piece.size() && result.records < room) {
    const std::span<std::uint8_t> fast_room = records.subspan(result.records * kRecordSize);
    const ShortBlocks fast = short_blocks(piece.data() + at, piece.size() - at, states.index(),
                                          fast_room.data(), room - result.records);
    if (findings) {
      result.lines += DescribeShortBlocks(piece.subspan(at), fast.consumed, fast.records, states,
                                          fast_room, {result.lines, result.records}, *findings);
    }
    at += fast.consumed;
    result.records += fast.records;
    if (result.records == room) break;
    const std::size_t handed = std::min(kHandedOverRecords, room - result.records);
    const PieceResult slow =
        ConvertPiece(piece.subspan(at), states,
                     records.subspan(result.records * kRecordSize, handed * kRecordSize),
                     findings ? &found : nullptr);
    if (findings) AppendFindings(found, {result.lines, result.records}, *findings);
    at += slow.consumed;
    result.records += slow.records;
    result.lines += slow.lines;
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

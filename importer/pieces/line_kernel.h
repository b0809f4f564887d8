// The fast line kernels, and the choice among them at run time.
//
// Each kernel converts a piece of labels held in memory into records, with
// the contract of ConvertPiece() (piece_converter.h). kSse2 is ConvertPiece()
// itself. kAvx2 and kAvx512 convert the short blocks (kernels/short_blocks.h) with
// vector code of their own, and hand every other block, and the last bytes of
// the piece, to ConvertPiece(): so every kernel gives the same records, and
// the tests and the fuzzer hold each one to the plain path's.
#ifndef PVX_IMPORTER_PIECES_LINE_KERNEL_H_
#define PVX_IMPORTER_PIECES_LINE_KERNEL_H_

#include <cstdint>
#include <span>

#include "importer/pieces/piece_converter.h"
#include "importer/rules/state_table.h"

namespace pvx {

enum class LineKernel { kSse2, kAvx2, kAvx512 };

inline constexpr LineKernel kLineKernels[] = {LineKernel::kSse2, LineKernel::kAvx2,
                                              LineKernel::kAvx512};

// "sse2", "avx2" or "avx512".
const char* LineKernelName(LineKernel kernel);

// Whether this CPU, and its system, can run `kernel`: kAvx2 needs AVX2, BMI1
// and BMI2; kAvx512 needs AVX-512 F, BW, VL and VBMI2, BMI1 and BMI2. kSse2
// runs everywhere (where the compiler has no SSE2, without it).
bool CpuRuns(LineKernel kernel);

// The fastest kernel that this CPU runs; or the one that the environment
// variable PVX_LINE_KERNEL names ("sse2", "avx2" or "avx512"), when the CPU
// runs it. Chosen once per process.
LineKernel ChosenLineKernel();

// ConvertPiece() on `kernel`, which the CPU must run.
PieceResult ConvertPieceOn(LineKernel kernel, std::span<const std::uint8_t> piece,
                           const StateTable& states, std::span<std::uint8_t> records);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_LINE_KERNEL_H_

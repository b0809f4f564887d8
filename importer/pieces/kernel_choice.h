// The kernels that convert a piece of labels, and the choice among them at
// run time.
//
// Each kernel converts a piece of labels held in memory into records, with
// the contract of ConvertPiece() (piece_converter.h). kGeneric is
// ConvertPiece() itself, in plain C++ (with SSE2 where the compiler has it).
// kAvx2 and kAvx512 convert the short blocks (kernels/short_blocks.h) with
// vector code of their own, and hand every other block, and the last bytes of
// the piece, to ConvertPiece(): so every kernel gives the same records, and
// the tests and the fuzzer hold each one to the plain path's.
#ifndef PVX_IMPORTER_PIECES_KERNEL_CHOICE_H_
#define PVX_IMPORTER_PIECES_KERNEL_CHOICE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "importer/pieces/piece_converter.h"
#include "importer/rules/label_finding.h"
#include "importer/rules/state_table.h"

namespace pvx {

enum class Kernel { kGeneric, kAvx2, kAvx512 };

inline constexpr Kernel kKernels[] = {Kernel::kGeneric, Kernel::kAvx2, Kernel::kAvx512};

// The environment variable that names the kernel, for tests and the benchmark.
inline constexpr const char* kKernelVariable = "PVX_LINE_KERNEL";

// "generic", "avx2" or "avx512".
const char* KernelName(Kernel kernel);

// Whether this CPU, and its system, can run `kernel`: kAvx2 needs AVX2, BMI1
// and BMI2; kAvx512 needs AVX-512 F, BW, VL and VBMI2, BMI1 and BMI2.
// kGeneric runs everywhere.
bool CpuRuns(Kernel kernel);

// The kernel that `name` (the value of kKernelVariable, null when it is unset
// or empty) asks for: the fastest that this CPU runs when it asks for none;
// else the kernel of that name. `refusal` says why there is none: no kernel
// has that name, or this CPU cannot run it; `kernel` is then the fastest.
struct KernelChoice {
  Kernel kernel;
  std::string refusal;  // empty when `name` is taken
  // Why `kernel` runs, for --version: "the fastest this CPU runs", or
  // "named by PVX_LINE_KERNEL".
  std::string_view reason;
};
KernelChoice ChooseKernel(const char* name);

// ChooseKernel() of the environment's kKernelVariable, once per process; a
// refused name gives the fastest kernel (the program refuses it before it
// converts anything).
Kernel ChosenKernel();

// ConvertPiece() on `kernel`, which the CPU must run. With `findings`, the
// vector kernels convert the short blocks as without them, and only the
// labels that the report may have something to say of go through
// ConvertPiece() again (short_block_report.h): the findings, and the lines,
// are those that ConvertPiece() gives.
PieceResult ConvertPieceOn(Kernel kernel, std::span<const std::uint8_t> piece,
                           const StateTable& states, std::span<std::uint8_t> records,
                           LabelFindings* findings = nullptr);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_KERNEL_CHOICE_H_

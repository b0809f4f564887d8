// Label files for the tests that compare two ways of importing them.
#ifndef PVX_TESTS_LABEL_TEST_SUPPORT_H_
#define PVX_TESTS_LABEL_TEST_SUPPORT_H_

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "importer/rules/block_assembler.h"
#include "importer/rules/state_table.h"

namespace pvx {

// The state-name table the importer is supplied with, as the build made it.
inline StateTable InstalledStates() {
  std::ifstream in(PVX_STATE_TABLE, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  StateTable states;
  states.Load({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return states;
}

// The block of `lines` as `assembler` (which KeepLinesAsRead()) completes
// it after `lines_before` blank lines, its record built with `states`.
inline void AssembleLabel(BlockAssembler& assembler, const std::vector<std::string>& lines,
                          const StateTable& states, int lines_before = 0) {
  for (int i = 0; i < lines_before; ++i) assembler.AddBlankLine();
  for (const std::string& line : lines) {
    assembler.AddLine([&line](std::string& slot) { StoreNormalisedLine(slot, line); },
                      [&line] { return std::string_view(line); });
  }
  BuildRecord(*assembler.AddBlankLine(), states);
}

// `labels` with every CR LF replaced by `line_end`.
inline std::string WithLineEnds(std::string_view labels, std::string_view line_end) {
  std::string result;
  result.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == '\r' && i + 1 < labels.size() && labels[i + 1] == '\n') {
      result += line_end;
      ++i;
    } else {
      result += labels[i];
    }
  }
  return result;
}

}  // namespace pvx

#endif  // PVX_TESTS_LABEL_TEST_SUPPORT_H_

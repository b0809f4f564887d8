// The records of the plain import (ImportLabels) do not depend on how its
// input arrives: a large generated label file read in one piece (lines viewed
// in place in the read buffer) gives the same bytes as the same file handed
// over one byte per read (every line gathered byte by byte) and in odd pieces
// (lines and CR LF pairs split across reads).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bench/label_generator.h"
#include "common/console.h"
#include "common/memory_file.h"
#include "importer/rules/label_importer.h"
#include "importer/rules/state_table.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

// About 0.8 MB: three read buffers, and still quick with one-byte reads under the sanitizers.
constexpr std::size_t kLabels = 9000;

std::string Import(const std::string& labels, std::size_t chunk, const StateTable& states) {
  MemoryInput in(labels, chunk);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  BufferedWriter writer(out, 64 * 1024);
  const ImportResult result = ImportLabels(in, states, 0, writer, progress);
  EXPECT_EQ(result.status, ImportStatus::kDone);
  EXPECT_EQ(writer.Flush(), 0);
  return out.bytes();
}

// `labels` with a NUL after every 97th byte but a CR, which the reader drops
// wherever it stands. (Between CR and LF it would part them into two line ends.)
std::string WithNuls(const std::string& labels) {
  std::string result;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    result += labels[i];
    if (i % 97 == 96 && labels[i] != '\r') result += '\0';
  }
  return result;
}

TEST(ImportLabelsReadSizeTest, RecordsAreTheSameWhateverTheReadSizeAndLineEnds) {
  const StateTable states = InstalledStates();
  ASSERT_GT(states.StateCount(), 0);
  const std::string generated = MakeLabels(kLabels);
  const std::string expected = Import(generated, SIZE_MAX, states);
  ASSERT_EQ(expected.size(), kLabels * kRecordSize);
  const struct {
    const char* name;
    std::string labels;
    bool byte_reads;  // also tried one byte per read, the slowest path
  } kInputs[] = {
      {"CR LF", generated, true},
      {"LF", WithLineEnds(generated, "\n"), false},
      {"lone CR", WithLineEnds(generated, "\r"), false},
      {"NULs", WithNuls(generated), true},
  };
  for (const auto& input : kInputs) {
    for (const std::size_t chunk : {SIZE_MAX, std::size_t{4093}, std::size_t{7}, std::size_t{1}}) {
      if (chunk == 1 && !input.byte_reads) continue;
      SCOPED_TRACE(testing::Message() << input.name << ", reads of " << chunk);
      // A byte-for-byte comparison whose failure does not print megabytes.
      EXPECT_TRUE(Import(input.labels, chunk, states) == expected);
    }
  }
}

}  // namespace
}  // namespace pvx

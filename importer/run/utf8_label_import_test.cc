// Labels in UTF-8 read through Utf8LabelInput by both ways of importing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/label_generator.h"
#include "common/console.h"
#include "common/memory_file.h"
#include "formats/utf8_labels.h"
#include "importer/pieces/piece_import.h"
#include "importer/rules/label_importer.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

// `labels` with each of `from` replaced by `to`.
std::string Replaced(std::string_view labels, char from, std::string_view to) {
  std::string replaced;
  for (const char c : labels) {
    if (c == from) {
      replaced += to;
    } else {
      replaced += c;
    }
  }
  return replaced;
}

// The records that `labels` give, on the plain path when `pieces` is null.
std::string RecordsOf(InputFile& labels, const PieceOptions* pieces) {
  static const StateTable states = InstalledStates();
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  BufferedWriter writer(out, 7 * kRecordSize);
  const ImportResult result =
      pieces ? ImportLabelsInPieces(labels, states, 0, out, writer, progress, *pieces)
             : ImportLabels(labels, states, 0, writer, progress);
  EXPECT_EQ(result.status, ImportStatus::kDone);
  EXPECT_EQ(writer.Flush(), 0);
  return out.bytes();
}

TEST(Utf8LabelInputTest, BothImportPathsGiveTheRecordsOfTheLabelsInCodePage437) {
  // Names with letters of two bytes in UTF-8 (é, and ő, which is written as
  // o) and of three (’), and ä as its code page 437 byte among them.
  const std::string ascii = MakeLabels(400);
  const std::string utf8 =
      Replaced(Replaced(Replaced(Replaced(ascii, 'e', "\u00e9"), 'o', "\u0151"), '\'', "\u2019"),
               'a', "\x84");
  const std::string code_page_437 = Replaced(Replaced(ascii, 'e', "\x82"), 'a', "\x84");
  ASSERT_NE(utf8.size(), code_page_437.size());
  MemoryInput reference_input(code_page_437);
  const std::string reference = RecordsOf(reference_input, nullptr);
  ASSERT_GT(reference.size(), 0u);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{61}, SIZE_MAX}) {
    SCOPED_TRACE(testing::Message() << "reads of " << chunk);
    MemoryInput plain_input(utf8, chunk);
    Utf8LabelInput plain(plain_input);
    EXPECT_TRUE(RecordsOf(plain, nullptr) == reference);
    // Pieces of an odd size, so that reads of a piece cut letters in two.
    for (const int workers : {0, 2}) {
      for (const std::size_t piece_size : {std::size_t{61}, std::size_t{4093}}) {
        SCOPED_TRACE(testing::Message() << workers << " workers, pieces of " << piece_size);
        MemoryInput pieces_input(utf8, chunk);
        Utf8LabelInput pieces(pieces_input);
        const PieceOptions options{workers, piece_size, 16 * 1024, 7};
        EXPECT_TRUE(RecordsOf(pieces, &options) == reference);
      }
    }
  }
}

}  // namespace
}  // namespace pvx

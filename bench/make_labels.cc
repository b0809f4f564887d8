// make_labels: writes the benchmark's label text file of N labels (see label_generator.h).
//
//   make_labels [--unmarked | --messy] N FILE
//
// --unmarked makes labels that fit their fields only, so that no record is
// marked; --messy makes messy labels, from a tenth to nine tenths of them marked. Exit status 0 on
// success, 1 on a usage error or a failed write.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/label_generator.h"

int main(int argc, char** argv) {
  const bool unmarked = argc > 1 && std::strcmp(argv[1], "--unmarked") == 0;
  const bool messy = argc > 1 && std::strcmp(argv[1], "--messy") == 0;
  if (unmarked || messy) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_labels [--unmarked | --messy] N FILE\n");
    return 1;
  }
  char* end = nullptr;
  const unsigned long long count = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "make_labels: N must be a number: %s\n", argv[1]);
    return 1;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  // The labels are gathered in pieces of about a megabyte, each written whole.
  constexpr std::size_t kPiece = 1 << 20;
  pvx::LabelGenerator generator(unmarked);
  pvx::MessyLabelGenerator messy_generator;
  std::string piece;
  piece.reserve(kPiece + 4096);
  bool written = true;
  for (unsigned long long i = 0; i < count; ++i) {
    if (messy) {
      messy_generator.AppendLabel(piece);
    } else {
      generator.AppendLabel(piece);
    }
    if (piece.size() >= kPiece || i + 1 == count) {
      written = written && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
      piece.clear();
    }
  }
  written = written && std::fflush(file) == 0;
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "make_labels: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

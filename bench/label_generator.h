// The deterministic label text file of the benchmark and of the tests that
// compare the importer's fast path with its slowest one.
//
// Labels are made from fixed word lists by a fixed-seed generator of its own,
// so the same number of labels gives the same bytes on every machine and with
// every compiler. Each label is a block of 2 to 7 lines (name, then company,
// notes and street lines, last the city line) followed by a blank line; lines
// end in CR LF. The city line names the state by its abbreviation or by its
// full name (also two-word names such as New York), ends in a ZIP code or a
// ZIP+4, and is written with commas and extra blanks in several ways, as
// hand-typed lists are.
//
// Unmarked labels are made the same way from the words that fit their
// fields: 3 or 4 lines, nothing cut, a state and a ZIP code of that state on
// every city line, no name written last name first, so that no record is
// marked and a report of them has nothing to say.
//
// Messy labels are those of lists typed by hand or exported from other
// programs: runs of blanks before and inside lines, tabs inside them, commas,
// lines of 65 to 200 bytes (most of them blank runs around short fields),
// companies, attention and apartment lines, state names in full, ZIP codes of
// nine digits with and without their dash. The share of labels made to be
// marked rises from a tenth to nine tenths and falls back over every
// kMessyMarkedCycle labels (MessyMarkedPercent), so that any stretch of a
// large file holds both kinds and pieces differ in their mix.
#ifndef PVX_BENCH_LABEL_GENERATOR_H_
#define PVX_BENCH_LABEL_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pvx {

// A fixed-seed random sequence. splitmix64: tiny, fast and defined by integer arithmetic alone,
// hence the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number from 0 to n - 1.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }

  // True in `percent` cases out of 100.
  bool Chance(std::uint32_t percent) { return Below(100) < percent; }

  template <std::size_t kSize>
  std::string_view Pick(const std::string_view (&list)[kSize]) {
    return list[Below(kSize)];
  }

 private:
  std::uint64_t state_;
};

class LabelGenerator {
 public:
  // Every generator starts from the same seed and gives the same labels in
  // the same order; `unmarked` makes unmarked labels only.
  explicit LabelGenerator(bool unmarked = false) : random_(20240601), unmarked_(unmarked) {}

  // Appends the next label block and the blank line (or lines) after it to `out`.
  void AppendLabel(std::string& out);

 private:
  Random random_;
  bool unmarked_;
};

// The first `count` labels of a new generator, as one text.
std::string MakeLabels(std::size_t count, bool unmarked = false);

inline constexpr std::uint32_t kMessyMarkedCycle = 4000;

// The chance, in percent, that the messy label numbered `label` (from 0) is
// made to be marked: 10 at the start of each cycle, 90 half-way, straight between.
std::uint32_t MessyMarkedPercent(std::uint64_t label);

class MessyLabelGenerator {
 public:
  // Every generator starts from the same seed and gives the same labels in the same order.
  MessyLabelGenerator() : random_(20261220) {}

  // Appends the next label block and the blank line (or lines) after it to `out`.
  void AppendLabel(std::string& out);

 private:
  Random random_;
  std::uint64_t made_ = 0;  // labels appended so far
};

// The first `count` labels of a new messy generator, as one text.
std::string MakeMessyLabels(std::size_t count);

}  // namespace pvx

#endif  // PVX_BENCH_LABEL_GENERATOR_H_

// The order in which a conversion reads the records of a contact record
// file: as they stand, by ZIP code, or by name. The file is never changed:
// its records are read once in file order for their sort keys, and then one
// by one by their place in the order that the keys give.
//
// Memory: an index of each record's key and number, which grows with the
// records: 16 bytes a record by ZIP code, 44 by name, and 4 a record for the
// order itself; for 1,000,000 records about 20 MB by ZIP code and 48 MB by
// name, while they are sorted. Without a sort nothing is kept.
#ifndef PVX_FORMATS_RECORD_ORDER_H_
#define PVX_FORMATS_RECORD_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/input_output.h"
#include "common/posix_file.h"
#include "formats/record_conversion.h"

namespace pvx {

enum class RecordSort {
  kNone,  // file order
  kZip,   // by ZIP_CODE, then ZIP4, as presorted mail goes; blank ones first
  kName,  // by LAST_NAME, then FIRST_NAME, ASCII letters without regard to case
};

// The sort named "none", "zip" or "name", in any case; nullopt for any other name.
std::optional<RecordSort> RecordSortNamed(std::string_view name);
// The names RecordSortNamed() takes, as "none, zip, name".
std::string RecordSortNames();

// Reads the `count` records of `in` in file order (up to its end with
// kAtEndOfStream) and sets `order` to their numbers, counted from 0, in the
// order `sort` asks; records of equal keys keep their file order. Fails as
// ConvertEachRecord() reads do, with `order` empty.
ConvertResult SortRecords(InputFile& in, std::uint32_t count, RecordsEnd end, RecordSort sort,
                          std::vector<std::uint32_t>& order);

// The records of the contact record file open as `file`, whole, in the order
// of `order` (numbers counted from 0), each read by its place; records that
// follow each other in the file are read together. A file that has become
// shorter than a record's place ends there. Holds references to all three.
class RecordsInOrder : public InputFile {
 public:
  RecordsInOrder(FileSystem& files, const PosixFile& file, std::span<const std::uint32_t> order)
      : files_(files), file_(file), order_(order) {}

  ReadResult Read(std::span<std::uint8_t> buffer) override;

 private:
  FileSystem& files_;
  const PosixFile& file_;
  std::span<const std::uint32_t> order_;
  std::size_t next_ = 0;    // the place in `order_` of the record being read
  std::size_t within_ = 0;  // the bytes of it already given
};

}  // namespace pvx

#endif  // PVX_FORMATS_RECORD_ORDER_H_

// What a reader of a workbook finds before its sheet's rows: the sheet to
// read, by the workbook part (xl/workbook.xml, the part by which a workbook
// is told from other ZIP files) and its relationships, and the table of
// shared strings that the sheet's cells may name by number.
#ifndef PVX_FORMATS_XLSX_WORKBOOK_READING_H_
#define PVX_FORMATS_XLSX_WORKBOOK_READING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "formats/utf8_labels.h"
#include "formats/xlsx/xml_part_reader.h"
#include "formats/xlsx/zip_parts.h"

namespace pvx {

// Why a part could not be read: the errno of a failed read, or what is
// amiss in it; neither when it was read.
struct ReadFailure {
  int error = 0;
  std::string malformed;
  bool failed() const { return error != 0 || !malformed.empty(); }
};

// The archive open as `file` and its directory.
struct WorkbookArchive {
  FileSystem& files;
  const PosixFile& file;
  ZipDirectory directory;
};

// Parses the whole part `name` with `handler`; false, with `failure` set,
// when it is missing or cannot be read.
bool ParseWholePart(const WorkbookArchive& archive, std::string_view name, XmlHandler& handler,
                    ReadFailure& failure);

struct SheetChoice {
  std::string name;                 // as the workbook names it, in UTF-8
  std::string part;                 // "xl/worksheets/sheet1.xml"
  std::string shared_strings_part;  // empty when the workbook has none
  bool not_found = false;           // a sheet was named that the workbook does not hold
};

// The sheet named `wanted`, or with `wanted` empty the first sheet, and the
// shared strings' part. Fails as ParseWholePart() does, and when there is
// no such sheet (malformed() names the sheets there are; `not_found` is set
// when one was named) or it is a chart.
bool FindSheet(const WorkbookArchive& archive, std::string_view wanted, SheetChoice& choice,
               ReadFailure& failure);

// `text`, in UTF-8, converted to code page 437 in place.
void ConvertUtf8Text(std::string& text, Utf8LabelConverter& converter);

// The shared strings, each in code page 437 (ConvertUtf8Text), held in
// memory: the one thing a reader of workbooks holds that grows with the
// file, and so bounded at kMostBytes of their text and 4 bytes a string.
class SharedStrings {
 public:
  static constexpr std::size_t kMostBytes = std::size_t{64} << 20;

  // Reads the part `name`. Fails as ParseWholePart() does, and when the
  // strings are more than kMostBytes.
  bool Load(const WorkbookArchive& archive, std::string_view name, Utf8LabelConverter& converter,
            ReadFailure& failure);

  std::size_t size() const { return ends_.size(); }
  // The string numbered `index` from 0; nullopt when there is none.
  std::optional<std::string_view> Get(std::size_t index) const;

  // Adds the next string.
  void Add(std::string_view text);
  // The bytes the strings take, as kMostBytes bounds them.
  std::size_t bytes() const { return text_.size() + 4 * ends_.size(); }

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_WORKBOOK_READING_H_

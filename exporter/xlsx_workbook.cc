#include "exporter/xlsx_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exporter/contact_text.h"

namespace pvx {
namespace {

static_assert(kXlsxMostRecords + 1 == LXW_ROW_MAX, "the records and the row of names fill a sheet");

// The filter's button takes about two characters of the name's cell.
constexpr std::size_t kFilterButtonWidth = 2;

double ColumnWidth(const DbfField& field) {
  return static_cast<double>(std::max(field.length, field.name.size() + kFilterButtonWidth));
}

// The errno of a failure in libxlsxwriter, which reports only its own codes.
int ErrorOf(lxw_error error) {
  if (error == LXW_ERROR_MEMORY_MALLOC_FAILED) return ENOMEM;
  return errno != 0 ? errno : EIO;
}

// The workbook while its rows are written; freed without being written when
// it is not closed.
class Workbook {
 public:
  explicit Workbook(const PosixFile& out) : path_("/proc/self/fd/" + std::to_string(out.fd())) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = std::getenv("TMPDIR");
    errno = 0;
    workbook_ = workbook_new_opt(path_.c_str(), &options);
    sheet_ = workbook_ ? workbook_add_worksheet(workbook_, nullptr) : nullptr;
    lxw_format* const bold = workbook_ ? workbook_add_format(workbook_) : nullptr;
    if (!sheet_ || !bold) {
      error_ = ErrorOf(LXW_ERROR_MEMORY_MALLOC_FAILED);
      return;
    }
    format_set_bold(bold);
    for (lxw_col_t column = 0; column < kDbfFields.size(); ++column) {
      const DbfField& field = kDbfFields[column];
      Check(worksheet_set_column(sheet_, column, column, ColumnWidth(field), nullptr));
      Check(worksheet_write_string(sheet_, 0, column, std::string(field.name).c_str(), bold));
    }
    worksheet_freeze_panes(sheet_, 1, 0);
  }
  ~Workbook() {
    if (workbook_) lxw_workbook_free(workbook_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // The errno of the first failure; 0 while there is none.
  int error() const { return error_; }

  // Writes `text` as the text cell of the record `number` (from 1) and `field`.
  void Cell(std::uint64_t number, DbfFieldIndex field, std::string_view text) {
    text_.assign(text);
    Check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(number),
                                 static_cast<lxw_col_t>(field), text_.c_str(), nullptr));
  }

  // Sets the filter over the rows written and writes the workbook; returns error().
  int Close(std::uint64_t records) {
    if (error_ == 0) {
      Check(worksheet_autofilter(sheet_, 0, 0, static_cast<lxw_row_t>(records),
                                 static_cast<lxw_col_t>(kDbfFields.size() - 1)));
    }
    // libxlsxwriter writes the rows to its temporary file without checking
    // the writes; a full disk there shows here.
    if (error_ == 0 && sheet_->optimize_tmpfile &&
        (std::fflush(sheet_->optimize_tmpfile) != 0 || std::ferror(sheet_->optimize_tmpfile))) {
      error_ = errno != 0 ? errno : EIO;
    }
    if (error_ != 0) return error_;
    errno = 0;
    const lxw_error closed = workbook_close(workbook_);
    workbook_ = nullptr;  // freed by the close, written or not
    if (closed != LXW_NO_ERROR) error_ = ErrorOf(closed);
    return error_;
  }
  // For ConvertEachRecord: the rows go out when the workbook is closed.
  int Flush() const { return error_; }

 private:
  void Check(lxw_error error) {
    if (error != LXW_NO_ERROR && error_ == 0) error_ = ErrorOf(error);
  }

  std::string path_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  std::string text_;  // the cell's text with its terminator
  int error_ = 0;
};

}  // namespace

ConvertResult ConvertXlsx(InputFile& in, const PosixFile& out, std::uint32_t count, int code_page,
                          ProgressRow& progress, RecordsEnd end) {
  ContactText text(code_page);
  if (text.error() != 0) return {ConvertStatus::kWriteFailed, text.error()};
  Workbook workbook(out);
  if (workbook.error() != 0) return {ConvertStatus::kWriteFailed, workbook.error()};
  const ConvertResult result = ConvertEachRecord(
      in, workbook, count, progress, end, [&](ContactRecordBytes record, std::uint64_t number) {
        text.Load(record);
        for (std::size_t field = 0; field < kDbfFields.size(); ++field) {
          const auto index = static_cast<DbfFieldIndex>(field);
          if (!text.IsBlank(index)) workbook.Cell(number, index, text.Text(index));
        }
      });
  if (result.status != ConvertStatus::kComplete) return result;
  if (const int error = workbook.Close(result.records); error != 0) {
    return {ConvertStatus::kWriteFailed, error};
  }
  return result;
}

}  // namespace pvx

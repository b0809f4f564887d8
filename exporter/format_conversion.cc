#include "exporter/format_conversion.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/background_writeback.h"
#include "common/file_system.h"
#include "common/usable_cpus.h"
#include "formats/csv/csv_table.h"
#include "formats/dbf/dbf_table.h"
#include "formats/labels/label_file.h"
#include "formats/pdf/pdf_labels.h"
#include "formats/record_order.h"
#include "formats/vcard/vcard_file.h"
#include "formats/xlsx/xlsx_workbook.h"

namespace pvx {
namespace {

// "2027-01-04T00:00:00": the day the table is stamped with, for a document's date.
std::string DayInIso8601(DbfDate day) {
  char text[sizeof "YYYYY-MM-DDT00:00:00"];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00", day.year, day.month, day.day);
  return text;
}

}  // namespace

std::uint32_t FormatConversion::MostRecords() const {
  // A workbook takes as many sheets as its records fill.
  return UINT32_MAX;
}

ConvertResult FormatConversion::Convert(InputFile& records, const PosixFile& records_file,
                                        std::uint32_t count, RecordsEnd end, PosixFile& table,
                                        ProgressRow& progress, bool writeback) {
  if (options_.sort == RecordSort::kNone) {
    return ConvertInOrder(records, count, end, table, progress, writeback);
  }
  std::vector<std::uint32_t> order;
  if (const ConvertResult sorted = SortRecords(records, count, end, options_.sort, order);
      sorted.status != ConvertStatus::kComplete) {
    return sorted;
  }
  RecordsInOrder in_order(env_.files, records_file, order);
  return ConvertInOrder(in_order, static_cast<std::uint32_t>(order.size()), RecordsEnd::kAtCount,
                        table, progress, writeback);
}

ConvertResult FormatConversion::ConvertInOrder(InputFile& records, std::uint32_t count,
                                               RecordsEnd end, PosixFile& table,
                                               ProgressRow& progress, bool writeback) {
  // Writeback is started from a thread of its own, which ends before the table is touched again.
  std::optional<BackgroundWriteback> written_back;
  RoutedFile written_through(env_.files, table);
  if (writeback) written_back.emplace(env_.files, table, 0);
  OutputFile& out = writeback ? static_cast<OutputFile&>(*written_back) : written_through;
  ConvertResult converted = [&] {
    switch (options_.format) {
      case OutputFormat::kCsv:
        return ConvertCsvInChunks(records, out, count, options_.code_page, progress, end,
                                  TextOptionsFor(UsableCpus()));
      case OutputFormat::kVcard:
        return ConvertVcardsInChunks(records, out, count, options_.code_page, progress, end,
                                     TextOptionsFor(UsableCpus()));
      case OutputFormat::kLabels:
        return ConvertLabels(records, out, count, options_.code_page, progress, label_losses_, end);
      case OutputFormat::kXlsx:
        return ConvertXlsx(records, out, count, options_.code_page, progress, end,
                           XlsxOptionsFor(UsableCpus()));
      case OutputFormat::kPdf:
        return ConvertPdf(records, out, count, options_.code_page, *options_.sheet,
                          DayInIso8601(env_.today), progress, end, labels_cut_);
      case OutputFormat::kDbf:
        break;
    }
    return ConvertTable(records, out, count, env_.today, progress, options_.language_driver, end);
  }();
  // The writeback thread's own failure (memory) fails a run that went through.
  if (written_back) {
    if (const int error = written_back->Finish();
        error != 0 && converted.status == ConvertStatus::kComplete) {
      converted = {ConvertStatus::kWriteFailed, error, converted.records};
    }
  }
  return converted;
}

int FormatConversion::RewriteHeader(PosixFile& table, std::uint32_t count) const {
  const DbfHeader header = StampHeader(env_.today, count, options_.language_driver);
  if (const int error = env_.files.Seek(table, 0); error != 0) return error;
  return env_.files.Write(table, header);
}

}  // namespace pvx

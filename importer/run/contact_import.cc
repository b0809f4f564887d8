#include "importer/run/contact_import.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "common/contact_record.h"
#include "importer/run/pvxin.h"
#include "importer/run/stop_signals.h"

namespace pvx {
namespace {

constexpr std::string_view kTakenBackOne = " record taken back; the file is as it was";
constexpr std::string_view kTakenBackMany = " records taken back; the file is as it was";
constexpr std::string_view kCannotTakeBackReason = "the records could not be taken back: ";

// Undoes a failed import, whose run made `made` records when that is known,
// and shows the file's own count on `progress`.
void UndoFailedImport(ContactFile& contacts, bool take_back, std::int64_t made,
                      ProgressRow& progress, Console& console, std::string& undone) {
  std::int64_t on_file = contacts.whole_records();
  if (!take_back) {
    on_file = contacts.KeepWholeRecords();
  } else if (const ContactFile::TakenBack taken = contacts.TakeBack(); taken.error != 0) {
    undone = std::string(kCannotTakeBackReason) + std::strerror(taken.error);
    on_file = contacts.KeepWholeRecords();
  } else if (taken.changed || made > 0) {
    // Records still buffered count as taken back too.
    const std::int64_t records = std::max(taken.records, made);
    char count[kGroupedCountSize];
    undone = std::string(count, GroupedCount(records, count)) +
             std::string(records == 1 ? kTakenBackOne : kTakenBackMany);
  }
  if (!progress.shown()) return;
  if (on_file > 0) {
    progress.Show(static_cast<std::uint64_t>(on_file));
    return progress.Finish();
  }
  // A number that was drawn is taken off the row again.
  console.Write(progress.TextToClearNumber());
}

}  // namespace

std::optional<ImportResult> ImportIntoContactFile(
    ContactFile& contacts, bool take_back,
    const std::function<ImportResult(OutputFile&, BufferedWriter&)>& convert, ProgressRow& progress,
    const ContactImportOutput& output, std::string& undone) {
  const std::int64_t whole_records = contacts.whole_records();
  contacts.StartWriting();
  CatchStopSignals(
      {contacts.fd(), contacts.folder_fd(), output.console_fd, whole_records,
       progress.TextBeforeNumber(), progress.TextAfterNumber(), progress.TextToClearNumber(),
       take_back, whole_records * static_cast<std::int64_t>(kRecordSize), output.error_fd,
       std::string(kPvxinName) + ": " + output.contact_name + ": ",
       std::string(kTakenBackOne) + "\n", std::string(kTakenBackMany) + "\n", !take_back});
  std::optional<ImportResult> result;
  try {
    result = convert(contacts.file(), contacts.records());
  } catch (const std::bad_alloc&) {
  }
  StopSignalsImportDone();
  if (result && result->status == ImportStatus::kDone) {
    if (const int error = contacts.records().Flush(); error != 0) {
      result = {ImportStatus::kWriteFailed, error, result->record_number};
    }
  }
  if (result && result->status == ImportStatus::kDone) {
    progress.Finish();
  } else {
    UndoFailedImport(contacts, take_back, result ? result->record_number - whole_records : 0,
                     progress, output.console, undone);
  }
  return result;
}

}  // namespace pvx

// What pvxout tells: every text of the console and every reason on standard
// error, as named constants, and the report that prints them.
#ifndef PVX_EXPORTER_PVXOUT_REPORT_H_
#define PVX_EXPORTER_PVXOUT_REPORT_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/contact_record.h"
#include "common/error_output.h"
#include "exporter/output_format.h"
#include "exporter/pvxout_options.h"
#include "formats/dbf/dbf_table.h"

namespace pvx {

// The texts of the console are a table's; for another format, RunReport::Named() puts its
// name (OutputFormatTag) where they say "DBF".
inline constexpr std::string_view kBanner =
    "\nParvenox\nFile Conversion Utility\nConverts .PVX files to .DBF files\n\n";
inline constexpr std::string_view kUsage = "PVXOUT [PVX file name] [.DBF File name]\n\n";
inline constexpr std::string_view kCannotOpenInput = "Unable to Open PVX File.\n\n";
inline constexpr std::string_view kInputEmpty = "PVX File is Empty.\n\n";
inline constexpr std::string_view kCannotCreateTable = "Unable to Open New DBF File.\n\n";
inline constexpr std::string_view kBadFormat = "PVX File has incorrect format.\n\n";
inline constexpr std::string_view kSameFile = "PVX File and DBF File must be different.\n\n";
inline constexpr std::string_view kTableExists = ".DBF File Already Exists.\n\n";
inline constexpr std::string_view kQuestion = "Delete it and continue? (Y/N)\n\n";
inline constexpr std::string_view kProcessing = "Processing Record number";
inline constexpr std::string_view kReadFailed = "Error Detected Reading PVX File.\n\n";
inline constexpr std::string_view kWriteFailed = "Error Detected Writing DBF File.\n\n";
inline constexpr std::string_view kCloseInputFailed = "Error Detected Closing PVX File.\n\n";
inline constexpr std::string_view kCloseTableFailed = "Error Detected Closing DBF File.\n\n";
inline constexpr std::string_view kComplete = "\nConversion Complete.\n";
inline constexpr std::string_view kDateOutOfRange =
    "Today's Date Cannot Be Stored in a DBF File (Years 1900 to 2155).\n\n";
static_assert(kDbfFirstYear == 1900 && kDbfLastYear == 2155);

// The reasons on standard error that are no errno's.
inline constexpr std::string_view kNotWholeRecordsReason = "is no multiple of 218 bytes";
inline constexpr std::string_view kTooManyRecordsReason =
    "holds more records than a table can count";
inline constexpr std::string_view kCutShortReason = "ended before its last record";
inline constexpr std::string_view kNoAnswerReason = "no answer could be read; the table was kept";
inline constexpr std::string_view kKeptReason = "kept";
inline constexpr std::string_view kSameAsInputReason =
    "is the same file as the contact record file";
static_assert(kRecordSize == 218);

// Why a file of `mode` is refused where a regular file must stand.
std::string_view NotRegularReason(mode_t mode);

// The console's texts and the lines on standard error of one run that writes `format`.
class RunReport {
 public:
  RunReport(const PvxoutEnvironment& env, OutputFormat format)
      : console_(env.console), errors_(kPvxoutName, env.console, env.errors), format_(format) {}

  Console& console() { return console_; }
  ErrorOutput& errors() { return errors_; }
  // `text` as it names the format written: a table's texts as they stand.
  std::string Named(std::string_view text) const;
  // Prints Named(text).
  void Say(std::string_view text);
  // Prints `text` and returns `status`.
  int End(std::string_view text, int status);
  // A refusal or failure: the console's text, Named(), then the line on standard error.
  int Refuse(std::string_view text, int status, const std::string& name, std::string_view reason);
  // A write to standard output failed: told as a failed write to it is.
  int StandardOutputFailed(int error);

 private:
  Console& console_;
  ErrorOutput errors_;
  OutputFormat format_;
};

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_REPORT_H_

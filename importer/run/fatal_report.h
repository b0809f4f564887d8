// The fatal error report: the failing step and its errno as an address, the
// message the errno stands for, and the wait for a key before the run ends.
#ifndef PVX_IMPORTER_RUN_FATAL_REPORT_H_
#define PVX_IMPORTER_RUN_FATAL_REPORT_H_

#include <string_view>

#include "common/console.h"

namespace pvx {

// The failing step named by the first group of the fatal report's address.
enum class Operation : unsigned {
  kOpenStateTable = 0x1,
  kReadStateTable = 0x2,
  kCloseStateTable = 0x3,
  kOpenLabelFile = 0x4,
  kMeasureLabelFile = 0x5,
  kOpenContactFile = 0x6,
  kMeasureContactFile = 0x7,
  kCutContactFileTail = 0x8,
  kReadLabelFile = 0x9,
  kLabelLineTooLong = 0xA,
  kWriteContactFile = 0xB,
  kCloseContactFile = 0xC,
  kCloseLabelFile = 0xD,
  kReadContactFile = 0xE,
  kOutOfMemory = 0xF,  // with ENOMEM, wherever memory ran out
};

// The file that an operation works on; the order is that of the driver's names.
enum class FileOfOperation { kStateTable, kLabels, kContacts, kNone };
FileOfOperation FileOf(Operation operation);

// The message of the fatal report for `operation` failing with errno value
// `error`; a label line too long to be read is "Out of string space", and
// memory that ran out is "Out of memory".
std::string_view FatalMessage(Operation operation, int error);

// Prints the report's first three parts: a line end, "<message> in module
// PVXIN at address OOOO:EEEE" (OOOO the operation, EEEE the errno value, each
// as four upper-case hexadecimal digits) and a line end.
void PrintFatalReport(Console& console, Operation operation, int error);

// The report's end when someone is at the terminal: "Hit any key to return
// to system", a short pause so that a key already on its way is not taken
// for the answer, and one fresh key read from `keyboard_fd`.
void WaitForKey(Console& console, int keyboard_fd);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_FATAL_REPORT_H_

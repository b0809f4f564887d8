#include "importer/run/fatal_report.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/terminal.h"

namespace pvx {
namespace {

struct ErrnoMessage {
  int error;
  std::string_view message;
};

constexpr ErrnoMessage kErrnoMessages[] = {
    {ENOENT, "Path not found"},
    {ENOTDIR, "Path not found"},
    {EACCES, "Path/File access error"},
    {EPERM, "Path/File access error"},
    {EISDIR, "Path/File access error"},
    {EROFS, "Permission denied"},
    {ETXTBSY, "Permission denied"},
    {EBUSY, "Permission denied"},
    {EMFILE, "Too many files"},
    {ENFILE, "Too many files"},
    {ENOSPC, "Disk full"},
    {EDQUOT, "Disk full"},
    {EFBIG, "Disk full"},  // a file size limit (ulimit -f)
    {ENAMETOOLONG, "Bad file name"},
    {EINVAL, "Bad file name"},
    {EILSEQ, "Bad file name"},
    {ENXIO, "Device unavailable"},
    {ENODEV, "Device unavailable"},
    {ENOMEDIUM, "Disk not ready"},
    {EMEDIUMTYPE, "Disk-media error"},
    {ENOMEM, "Out of memory"},
};
constexpr std::string_view kOtherFailure = "Device I/O error";
constexpr std::string_view kOutOfStringSpace = "Out of string space";
constexpr std::string_view kOutOfMemory = "Out of memory";
constexpr std::string_view kInModule = " in module PVXIN at address ";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

constexpr auto kPauseBeforeKey = std::chrono::milliseconds(500);

}  // namespace

FileOfOperation FileOf(Operation operation) {
  switch (operation) {
    case Operation::kOpenStateTable:
    case Operation::kReadStateTable:
    case Operation::kCloseStateTable:
      return FileOfOperation::kStateTable;
    case Operation::kOpenLabelFile:
    case Operation::kMeasureLabelFile:
    case Operation::kReadLabelFile:
    case Operation::kLabelLineTooLong:
    case Operation::kCloseLabelFile:
      return FileOfOperation::kLabels;
    case Operation::kOutOfMemory:
      return FileOfOperation::kNone;
    default:
      return FileOfOperation::kContacts;
  }
}

std::string_view FatalMessage(Operation operation, int error) {
  if (operation == Operation::kLabelLineTooLong) return kOutOfStringSpace;
  if (operation == Operation::kOutOfMemory) return kOutOfMemory;
  for (const ErrnoMessage& entry : kErrnoMessages) {
    if (entry.error == error) return entry.message;
  }
  return kOtherFailure;
}

void PrintFatalReport(Console& console, Operation operation, int error) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(operation) & 0xFFFFu,
                static_cast<unsigned>(error) & 0xFFFFu);
  console.Line();
  console.Write(FatalMessage(operation, error));
  console.Write(kInModule);
  console.Line(address);
}

void WaitForKey(Console& console, int keyboard_fd) {
  console.Line();
  console.Write(kHitAnyKey);
  console.Flush();
  std::this_thread::sleep_for(kPauseBeforeKey);
  ReadFreshKey(keyboard_fd);
  console.Line();
}

}  // namespace pvx

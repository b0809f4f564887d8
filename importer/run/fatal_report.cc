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

// The DOS program's messages, each for the errno values that come nearest to it.
constexpr std::string_view kPathNotFound = "Path not found";
constexpr std::string_view kAccessError = "Path/File access error";
constexpr std::string_view kPermissionDenied = "Permission denied";
constexpr std::string_view kTooManyFiles = "Too many files";
constexpr std::string_view kDiskFull = "Disk full";
constexpr std::string_view kBadFileName = "Bad file name";
constexpr std::string_view kDeviceUnavailable = "Device unavailable";
constexpr std::string_view kOutOfMemory = "Out of memory";

constexpr ErrnoMessage kErrnoMessages[] = {
    {ENOENT, kPathNotFound},
    {ENOTDIR, kPathNotFound},
    {EACCES, kAccessError},
    {EPERM, kAccessError},
    {EISDIR, kAccessError},
    {EROFS, kPermissionDenied},
    {ETXTBSY, kPermissionDenied},
    {EBUSY, kPermissionDenied},
    {EMFILE, kTooManyFiles},
    {ENFILE, kTooManyFiles},
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EFBIG, kDiskFull},  // a file size limit (ulimit -f)
    {ENAMETOOLONG, kBadFileName},
    {EINVAL, kBadFileName},
    {EILSEQ, kBadFileName},
    {ENXIO, kDeviceUnavailable},
    {ENODEV, kDeviceUnavailable},
    {ENOMEDIUM, "Disk not ready"},
    {EMEDIUMTYPE, "Disk-media error"},
    {ENOMEM, kOutOfMemory},
};
constexpr std::string_view kOtherFailure = "Device I/O error";
constexpr std::string_view kOutOfStringSpace = "Out of string space";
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

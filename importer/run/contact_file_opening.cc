#include "importer/run/contact_file_opening.h"

#include <cerrno>
#include <cstring>

#include "importer/run/pvxin.h"

namespace pvx {
namespace {

// The console's texts, each a line; an empty one is a line end alone.
constexpr std::string_view kSameFile[] = {"", "", "Input file and Output file must be different.",
                                          ""};
constexpr std::string_view kNotContactFile[] = {"", "", "Output file is not a PVX file.", ""};

// The reasons on standard error that are no errno's.
constexpr std::string_view kSameFileReason = "is the same file as the label file";

}  // namespace

std::optional<int> ContactFileOpening::Open() {
  if (const std::optional<int> status = OpenContactFile()) return status;
  return CheckContactFile();
}

std::optional<int> ContactFileOpening::RefuseSameFile() {
  if (!labels_.IsAt(contact_name_)) return std::nullopt;
  labels_.Close();
  console_.Lines(kSameFile);
  errors_.Complain(contact_name_, kSameFileReason);
  return kExitSameFile;
}

std::optional<int> ContactFileOpening::OpenContactFile() {
  int error = contacts_.Open(contact_name_);
  // A folder is no regular file either, though it cannot even be opened for writing.
  if (error == EISDIR) return RefuseContactFile(std::strerror(EISDIR));
  if (error == 0) error = contacts_.Lock();
  if (error != 0) return fatal_.Fail(Operation::kOpenContactFile, error);
  if ((error = contacts_.Measure()) != 0) return fatal_.Fail(Operation::kMeasureContactFile, error);
  return std::nullopt;
}

std::optional<int> ContactFileOpening::CheckContactFile() {
  if (!contacts_.is_regular()) return RefuseContactFile(kNoRegularFileReason);
  if (const int error = contacts_.Recognise(); error != 0) {
    return fatal_.Fail(Operation::kReadContactFile, error);
  }
  if (const FileKind kind = contacts_.kind();
      kind != FileKind::kEmpty && kind != FileKind::kContactRecords) {
    return RefuseContactFile(NotContactRecordsReason(kind, contacts_.length()));
  }
  if (const int error = contacts_.CutIncompleteTail(); error != 0) {
    return fatal_.Fail(Operation::kCutContactFileTail, error);
  }
  return std::nullopt;
}

std::optional<int> ContactFileOpening::RefuseContactFile(std::string_view reason) {
  contacts_.CloseAfterFailure();
  labels_.Close();
  console_.Lines(kNotContactFile);
  errors_.Complain(contact_name_, reason);
  return kExitNotContactFile;
}

}  // namespace pvx

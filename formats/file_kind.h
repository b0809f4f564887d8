// What a file is, told from its first bytes and its length: both programs
// ask before they take a file as a contact record file (pvxin appends to
// it, pvxout converts it) and pvxout before it replaces a file with a table.
//
// Why a real contact record file is never taken for anything else. Every
// rule but the contact record file's own needs, at a place p with
// p % 218 >= 2, that is in the text fields of some record, either a CR or
// LF or another byte below 0x20:
//   - a dBASE table needs the terminator 0x0D at byte 32 * n (n from 2 to
//     129), which is a text byte unless 32 * n is a multiple of 218, that is
//     n = 109; then its header length (3489 to 3520) has 0x0D as its high
//     byte, byte 9, in the first record's LAST_NAME;
//   - a CSV table and vCards need the LF that ends their first line, and
//     text a CR or LF, in the first record's text fields;
//   - every other kind needs the bytes of its mark, which hold a byte below
//     0x20 within bytes 2 to 31 (a PDF file a CR or LF within its first
//     32 bytes; a GIF image, a width or height under 8192 pixels).
// pvxin never writes a CR, LF, NUL or Ctrl-Z into a text field (they end or
// leave its lines), and its lead word is 0, which no mark begins with. The
// contact program's text fields hold what was typed into them, never a
// byte below 0x20. So neither program's records match any rule but their own.
#ifndef PVX_FORMATS_FILE_KIND_H_
#define PVX_FORMATS_FILE_KIND_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/posix_file.h"
#include "formats/dbf/dbf_layout.h"

namespace pvx {

enum class FileKind {
  kEmpty,
  kContactRecords,  // at least one whole record; an incomplete one may follow
  kShortRecord,     // fewer bytes than one record, none of another kind
  kDbfTable,        // by its header, however long the file is
  kCsvTable,        // as pvxout writes it: its first row is CsvColumnNames()
  kVcards,          // its first line is BEGIN:VCARD, in any case
  kZip,             // also XLSX, ODS, DOCX and other office files
  kOfficeCompound,  // XLS, DOC and PPT of before 2007
  kGzip,
  kXz,
  kSevenZip,
  kPdf,
  kPng,
  kJpeg,
  kGif,
  kElf,
  kText,  // a CR or LF in the first record's text fields
};

// How many of a file's first bytes RecogniseFile() looks at, at most: the
// longest header that a dBASE III table may have.
inline constexpr std::size_t kRecognisedPrefixSize = kDbfLongestHeader;

// The kind of a file of `length` bytes that begins with `first_bytes` (its
// first kRecognisedPrefixSize bytes, or all of a shorter file).
FileKind RecogniseFile(std::span<const std::uint8_t> first_bytes, std::uint64_t length);

// The length in bytes of the dBASE III table that `first_bytes` begin, as
// its header gives it: the header and the records it counts. nullopt unless
// they begin a valid header: version byte 0x03 (or 0x83, with a memo file), a
// date that can be, field descriptors of the dBASE III types ending in the
// terminator 0x0D, a header length that ends within one descriptor after the
// terminator, and a record length of the fields' lengths and the deletion flag.
std::optional<std::uint64_t> DbfTableLength(std::span<const std::uint8_t> first_bytes);

// Whether `bytes`, a record or the incomplete one at a file's end, hold a
// CR or LF in their text fields (after the lead word): contact records never do.
bool TextFieldsHoldLineEnd(std::span<const std::uint8_t> bytes);

// A file of `kind`, as a sentence names it: "a dBASE table", "a gzip file".
std::string_view FileKindName(FileKind kind);

// Why a file of `length` bytes and of `kind`, not kContactRecords, is
// refused as a contact file: "is a dBASE table, not a contact record file".
std::string NotContactRecordsReason(FileKind kind, std::uint64_t length);

// What RecogniseFile() is told of a file: its first kRecognisedPrefixSize
// bytes (all of a shorter file) and its length.
struct FileStart {
  std::array<std::uint8_t, kRecognisedPrefixSize> bytes;
  std::size_t count = 0;
  std::uint64_t length = 0;
  std::span<const std::uint8_t> first_bytes() const { return std::span(bytes).first(count); }
  FileKind kind() const { return RecogniseFile(first_bytes(), length); }
};

// Reads the start of the file open for reading as `file` through `files`
// at fixed positions, so the file's offset stays, and measures it. Returns
// the errno of a failed read or measurement, or 0.
int ReadFileStart(FileSystem& files, const PosixFile& file, FileStart& start);

}  // namespace pvx

#endif  // PVX_FORMATS_FILE_KIND_H_

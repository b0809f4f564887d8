// What a file is, told from its first bytes, its length and, for a file to
// be taken as a contact record file, its last whole record and the
// incomplete one behind it: both programs ask before they take a file as a
// contact record file (pvxin appends to it, pvxout converts it), with the
// same bytes and so the same verdict, and pvxout, from the first bytes,
// before it replaces a file with a table.
//
// Why a real contact record file is never taken for anything else. Every
// rule but the contact record file's own needs, at a place p with
// p % 218 >= 2, that is in the text fields of some record, either a CR or
// LF or another byte below 0x20:
//   - a dBASE table needs the terminator 0x0D at byte 32 * n (n from 2 to
//     129), which is a text byte unless 32 * n is a multiple of 218, that is
//     n = 109; then its header length (3489 to 3520) has 0x0D as its high
//     byte, byte 9, in the first record's LAST_NAME;
//   - pvxout's CSV table and vCards need the LF that ends their first line,
//     and text a CR or LF, in the first record's text fields; another CSV
//     table of contacts needs the CR or LF that ends its first line at such
//     a place;
//   - every other kind needs the bytes of its mark, which hold a byte below
//     0x20 within bytes 2 to 31 (a PDF file a CR or LF within its first
//     32 bytes; a GIF image, a width or height under 8192 pixels).
// pvxin never writes a CR, LF, NUL or Ctrl-Z into a text field (they end or
// leave its lines), and its lead word is 0, which no mark begins with. The
// contact program's text fields hold what was typed into them, never a
// byte below 0x20. So neither program's records match any rule but their own,
// nor the CR or LF that makes text of a file whose last record, or the
// incomplete one behind it, holds one in its text fields.
#ifndef PVX_FORMATS_FILE_KIND_H_
#define PVX_FORMATS_FILE_KIND_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/contact_record.h"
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
  kCsvContacts,     // another CSV table of contacts: its first row names their columns
                    // (LooksLikeCsvHeader()) and ends in a record's text fields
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
  kText,  // a CR or LF in the text fields of the first or last record, or of the tail
};

// How many of a file's first bytes RecogniseFile() looks at, at most: the
// longest header that a dBASE III table may have.
inline constexpr std::size_t kRecognisedPrefixSize = kDbfLongestHeader;

// How many bytes RecogniseFile() looks at last, at most: a last whole
// record and the incomplete one behind it.
inline constexpr std::size_t kRecognisedEndSize = 2 * kRecordSize - 1;

// Where the bytes that RecogniseFile() looks at last begin in a file of
// `length` bytes: at its last whole record. nullopt when it has none.
std::optional<std::uint64_t> RecognisedEndAt(std::uint64_t length);

// The kind of a file of `length` bytes that begins with `first_bytes` (its
// first kRecognisedPrefixSize bytes, or all of a shorter file) and ends with
// `last_bytes` (all from RecognisedEndAt(length) on). A CR or LF in the text
// fields of the first or the last whole record, or of an incomplete one at
// the end, makes it text. Without `last_bytes` (a stream, or a file whose
// format alone is asked) it is told by its first bytes.
FileKind RecogniseFile(std::span<const std::uint8_t> first_bytes, std::uint64_t length,
                       std::span<const std::uint8_t> last_bytes = {});

// The length in bytes of the dBASE III table that `first_bytes` begin, as
// its header gives it: the header and the records it counts. nullopt unless
// they begin a valid header: version byte 0x03 (or 0x83 or dBASE IV's 0x8B, with a memo file), a
// date that can be, field descriptors of the dBASE III types ending in the
// terminator 0x0D, a header length that ends within one descriptor after the
// terminator, and a record length of the fields' lengths and the deletion flag.
std::optional<std::uint64_t> DbfTableLength(std::span<const std::uint8_t> first_bytes);

// Whether `bytes`, a record or the incomplete one at a file's end, hold a
// CR or LF in their text fields (after the lead word): contact records never do.
bool TextFieldsHoldLineEnd(std::span<const std::uint8_t> bytes);

// Whether `bytes`, a record, hold a NUL or a Ctrl-Z in their text fields:
// the records that pvxin or the contact program write never do, a file of
// NULs does.
bool TextFieldsHoldNulOrEnd(std::span<const std::uint8_t> bytes);

// A file of `kind`, as a sentence names it: "a dBASE table", "a gzip file".
std::string_view FileKindName(FileKind kind);

// Why a file of `length` bytes and of `kind`, not kContactRecords, is
// refused as a contact file: "is a dBASE table, not a contact record file".
std::string NotContactRecordsReason(FileKind kind, std::uint64_t length);

// What RecogniseFile() is told of a file by its first bytes: its first
// kRecognisedPrefixSize bytes (all of a shorter file) and its length.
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

// Everything RecogniseFile() is told of a file to be taken as a contact
// record file: its start and its end, read from the places it names.
struct FileSample {
  FileStart start;
  std::array<std::uint8_t, kRecognisedEndSize> end;
  std::size_t end_count = 0;
  std::span<const std::uint8_t> last_bytes() const { return std::span(end).first(end_count); }
  FileKind kind() const { return RecogniseFile(start.first_bytes(), start.length, last_bytes()); }
};

// Reads into `bytes` from `position` on, as many as come before the file
// ends, and sets `filled` to their number. Returns the errno of a failed
// read, or 0.
using ReadBytesAt =
    std::function<int(std::uint64_t position, std::span<std::uint8_t> bytes, std::size_t& filled)>;

// Fills `sample` for a file of `length` bytes through `read_at`: its first
// bytes, and its end only when it has a whole record and the first bytes
// tell a contact record file. Returns the errno of the first failed read, or 0.
int ReadFileSample(const ReadBytesAt& read_at, std::uint64_t length, FileSample& sample);

// The same through `files` at fixed positions of the file open for reading
// as `file`, so the file's offset stays.
int ReadFileSample(FileSystem& files, const PosixFile& file, std::uint64_t length,
                   FileSample& sample);

}  // namespace pvx

#endif  // PVX_FORMATS_FILE_KIND_H_

/*
 * Tells what kind of file a run of bytes comes from, so that something other than contact records
 * can be named to the user. KindByFirstBytes tries the tests in a fixed order, from the dBASE
 * header and the marks of known formats to CSV, vCard and plain text; what none of them claims
 * counts as contact records. RecogniseFile then lets the last bytes overrule that verdict if they
 * hold line ends. ReadFileStart and ReadFileSample fetch the bytes, and the sample's end is read
 * from the position that RecognisedEndAt gives. The text tests step over each record's lead word,
 * since its two bytes may have the value of a line end.
 */
#include "formats/file_kind.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "common/contact_record.h"
#include "common/error_output.h"
#include "common/little_endian.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/csv_table.h"

namespace pvx {
namespace {

// The view shares the memory of `bytes` and is valid only as long as they are.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsLineEnd(std::uint8_t byte) { return byte == '\r' || byte == '\n'; }

// Also used on the high byte of a 16-bit number: below 0x20 there means a value under 0x2000,
// which is 8192.
bool IsControl(std::uint8_t byte) { return byte < 0x20; }

// Whether `bytes` begin with the line `line`, ended in CR LF or LF;
// letters are compared in any case when `any_case` is set.
bool BeginsWithLine(std::span<const std::uint8_t> bytes, std::string_view line, bool any_case) {
  const std::string_view text = AsText(bytes);
  // std::equal below reads `line.size()` characters of `text`, so a shorter text must be turned
  // away first.
  if (text.size() < line.size()) return false;
  const auto same = [any_case](char a, char b) {
    // std::toupper is undefined for negative values, which a plain char above 0x7F can have.
    return any_case ? std::toupper(static_cast<unsigned char>(a)) ==
                          std::toupper(static_cast<unsigned char>(b))
                    : a == b;
  };
  if (!std::equal(line.begin(), line.end(), text.begin(), same)) return false;
  const std::string_view rest = text.substr(line.size());
  // Without this a longer line that merely starts with `line` would match. Bytes that stop right
  // after `line` do not match either.
  return rest.starts_with("\r\n") || rest.starts_with('\n');
}

// The size is checked first, so bytes too short for the mark give false and `substr` is not called
// with a position past the end.
bool BeginsWith(std::span<const std::uint8_t> bytes, std::string_view mark, std::size_t at = 0) {
  return bytes.size() >= at + mark.size() && AsText(bytes).substr(at, mark.size()) == mark;
}

// February has 29 days because the year is not looked at.
constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Whether the first line of `bytes` ends where no record's lead word lies,
// so that no contact record file, whose text fields hold no line end, has
// such a first line.
bool FirstLineEndsInTextFields(std::span<const std::uint8_t> bytes) {
  const auto end =
      std::ranges::find_if(bytes, [](std::uint8_t b) { return b == '\r' || b == '\n'; });
  // With records of 218 bytes, a line end at byte 50 counts, but one at byte 218 does not: 218 %
  // 218 is 0, inside the second record's lead word. Bytes without a line end give false.
  return end != bytes.end() &&
         static_cast<std::size_t>(end - bytes.begin()) % kRecordSize >= kLeadWordWidth;
}

// The kinds told by the marks that their files begin with. Each mark holds
// a byte below 0x20 within its first 32 bytes, at byte 2 or later.
FileKind KindByMark(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  // The `sv` literals keep their length, so a mark may hold a zero byte, as the xz one does.
  if (BeginsWith(b, "PK\x03\x04"sv) || BeginsWith(b, "PK\x05\x06"sv) ||
      BeginsWith(b, "PK\x07\x08"sv)) {
    return FileKind::kZip;
  }
  if (BeginsWith(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return FileKind::kOfficeCompound;
  if (BeginsWith(b, "\x1F\x8B\x08"sv)) return FileKind::kGzip;
  // The literal is split because the hex escape would otherwise take the digit 7 that follows into
  // itself; the ELF mark is split for the same reason before its E.
  if (BeginsWith(b,
                 "\xFD"
                 "7zXZ\x00"sv))
    return FileKind::kXz;
  if (BeginsWith(b, "7z\xBC\xAF\x27\x1C"sv)) return FileKind::kSevenZip;
  if (BeginsWith(b, "\x89PNG\r\n\x1A\n"sv)) return FileKind::kPng;
  // The mark alone is printable text that a contact record could begin with, so a line end near
  // the start is asked for as well.
  if (BeginsWith(b, "%PDF-"sv) &&
      std::ranges::any_of(b.first(std::min<std::size_t>(b.size(), 32)), IsLineEnd)) {
    return FileKind::kPdf;
  }
  // A JPEG image's first segment: a JFIF or Exif header, or a length under 8192.
  if (BeginsWith(b, "\xFF\xD8\xFF"sv) && b.size() > 4 &&
      (IsControl(b[4]) || BeginsWith(b, "JFIF\x00"sv, 6) || BeginsWith(b, "Exif\x00\x00"sv, 6))) {
    return FileKind::kJpeg;
  }
  // A GIF image under 8192 pixels wide or high.
  if ((BeginsWith(b, "GIF87a"sv) || BeginsWith(b, "GIF89a"sv)) && b.size() >= 10 &&
      (IsControl(b[7]) || IsControl(b[9]))) {
    // Bytes 7 and 9 are the high bytes of the width and height: 640 is 0x0280, so byte 7 is 0x02.
    // The size check before them keeps both reads in range.
    return FileKind::kGif;
  }
  if (BeginsWith(b,
                 "\x7F"
                 "ELF"sv) &&
      b.size() > 4 && (b[4] == 1 || b[4] == 2)) {
    // Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit files.
    return FileKind::kElf;
  }
  // Here this value means that no mark was found; the caller goes on with its other tests.
  return FileKind::kContactRecords;
}

}  // namespace

// Gives the length that the header states, without comparing it to the real one. The bytes must
// reach the header's terminator, or the result is nullopt. A header of 385 bytes with 300 records
// of 219 bytes gives 385 + 65700 = 66085.
std::optional<std::uint64_t> DbfTableLength(std::span<const std::uint8_t> b) {
  // The size test comes first, so the fixed header fields read here and below lie within `b`.
  if (b.size() < kDbfDescriptorSize ||
      (b[kDbfVersionAt] != kDbfVersion && b[kDbfVersionAt] != kDbfVersionWithMemo &&
       b[kDbfVersionAt] != kDbfIvVersionWithMemo)) {
    return std::nullopt;
  }
  const int month = b[kDbfMonthAt];
  // The month is checked before the day because it is the index into kDaysInMonth.
  if (month < 1 || month > 12 || b[kDbfDayAt] < 1 || b[kDbfDayAt] > kDaysInMonth[month - 1]) {
    return std::nullopt;
  }
  std::size_t record_size = 1;  // the deletion flag
  std::size_t at = kDbfDescriptorSize;
  // One step per field descriptor. With eleven fields `at` goes from 32 to 384, where the
  // terminator stands, and the field lengths add up to the record size.
  for (; at < b.size() && b[at] != kDbfHeaderTerminator; at += kDbfDescriptorSize) {
    if (b.size() - at < kDbfDescriptorSize ||
        kDbfFieldTypes.find(static_cast<char>(b[at + kDbfFieldTypeAt])) == std::string_view::npos) {
      return std::nullopt;
    }
    record_size += b[at + kDbfFieldLengthAt];
  }
  // Some programs leave a byte after the terminator inside the header.
  const std::size_t header_size = DecodeFixed16(b.data() + kDbfHeaderSizeAt);
  // Turns away a table without fields, a terminator not found in the bytes, a header size that
  // does not reach past the terminator or goes more than one descriptor beyond it, and a record
  // size that differs from the sum of the fields.
  if (at == kDbfDescriptorSize || at >= b.size() || header_size <= at ||
      header_size > at + kDbfDescriptorSize ||
      record_size != DecodeFixed16(b.data() + kDbfRecordSizeAt)) {
    return std::nullopt;
  }
  // The count is widened before the multiplication, as a 32-bit product could overflow.
  return header_size + std::uint64_t{DecodeFixed32(b.data() + kDbfCountAt)} * record_size;
}

// `bytes` must start at a record's lead word and hold no more than one record, since only the
// first lead word is skipped. The size test keeps `subspan` in range.
bool TextFieldsHoldLineEnd(std::span<const std::uint8_t> bytes) {
  return bytes.size() > kLeadWordWidth &&
         std::ranges::any_of(bytes.subspan(kLeadWordWidth), IsLineEnd);
}

namespace {

// The kind that the first bytes and the length tell, the first record's
// text fields included.
FileKind KindByFirstBytes(std::span<const std::uint8_t> first_bytes, std::uint64_t length) {
  if (length == 0) return FileKind::kEmpty;
  // Only whether there is a length matters here; its value is not used.
  if (DbfTableLength(first_bytes)) return FileKind::kDbfTable;
  if (const FileKind kind = KindByMark(first_bytes); kind != FileKind::kContactRecords) {
    return kind;
  }
  // The exact column line is tried before the general CSV test, so that such a file is told apart
  // as kCsvTable.
  if (BeginsWithLine(first_bytes, CsvColumnNames(), /*any_case=*/false)) {
    return FileKind::kCsvTable;
  }
  if (FirstLineEndsInTextFields(first_bytes) && LooksLikeCsvHeader(first_bytes)) {
    return FileKind::kCsvContacts;
  }
  // Must come before the text test: the line end after these 11 letters lies in the first record's
  // text fields and would make the file kText.
  if (BeginsWithLine(first_bytes, "BEGIN:VCARD", /*any_case=*/true)) return FileKind::kVcards;
  // Cut at one record, because the second record's lead word may hold the byte of a line end.
  const std::size_t first_record = std::min(first_bytes.size(), kRecordSize);
  if (TextFieldsHoldLineEnd(first_bytes.first(first_record))) return FileKind::kText;
  // 217 bytes are a short record, 218 or more are contact records; a length that is not a multiple
  // of 218 is accepted here.
  return length < kRecordSize ? FileKind::kShortRecord : FileKind::kContactRecords;
}

// Reads at fixed positions through `files`, so the file's offset stays.
ReadBytesAt ReadThrough(FileSystem& files, const PosixFile& file) {
  // The function returned holds references, so `files` and `file` must outlive it.
  return
      [&files, &file](std::uint64_t position, std::span<std::uint8_t> bytes, std::size_t& filled) {
        FileReadsAt from(files, file, static_cast<off_t>(position));
        const ReadResult read = ReadFull(from, bytes);
        // Set on failure too; at the end of the file it can be less than the size of `bytes`.
        filled = read.count;
        return read.error;
      };
}

}  // namespace

// Gives the start of the last whole record, or nullopt if there is none. For 700 bytes, 700 / 218
// is 3, so the end starts at 2 * 218 = 436 and takes in the 46 bytes after the third record.
std::optional<std::uint64_t> RecognisedEndAt(std::uint64_t length) {
  const std::uint64_t whole_records = length / kRecordSize;
  if (whole_records == 0) return std::nullopt;
  return (whole_records - 1) * kRecordSize;
}

// `last_bytes` must start where RecognisedEndAt says, at a lead word; they may be empty, and then
// the first bytes decide alone.
FileKind RecogniseFile(std::span<const std::uint8_t> first_bytes, std::uint64_t length,
                       std::span<const std::uint8_t> last_bytes) {
  const FileKind kind = KindByFirstBytes(first_bytes, length);
  if (kind != FileKind::kContactRecords) return kind;
  const std::size_t tail_at = std::min(last_bytes.size(), kRecordSize);
  // The last whole record and the incomplete one after it are tested apart, as each begins with
  // its own lead word.
  if (TextFieldsHoldLineEnd(last_bytes.first(tail_at)) ||
      TextFieldsHoldLineEnd(last_bytes.subspan(tail_at))) {
    return FileKind::kText;
  }
  return kind;
}

// Like TextFieldsHoldLineEnd, skips one lead word, which may well hold a zero byte, so `bytes`
// must start at a record.
bool TextFieldsHoldNulOrEnd(std::span<const std::uint8_t> bytes) {
  return bytes.size() > kLeadWordWidth &&
         std::ranges::any_of(bytes.subspan(kLeadWordWidth),
                             [](std::uint8_t b) { return b == 0x00 || b == 0x1A; });
}

// Each name carries its article, so that NotContactRecordsReason can put it straight after "is".
std::string_view FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kEmpty:
      return "an empty file";
    case FileKind::kContactRecords:
      return "a contact record file";
    case FileKind::kShortRecord:
      return "an incomplete contact record";
    case FileKind::kDbfTable:
      return "a dBASE table";
    case FileKind::kCsvTable:
    case FileKind::kCsvContacts:
      return "a CSV table";
    case FileKind::kVcards:
      return "a vCard file";
    case FileKind::kZip:
      return "a ZIP archive (as XLSX, ODS and DOCX files are)";
    case FileKind::kOfficeCompound:
      return "an Office file of the kind before 2007 (XLS, DOC, PPT)";
    case FileKind::kGzip:
      return "a gzip file";
    case FileKind::kXz:
      return "an xz file";
    case FileKind::kSevenZip:
      return "a 7-Zip archive";
    case FileKind::kPdf:
      return "a PDF document";
    case FileKind::kPng:
      return "a PNG image";
    case FileKind::kJpeg:
      return "a JPEG image";
    case FileKind::kGif:
      return "a GIF image";
    case FileKind::kElf:
      return "a program (ELF)";
    case FileKind::kText:
      return "text";
  }
  // Reached only by a value outside the enumerators, all of which return above.
  return "a file";
}

// The reason is a predicate without a subject, such as "is 1 byte long, less than one contact
// record". It is meant for kinds other than kContactRecords, for which the default sentence would
// contradict itself.
std::string NotContactRecordsReason(FileKind kind, std::uint64_t length) {
  switch (kind) {
    case FileKind::kEmpty:
      return std::string(kEmptyReason);
    case FileKind::kShortRecord:
      return "is " + std::to_string(length) + (length == 1 ? " byte" : " bytes") +
             " long, less than one contact record";
    case FileKind::kText:
      return "holds text, not contact records";
    default:
      return "is " + std::string(FileKindName(kind)) + ", not a contact record file";
  }
}

// Returns 0 or the error of the step that failed; on an error `start.length` has not been set.
int ReadFileStart(FileSystem& files, const PosixFile& file, FileStart& start) {
  if (const int error = ReadThrough(files, file)(0, start.bytes, start.count); error != 0) {
    return error;
  }
  struct stat status;
  if (const int error = files.StatFile(file, status); error != 0) return error;
  start.length = static_cast<std::uint64_t>(status.st_size);
  return 0;
}

int ReadFileSample(const ReadBytesAt& read_at, std::uint64_t length, FileSample& sample) {
  sample.start.length = length;
  // Cleared first because two of the returns below leave the end unread, and a count from an
  // earlier use of `sample` must not remain.
  sample.end_count = 0;
  if (const int error = read_at(0, sample.start.bytes, sample.start.count); error != 0) {
    return error;
  }
  // The end is read only while the first bytes leave the verdict open.
  const std::optional<std::uint64_t> end_at = RecognisedEndAt(length);
  if (!end_at || sample.start.kind() != FileKind::kContactRecords) return 0;
  return read_at(*end_at, sample.end, sample.end_count);
}

int ReadFileSample(FileSystem& files, const PosixFile& file, std::uint64_t length,
                   FileSample& sample) {
  // The reader made here lasts until the call returns, so its references to `files` and `file`
  // stay valid.
  return ReadFileSample(ReadThrough(files, file), length, sample);
}

}  // namespace pvx

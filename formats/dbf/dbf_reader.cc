#include "formats/dbf/dbf_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "common/little_endian.h"
#include "formats/code_pages.h"
#include "formats/dbf/dbf_layout.h"

namespace pvx {
namespace {

constexpr std::array<std::uint8_t, 6> kReadVersions = {0x03, 0x83, 0x8B, 0x30, 0x31, 0xF5};
constexpr std::uint8_t kDeletedFlag = '*';
constexpr std::size_t kReadBufferSize = 256 * 1024;
// The byte behind the length in a field descriptor: the decimal count of a
// number, the high byte of a long character field's length.
constexpr std::size_t kDbfFieldLengthHighAt = kDbfFieldLengthAt + 1;
// What pvxout writes for a telephone number of blanks, up to its last dash.
constexpr std::string_view kBlankDashedPhone = "   -   -";
constexpr std::size_t kZipDigits = 5;

bool IsNumeric(std::uint8_t type) { return type == 'N' || type == 'F'; }
bool IsRead(std::uint8_t type) { return type == 'C' || IsNumeric(type); }

std::string Hex(std::uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

// The code page the language-driver byte names; nullopt for one not read.
std::optional<int> CodePageOfDriver(std::uint8_t driver) {
  if (driver == 0x00) return kDosCodePage;
  const auto known = std::ranges::find(kCodePages, driver, &CodePage::dbf_language_driver);
  if (known == kCodePages.end()) return std::nullopt;
  return known->number;
}

std::string_view FieldName(const std::uint8_t* descriptor) {
  const auto* name = reinterpret_cast<const char*>(descriptor);
  return {name, static_cast<std::size_t>(std::find(name, name + kDbfFieldNameWidth, '\0') - name)};
}

// The fields of `header` (the whole header, its table descriptor included)
// into `shape` and `columns`; a refusal, or empty.
std::string ReadFields(std::span<const std::uint8_t> header, DbfTableShape& shape,
                       ColumnParts& columns) {
  std::size_t offset = 1;  // behind the deletion flag
  std::size_t at = kDbfDescriptorSize;
  for (; at < header.size() && header[at] != kDbfHeaderTerminator; at += kDbfDescriptorSize) {
    if (header.size() - at < kDbfDescriptorSize) break;
    const std::uint8_t* descriptor = header.data() + at;
    const std::uint8_t type = descriptor[kDbfFieldTypeAt];
    std::size_t length = descriptor[kDbfFieldLengthAt];
    if (type == 'C') length += std::size_t{descriptor[kDbfFieldLengthHighAt]} << 8;
    shape.fields.push_back({offset, length, type});
    offset += length;
    if (IsRead(type)) {
      columns.AddColumn(FieldName(descriptor));
    } else {
      columns.AddIgnoredColumn(FieldName(descriptor));
    }
  }
  if (at >= header.size() || header[at] != kDbfHeaderTerminator) {
    return "its field descriptors do not end within its header";
  }
  if (offset != shape.record_size) {
    return "its fields take " + std::to_string(offset) + " bytes a record, its header says " +
           std::to_string(shape.record_size);
  }
  return {};
}

// The table descriptor's numbers and code page into `shape`; a refusal, or empty.
std::string ReadDescriptor(std::span<const std::uint8_t, kDbfDescriptorSize> descriptor,
                           DbfTableShape& shape) {
  const std::uint8_t version = descriptor[kDbfVersionAt];
  if (std::ranges::find(kReadVersions, version) == kReadVersions.end()) {
    return "its version byte " + Hex(version) + " is none of a dBASE III or IV or FoxPro table";
  }
  shape.count = DecodeFixed32(descriptor.data() + kDbfCountAt);
  shape.record_size = DecodeFixed16(descriptor.data() + kDbfRecordSizeAt);
  const std::uint8_t driver = descriptor[kDbfLanguageDriverAt];
  const std::optional<int> code_page = CodePageOfDriver(driver);
  if (!code_page) {
    return "its language driver " + Hex(driver) + " names none of the code pages " +
           CodePageNumbers();
  }
  shape.code_page = *code_page;
  if (CodePageTo437(shape.code_page).error() != 0) {
    return "the system cannot convert from its code page " + std::to_string(shape.code_page);
  }
  return {};
}

}  // namespace

DbfRecordContacts::DbfRecordContacts(const DbfTableShape& shape, ColumnParts columns,
                                     CodePageTo437* text)
    : shape_(shape),
      columns_(std::move(columns)),
      text_(text),
      copies_records_(text_ == nullptr && IsPvxoutLayout(shape_, columns_)) {}

CopiedRecord DbfRecordContacts::RecordOf(const std::uint8_t* record, ContactRecord& out) const {
  return copies_records_ ? CopyPvxoutRecord(record, out) : CopiedRecord::kNot;
}

DbfRecordContacts::Record DbfRecordContacts::ContactOf(const std::uint8_t* record,
                                                       std::uint32_t number,
                                                       ListedContact& contact) {
  if (record[0] == kDeletedFlag) return Record::kDeleted;
  columns_.BeginRow(contact);
  const std::string where = std::to_string(number);
  for (std::size_t column = 0; column < shape_.fields.size(); ++column) {
    PutField(record, column, where, contact);
  }
  if (!columns_.FinishRow(contact)) return Record::kBlank;
  contact.start = where;
  return Record::kContact;
}

void DbfRecordContacts::PutField(const std::uint8_t* record, std::size_t column,
                                 const std::string& where, ListedContact& contact) {
  const DbfColumn& field = shape_.fields[column];
  const std::optional<ColumnMeaning>& meaning = columns_.meaning(column);
  if (!meaning) return;
  const std::string_view bytes(reinterpret_cast<const char*>(record) + field.offset, field.length);
  std::string_view text = WithoutTrailingBlanks(bytes);
  if (text.empty()) return;
  if (IsNumeric(field.type)) text.remove_prefix(text.find_first_not_of(' '));
  if (meaning->part == kPartPhone && text == kBlankDashedPhone) return;
  const bool short_zip = IsNumeric(field.type) && meaning->part == kPartZipCode &&
                         text.size() < kZipDigits &&
                         std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  // Code page 437 text stands as it is: the record's own bytes are put.
  if (!short_zip && text_ == nullptr) {
    columns_.Put(column, text, where, contact);
    return;
  }
  field_.assign(text);
  if (short_zip) {
    const std::string number = field_;
    field_.insert(0, kZipDigits - field_.size(), '0');
    contact.Note(columns_.name(column) + " was the number " + number + ", read as " + field_);
  }
  if (text_ != nullptr) text_->Convert(field_);
  columns_.Put(column, field_, where, contact);
}

DbfListReader::DbfListReader(InputFile& in, DbfTableShape shape, ColumnParts columns)
    : shape_(std::move(shape)),
      records_(in, kReadBufferSize),
      text_(shape_.code_page),
      contacts_(shape_, std::move(columns), shape_.code_page == kDosCodePage ? nullptr : &text_),
      record_(shape_.record_size) {}

void DbfListReader::EndsInsideARecord() {
  if (error() == 0) {
    malformed_ = "the table ends inside record " + std::to_string(number_ + 1) + " of the " +
                 std::to_string(shape_.count) + " its header gives";
  }
}

bool DbfListReader::Next(ListedContact& contact) {
  while (number_ < shape_.count) {
    if (records_.ReadExact(record_) < record_.size()) {
      EndsInsideARecord();
      return false;
    }
    ++number_;
    switch (contacts_.ContactOf(record_.data(), number_, contact)) {
      case DbfRecordContacts::Record::kContact:
        return true;
      case DbfRecordContacts::Record::kDeleted:
        ++deleted_;
        break;
      case DbfRecordContacts::Record::kBlank:
        ++skipped_;
        break;
    }
  }
  return false;
}

ChunkedContactList* DbfListReader::chunked() {
  return shape_.code_page == kDosCodePage ? this : nullptr;
}

bool DbfListReader::ReadChunk(ContactChunk& chunk, std::size_t contacts) {
  const std::size_t records = std::min<std::size_t>(contacts, shape_.count - number_);
  chunk.first = number_ + 1;
  chunk.bytes.resize(records * shape_.record_size);
  const std::size_t read = records_.ReadExact(chunk.bytes);
  const std::size_t whole = read / shape_.record_size;
  chunk.bytes.resize(whole * shape_.record_size);
  number_ += static_cast<std::uint32_t>(whole);
  if (whole < records) EndsInsideARecord();
  return whole > 0;
}

namespace {

// A chunk's records, each made a contact as DbfListReader::Next() makes it.
class DbfChunkContacts : public ChunkContacts {
 public:
  DbfChunkContacts(const DbfTableShape& shape, ColumnParts columns)
      : shape_(shape), contacts_(shape, std::move(columns), nullptr) {}

  void Begin(ContactChunk& chunk) override {
    chunk_ = &chunk;
    at_ = 0;
    chunk.skipped = 0;
    chunk.deleted = 0;
  }
  bool Next(ListedContact& contact) override {
    while (at_ < chunk_->bytes.size()) {
      const auto number = static_cast<std::uint32_t>(chunk_->first + at_ / shape_.record_size);
      const std::uint8_t* record = chunk_->bytes.data() + at_;
      at_ += shape_.record_size;
      switch (contacts_.ContactOf(record, number, contact)) {
        case DbfRecordContacts::Record::kContact:
          return true;
        case DbfRecordContacts::Record::kDeleted:
          ++chunk_->deleted;
          break;
        case DbfRecordContacts::Record::kBlank:
          ++chunk_->skipped;
          break;
      }
    }
    return false;
  }
  // Passes over the deleted and blank records on the way, as Next() does.
  bool NextRecord(ContactRecord& record) override {
    while (at_ < chunk_->bytes.size()) {
      const std::uint8_t* table_record = chunk_->bytes.data() + at_;
      if (contacts_.copies_records() && table_record[0] == kDeletedFlag) {
        ++chunk_->deleted;
      } else {
        const CopiedRecord copied = contacts_.RecordOf(table_record, record);
        if (copied == CopiedRecord::kNot) return false;
        if (copied == CopiedRecord::kBlank) ++chunk_->skipped;
        if (copied == CopiedRecord::kCopied) {
          at_ += shape_.record_size;
          return true;
        }
      }
      at_ += shape_.record_size;
    }
    return false;
  }

 private:
  const DbfTableShape& shape_;
  DbfRecordContacts contacts_;
  ContactChunk* chunk_ = nullptr;
  std::size_t at_ = 0;  // in the chunk's bytes
};

}  // namespace

std::unique_ptr<ChunkContacts> DbfListReader::ChunkReader() const {
  return std::make_unique<DbfChunkContacts>(shape_, contacts_.columns());
}

DbfListOpening OpenDbfList(InputFile& in) {
  std::array<std::uint8_t, kDbfDescriptorSize> descriptor;
  ReadResult read = ReadFull(in, descriptor);
  if (read.error != 0) return {nullptr, read.error, {}};
  if (read.count < descriptor.size()) return {nullptr, 0, "it ends inside its header"};
  DbfTableShape shape;
  if (std::string refusal = ReadDescriptor(descriptor, shape); !refusal.empty()) {
    return {nullptr, 0, std::move(refusal)};
  }
  const std::size_t header_size = DecodeFixed16(descriptor.data() + kDbfHeaderSizeAt);
  if (header_size <= kDbfDescriptorSize) return {nullptr, 0, "its header holds no field"};
  std::vector<std::uint8_t> header(header_size);
  std::ranges::copy(descriptor, header.begin());
  read = ReadFull(in, std::span(header).subspan(kDbfDescriptorSize));
  if (read.error != 0) return {nullptr, read.error, {}};
  if (read.count < header_size - kDbfDescriptorSize) {
    return {nullptr, 0, "it ends inside its header"};
  }
  ColumnParts columns;
  if (std::string refusal = ReadFields(header, shape, columns); !refusal.empty()) {
    return {nullptr, 0, std::move(refusal)};
  }
  if (!columns.NamesANameAStreetOrACity()) {
    return {nullptr, 0,
            "no field names a name, a street or a city; its fields: " + columns.ColumnList()};
  }
  return {std::make_unique<DbfListReader>(in, std::move(shape), std::move(columns)), 0, {}};
}

}  // namespace pvx

#include "formats/xlsx/parallel_sheet_rows.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace pvx {
namespace {

// The bytes read from the part at a time.
constexpr std::size_t kReadBytes = 256 * 1024;

// Where the last end tag of a row in `xml` ends ("</row>", "</x:row>"), or npos.
std::size_t AfterLastRowEnd(std::string_view xml) {
  for (std::size_t at = xml.rfind("row>"); at != std::string_view::npos && at > 0;
       at = xml.rfind("row>", at - 1)) {
    std::size_t name = at;
    if (xml[at - 1] == ':') {
      name = xml.find_last_of("</", at - 1);
      if (name == std::string_view::npos || xml[name] != '/') continue;
      ++name;
    }
    if (name >= 2 && xml[name - 1] == '/' && xml[name - 2] == '<') return at + 4;
  }
  return std::string_view::npos;
}

// Bytes given one span after the other.
class SpansInput : public InputFile {
 public:
  SpansInput(std::string_view first, std::string_view second, std::string_view third)
      : spans_{first, second, third} {}

  ReadResult Read(std::span<std::uint8_t> buffer) override {
    while (at_ < spans_.size() && spans_[at_].empty()) ++at_;
    if (at_ == spans_.size()) return {0, 0};
    const std::size_t count = std::min(buffer.size(), spans_[at_].size());
    std::copy_n(spans_[at_].data(), count, buffer.data());
    spans_[at_].remove_prefix(count);
    return {count, 0};
  }

 private:
  std::array<std::string_view, 3> spans_;
  std::size_t at_ = 0;
};

}  // namespace

ParallelSheetRows::ParallelSheetRows(std::unique_ptr<SheetRows> serial, SheetRest rest,
                                     std::uint32_t last_row, const WorkbookArchive& archive,
                                     const ZipEntry& part, const SharedStrings& strings,
                                     std::vector<bool> kept, const SheetContacts& contacts,
                                     Utf8LabelConverter& converter, std::size_t workers)
    : serial_(std::move(serial)),
      rest_(std::move(rest)),
      last_row_(last_row),
      last_row_read_(last_row),
      archive_(archive),
      part_(part),
      strings_(strings),
      kept_(std::move(kept)),
      contacts_(contacts),
      converter_(converter),
      ring_(2 * workers + 2, /*spin_before_sleep=*/false) {
  ring_.StartWorkers(workers, [this](Chunk& chunk, std::size_t) { Parse(chunk); });
  try {
    inflater_ = std::thread([this] { ring_.Guarded([this] { Inflate(); }); });
  } catch (const std::system_error&) {
    ReadOnAlone();
  } catch (const std::bad_alloc&) {
    ReadOnAlone();
  }
}

ParallelSheetRows::~ParallelSheetRows() { StopThreads(); }

void ParallelSheetRows::StopThreads() {
  ring_.Stop();
  if (inflater_.joinable()) inflater_.join();
  ring_.StopAndJoin();
}

void ParallelSheetRows::Inflate() {
  ZipPartReader& part = serial_->part();
  std::string carry = std::move(rest_.unparsed);
  for (Chunk* chunk; (chunk = ring_.AwaitFree()) != nullptr;) {
    std::string& xml = chunk->xml;
    xml.swap(carry);
    carry.clear();
    bool end = false;
    bool unread = false;
    while (!end && !unread && xml.size() < kChunkBytes) {
      const std::size_t at = xml.size();
      xml.resize(at + kReadBytes);
      const ReadResult read =
          part.Read({reinterpret_cast<std::uint8_t*>(xml.data()) + at, kReadBytes});
      xml.resize(at + read.count);
      unread = read.error != 0 || !part.malformed().empty();
      end = read.count == 0;
    }
    if (!end && !unread) {
      const std::size_t cut = AfterLastRowEnd(xml);
      unread = cut == std::string::npos;
      if (!unread) {
        carry.assign(xml, cut);
        xml.resize(cut);
      }
    }
    chunk->last = end && !unread;
    chunk->unread = unread;
    ring_.Filled(end || unread);
    if (end || unread) return;
  }
}

void ParallelSheetRows::Parse(Chunk& chunk) const {
  chunk.contact_count = 0;
  chunk.failed = false;
  chunk.letters = {};
  if (chunk.unread) return;
  SpansInput input(rest_.open_tags, chunk.xml,
                   chunk.last ? std::string_view() : std::string_view(rest_.close_tags));
  Utf8LabelConverter converter;
  SheetRows rows(input, part_.name, strings_, converter);
  rows.KeepColumns(kept_);
  SheetRow row;
  while (rows.Next(row)) {
    if (chunk.contact_count == chunk.contacts.size()) {
      chunk.contacts.emplace_back();
      chunk.contact_rows.emplace_back();
    }
    ListedContact& contact = chunk.contacts[chunk.contact_count];
    contact.Clear();
    if (!contacts_.Make(row, contact)) continue;
    chunk.contact_rows[chunk.contact_count++] = row.number;
  }
  chunk.first_row = rows.first_row_number();
  chunk.last_row = rows.last_row_number();
  chunk.letters = converter.counts();
  // Counts that left letters out could not be added exactly.
  chunk.failed = rows.failure().failed() ||
                 chunk.letters.replaced.size() >= LetterCounts::kReplacedLettersKept;
}

void ParallelSheetRows::ReadOnAlone() {
  StopThreads();
  taken_ = nullptr;
  alone_ = std::make_unique<SheetRows>(archive_, part_, strings_, converter_);
  alone_->KeepColumns(kept_);
  alone_->SkipRowsThrough(last_row_);
}

bool ParallelSheetRows::Next(ListedContact& contact, std::uint32_t& row) {
  if (ended_) return false;
  while (alone_ == nullptr) {
    if (taken_ == nullptr) {
      taken_ = ring_.AwaitProcessed();
      if (taken_ == nullptr) {
        ended_ = true;
        ring_.End();
        return false;
      }
      next_contact_ = 0;
      if (taken_->unread || taken_->failed ||
          (taken_->first_row != 0 && taken_->first_row <= last_row_read_)) {
        ReadOnAlone();
        break;
      }
      converter_.AddCounts(taken_->letters);
      last_row_read_ = std::max(last_row_read_, taken_->last_row);
    }
    if (next_contact_ < taken_->contact_count) {
      std::swap(contact, taken_->contacts[next_contact_]);
      row = last_row_ = taken_->contact_rows[next_contact_++];
      return true;
    }
    taken_ = nullptr;
    ring_.Consumed();
  }
  while (alone_->Next(row_)) {
    if (contacts_.Make(row_, contact)) {
      row = last_row_ = row_.number;
      return true;
    }
    contact.Clear();
  }
  ended_ = true;
  failure_ = alone_->failure();
  return false;
}

}  // namespace pvx

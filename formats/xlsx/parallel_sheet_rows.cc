#include "formats/xlsx/parallel_sheet_rows.h"

#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "formats/xlsx/zip_layout.h"

namespace pvx {
namespace {

// The bytes read from the part at a time.
constexpr std::size_t kReadBytes = 256 * 1024;

bool IsBlank(std::string_view xml) {
  return std::ranges::all_of(
      xml, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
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
                                     Utf8LabelConverter& converter, std::size_t workers,
                                     std::size_t least_piece_bytes)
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
      least_piece_bytes_(least_piece_bytes),
      ring_(workers + kSpareChunks, /*spin_before_sleep=*/false) {
  header_end_ = serial_->part().given() - rest_.unparsed.size();
  try {
    for (std::size_t worker = 0; worker < workers; ++worker) {
      inflaters_.push_back(std::make_unique<inflate_state>());
      isal_inflate_init(inflaters_.back().get());
    }
    ring_.StartWorkers(workers, [this](Chunk& chunk, std::size_t worker) { Parse(chunk, worker); });
    cutter_ = std::thread([this] { ring_.Guarded([this] { Cut(); }); });
  } catch (const std::system_error&) {
    ReadOnAlone();
  } catch (const std::bad_alloc&) {
    ReadOnAlone();
  }
}

ParallelSheetRows::~ParallelSheetRows() { StopThreads(); }

void ParallelSheetRows::StopThreads() {
  ring_.Stop();
  if (cutter_.joinable()) cutter_.join();
  ring_.StopAndJoin();
}

void ParallelSheetRows::Cut() {
  if (part_.method == kZipMethodDeflated) {
    DeflatePieceFinder finder(archive_.files, archive_.file, serial_->part().data_offset(),
                              part_.compressed_size, least_piece_bytes_);
    std::string piece;
    // A stream of one piece, or of pieces too long, is inflated front to back.
    if (finder.Next(piece) == DeflatePieceFinder::Found::kPiece) {
      CutPieces(finder, std::move(piece));
      return;
    }
  }
  Inflate();
}

void ParallelSheetRows::CutPieces(DeflatePieceFinder& finder, std::string piece) {
  DeflatePieceFinder::Found found = DeflatePieceFinder::Found::kPiece;
  for (Chunk* chunk; (chunk = ring_.AwaitFree()) != nullptr;) {
    chunk->piece = true;
    chunk->deflated.swap(piece);
    chunk->last = found == DeflatePieceFinder::Found::kLast;
    chunk->unread =
        found == DeflatePieceFinder::Found::kNone || found == DeflatePieceFinder::Found::kFailed;
    const bool end = chunk->last || chunk->unread;
    ring_.Filled(end);
    if (end) return;
    found = finder.Next(piece);
  }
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

void ParallelSheetRows::Parse(Chunk& chunk, std::size_t worker) {
  chunk.contact_count = 0;
  chunk.failed = false;
  chunk.letters = {};
  chunk.first_row = chunk.last_row = 0;
  if (chunk.unread) return;
  if (chunk.piece) {
    InflateAndParse(chunk, *inflaters_[worker]);
  } else {
    ParseRows(chunk, chunk.xml, chunk.last);
  }
}

void ParallelSheetRows::InflateAndParse(Chunk& chunk, inflate_state& state) const {
  // Not set to anything: its pages are taken as the pieces come to need them.
  if (chunk.piece_xml == nullptr) chunk.piece_xml.reset(new char[kMostPieceBytes]);
  const PieceEnd end = InflatePiece(chunk.deflated, state, {chunk.piece_xml.get(), kMostPieceBytes},
                                    chunk.piece_size);
  chunk.inflated = end == (chunk.last ? PieceEnd::kStreamEnd : PieceEnd::kBoundary);
  chunk.rows_begin = chunk.rows_end = std::string::npos;
  if (!chunk.inflated) return;
  const std::string_view xml(chunk.piece_xml.get(), chunk.piece_size);
  chunk.crc = crc32_gzip_refl(0, reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
  const std::size_t begin = FirstRowStart(xml);
  const std::size_t after = AfterLastRowEnd(xml);
  if (begin == std::string::npos || after == std::string::npos || after <= begin) return;
  chunk.rows_begin = begin;
  chunk.rows_end = after;
  ParseRows(chunk, xml.substr(begin, after - begin), /*last=*/false);
}

void ParallelSheetRows::ParseRows(Chunk& chunk, std::string_view xml, bool last) const {
  chunk.contact_count = 0;
  SpansInput input(rest_.open_tags, xml,
                   last ? std::string_view() : std::string_view(rest_.close_tags));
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

bool ParallelSheetRows::Accept(Chunk& chunk) {
  if (chunk.unread || chunk.failed || (chunk.first_row != 0 && chunk.first_row <= last_row_read_)) {
    return false;
  }
  last_row_read_ = std::max(last_row_read_, chunk.last_row);
  giving_[giving_count_++] = &chunk;
  return true;
}

bool ParallelSheetRows::TakeBetween(Chunk& into, bool last) {
  if (!last && IsBlank(between_)) {
    between_.clear();
    return true;
  }
  ParseRows(into, between_, last);
  between_.clear();
  return Accept(into);
}

bool ParallelSheetRows::TakePiece(Chunk& chunk) {
  if (chunk.unread || !chunk.inflated) return false;
  const std::string_view xml(chunk.piece_xml.get(), chunk.piece_size);
  const std::uint64_t start = xml_size_;
  xml_size_ += xml.size();
  xml_crc_ = static_cast<std::uint32_t>(
      crc32_combine(xml_crc_, chunk.crc, static_cast<z_off_t>(xml.size())));
  if (xml_size_ <= header_end_) return !chunk.last;  // read already, with the header
  // The bytes after the header: the rows within the piece, where they follow it.
  const std::size_t from = start < header_end_ ? header_end_ - start : 0;
  const bool rows = chunk.rows_begin != std::string::npos && chunk.rows_begin >= from;
  between_.append(xml.substr(from, (rows ? chunk.rows_begin : xml.size()) - from));
  if (rows) {
    if (!TakeBetween(between_rows_[0], /*last=*/false) || !Accept(chunk)) return false;
    between_.assign(xml.substr(chunk.rows_end));
  }
  if (between_.size() > kMostPieceBytes) return false;
  if (!chunk.last) return true;
  return TakeBetween(between_rows_[1], /*last=*/true) && xml_size_ == part_.size &&
         xml_crc_ == part_.crc;
}

bool ParallelSheetRows::TakeNext() {
  giving_count_ = giving_at_ = next_contact_ = 0;
  if (taken_ != nullptr) ring_.Consumed();
  taken_ = ring_.AwaitProcessed();
  if (taken_ == nullptr) {
    ended_ = true;
    ring_.End();
    return false;
  }
  if (!(taken_->piece ? TakePiece(*taken_) : Accept(*taken_))) {
    ReadOnAlone();
    return false;
  }
  // Only once all are taken: what is read alone is counted again.
  for (std::size_t at = 0; at < giving_count_; ++at) converter_.AddCounts(giving_[at]->letters);
  return true;
}

std::size_t ParallelSheetRows::TakeWholeChunk(std::vector<ListedContact>& contacts,
                                              std::size_t most, std::uint32_t& row) {
  while (!ended_ && alone_ == nullptr) {
    if (giving_at_ == giving_count_) {
      TakeNext();
      continue;
    }
    const Chunk& chunk = *giving_[giving_at_];
    if (next_contact_ != 0 || chunk.contact_count > most) return 0;
    ++giving_at_;
    if (chunk.contact_count == 0) continue;
    contacts.swap(giving_[giving_at_ - 1]->contacts);
    row = last_row_ = chunk.contact_rows[chunk.contact_count - 1];
    return chunk.contact_count;
  }
  return 0;
}

bool ParallelSheetRows::Next(ListedContact& contact, std::uint32_t& row) {
  if (ended_) return false;
  while (alone_ == nullptr) {
    if (giving_at_ == giving_count_) {
      if (!TakeNext()) {
        if (ended_) return false;
        break;
      }
      continue;
    }
    Chunk& chunk = *giving_[giving_at_];
    if (next_contact_ < chunk.contact_count) {
      std::swap(contact, chunk.contacts[next_contact_]);
      row = last_row_ = chunk.contact_rows[next_contact_++];
      return true;
    }
    ++giving_at_;
    next_contact_ = 0;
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

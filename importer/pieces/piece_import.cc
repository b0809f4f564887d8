#include "importer/pieces/piece_import.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "importer/pieces/piece_converter.h"
#include "importer/pieces/piece_cuts.h"
#include "importer/rules/label_text.h"

namespace pvx {
namespace {

enum class PieceEnd {
  kCut,        // right after a blank line; more pieces follow
  kEnd,        // the input ends in this piece: its physical end or a Ctrl-Z
  kPlainTail,  // the plain core converts this piece and the rest of the input
};

// Reads land on this boundary in a piece's buffer, where the kernel copies fastest.
constexpr std::size_t kReadAlignment = 64;

struct Piece {
  // The label bytes are the `size` bytes from `begin` on. The lines carried
  // over from the piece before are put in front of a boundary of
  // kReadAlignment, so that the new bytes are read onto it.
  IoBuffer buffer;
  std::size_t capacity = 0;
  std::size_t begin = 0;
  std::size_t size = 0;
  PieceEnd end = PieceEnd::kEnd;
  // kPlainTail: the read failure that follows the bytes, or 0 when the rest
  // of the input follows them.
  int read_error = 0;
  // Room for the records of the piece. Left uninitialised, so that only the
  // pages that records are written to take memory.
  IoBuffer room;
  std::size_t room_size = 0;
  PieceResult result;                  // the conversion of its first bytes
  std::vector<LabelFinding> findings;  // what the report says of them, when there is one

  std::span<const std::uint8_t> labels() const { return {buffer.get() + begin, size}; }
  std::span<std::uint8_t> records() const { return {room.get(), room_size}; }

  // Makes room for `more` bytes behind the label bytes, keeping them.
  void MakeRoom(std::size_t more) {
    const std::size_t needed = begin + size + more;
    if (needed <= capacity) return;
    // Doubled, so that a long run of lines without a blank one is copied a few times only.
    const std::size_t grown = std::max(needed, 2 * capacity);
    IoBuffer bigger = NewIoBuffer(grown);
    if (size > 0) std::memcpy(bigger.get() + begin, buffer.get() + begin, size);
    buffer = std::move(bigger);
    capacity = grown;
  }
};

// Reads the labels and cuts them into pieces.
class PieceReader {
 public:
  PieceReader(InputFile& labels, const PieceOptions& options)
      : labels_(labels), options_(options) {}

  // Fills `piece` with the next piece; false when the input has none left.
  // After a piece that is not kCut it returns false and reads no more.
  bool Next(Piece& piece);

 private:
  // Starts `piece` with the bytes carried over from the piece before.
  void TakeCarry(Piece& piece);
  // Ends `piece` right after its last blank line and carries the bytes
  // behind it over to the next piece; false when it holds no blank line.
  bool CutAfterLastBlankLine(Piece& piece);
  // Ends `piece` with `end`, and the reading with it; `read_error` is the
  // failure that follows a plain tail. Returns true.
  bool Finish(Piece& piece, PieceEnd end, int read_error = 0);

  InputFile& labels_;
  const PieceOptions& options_;
  std::vector<std::uint8_t> carry_;  // read after the last cut
  bool finished_ = false;
};

bool PieceReader::Next(Piece& piece) {
  if (finished_) return false;
  TakeCarry(piece);
  for (std::size_t read_since_cut_test = 0;;) {
    piece.MakeRoom(options_.piece_size);
    std::uint8_t* const fresh = piece.buffer.get() + piece.begin + piece.size;
    const ReadResult read = labels_.Read({fresh, options_.piece_size});
    if (read.error != 0) return Finish(piece, PieceEnd::kPlainTail, read.error);
    if (read.count == 0) return Finish(piece, PieceEnd::kEnd) && piece.size > 0;
    // Nothing after a Ctrl-Z is ever used, so nothing after it is read.
    if (const void* ctrl_z = std::memchr(fresh, kCtrlZ, read.count)) {
      piece.size += static_cast<const std::uint8_t*>(ctrl_z) - fresh + 1;
      return Finish(piece, PieceEnd::kEnd);
    }
    piece.size += read.count;
    read_since_cut_test += read.count;
    // A pipe hands its bytes over in short reads; a piece is cut only once it is full.
    if (read_since_cut_test < options_.piece_size) continue;
    read_since_cut_test = 0;
    if (CutAfterLastBlankLine(piece)) return true;
    if (piece.size >= options_.longest_piece) return Finish(piece, PieceEnd::kPlainTail);
  }
}

void PieceReader::TakeCarry(Piece& piece) {
  piece.begin = (kReadAlignment - carry_.size() % kReadAlignment) % kReadAlignment;
  piece.size = 0;
  piece.MakeRoom(carry_.size() + options_.piece_size);
  if (!carry_.empty()) std::memcpy(piece.buffer.get() + piece.begin, carry_.data(), carry_.size());
  piece.size = carry_.size();
  carry_.clear();
  piece.read_error = 0;
}

bool PieceReader::CutAfterLastBlankLine(Piece& piece) {
  const std::size_t cut = FindLastCut(piece.labels());
  if (cut == 0) return false;
  const std::span<const std::uint8_t> rest = piece.labels().subspan(cut);
  carry_.assign(rest.begin(), rest.end());
  piece.size = cut;
  piece.end = PieceEnd::kCut;
  return true;
}

bool PieceReader::Finish(Piece& piece, PieceEnd end, int read_error) {
  piece.end = end;
  piece.read_error = read_error;
  finished_ = true;
  return true;
}

// The bytes of a piece, then the rest of the input or a read failure.
class PlainTailInput : public InputFile {
 public:
  PlainTailInput(std::span<const std::uint8_t> first, InputFile& rest, int read_error)
      : first_(first), rest_(rest), read_error_(read_error) {}

  ReadResult Read(std::span<std::uint8_t> buffer) override {
    if (!first_.empty()) {
      const std::size_t n = std::min(buffer.size(), first_.size());
      std::copy_n(first_.begin(), n, buffer.begin());
      first_ = first_.subspan(n);
      return {n, 0};
    }
    if (read_error_ != 0) return {0, read_error_};
    return rest_.Read(buffer);
  }

 private:
  std::span<const std::uint8_t> first_;
  InputFile& rest_;
  int read_error_;
};

// Converts `labels` into `records` on `kernel`. A report needs what is amiss
// in each label, which only the kernel of the field rules finds, so with
// `findings` the labels go through it.
PieceResult ConvertOn(LineKernel kernel, std::span<const std::uint8_t> labels,
                      const StateTable& states, std::span<std::uint8_t> records,
                      std::vector<LabelFinding>* findings) {
  if (findings) return ConvertPiece(labels, states, records, findings);
  return ConvertPieceOn(kernel, labels, states, records);
}

// Converts the first bytes of `piece`, unless the plain core is to take
// them; with `describe`, what is amiss in its labels is described for the report.
void ConvertFirstBytes(Piece& piece, const StateTable& states, LineKernel kernel, bool describe) {
  if (piece.end == PieceEnd::kPlainTail) return;
  piece.result = ConvertOn(kernel, piece.labels(), states, piece.records(),
                           describe ? &piece.findings : nullptr);
}

// Writes the pieces' records in file order, straight from the room they were
// converted into, and converts what a piece's worker left: the records beyond
// its room, or a plain tail. Tells the report of each piece's labels once
// their records are written.
class OrderedWriter {
 public:
  OrderedWriter(InputFile& labels, const StateTable& states, LineKernel kernel,
                std::int64_t whole_records, OutputFile& out, BufferedWriter& records,
                ProgressRow& progress, LabelReport* report)
      : labels_(labels),
        states_(states),
        kernel_(kernel),
        out_(out),
        records_(records),
        progress_(progress),
        report_(report) {
    result_.record_number = whole_records;
  }

  // Writes the records of `piece`, the next one in file order; returns
  // whether the run goes on to the next piece.
  bool Write(Piece& piece);

  const ImportResult& result() const { return result_; }

 private:
  // Writes the first `count` records of `piece` in one call and shows the
  // number of the last; false when the write failed.
  bool Put(const Piece& piece, std::size_t count);

  InputFile& labels_;
  const StateTable& states_;
  const LineKernel kernel_;
  OutputFile& out_;
  BufferedWriter& records_;  // for a plain tail
  ProgressRow& progress_;
  LabelReport* const report_;
  ImportResult result_;
  bool shown_ = false;  // whether a number was shown
};

bool OrderedWriter::Put(const Piece& piece, std::size_t count) {
  if (count == 0) return true;
  // As the plain core shows the number of every record it hands on, so the
  // number shown is that of the last record handed to the write; and the
  // first record's number is shown too, which a terminal draws at once.
  if (!shown_) progress_.Show(static_cast<std::uint64_t>(result_.record_number + 1));
  shown_ = true;
  result_.record_number += static_cast<std::int64_t>(count);
  progress_.ShowBatchEnd(static_cast<std::uint64_t>(result_.record_number));
  if (const int error = out_.Write(piece.records().first(count * kRecordSize)); error != 0) {
    result_.status = ImportStatus::kWriteFailed;
    result_.error = error;
    return false;
  }
  return true;
}

bool OrderedWriter::Write(Piece& piece) {
  if (piece.end == PieceEnd::kPlainTail) {
    PlainTailInput input(piece.labels(), labels_, piece.read_error);
    result_ = ImportLabels(input, states_, result_.record_number, records_, progress_, report_);
    return false;
  }
  std::size_t offset = 0;
  for (PieceResult converted = piece.result;;) {
    const std::int64_t records_before = result_.record_number;
    if (!Put(piece, converted.records)) return false;
    if (report_) {
      report_->Tell(piece.findings, records_before, converted.records);
      report_->PassLines(converted.lines);
    }
    if (converted.line_too_long) {
      result_.status = ImportStatus::kLineTooLong;
      return false;
    }
    if (converted.ended) return false;
    offset += converted.consumed;
    if (offset >= piece.size) break;
    converted = ConvertOn(kernel_, piece.labels().subspan(offset), states_, piece.records(),
                          report_ ? &piece.findings : nullptr);
  }
  return piece.end == PieceEnd::kCut;
}

void PrepareRoom(Piece& piece, const PieceOptions& options) {
  // Room for a piece and the lines carried over from the one before, so that
  // a piece's bytes are not moved, and their memory not doubled, as the carry varies.
  piece.MakeRoom(options.piece_size + options.piece_size / 2);
  piece.room_size = std::max<std::size_t>(options.piece_records, 1) * kRecordSize;
  piece.room = NewIoBuffer(piece.room_size);
}

// One piece after the other on the calling thread.
ImportResult ImportInline(PieceReader& reader, OrderedWriter& writer, const StateTable& states,
                          const PieceOptions& options, bool describe) {
  Piece piece;
  PrepareRoom(piece, options);
  while (reader.Next(piece)) {
    ConvertFirstBytes(piece, states, options.kernel, describe);
    if (!writer.Write(piece)) break;
  }
  return writer.result();
}

// The pieces in flight, in a ring of slots: piece number n lives in slot
// n % slots while it is read, converted and written. One mutex guards the
// counters and states; a slot's bytes belong to the one thread whose turn it
// is: the reader, then a worker, then the writer. A thread is woken only when
// it waits for what has come: the reader for a free slot, the writer for the
// very piece it is to write next. (Waking the reader only once a third of the
// ring is free measured slower: the workers then run out of pieces.)
class PiecePipeline {
 public:
  PiecePipeline(PieceReader& reader, OrderedWriter& writer, const StateTable& states,
                const PieceOptions& options, bool describe)
      : reader_(reader),
        writer_(writer),
        states_(states),
        describe_(describe),
        kernel_(options.kernel),
        // A piece for each worker, one being read and one being written.
        slots_(static_cast<std::size_t>(options.workers) + 2) {
    for (Piece& piece : slots_) PrepareRoom(piece, options);
  }

  // Runs the import on `workers` threads and a reader; nothing when no
  // thread could be started. What a thread throws (memory that ran out) is
  // thrown here, once every thread has ended.
  std::optional<ImportResult> Run(int workers);

 private:
  // Tells every thread that no more pieces are wanted.
  void Stop();
  // Runs `steps` on this thread; what they throw is kept for Run() and stops every thread.
  void Guarded(void (PiecePipeline::*steps)());
  void ReadPieces();
  void ConvertPieces();
  void WritePieces();
  std::size_t Slot(std::uint64_t number) const { return number % slots_.size(); }
  bool SlotFree() const { return read_ - written_ < slots_.size(); }

  PieceReader& reader_;
  OrderedWriter& writer_;
  const StateTable& states_;
  const bool describe_;  // whether the labels are described for a report
  const LineKernel kernel_;
  std::vector<Piece> slots_;

  std::mutex mutex_;
  std::condition_variable slot_freed_;       // the reader waits for it
  std::condition_variable piece_read_;       // workers wait for it
  std::condition_variable piece_converted_;  // the writer waits for it
  std::vector<bool> converted_ = std::vector<bool>(slots_.size(), false);
  static constexpr std::uint64_t kNoPiece = UINT64_MAX;
  bool reader_waits_ = false;
  std::uint64_t writer_waits_for_ = kNoPiece;
  std::uint64_t read_ = 0;      // pieces read
  std::uint64_t claimed_ = 0;   // pieces taken by a worker
  std::uint64_t written_ = 0;   // pieces written and their slots free again
  bool reading_done_ = false;   // the reader has read its last piece
  bool stopped_ = false;        // the writer needs no more pieces, or a thread failed
  std::exception_ptr failure_;  // what the first thread that failed threw
};

void PiecePipeline::ReadPieces() {
  for (;;) {
    std::unique_lock lock(mutex_);
    if (!SlotFree()) {
      reader_waits_ = true;
      slot_freed_.wait(lock, [&] { return stopped_ || SlotFree(); });
      reader_waits_ = false;
    }
    if (stopped_) return;
    Piece& piece = slots_[Slot(read_)];
    lock.unlock();
    const bool got = reader_.Next(piece);
    lock.lock();
    if (got) ++read_;
    if (!got || piece.end != PieceEnd::kCut) {
      reading_done_ = true;
      piece_read_.notify_all();
      piece_converted_.notify_one();  // the writer may be waiting for a piece that will not come
      return;
    }
    piece_read_.notify_one();
  }
}

void PiecePipeline::ConvertPieces() {
  for (;;) {
    std::unique_lock lock(mutex_);
    piece_read_.wait(lock, [&] { return stopped_ || claimed_ < read_ || reading_done_; });
    if (stopped_ || claimed_ == read_) return;  // the reader is done and every piece taken
    const std::uint64_t number = claimed_++;
    Piece& piece = slots_[Slot(number)];
    lock.unlock();
    ConvertFirstBytes(piece, states_, kernel_, describe_);
    lock.lock();
    converted_[Slot(number)] = true;
    if (writer_waits_for_ == number) piece_converted_.notify_one();
  }
}

void PiecePipeline::WritePieces() {
  for (std::uint64_t number = 0;; ++number) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] {
      return stopped_ || (number < read_ && converted_[Slot(number)]) ||
             (reading_done_ && number == read_);
    };
    if (!ready()) {
      writer_waits_for_ = number;
      piece_converted_.wait(lock, ready);
      writer_waits_for_ = kNoPiece;
    }
    if (stopped_ || number == read_) return;
    Piece& piece = slots_[Slot(number)];
    lock.unlock();
    const bool go_on = writer_.Write(piece);
    lock.lock();
    converted_[Slot(number)] = false;
    ++written_;
    if (reader_waits_) slot_freed_.notify_one();
    if (!go_on) return;
  }
}

void PiecePipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  slot_freed_.notify_all();
  piece_read_.notify_all();
  piece_converted_.notify_all();
}

void PiecePipeline::Guarded(void (PiecePipeline::*steps)()) {
  try {
    (this->*steps)();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    Stop();
  }
}

std::optional<ImportResult> PiecePipeline::Run(int workers) {
  // Workers that cannot be started (no thread, or no memory for one) are
  // done without; with none at all, or without the reader, nothing has been
  // read yet and no thread is needed.
  std::vector<std::thread> converters;
  std::optional<std::thread> reader;
  try {
    for (int i = 0; i < workers; ++i) {
      converters.emplace_back([this] { Guarded(&PiecePipeline::ConvertPieces); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  try {
    if (!converters.empty()) reader.emplace([this] { Guarded(&PiecePipeline::ReadPieces); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (reader) Guarded(&PiecePipeline::WritePieces);
  Stop();
  if (reader) reader->join();
  for (std::thread& converter : converters) converter.join();
  if (failure_) std::rethrow_exception(failure_);
  if (!reader) return std::nullopt;
  return writer_.result();
}

}  // namespace

int WorkersFor(int cpus) { return cpus > 1 ? std::min(cpus, 4) : 0; }

ImportResult ImportLabelsInPieces(InputFile& labels, const StateTable& states,
                                  std::int64_t whole_records, OutputFile& out,
                                  BufferedWriter& records, ProgressRow& progress,
                                  const PieceOptions& options, LabelReport* report) {
  PieceReader reader(labels, options);
  OrderedWriter writer(labels, states, options.kernel, whole_records, out, records, progress,
                       report);
  const bool describe = report != nullptr;
  if (options.workers <= 0) return ImportInline(reader, writer, states, options, describe);
  PiecePipeline pipeline(reader, writer, states, options, describe);
  if (const std::optional<ImportResult> result = pipeline.Run(options.workers)) return *result;
  return ImportInline(reader, writer, states, options, describe);
}

}  // namespace pvx

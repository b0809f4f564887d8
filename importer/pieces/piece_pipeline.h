#ifndef PVX_IMPORTER_PIECES_PIECE_PIPELINE_H_
#define PVX_IMPORTER_PIECES_PIECE_PIPELINE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "importer/pieces/kernel_choice.h"
#include "importer/pieces/ordered_writer.h"
#include "importer/pieces/piece.h"
#include "importer/pieces/piece_options.h"
#include "importer/pieces/piece_reader.h"
#include "importer/rules/import_result.h"
#include "importer/rules/state_table.h"

namespace pvx {

// The pieces in flight, in a ring of slots: piece number n lives in slot
// n % slots while it is read, converted and written. One mutex guards the
// counters and states; a slot's bytes belong to the one thread whose turn it
// is: the reader, then a worker, then the writer. A thread that finds its
// next step ready takes it without a wake-up; one that sleeps is counted
// under the lock, and only a change it waits for wakes it, after the lock is
// let go: the reader for a free slot, a worker for a piece read, the writer
// for the very piece it is to write next. With `spin_before_sleep` a thread
// first watches the count of changes for up to kSpinTime, so that a piece
// handed over soon costs no sleep and no wake-up. (Waking the reader only
// once a third of the ring is free measured slower: the workers then run out
// of pieces.)
class PiecePipeline {
 public:
  // How long a thread that may spin watches for work before it sleeps: a few
  // pieces' conversion, far longer than a wake-up on another CPU takes.
  static constexpr std::chrono::microseconds kSpinTime{300};

  PiecePipeline(PieceReader& reader, OrderedWriter& writer, const StateTable& states,
                const PieceOptions& options, bool describe)
      : reader_(reader),
        writer_(writer),
        states_(states),
        describe_(describe),
        kernel_(options.kernel),
        spin_(options.spin_before_sleep),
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
  // Waits with `lock` held until `ready()`, counted in `asleep` while it
  // sleeps on `woken`; with spin_, watches changes_ first.
  template <typename Ready>
  void Await(std::unique_lock<std::mutex>& lock, std::condition_variable& woken, int& asleep,
             Ready ready);
  // Marks a change of the counters or states, made under the lock.
  void Changed() { changes_.fetch_add(1, std::memory_order_relaxed); }
  std::size_t Slot(std::uint64_t number) const { return number % slots_.size(); }
  bool SlotFree() const { return read_ - written_ < slots_.size(); }

  PieceReader& reader_;
  OrderedWriter& writer_;
  const StateTable& states_;
  const bool describe_;  // whether the labels are described for a report
  const Kernel kernel_;
  const bool spin_;
  std::vector<Piece> slots_;

  std::mutex mutex_;
  std::condition_variable slot_freed_;       // the reader waits for it
  std::condition_variable piece_read_;       // workers wait for it
  std::condition_variable piece_converted_;  // the writer waits for it
  std::vector<bool> converted_ = std::vector<bool>(slots_.size(), false);
  // The threads asleep on each condition. The writer always waits for piece number written_.
  int reader_asleep_ = 0;
  int workers_asleep_ = 0;
  int writer_asleep_ = 0;
  std::atomic<std::uint64_t> changes_ = 0;  // changes so far, for the threads that spin
  std::uint64_t read_ = 0;                  // pieces read
  std::uint64_t claimed_ = 0;               // pieces taken by a worker
  std::uint64_t written_ = 0;               // pieces written and their slots free again
  bool reading_done_ = false;               // the reader has read its last piece
  bool stopped_ = false;                    // the writer needs no more pieces, or a thread failed
  std::exception_ptr failure_;              // what the first thread that failed threw
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_PIPELINE_H_

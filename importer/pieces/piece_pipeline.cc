#include "importer/pieces/piece_pipeline.h"

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>

namespace pvx {

void PiecePipeline::ReadPieces() {
  while (Piece* const piece = ring_.AwaitFree()) {
    if (!reader_.Next(*piece)) return ring_.EndFilling();
    const bool last = piece->end != PieceEnd::kCut;
    ring_.Filled(last);
    if (last) return;
  }
}

void PiecePipeline::WritePieces() {
  while (Piece* const piece = ring_.AwaitProcessed()) {
    const bool go_on = writer_.Write(*piece);
    ring_.Consumed();
    if (!go_on) return;
  }
}

namespace {

// What each thread may allocate while it runs beyond the ring (the
// descriptions of a piece's labels, the bytes carried over to the next
// piece), with room to spare.
constexpr std::size_t kMemoryPerThread = 1 << 20;

// Whether `bytes` more could be allocated now: mapped and given back at
// once, by calls that no compiler leaves out as it may an unused `new`.
bool RoomFor(std::size_t bytes) {
  void* const room =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
}

}  // namespace

std::optional<ImportResult> PiecePipeline::Run(int workers) {
  // Threads start only when the memory they will take is there as well, so
  // that a memory limit decides whether the run has threads, not whether it
  // gets through.
  if (!RoomFor(static_cast<std::size_t>(workers + 1) * kMemoryPerThread)) return std::nullopt;
  // Workers that cannot be started (no thread, or no memory for one) are
  // done without; with none at all, or without the reader, nothing has been
  // read yet and no thread is needed.
  const std::size_t started = ring_.StartWorkers(
      static_cast<std::size_t>(workers),
      [this](Piece& piece, std::size_t) { ConvertFirstBytes(piece, states_, kernel_, describe_); });
  std::optional<std::thread> reader;
  try {
    if (started > 0) reader.emplace([this] { ring_.Guarded([this] { ReadPieces(); }); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (reader) ring_.Guarded([this] { WritePieces(); });
  ring_.Stop();
  if (reader) reader->join();
  ring_.End();
  if (!reader) return std::nullopt;
  return writer_.Finish();
}

}  // namespace pvx

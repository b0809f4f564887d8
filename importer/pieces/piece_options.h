// How a label file is converted in pieces: the threads, the sizes of a
// piece and of its records' room, and the kernel.
#ifndef PVX_IMPORTER_PIECES_PIECE_OPTIONS_H_
#define PVX_IMPORTER_PIECES_PIECE_OPTIONS_H_

#include <cstddef>

#include "importer/pieces/kernel_choice.h"

namespace pvx {

struct PieceOptions {
  // Threads that convert pieces. With 0 no thread is started: the calling
  // thread reads, converts and writes one piece after the other.
  int workers = 0;
  // Label bytes read for a piece; the piece ends at the last blank line in them.
  std::size_t piece_size = 128 * 1024;
  // Label bytes kept in memory while no blank line ends a piece. A longer run
  // of lines without a blank one, and all that follows it, goes through the
  // plain core, which needs no more than a line in memory.
  std::size_t longest_piece = 4 * 1024 * 1024;
  // Room for the records of a piece; a piece that gives more has the rest
  // converted by the writer.
  std::size_t piece_records = 4096;
  // The kernel that converts the pieces; the CPU must run it.
  Kernel kernel = ChosenKernel();
  // Whether a read that returns fewer bytes than asked (a stream that
  // pauses: a pipe drained, a line typed) ends a piece after its last blank
  // line, so that the labels ended so far are written while the input waits.
  bool cut_at_pauses = false;
  // Whether a thread of the pipeline that finds nothing to do watches for
  // work a short while before it sleeps (piece_pipeline.h): worth it only
  // where every thread of the pipeline has a CPU of its own.
  bool spin_before_sleep = false;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_OPTIONS_H_

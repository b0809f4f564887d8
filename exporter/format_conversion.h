// The conversion of a run's records into the format that its options ask
// for: which converter a format takes, the most records it holds, and the
// table header written again once a stream's records are counted.
#ifndef PVX_EXPORTER_FORMAT_CONVERSION_H_
#define PVX_EXPORTER_FORMAT_CONVERSION_H_

#include <cstdint>

#include "common/console.h"
#include "common/input_output.h"
#include "common/posix_file.h"
#include "exporter/pvxout_options.h"
#include "formats/dbf/dbf_writer.h"
#include "formats/labels/label_losses.h"

namespace pvx {

// Holds references to `options` and `env`, which must outlive it.
class FormatConversion {
 public:
  FormatConversion(const PvxoutOptions& options, const PvxoutEnvironment& env)
      : options_(options), env_(env) {}

  // The most records the format can hold.
  std::uint32_t MostRecords() const;
  // The `count` records of `records`, ending as `end` says, converted into
  // `table`, in the order of the options' sort: a sort reads `records`
  // once for its keys and then each record by its place in `records_file`,
  // the file that `records` reads. Writeback is started only with
  // `writeback`; its own failure fails a conversion that went through.
  ConvertResult Convert(InputFile& records, const PosixFile& records_file, std::uint32_t count,
                        RecordsEnd end, PosixFile& table, ProgressRow& progress, bool writeback);
  // How many labels of label sheets had a line cut to fit, in the last Convert().
  std::uint32_t labels_cut() const { return labels_cut_; }
  // The records of the last conversion into labels that do not come back
  // unchanged through pvxin.
  const LabelLosses& label_losses() const { return label_losses_; }
  // The records of a stream are counted only at its end: the header, written
  // first, is written again with the count. Returns an errno value, or 0.
  int RewriteHeader(PosixFile& table, std::uint32_t count) const;

 private:
  ConvertResult ConvertInOrder(InputFile& records, std::uint32_t count, RecordsEnd end,
                               PosixFile& table, ProgressRow& progress, bool writeback);

  const PvxoutOptions& options_;
  const PvxoutEnvironment& env_;
  std::uint32_t labels_cut_ = 0;
  LabelLosses label_losses_;
};

}  // namespace pvx

#endif  // PVX_EXPORTER_FORMAT_CONVERSION_H_

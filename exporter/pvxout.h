// The run of pvxout: one contact record file in, one dBASE III table out, or
// with --format=csv, --format=vcard or --format=xlsx a CSV table, vCards or
// a workbook, written the same way; "the table" below is the file written,
// in any of the formats. With the table named kStandardInputName (or a name
// that NamesStandardOutput() takes, standard_output.h) it goes to
// standard output instead, without a question, and nothing below about the
// table's name holds.
//
// The user's files are never lost: the input is read under a shared lock, so
// a running pvxin is waited for, and checked before the table's name is
// touched; the new table is written to an unnamed file in the table's folder
// that replaces the table's name in one rename only once it is complete and
// synced to the disk, and the folder is synced after the rename. On any
// failure before the rename the temporary file goes and an existing table
// stays as it was.
//
// Only a file of the format written is replaced, whatever the answer, and
// it keeps its mode and, as far as the system allows, its owner and group; a
// symbolic link stays and the table it points to is replaced. Where no table
// stood at the start, the new one takes the name only while it is still
// free: a table that appeared meanwhile is asked about then.
#ifndef PVX_EXPORTER_PVXOUT_H_
#define PVX_EXPORTER_PVXOUT_H_

#include "exporter/pvxout_options.h"

namespace pvx {

// Runs pvxout as `options` ask and returns the exit status. It ignores
// SIGXFSZ from then on, so that a file size limit is a failed write. With the contact
// record file named kStandardInputName the records are read from standard
// input as a stream to its end, and the table's record count is set once it
// has ended; `answer` must then not read standard input. With the table named
// kStandardInputName it is written to standard output (through an unnamed
// file in $TMPDIR or /tmp where it cannot be written as it goes), the
// console must not be standard output, and a failed write there is
// kExitWriteError.
int RunPvxout(const PvxoutOptions& options, const PvxoutEnvironment& env);

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_H_

// A listed part's text made fit for a contact record, which holds every byte
// a label line may hold and no other: a line end (CR LF, CR or LF) becomes a
// blank, a NUL or a Ctrl-Z (0x1A, which ends a label file) is left out, and
// trailing blanks are taken off. Other control characters stay.
#ifndef PVX_IMPORTER_LISTS_CLEAN_TEXT_H_
#define PVX_IMPORTER_LISTS_CLEAN_TEXT_H_

#include <string>
#include <string_view>

namespace pvx {

struct CleanedText {
  // The clean text: a view of the given text itself when it held no line
  // end, NUL or Ctrl-Z (nearly always), else of the scratch string.
  std::string_view text;
  bool line_end = false;  // a line end became a blank
  bool dropped = false;   // a NUL or a Ctrl-Z was left out
};

// The clean text of `given`, which must outlive the view; `scratch` holds it
// when it had to be built anew. Scans for the bytes to mend eight at a time
// (FindLineSpecial) and builds nothing when there is none.
CleanedText CleanText(std::string_view given, std::string& scratch);

// The same, byte by byte: the reference CleanText() is held to.
CleanedText CleanTextPlain(std::string_view given, std::string& scratch);

}  // namespace pvx

#endif  // PVX_IMPORTER_LISTS_CLEAN_TEXT_H_
